// File types and selection.  (First cut: the interface.)
#include "core/ftype.h"

char *txtpatterns[FTPATTERNS + 1] = {};
char *binpatterns[FTPATTERNS + 1] = {};
static const char *const nonerow[] = {nullptr};
const char *const *const txtp[FTPATROWS] = {nonerow, nonerow, nonerow, nonerow, nonerow, nonerow,
                                            nonerow, nonerow, nonerow, nonerow, nonerow};
const char *const *const binp[FTPATROWS] = {nonerow, nonerow, nonerow, nonerow, nonerow, nonerow,
                                            nonerow, nonerow, nonerow, nonerow, nonerow};
void initpat() {}
int matchname(const char *, int, int) { return -1; }
int scanfile(const char *, int *order, int) { if (order) *order = -1; return -1; }
int fileselect(const char *, const char *, const char *, const char *, const char *, long, long,
               int, int, char **) { return 1; }
