// Temporary declarations until the modules that own them land.
#pragma once
extern int nopush;
