// Temporary: settings that other modules are adding to globals.h.
#pragma once
extern int escape, xaskmore, ztvdcf, nopush, apcactive, apcstatus;
