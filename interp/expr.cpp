// Integer expressions (first cut).
#include "interp/expr.h"

int xerror = 0, divbyzero = 0, x_ifnum = 0;
const char *evala(const char *) { return ""; }
const char *evalx(const char *) { return ""; }
int vxclampatoi(const char *) { return 0; }
