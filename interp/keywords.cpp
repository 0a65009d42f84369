// Keyword lookup and "?" listings (first cut).
#include "interp/keywords.h"

int lusize = 0;
long lucalls = 0, luhits = 0, xxhits = 0, luloop = 0;
int cmkwflgs = 0;
char ppvnambuf[25] = "";
int havetoken = 0, topcmd = 0;

int lookup(const keyword_entry *, const char *, int, int *) { return -1; }
int xlookup(const keyword_entry *, char *, int, int *) { return -1; }
const char *rlookup(const keyword_entry *, int, int) { return nullptr; }
void luinit(const keyword_entry *, int, const keyword_entry *, int, const keyword_entry *, int,
            const keyword_entry *, int) {}
int cmgkwflgs() { return cmkwflgs; }
int chktok(const char *) { return 0; }
// Gives 1 when a and b share at least one set bit, even if b is not wholly contained in a: 6 and 3
// share the bit worth 2 and give 1, while 4 and 3 share none and give 0.
int test(int a, int b) { return (a & b) != 0; }
void kwdhelp(const keyword_entry *, int, const char *, const char *, const char *, int, int) {}
int filhelp(int, const char *, const char *, int) { return 0; }
const char *vxspread(const char *) { return ""; }
