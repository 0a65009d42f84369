// File channels, command pipes and shell commands (first cut: plain stdio behaviour).
#include "core/zfile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "core/zname.h"

FILE *fp[ZNCHANNELS] = {};
int ispipe[ZNCHANNELS] = {};
int pid = 0;
int pexitstat = -2;

char *zinptr = nullptr;
int zincnt = 0;
char *zoutptr = nullptr;
int zoutcnt = 0;
int zofbuffer = 1;
int zofblock = 1;

long iflen = -1;
char nambuf[4100] = "";
char fullname[4097] = "";

char linkname[4097] = "";
int zgfs_link = 0;
int zgfs_dir = 0;
time_t zgfs_mtime = 0;
int zgfs_mode = 0;

int chkfn(int n) {
    if (n < 0 || n >= ZNCHANNELS) return -1;
    return fp[n] ? 1 : 0;
}

int zopeni(int n, const char *name) {
    if (chkfn(n) != 0 || n == ZSYSFN || !name) return 0;
    fp[n] = std::fopen(name, "r");
    if (!fp[n]) return 0;
    ispipe[n] = 0;
    zincnt = 0;
    return 1;
}

int zopeno(int n, const char *name, fileattr *, fileinfo *fcb) {
    if (chkfn(n) != 0 || !name) return 0;
    zoutcnt = 0;
    zoutptr = zoutbuffer;
    if (n == ZCONSOLE || n == ZSTDCHAN) {
        fp[ZOFILE] = stdout;
        ispipe[ZOFILE] = 0;
        return 1;
    }
    fp[n] = std::fopen(name, (fcb && fcb->disp == 1) ? "a" : "w");
    if (!fp[n]) return 0;
    ispipe[n] = 0;
    return 1;
}

int zclosf(int n) {
    int st = pclose(fp[n]);
    pexitstat = WIFEXITED(st) ? WEXITSTATUS(st) : st;
    fp[n] = nullptr;
    ispipe[n] = 0;
    return st == 0 ? 1 : -1;
}

int zclose(int n) {
    if (chkfn(n) < 1) return 0;
    int rc = 1;
    if (n == ZOFILE && zoutcnt > 0 && zoutdump() < 0) rc = -1;
    if (ispipe[n]) return zclosf(n) < 0 ? -1 : rc;
    if (fp[n] != stdin && fp[n] != stdout && std::fclose(fp[n]) != 0) rc = -1;
    fp[n] = nullptr;
    iflen = -1;
    return rc;
}

int zchin(int n, int *c) {
    if (chkfn(n) < 1) return -1;
    int x = std::getc(fp[n]);
    if (x == EOF) return -1;
    *c = x;
    return 0;
}

int zsinl(int n, char *s, int size) {
    if (!s || chkfn(n) < 1 || size < 1) return -1;
    return std::fgets(s, size, fp[n]) ? (s[std::strcspn(s, "\n")] = '\0', 0) : -1;
}

int zxin(int n, char *s, int size) {
    if (chkfn(n) < 1) return 0;
    return static_cast<int>(std::fread(s, 1, size, fp[n]));
}

int zinfill() {
    if (!fp[ZINFILE]) return -1;
    zinptr = zinbuffer;
    zincnt = static_cast<int>(std::fread(zinbuffer, 1, ZINBUFSIZ, fp[ZINFILE]));
    if (zincnt <= 0) return -1;
    zincnt--;
    return static_cast<unsigned char>(*zinptr++);
}

int zsout(int n, const char *s) {
    if (chkfn(n) < 1) return -1;
    if (!s || !*s) return 0;
    return std::fputs(s, fp[n]) == EOF ? -1 : 0;
}

int zsoutl(int n, const char *s) {
    if (zsout(n, s) < 0) return -1;
    return std::fputc('\n', fp[n]) == EOF ? -1 : 0;
}

int zsoutx(int n, const char *s, int x) {
    if (chkfn(n) < 1) return -1;
    std::fflush(fp[n]);
    return write(fileno(fp[n]), s, x) == x ? x : -1;
}

int zchout(int n, char c) {
    if (chkfn(n) < 1) return -1;
    return std::fputc(c, fp[n]) == EOF ? -1 : 0;
}

int zoutdump() {
    if (zoutcnt <= 0 || !fp[ZOFILE]) {
        zoutcnt = 0;
        zoutptr = zoutbuffer;
        return 0;
    }
    int rc = std::fwrite(zoutbuffer, 1, zoutcnt, fp[ZOFILE]) == static_cast<size_t>(zoutcnt) ? 0 : -1;
    zoutcnt = 0;
    zoutptr = zoutbuffer;
    return rc;
}

long zgetfs(const char *name) {
    struct stat st;
    if (!name || lstat(name, &st) < 0) return -1;
    zgfs_link = S_ISLNK(st.st_mode);
    zgfs_dir = S_ISDIR(st.st_mode);
    zgfs_mtime = st.st_mtime;
    zgfs_mode = st.st_mode;
    return st.st_size;
}

long zchki(const char *name) {
    struct stat st;
    if (!name || stat(name, &st) < 0) return -1;
    if (!S_ISREG(st.st_mode)) return -2;
    if (access(name, R_OK) < 0) return -3;
    iflen = st.st_size;
    std::snprintf(nambuf, sizeof nambuf, "%s", name);
    return iflen;
}

int zchko(const char *name) {
    return (name && *name) ? 0 : -1;
}

int zdelet(const char *name) {
    return unlink(name);
}

void getfullname(const char *name) {
    fnfp_info *f = zfnqfp(name, sizeof fullname, fullname);
    if (!f) fullname[0] = '\0';
}

int zxcmd(int n, const char *cmd) {
    if (n < 0 || n >= ZNCHANNELS) return -1;
    if (n == ZCONSOLE || n == ZSTDCHAN) return 0;
    FILE *f = popen(cmd, (n == ZINFILE || n == ZREADFILE) ? "r" : "w");
    if (!f) return 0;
    fp[n] = f;
    ispipe[n] = 1;
    return 1;
}

int zsyscmd(const char *cmd) {
    return std::system(cmd);
}

int zshcmd(const char *cmd) {
    int st = std::system(cmd);
    pexitstat = WIFEXITED(st) ? WEXITSTATUS(st) : st;
    return st == 0 ? 1 : 0;
}

void z_exec(const char *prog, char **argv, int) {
    execvp(prog, argv);
}

int zkself() {
    _exit(kill(getppid(), SIGHUP) < 0 ? 255 : 0);
}

int zchkpid(unsigned long xpid) {
    return kill(static_cast<pid_t>(xpid), 0) == 0 ? 1 : 0;
}
