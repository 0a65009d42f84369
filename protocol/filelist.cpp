// A file list from a text (see filelist.h).
#include "protocol/filelist.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/vxstring.h"
#include "protocol/recvfile.h"

char *msfiles[MSMAX] = {};
char *mgbufp = nullptr;

namespace {
constexpr size_t FSPECLEN = 4096;   // what \v(filespec) keeps of the text
char msempty[1] = "";
}  // namespace

int fnparse(const char *text) {
    std::free(mgbufp);
    mgbufp = nullptr;
    msfiles[0] = msempty;
    const char *s = text ? text : "";
    size_t len = std::strlen(s);
    mgbufp = static_cast<char *>(std::malloc(len + 2));
    if (!mgbufp) return 0;
    makestr(&fspec, std::string(s, len < FSPECLEN ? len : FSPECLEN).c_str());

    while (*s == ' ' || *s == '\t') s++;
    const char *end = s + std::strlen(s);
    while (end > s + 1 && (end[-1] == ' ' || end[-1] == '\t')) end--;

    // The names go into mgbufp one after another, each ended by a NUL; starts[] says
    // where each begins.  A list longer than msfiles is refused before any entry is set.
    char *out = mgbufp;
    int n = 0;
    bool inname = false;
    int starts[MSMAX];
    while (s < end) {
        if (*s == ' ') {
            if (inname) *out++ = '\0';
            inname = false;
            s++;
            continue;
        }
        if (!inname) {
            if (n >= MSMAX - 1) {
                std::free(mgbufp);
                mgbufp = nullptr;
                return -1;
            }
            starts[n++] = static_cast<int>(out - mgbufp);
            inname = true;
        }
        if (*s == '\\') {
            const char *p = s;
            int v = xxesc(&p);
            if (v > 0 && p <= end) {
                *out++ = static_cast<char>(v);
                s = p;
            } else if (s + 1 < end) {
                *out++ = s[1];   // no code: the next character as it stands
                s += 2;
            } else {
                *out++ = *s++;   // a backslash at the very end stays
            }
            continue;
        }
        *out++ = *s++;
    }
    if (inname) *out++ = '\0';
    *out = '\0';
    for (int i = 0; i < n; i++) msfiles[i] = mgbufp + starts[i];
    msfiles[n] = out;
    cmlist = msfiles;
    return n;
}
