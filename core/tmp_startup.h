// Temporary: string helper used before the string library lands.
#pragma once
void makestr(char **p, const char *s);
