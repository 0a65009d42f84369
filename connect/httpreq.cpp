// The six HTTP requests on the open connection: GET, HEAD, INDEX, PUT, POST and DELETE.
// One skeleton serves them all (build, send with one reopen, read the head, then the
// body); a row of `reqtab` says how each differs.
//
// The request and the Base64 credentials are wiped before they are freed; the debug log
// gets the request line only.  A body is trusted only when its framing holds to the end:
// anything short or broken fails the request and closes the connection.
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "connect/http.h"
#include "connect/httpread.h"
#include "connect/tcpconn.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "protocol/xferfile.h"

namespace {

enum req_kind { RQ_GET, RQ_HEAD, RQ_INDEX, RQ_PUT, RQ_POST, RQ_DELETE };

struct req_row {
    const char *method;
    bool date;        // a Date line after the request line
    bool upload;      // a local file goes as the body
};
const req_row reqtab[] = {
    {"GET", false, false},  {"HEAD", false, false}, {"INDEX", false, false},
    {"PUT", true, true},    {"POST", true, true},   {"DELETE", true, false},
};

struct req_args {
    req_kind kind;
    const char *agent;
    char **hdrs;
    const char *mime;
    const char *user;
    const char *pwd;
    char array;
    const char *local;    // GET, HEAD, INDEX: the file written; PUT, POST: the file sent
    const char *remote;
    const char *dest;     // PUT, POST: the reply body's file
    int stdio;
};


// Body bytes to the output file and the screen.
struct body_out {
    bool file = false;
    bool screen = false;
    bool failed = false;
    const char *name = "";
};
int body_put(void *ctx, const char *buf, int n) {
    auto *o = static_cast<body_out *>(ctx);
    if (o->file && !o->failed && zsoutx(ZOFILE, buf, n) != n) {
        vxxprintf("?Error writing %s: %s\n", o->name, std::strerror(errno));
        o->failed = true;
        return -1;
    }
    if (o->screen) conxo(n, buf);
    return 0;
}

// The first bad field of a request, or NULL.
const char *bad_field(const req_args &a) {
    if (!http_clean(a.remote)) return "path";
    if (!http_clean(a.agent)) return "user agent";
    if (!http_clean(a.mime)) return "MIME type";
    if (!http_clean(a.user)) return "user name";
    for (char **h = a.hdrs; h && *h; h++)
        if (!http_clean(*h)) return "header line";
    return nullptr;
}

// Sends the whole upload after the head, exactly size bytes.  0, -1 the connection
// failed, -3 the file could not be read as long as it was.
int send_file(const char *name, long long size, bool check) {
    if (zopeni(ZINFILE, name) < 1) return -3;
    // 64 KiB: few calls, and the block stays in cache between the read and the send (256 KiB
    // blocks cost a third more CPU per MB).
    std::vector<char> buf(64 * 1024);
    long long left = size;
    int r = 0;
    while (left > 0) {
        int want = static_cast<int>(std::min<long long>(left, static_cast<long long>(buf.size())));
        int k = zxin(ZINFILE, buf.data(), want);
        if (k <= 0) {
            r = -3;
            break;
        }
        if (http_tol(buf.data(), k) != k) {
            if (check) {
                r = -1;
                break;
            }
            // POST: a lost connection shows when the reply is read.
            break;
        }
        left -= k;
    }
    zclose(ZINFILE);
    return r;
}

// Head lines as the request shows them: the status line is never among them.
void show_head(const req_args &a, const http_reply &r) {
    for (size_t i = 0; i < r.lines.size(); i++) {
        const std::string &l = r.lines[i];
        const bool status = r.seen && !strncasecmp(l.c_str(), "HTTP", 4) && i == 0;
        if (status) continue;
        switch (a.kind) {
        case RQ_HEAD:
            if (a.stdio) vxxprintf("%s\r\n", http_visible(l).c_str());
            break;
        case RQ_INDEX:
            if (!l.empty()) vxxprintf("%s\n", http_visible(l).c_str());
            break;
        case RQ_PUT:
        case RQ_POST:
            if (a.stdio) vxxprintf("%s\n", http_visible(l).c_str());
            break;
        case RQ_DELETE: vxxprintf("%s\n", http_visible(l).c_str()); break;
        default: break;
        }
    }
}

int request(const req_args &a) {
    const req_row &row = reqtab[a.kind];
    if (httpfd == -1) return -1;
    if (const char *bad = bad_field(a)) {
        vxxprintf("?CR or LF not allowed in the HTTP %s\n", bad);
        return -1;
    }
    const bool named = a.local && *a.local;

    long long upsize = 0;
    if (row.upload) {
        if (!named) return -1;
        long sz = zchki(a.local);
        if (sz < 0) {
            vxxprintf("?File not found - %s\n", a.local);
            return -1;
        }
        upsize = sz;
    }

    // Credentials: user:password in Base64, the password wiped at once.
    char b64[256] = "";
    if (http_basic(a.user, a.pwd, "User name", b64, sizeof b64) < 0) return -1;

    const std::string path = http_pathenc(a.remote ? a.remote : "/");
    std::string req = std::string(row.method) + " " + path + " HTTP/1.1\r\n";
    if (row.date) req += std::string("Date: ") + http_now() + "\r\n";
    req += std::string("Host: ") + http_host_port + "\r\n";
    if (a.agent && *a.agent) req += std::string("User-agent: ") + a.agent + "\r\n";
    if (b64[0]) req += std::string("Authorization: Basic ") + b64 + "\r\n";
    http_wipe(b64, sizeof b64);
    for (char **h = a.hdrs; h && *h; h++) req += std::string(*h) + "\r\n";
    if (row.upload) {
        if (a.mime && *a.mime) req += std::string("Content-type: ") + a.mime + "\r\n";
        req += "Content-length: " + std::to_string(upsize) + "\r\n";
    }
    req += "\r\n";
    dodebug(DEB_TEXT, "http request", (std::string(row.method) + " " + path).c_str());

    // HEAD writes its file before anything is sent.
    if (a.kind == RQ_HEAD && named && zopeno(ZOFILE, a.local, nullptr, nullptr) < 1) {
        http_wipe(req);
        return -1;
    }

    int result = 0;
    bool retry = true;
    time_t sent = 0;
    http_reply r;
    http_src src = http_connsrc();
    for (;;) {
        bool ok = http_tol(req.data(), static_cast<int>(req.size())) ==
                  static_cast<int>(req.size());
        if (ok && row.upload) {
            int x = send_file(a.local, upsize, a.kind == RQ_PUT);
            if (x == -3) {
                vxxprintf("?%s could not be read to its end\n", a.local);
                http_close();
                result = -1;
                break;
            }
            ok = x == 0;
        }
        if (!ok) {
            http_close();
            if (retry && !intr_pending() && http_reopen() == 0) {
                retry = false;
                continue;
            }
            result = -1;
            break;
        }
        sent = time(nullptr);
        int x = http_readhead(src, r);
        if (x == HR_LOST && retry && !intr_pending() && !r.seen) {
            http_close();
            retry = false;
            if (http_reopen() == 0) continue;
            result = -1;
            break;
        }
        if (x == HR_LOST && r.seen) vxxprintf("?HTTP reply head ended early\n");
        if (x != HR_OK) {
            // What came may be shown and kept in the array, but it is no reply to go by.
            http_close();
            result = -1;
        }
        break;
    }
    http_wipe(req);

    if (result == 0 && !r.seen) result = -1;
    const bool good = r.seen && (r.status[0] == '2' || r.status[0] == '1');
    if (result == 0 && !good) {
        if (!quiet) vxxprintf("Failure: Server reports %s\n", http_visible(r.status).c_str());
        result = -1;
    }
    const bool headok = r.seen;

    if (headok) show_head(a, r);
    if (a.kind == RQ_HEAD && named) {
        for (size_t i = 0; i < r.lines.size(); i++) {
            if (i == 0 && r.seen && !strncasecmp(r.lines[i].c_str(), "HTTP", 4)) continue;
            const std::string l = r.lines[i] + "\r\n";
            zsoutx(ZOFILE, l.data(), static_cast<int>(l.size()));
        }
        zclose(ZOFILE);
    }

    // The body.
    bool wrote = false, bodyok = true;
    if (headok && httpfd != -1 && http_hasbody(r, row.method)) {
        body_out out;
        const char *fname = a.kind == RQ_PUT || a.kind == RQ_POST ? a.dest : a.local;
        const bool fnamed = fname && *fname;
        out.name = fnamed ? fname : "";
        out.screen = a.stdio || a.kind == RQ_DELETE;
        if (fnamed && (good || a.kind == RQ_INDEX)) {
            if (zopeno(ZOFILE, fname, nullptr, nullptr) < 1) {
                result = -1;
            } else {
                out.file = wrote = true;
            }
        }
        http_sink sink {body_put, &out};
        int x = http_readbody(src, r, sink);
        if (out.file) zclose(ZOFILE);
        if (x != HR_OK) {
            bodyok = false;
            result = -1;
            http_close();
            if (wrote && keep == 0) zdelet(fname);
        }
        if (wrote && bodyok && a.kind == RQ_GET && good) {
            struct utimbuf t {};
            t.actime = r.date ? r.date : sent;
            t.modtime = r.lastmod ? r.lastmod : sent;
            utime(fname, &t);
        }
    }

    if (a.array && !r.lines.empty()) {
        std::vector<char *> v;
        for (auto &l : r.lines) {
            if (l.empty() || v.size() >= HTTP_MAXLINES) continue;
            v.push_back(strdup(l.c_str()));
        }
        if (!v.empty()) http_mkarray(v.data(), static_cast<int>(v.size()), a.array);
        for (char *p : v) std::free(p);
    }
    if (!r.seen && a.kind != RQ_HEAD) http_close();
    if (r.closeconn) http_close();
    return result;
}

}  // namespace

