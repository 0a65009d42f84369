// TRANSLATE, the conversion of local files between file character sets, and gettcs, the
// transfer set that sits between two terminal (or file) sets.  trtrap is the SIGINT
// handler TRANSLATE and TRANSMIT install: it only sets tr_int.
#pragma once

#include "core/console.h"

#include <csignal>

// The transfer set (a TC_* number) for a remote and a local file set.
int gettcs(int remote, int local);
// TRANSLATE: parses and runs the command; sets success; 1, 0, or a negative parse code.
int doxlate();
// Converts the file in (file set from) into out (file set to); 1 done, 0 failed.
int xlate(const char *in, const char *out, int from, int to);

extern volatile sig_atomic_t tr_int;   // a Ctrl-C came during TRANSLATE or TRANSMIT
void trtrap(int sig);
// Catches SIGINT with trtrap while it lives; puts the old handler back and clears the
// flag whatever way the conversion or transmission ends.
struct trguard {
    sig_handler old;
    trguard() : old(vxsignal(SIGINT, trtrap)) { tr_int = 0; }
    ~trguard() {
        vxsignal(SIGINT, old);
        tr_int = 0;
    }
    trguard(const trguard &) = delete;
    trguard &operator=(const trguard &) = delete;
};
