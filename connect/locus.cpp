// The file-management locus and the current file character set's name.
#include "connect/locus.h"

#include "charsets/csets.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"

// Holds the two locus flags and looks up the current file character set's keyword in fcstab,
// handing out one shared copy.
int locus = 1;
int autolocus = 1;

namespace {
char *dcsetname = nullptr;
}

void setlocus(int value, int announce) {
    // Any nonzero value counts as 1, so setlocus(5, 1) on a local locus changes and prints
    // nothing.
    value = value ? 1 : 0;
    if (value == locus) return;
    if (announce && msgflg && !quitting)
        vxxprintf("Switching LOCUS for file-management commands to %s.\n",
                  value ? "LOCAL" : "REMOTE");
    locus = value;
}

void setautolocus(int value) { autolocus = value; }

const char *getdcset() {
    const char *name = "";
    // An abbreviation row is no name.
    for (int i = 0; i < nfilc; i++)
        if (fcstab[i].value == fcharset && !(fcstab[i].flags & KW_ABBREV)) {
            name = fcstab[i].word;
            break;
        }
    makestr(&dcsetname, name);
    // A null dcsetname still gives the caller a string.
    return dcsetname ? dcsetname : "";
}
