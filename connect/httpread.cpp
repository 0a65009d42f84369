// The HTTP reply reader, the status and date converters, and the checks of what goes into
// a request.  Nothing here touches a socket: bytes come from an http_src.
#include "connect/httpread.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "connect/http.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/dates.h"

namespace {

int buf_inc(void *ctx) {
    auto *b = static_cast<http_bufsrc *>(ctx);
    if (b->at >= b->n) return -2;
    return static_cast<unsigned char>(b->p[b->at++]);
}
int buf_read(void *ctx, char *out, int n) {
    auto *b = static_cast<http_bufsrc *>(ctx);
    if (b->at >= b->n) return -2;
    size_t k = std::min(b->n - b->at, static_cast<size_t>(n));
    std::memcpy(out, b->p + b->at, k);
    b->at += k;
    return static_cast<int>(k);
}

// The source's failure codes as reader results.
int lost(int c) { return c == -4 ? HR_INTR : HR_LOST; }

// "name:" at the start of line, in any case: the value after it, blanks skipped.
bool header(const std::string &line, const char *name, std::string &value) {
    const size_t n = std::strlen(name);
    if (line.size() < n + 1 || strncasecmp(line.c_str(), name, n) || line[n] != ':')
        return false;
    size_t i = n + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    size_t e = line.size();
    while (e > i && (line[e - 1] == ' ' || line[e - 1] == '\t')) e--;
    value = line.substr(i, e - i);
    return true;
}

bool hasword(const std::string &v, const char *w) {
    std::string low = v;
    for (char &c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return low.find(w) != std::string::npos;
}

// A Content-Length value: digits only, within 63 bits.
bool length_value(const std::string &v, long long &out) {
    if (v.empty()) return false;
    long long n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        if (n > (LLONG_MAX - (c - '0')) / 10) return false;
        n = n * 10 + (c - '0');
    }
    out = n;
    return true;
}

// The trailer of a chunked body: lines up to the empty one, dates and close noted.
int read_trailer(http_src &s, http_reply &r) {
    long count = 0;
    for (;;) {
        std::string line;
        int x = http_readline(s, line, &count);
        if (x != HR_OK) return x;
        if (count > HTTP_HEADMAX) {
            vxxprintf("?HTTP reply trailer too long\n");
            return HR_BAD;
        }
        if (line.empty()) return HR_OK;
        std::string v;
        if (header(line, "Last-Modified", v)) r.lastmod = http_date(v.c_str());
        else if (header(line, "Date", v)) r.date = http_date(v.c_str());
        else if (header(line, "Connection", v) && hasword(v, "close")) r.closeconn = true;
    }
}

// Exactly n bytes from s to out, in blocks.
int copy_bytes(http_src &s, long long n, http_sink &out) {
    char buf[65536];
    while (n > 0) {
        int want = static_cast<int>(std::min<long long>(n, sizeof buf));
        int k = s.read(s.ctx, buf, want);
        if (k < 0) return lost(k);
        if (out.put && out.put(out.ctx, buf, k) < 0) return HR_WRITE;
        n -= k;
    }
    return HR_OK;
}

}  // namespace

http_src http_bufsrc::src() { return http_src {buf_inc, buf_read, this}; }

int http_readline(http_src &s, std::string &line, long *count) {
    line.clear();
    for (;;) {
        int c = s.inc(s.ctx);
        if (c < 0) return lost(c);
        if (count) (*count)++;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return HR_OK;
        }
        if (line.size() >= HTTP_LINEMAX) {
            vxxprintf("?HTTP reply line too long\n");
            return HR_BAD;
        }
        line.push_back(static_cast<char>(c));
    }
}

int http_noteline(http_reply &r, const std::string &line) {
    std::string v;
    if (!strncasecmp(line.c_str(), "HTTP", 4)) {
        size_t sp = line.find(' ');
        size_t i = sp == std::string::npos ? line.size() : sp;
        while (i < line.size() && line[i] == ' ') i++;
        r.status = line.substr(i);
        r.seen = true;
        http_set_code_reply(r.status.c_str());
        r.code = http_code;
    } else if (header(line, "Last-Modified", v)) {
        r.lastmod = http_date(v.c_str());
    } else if (header(line, "Date", v)) {
        r.date = http_date(v.c_str());
    } else if (header(line, "Connection", v)) {
        if (hasword(v, "close")) r.closeconn = true;
    } else if (header(line, "Content-Length", v)) {
        long long n;
        if (!length_value(v, n) || (r.length >= 0 && r.length != n)) {
            vxxprintf("?Bad Content-Length\n");
            return HR_BAD;
        }
        r.length = n;
    } else if (header(line, "Transfer-Encoding", v)) {
        if (hasword(v, "chunked")) r.chunked = true;
    }
    return HR_OK;
}

int http_readhead(http_src &s, http_reply &r) {
    for (;;) {
        r = http_reply {};
        long count = 0;
        for (;;) {
            std::string line;
            int x = http_readline(s, line, &count);
            if (x != HR_OK) return x;
            if (count > HTTP_HEADMAX) {
                vxxprintf("?HTTP reply head too long\n");
                return HR_BAD;
            }
            r.lines.push_back(line);
            if (line.empty()) break;
            if ((x = http_noteline(r, line)) != HR_OK) return x;
        }
        // An interim head (100 Continue and the like) is followed by the real one.
        if (r.seen && r.status[0] == '1') continue;
        return HR_OK;
    }
}

bool http_hasbody(const http_reply &r, const char *method) {
    if (!strcasecmp(method, "HEAD")) return false;
    return !(r.status[0] == '1' || r.code == 204 || r.code == 304);
}

