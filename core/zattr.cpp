// File attributes, dates, permissions, copy, rename and the root jail.
// (First cut: the interface.)
#include "core/zattr.h"

char vxroot[4097] = "";
int vxrootset = 0;
int vxrooterr = 0;

int zsetroot(const char *) { return -1; }
char *zgetroot() { return vxrootset ? vxroot : nullptr; }
int zinroot(const char *) { vxrooterr = 0; return 1; }
char *zdtstr(time_t) { static char b[1] = ""; return b; }
char *zfcdat(const char *) { static char b[1] = ""; return b; }
time_t zstrdt(const char *, int) { return -1; }
char *zlocaltime(const char *) { return nullptr; }
int zsattr(fileattr *) { return 0; }
int zstime(const char *, fileattr *, int) { return -1; }
int zsetperm(const char *, int) { return 0; }
char *zgperm(const char *) { static char b[] = "----------"; return b; }
char *ziperm(const char *) { static char b[] = "----------"; return b; }
int zrename(const char *, const char *) { return -1; }
int zcopy(const char *, const char *) { return -1; }
int zprint(const char *, const char *) { return -1; }
int zfseek(long) { return -1; }
