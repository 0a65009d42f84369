// Pseudo-terminals and commands on the line.
#include "core/ttpty.h"

char *ptyver = nullptr;

int do_pty(const char *) { return -1; }
int end_pty() { return 0; }
int pty_getpty(int *, char *, int) { return PTY_ERR_NOPTY; }
int ttruncmd(const char *) { return 0; }
