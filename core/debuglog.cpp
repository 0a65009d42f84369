// Debug and session logs.  (First cut: the interface; records follow.)
#include "core/debuglog.h"

int deblog = 0;
int debok = 1;
int debxlen = 54;
char debfil[4097] = "";
char pktfil[4097] = "";
char sesfil[4097] = "";
char trafil[4097] = "";
int pktlog = 0;
int seslog = 0;
int sessft = 0;
int slogts = 0;
int tsstate = 0;

int dodebug_rec(int, const char *, const char *, long) { return 0; }
int dohexdump(const char *, const char *, int) { return 0; }
void logchar(char) {}
void logstr(const char *, int) {}
void setseslog(int on) { seslog = on; }
int debopn(const char *, int) { return 0; }
int pktopn(const char *, int) { return 0; }
int sesopn(const char *, int) { return 0; }
int traopn(const char *, int) { return 0; }
int doclslog(int) { return 0; }

std::string logmask(std::string_view text, std::string_view secret) {
    std::string out(text);
    if (secret.empty()) return out;
    for (size_t p = out.find(secret); p != std::string::npos; p = out.find(secret, p + secret.size()))
        out.replace(p, secret.size(), secret.size(), '*');
    return out;
}
