// Placeholders for parts of the command set nobody is building yet.
#include "commands/placeholders.h"

// Least behaviour until SET LOCUS is built: no automatic switching.
int autolocus = 0;
// Least behaviour until SET LOCUS is built: there is only the local locus.
void setlocus(int, int) {}
// Least behaviour until the transfer-mode keywords are built: the three mode names.
const char *gfmode(int mode, int upper) {
    switch (mode) {
    case 0: return upper ? "TEXT" : "text";
    case 1: return upper ? "BINARY" : "binary";
    case 6: return upper ? "TENEX" : "tenex";
    default: return "";
    }
}
// Least behaviour until the transfer commands are built: nothing to restore.
void ftreset() {}
// Least behaviour until LEARN is built: never recording.
int learning = 0;
FILE *learnfp = nullptr;
// Least behaviour until the dispatcher is built: no command has run.
int cmdstats[256] = {-1};