int http_chunksize(http_src &s, long long *size) {
    std::string line;
    for (;;) {
        int c = s.inc(s.ctx);
        if (c < 0) return lost(c);
        if (c == '\n') break;
        if (line.size() >= 24) {
            vxxprintf("?Bad chunk size in HTTP reply\n");
            return HR_BAD;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t semi = line.find(';');
    if (semi != std::string::npos) line.resize(semi);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    long n = line.empty() ? -1 : hextoulong(line.c_str(), static_cast<int>(line.size()));
    if (n < 0) {
        vxxprintf("?Bad chunk size in HTTP reply\n");
        return HR_BAD;
    }
    *size = n;
    return HR_OK;
}

int http_readbody(http_src &s, http_reply &r, http_sink &out) {
    if (r.chunked) {
        for (;;) {
            long long n = 0;
            int x = http_chunksize(s, &n);
            if (x == HR_LOST) vxxprintf("?HTTP reply body ended early\n");
            if (x != HR_OK) return x;
            if (n == 0) break;
            if ((x = copy_bytes(s, n, out)) != HR_OK) {
                if (x == HR_LOST) vxxprintf("?HTTP reply body ended early\n");
                return x;
            }
            int cr = s.inc(s.ctx);
            int lf = cr < 0 ? cr : s.inc(s.ctx);
            if (cr < 0 || lf < 0) {
                if (cr == -4 || lf == -4) return HR_INTR;
                vxxprintf("?HTTP reply body ended early\n");
                return HR_LOST;
            }
            if (cr != '\r' || lf != '\n') {
                vxxprintf("?Bad chunk in HTTP reply\n");
                return HR_BAD;
            }
        }
        int x = read_trailer(s, r);
        if (x == HR_LOST) vxxprintf("?HTTP reply body ended early\n");
        return x;
    }
    if (r.length >= 0) {
        int x = copy_bytes(s, r.length, out);
        if (x == HR_LOST) vxxprintf("?HTTP reply body ended early\n");
        return x;
    }
    // No length: the body is all the server sends before it closes.
    char buf[65536];
    r.closeconn = true;
    for (;;) {
        int k = s.read(s.ctx, buf, sizeof buf);
        if (k == -4) return HR_INTR;
        if (k < 0) return HR_OK;
        if (out.put && out.put(out.ctx, buf, k) < 0) return HR_WRITE;
    }
}

int http_proxyreply(http_src &s, std::vector<std::string> *lines) {
    bool seen = false, good = false, failed = false;
    long count = 0;
    for (;;) {
        std::string line;
        int x = http_readline(s, line, &count);
        if (x == HR_INTR || x == HR_BAD) return x;
        if (x == HR_LOST) return HR_LOST;
        if (count > HTTP_HEADMAX) {
            vxxprintf("?HTTP proxy reply too long\n");
            return HR_BAD;
        }
        if (!line.empty() && lines && lines->size() < HTTP_MAXLINES) lines->push_back(line);
        if (strncasecmp(line.c_str(), "HTTP", 4)) {
            vxxprintf("%s\n", http_visible(line).c_str());
        } else {
            size_t sp = line.find(' ');
            size_t i = sp == std::string::npos ? line.size() : sp;
            while (i < line.size() && line[i] == ' ') i++;
            std::string st = line.substr(i);
            http_set_code_reply(st.c_str());
            tcp_http_proxy_errno = http_code;
            seen = true;
            if (st[0] == '2') {
                good = true;
            } else if (st[0] != '1') {
                failed = true;
                if (!quiet) vxxprintf("Failure: Server reports %s\n", http_visible(st).c_str());
            }
        }
        if (line.empty()) {
            // An interim status is followed by the real one.
            if (seen && !good && !failed) continue;
            break;
        }
    }
    if (!seen || failed || !good) return -1;
    return 0;
}

void http_set_code_reply(const char *text) {
    if (!text) text = "";
    char word[20];
    size_t i = 0;
    while (text[i] && text[i] != ' ' && i < sizeof word - 1) {
        word[i] = text[i];
        i++;
    }
    word[i] = '\0';
    int code = 0;
    for (const char *p = word; *p >= '0' && *p <= '9'; p++) {
        if (code > 100000) break;
        code = code * 10 + (*p - '0');
    }
    http_code = code;
    // The rest of the word, when it was longer than kept, goes with it.
    while (text[i] && text[i] != ' ') i++;
    while (text[i] == ' ') i++;
    vxstrncpy(http_reply_str, text + i, sizeof http_reply_str);
}

time_t http_date(const char *text) {
    if (!text) return 0;
    const char *p = std::strchr(text, ',');
    if (!p || !p[1]) return 0;
    p += 2;
    char buf[25];
    vxstrncpy(buf, p, sizeof buf);
    const char *d = cmcvtdate(buf, 1);
    if (!d || std::strlen(d) < 17) return 0;
    struct tm tm {};
    if (std::sscanf(d, "%4d%2d%2d %2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
        return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    return t == static_cast<time_t>(-1) ? 0 : t;
}

const char *http_now() {
    static char buf[32];
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    struct tm tm {};
    gmtime_r(&now, &tm);
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday % 7],
                  tm.tm_mday, months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

std::string http_visible(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 32 || c == 127) {
            out += '^';
            out += static_cast<char>(c == 127 ? '?' : c + 64);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string http_pathenc(const char *path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p; p++) {
        if (*p <= ' ' || *p == 127) {
            out += '%';
            out += hex[*p >> 4];
            out += hex[*p & 15];
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

bool http_clean(const char *s) { return !s || !std::strpbrk(s, "\r\n"); }
