// Transaction and connection logs, syslog.  (First cut: the interface.)
#include "core/translog.h"

int tralog = 0;
int tlogfmt = 1;
int tlogsep = ',';
int xferlog = 0;
char *xferfile = nullptr;
int ztvlogopen = 0;
char cxlogbuf[1025] = "";
int cx_active = 0;
int dialog = 0;
char diafil[4097] = "";
int didsetlin = 0;
int vxxsyslog = 6;
int vxxlogging = 0;

int dotlog(int kind, const char *, const char *, long) { return kind; }
int doxlog(int, const char *, long, int, int, const char *) { return 0; }
void dologline() {}
void dolognet() {}
void dologend() {}
long dologshow(int) { return 0; }
int diaopn(const char *, int, int) { return 0; }
int doztvlog() { return 0; }
int doztvxfer(int) { return -1; }
int vxsyslog(int, int, const char *, const char *, const char *) { return 0; }
std::string logclean(std::string_view text, bool blanks) {
    std::string out(text);
    for (char &c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || (blanks && u == ' ')) c = '_';
    }
    return out;
}