int http_get(const char *agent, char **hdrlist, const char *user, const char *pwd, char array,
             const char *local, const char *remote, int stdio) {
    return request({RQ_GET, agent, hdrlist, nullptr, user, pwd, array, local, remote, nullptr,
                    stdio});
}
int http_head(const char *agent, char **hdrlist, const char *user, const char *pwd, char array,
              const char *local, const char *remote, int stdio) {
    return request({RQ_HEAD, agent, hdrlist, nullptr, user, pwd, array, local, remote, nullptr,
                    stdio});
}
int http_index(const char *agent, char **hdrlist, const char *user, const char *pwd,
               char array, const char *local, const char *remote, int stdio) {
    return request({RQ_INDEX, agent, hdrlist, nullptr, user, pwd, array, local, remote, nullptr,
                    stdio});
}
int http_put(const char *agent, char **hdrlist, const char *mime, const char *user,
             const char *pwd, char array, const char *local, const char *remote,
             const char *dest, int stdio) {
    return request({RQ_PUT, agent, hdrlist, mime, user, pwd, array, local, remote, dest, stdio});
}
int http_post(const char *agent, char **hdrlist, const char *mime, const char *user,
              const char *pwd, char array, const char *local, const char *remote,
              const char *dest, int stdio) {
    return request({RQ_POST, agent, hdrlist, mime, user, pwd, array, local, remote, dest,
                    stdio});
}
int http_delete(const char *agent, char **hdrlist, const char *user, const char *pwd,
                char array, const char *remote) {
    return request({RQ_DELETE, agent, hdrlist, nullptr, user, pwd, array, nullptr, remote,
                    nullptr, 0});
}
