// Program start-up: the personality chosen by the program name, the pre-scan of the
// arguments, the version text, the banner and the main loop. `vxmain` is the body of main
// (app/main.cpp only calls it); every way out goes through doexit.
#pragma once


int vxmain(int argc, char **argv);    // never returns normally

// The personality for a program name without its directory (whole name, any case).
int vxpersonality(const char *name);

void prescan();                // early pass over the arguments; runs once
void makever();                // builds versio, vernum, xvernum
void getexedir();              // sets exedir (ending in "/")
char *findinpath(const char *name);  // full name of an existing file, or NULL
int getiobs();                 // allocates zinbuffer and zoutbuffer: 0 or -1
void herald();                 // the banner
