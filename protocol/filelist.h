// A file list from a text: names separated by blanks (a backslash code or a backslash
// before a blank puts that character into a name), as a server gets them in a GET of
// several files, split into msfiles and handed to the sender as cmlist.
#pragma once

constexpr int MSMAX = 1024;       // entries of msfiles, the last always the empty end mark
extern char *msfiles[MSMAX];      // the names, then an entry pointing to an empty string
extern char *mgbufp;              // the heap buffer the names live in

// The number of names (cmlist = msfiles); 0 without memory; -1 when the text holds more
// names than msfiles can take (nothing is kept then).
int fnparse(const char *text);
