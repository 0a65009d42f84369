// The HTTP command: its switches, subcommands and operands, the defaults a successful OPEN
// remembers until CLOSE, and one request on the client's single connection (the work is
// connect/http*.cpp's).  A URL in place of a remote path gets a connection of its own,
// closed again after the request.
//
// Secrets: a password typed here, given in a URL or remembered by OPEN is wiped before its
// storage goes; a line carrying a user or a password is kept out of recall, LEARN and the
// logs; what OPEN remembers goes only to the scheme, host and port it was given for.
#include "commands/http.h"

#include "connect/http.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/url.h"
#include "core/vxstring.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/recall.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {
enum { HT_GET = 0, HT_PUT = 1, HT_POST = 2, HT_INDEX = 3, HT_HEAD = 4, HT_DELETE = 5,
       HT_CONNECT = 6, HT_OPEN = 7, HT_CLOSE = 8 };
enum { HS_AGENT = 0, HS_HEADER = 1, HS_USER = 2, HS_PASSWORD = 3, HS_ARRAY = 4, HS_TOSCREEN = 5 };
}  // namespace

const keyword_entry httptab[] = {
    {"close", HT_CLOSE, 0},  {"connect", HT_CONNECT, 0}, {"delete", HT_DELETE, 0},
    {"get", HT_GET, 0},      {"head", HT_HEAD, 0},       {"index", HT_INDEX, 0},
    {"open", HT_OPEN, 0},    {"post", HT_POST, 0},       {"put", HT_PUT, 0},
};
const int nhttptab = static_cast<int>(std::size(httptab));
const keyword_entry httpswtab[] = {
    {"/agent", HS_AGENT, KW_ARG},
    {"/array", HS_ARRAY, KW_ARG},
    {"/header", HS_HEADER, KW_ARG},
    {"/password", HS_PASSWORD, KW_ARG | KW_NORECALL},
    {"/toscreen", HS_TOSCREEN, 0},
    {"/user", HS_USER, KW_ARG | KW_NORECALL},
};
const int nhttpswtab = static_cast<int>(std::size(httpswtab));

namespace {

const keyword_entry httpptab[] = {{"/mime-type", 0, KW_ARG}};
const keyword_entry sslswtab[] = {{"/ssl", 1, 0}, {"/tls", 1, 0}};

constexpr const char *dftagent = "Tolvex";
constexpr const char *dftmime = "text/HTML";
constexpr size_t maxpath = 4096;   // characters of a remote path after its leading "/"
constexpr int maxheaders = 8;

void wipe(std::string &s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

// Where a connection goes: what remembered credentials are tied to.
struct target {
    bool tls = false;
    std::string host;   // lower case, without brackets
    int port = 0;
    bool operator==(const target &) const = default;
};

int svcport(const std::string &svc) {
    if (svc.empty()) return 0;
    if (std::all_of(svc.begin(), svc.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::atoi(svc.c_str());
    if (!strcasecmp(svc.c_str(), "http")) return 80;
    if (!strcasecmp(svc.c_str(), "https")) return 443;
    const servent *se = getservbyname(svc.c_str(), "tcp");
    return se ? ntohs(static_cast<uint16_t>(se->s_port)) : -1;
}

target mktarget(const std::string &host, const std::string &svc, bool tls) {
    target t;
    t.tls = tls;
    t.host = host;
    if (t.host.size() > 1 && t.host.front() == '[' && t.host.back() == ']')
        t.host = t.host.substr(1, t.host.size() - 2);
    for (char &c : t.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    t.port = svcport(svc);
    return t;
}

// What a successful OPEN remembers, until CLOSE or the next OPEN.
struct {
    bool set = false;
    std::string agent, user, pwd;
    int toscreen = 0;
    target where;
} mem;

// The target of the last connection this command opened: a request without a URL goes
// there (on the open connection or by reopening it).
target last;

void forget() {
    mem.set = false;
    mem.agent.clear();
    mem.user.clear();
    wipe(mem.pwd);
    mem.toscreen = 0;
}

// Debug records off while a password is read, back when the command is done with.
struct debok_hold {
    int saved = debok;
    bool held = false;
    void hold() {
        if (!held) saved = debok;
        held = true;
        debok = 0;
    }
    void release() {
        if (held) debok = saved;
        held = false;
    }
    ~debok_hold() { release(); }
};

// One command's working values.
struct request {
    int code = -1;
    std::string agent;
    bool agentset = false;
    std::string header, user, pwd, mime = dftmime, local, remote, resp;
    char array = 0;
    int toscreen = 0;
    bool tls = false;
    std::string host, svc;
    ~request() { wipe(pwd); }
};

// The text after the last "/".
std::string lastpart(const std::string &s) {
    size_t k = s.rfind('/');
    return k == std::string::npos ? s : s.substr(k + 1);
}

// A remote text that is a URL: parsed into u.  Only a text that begins with a scheme (a
// letter, then letters, digits, "+", "-" or ".") and a colon is one: not a path, whatever
// colon it holds, nor an IPv6 address in brackets.
bool isurl(const std::string &text, url_info &u) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 1; i < colon; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return urlparse(text.c_str(), &u);
}

bool httpscheme(const char *s, bool &tls) {
    if (!s) return false;
    if (!strcasecmp(s, "http")) return (tls = false), true;
    if (!strcasecmp(s, "https")) return (tls = true), true;
    return false;
}

bool tlsservice(const std::string &svc) {
    return !strcasecmp(svc.c_str(), "https") || svc == "443";
}

void freeurl(url_info &u) {
    if (u.psw) explicit_bzero(u.psw, std::strlen(u.psw));
    for (char **f : {&u.saved, &u.service, &u.usr, &u.psw, &u.hos, &u.port, &u.path})
        makestr(f, nullptr);
}

struct urlhold {
    url_info u{};
    ~urlhold() { freeurl(u); }
};

// A field, empty allowed: 0 with its text, or the parser's code.
int field(const char *help, const char *dflt, std::string &out, preprocessor_fn f = xxstring) {
    char *s = nullptr;
    int x = cmfld(help, dflt, &s, f);
    if (x < 0 && x != -3) return x;
    out = x == -3 || !s ? "" : s;
    return 0;
}

// The letter of an /ARRAY value, or 0 after a message.
char arrayletter(const std::string &text) {
    if (text.empty()) {
        vxxprintf("?Array name required\n");
        return 0;
    }
    size_t i = 0;
    if (text[i] == '\\') i++;
    if (i < text.size() && text[i] == '&') i++;
    char c = i < text.size() ? text[i] : 0;
    std::string rest = i < text.size() ? text.substr(i + 1) : "";
    if (!std::isalpha(static_cast<unsigned char>(c)) || !(rest.empty() || rest == "[]")) {
        vxxprintf("?Bad array name - \"%s\"\n", text.c_str());
        return 0;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The switches before the subcommand, then the subcommand: 0, or the parser's code.
int parseswitches(request &r, debok_hold &dh) {
    for (;;) {
        fdb kw, sw;
        cmfdbi(&kw, FDB_KEYWORD, "OPEN, CLOSE, GET, HEAD, PUT, INDEX, or POST,\n or switch", "",
               "", nhttptab, 0, xxstring, httptab, &sw);
        cmfdbi(&sw, FDB_KEYWORD, "", "", "", nhttpswtab, 4, xxstring,
               httpswtab, nullptr);
        int x = cmfdb(&kw);
        if (x < 0) return x;
        if (cmresult.matched == &kw) {
            r.code = cmresult.nresult;
            return 0;
        }
        const int v = cmresult.nresult;
        const char brk = cmgbrk();
        const bool hasval = brk == ':' || brk == '=';
        if (hasval && !(cmresult.kwflags & KW_ARG)) {
            vxxprintf("?This switch does not take an argument\n");
            return -9;
        }
        std::string t;
        switch (v) {
        case HS_AGENT:
            r.agentset = true;
            r.agent = dftagent;
            if (hasval && (x = field("User agent", dftagent, r.agent)) < 0) return x;
            break;
        case HS_HEADER:
            r.header.clear();
            if (hasval && (x = field("Header line", "", r.header)) < 0) return x;
            break;
        case HS_USER:
            r.user.clear();
            if (hasval && (x = field("User ID", "", r.user)) < 0) return x;
            break;
        case HS_PASSWORD:
            dh.hold();
            wipe(r.pwd);
            if (hasval && (x = field("Password", "", r.pwd)) < 0) return x;
            break;
        case HS_ARRAY:
            if (hasval && (x = field("Array name (a single letter will do)", "", t)) < 0) return x;
            if (!(r.array = arrayletter(t))) return -9;
            break;
        case HS_TOSCREEN: r.toscreen = 1; break;
        default: return -2;
        }
    }
}

int missing(const char *msg) {
    vxxprintf("%s", msg);
    return -9;
}

// The operands of the subcommand and the end of the command: 0, or the parser's code.
int parseoperands(request &r) {
    int x;
    char *s = nullptr;
    switch (r.code) {
    case HT_PUT:
    case HT_POST: {
        for (;;) {
            fdb sw, fi;
            cmfdbi(&sw, FDB_KEYWORD, "Local filename\n Or switch", "", "",
                   static_cast<int>(std::size(httpptab)), 4, xxstring, httpptab, &fi);
            cmfdbi(&fi, FDB_INFILE, "Local filename\n Or switch", "", "", 0, 0, xxstring, nullptr,
                   nullptr);
            if ((x = cmfdb(&sw)) < 0) return x;
            if (cmresult.matched == &fi) {
                r.local = cmresult.text ? cmresult.text : "";
                break;
            }
            r.mime = dftmime;
            if ((cmgbrk() == ':' || cmgbrk() == '=') &&
                (x = field("MIME type", dftmime, r.mime)) < 0)
                return x;
            if (r.mime.empty()) r.mime = dftmime;
        }
        std::string dflt = lastpart(r.local);
        if ((x = field("URL or remote filename", dflt.c_str(), r.remote)) < 0) return x;
        if (r.remote.empty()) return missing(r.code == HT_PUT ? "?Put what?\n" : "?Post what?\n");
        x = cmtxt("Response filename", "", &s, xxstring);
        if (x < 0 && x != -3) return x;
        r.resp = x == -3 || !s ? "" : s;
        return 0;
    }
    case HT_GET:
    case HT_INDEX:
    case HT_HEAD: {
        if ((x = field("URL or remote source file", "", r.remote)) < 0) return x;
        if (r.remote.empty()) return missing(r.code == HT_HEAD ? "?Head of what?\n" : "?Get what?\n");
        urlhold uh;
        std::string path = isurl(r.remote, uh.u) ? (uh.u.path ? uh.u.path : "") : r.remote;
        std::string dflt;
        if (r.code == HT_GET && !r.toscreen) dflt = lastpart(path);
        if (r.code == HT_HEAD && !r.array && !r.toscreen) dflt = lastpart(path) + ".head";
        x = cmofi("Local filename", dflt.c_str(), &s, xxstring);
        if (x < 0 && x != -3) return x;
        r.local = x == -3 || !s ? "" : s;
        return cmcfm();
    }
    case HT_DELETE:
        if ((x = field("URL or remote source file", "", r.remote)) < 0) return x;
        if (r.remote.empty()) return missing("?Delete what?\n");
        return cmcfm();
    case HT_CONNECT:
        if ((x = field("Remote host[:port]", "", r.remote)) < 0) return x;
        if (r.remote.empty()) return missing("?Remote host[:port] is required\n");
        return cmcfm();
    case HT_OPEN: {
        std::string host;
        for (;;) {
            fdb sw, fl;
            cmfdbi(&sw, FDB_KEYWORD, "IP host name or address, or switch", "", "",
                   static_cast<int>(std::size(sslswtab)), 4, xxstring, sslswtab, &fl);
            cmfdbi(&fl, FDB_FIELD, "URL, hostname, or ip-address", "", "", 0, 0, xxstring, nullptr,
                   nullptr);
            x = cmfdb(&sw);
            if (x == -3) return missing("?Open what?\n");
            if (x < 0) return x;
            if (cmresult.matched == &fl) {
                host = cmresult.text ? cmresult.text : "";
                break;
            }
            r.tls = true;
        }
        if (host.empty()) return missing("?Open what?\n");
        urlhold uh;
        if (isurl(host, uh.u)) {
            bool tls = false;
            if (!httpscheme(uh.u.service, tls)) return missing("?Non-HTTP URL\n");
            if (uh.u.path && std::strcmp(uh.u.path, "/") != 0)
                return missing("?Directory/file path not allowed in HTTP OPEN URL\n");
            r.tls = r.tls || tls;
            r.svc = uh.u.port ? uh.u.port : uh.u.service;
            r.host = uh.u.hos ? uh.u.hos : "";
            if (uh.u.usr) r.user = uh.u.usr;
            if (uh.u.psw) {
                wipe(r.pwd);
                r.pwd = uh.u.psw;
            }
            if (r.host.empty()) return missing("?Open what?\n");
        } else {
            r.host = host;
            if ((x = field("Service name or port number", "http", r.svc)) < 0) return x;
            if (r.svc.empty()) r.svc = "http";
        }
        if (tlsservice(r.svc)) r.tls = true;
        return cmcfm();
    }
    case HT_CLOSE: return cmcfm();
    default: return -2;
    }
}

const char *opt(const std::string &s) { return s.empty() ? nullptr : s.c_str(); }

// One request on the open connection (reopened when the server closed it): 1 success,
// 0 failure.
int xdohttp(request &r) {
    if (!http_isconnected() && http_reopen() != 0) {
        vxxprintf("?No connection\n");
        success = 0;
        return 0;
    }
    std::string path = r.remote;
    if (r.code != HT_CONNECT && (path.empty() || path[0] != '/')) path.insert(0, "/");
    if (r.code != HT_CONNECT && path.size() > maxpath + 1) {
        vxxprintf("?Remote path too long\n");
        success = 0;
        return 0;
    }
    char *hdrs[maxheaders + 1] = {};
    if (!r.header.empty()) makelist(r.header.c_str(), hdrs, maxheaders);
    hdrs[maxheaders] = nullptr;
    char **hl = hdrs[0] ? hdrs : nullptr;
    const char *pw = opt(r.pwd);   // wiped with r
    const char *ag = r.agent.c_str(), *us = opt(r.user);
    int rc = -1;
    switch (r.code) {
    case HT_GET:
        rc = http_get(ag, hl, us, pw, r.array, opt(r.local), path.c_str(), r.toscreen);
        break;
    case HT_INDEX:
        rc = http_index(ag, hl, us, pw, r.array, opt(r.local), path.c_str(), r.toscreen);
        break;
    case HT_HEAD:
        rc = http_head(ag, hl, us, pw, r.array, opt(r.local), path.c_str(), r.toscreen);
        break;
    case HT_PUT:
        rc = http_put(ag, hl, r.mime.c_str(), us, pw, r.array, r.local.c_str(), path.c_str(),
                      opt(r.resp), r.toscreen);
        break;
    case HT_POST:
        rc = http_post(ag, hl, r.mime.c_str(), us, pw, r.array, r.local.c_str(), path.c_str(),
                       opt(r.resp), r.toscreen);
        break;
    case HT_DELETE: rc = http_delete(ag, hl, us, pw, r.array, path.c_str()); break;
    case HT_CONNECT: rc = http_connect(httpfd, ag, hl, us, pw, r.array, path.c_str()); break;
    }
    for (char *&h : hdrs) makestr(&h, nullptr);
    return rc == 0 ? 1 : 0;
}

// Remembered credentials fill what the command did not give, for the remembered target only.
void fillcreds(request &r, const target &t) {
    if (!mem.set || !(t == mem.where)) return;
    if (r.user.empty()) r.user = mem.user;
    if (r.pwd.empty()) r.pwd = mem.pwd;
}

int doopen(request &r) {
    if (http_isconnected()) http_close();
    char name[128] = "";
    // Set before the attempt: a failed one still becomes the target a later request reopens.
    last = mktarget(r.host, r.svc, r.tls);
    if (http_open(r.host.c_str(), r.svc.c_str(), r.tls ? 1 : 0, name, sizeof name) != 0) {
        if (!quiet) vxxprintf("?HTTP Connection failed.\r\n");
        return 0;
    }
    if (!quiet) {
        if (*name) vxxprintf("Connected to %s [%s]\r\n", r.host.c_str(), name);
        else vxxprintf("Connected to %s\r\n", r.host.c_str());
    }
    forget();
    mem.set = true;
    mem.agent = r.agentset ? r.agent : dftagent;
    mem.user = r.user;
    mem.pwd = r.pwd;
    mem.toscreen = r.toscreen;
    mem.where = last;
    return 1;
}

// A request whose remote text is a URL: a connection of its own for it.
int dourlreq(request &r, url_info &u) {
    bool tls = false;
    if (!httpscheme(u.service, tls)) {
        vxxprintf("?Non-HTTP URL\n");
        return 0;
    }
    std::string host = u.hos ? u.hos : "";
    std::string svc = u.port ? u.port : u.service;
    if (tlsservice(svc)) tls = true;
    if (u.usr) r.user = u.usr;
    if (u.psw) {
        wipe(r.pwd);
        r.pwd = u.psw;
    }
    r.remote = u.path && *u.path ? u.path : "/";
    target t = mktarget(host, svc, tls);
    fillcreds(r, t);
    if (http_isconnected()) http_close();
    last = t;
    if (host.empty() || http_open(host.c_str(), svc.c_str(), tls ? 1 : 0, nullptr, 0) != 0) {
        if (!quiet) vxxprintf("?HTTP Connection failed.\r\n");
        return 0;
    }
    int rc = xdohttp(r);
    http_close();
    return rc;
}

}  // namespace

int dohttp() {
    request r;
    debok_hold dh;
    r.toscreen = mem.set ? mem.toscreen : 0;
    int x = parseswitches(r, dh);
    if (x >= 0) x = parseoperands(r);
    dh.release();
    if (x < 0) {
        success = 0;
        return x;
    }
    if (inserver) {
        vxxprintf("?The HTTP command may not be used from the ZTV\r\n");
        success = 0;
        return 0;
    }
    if (!r.agentset) r.agent = mem.set ? mem.agent : dftagent;
    int rc = 0;
    switch (r.code) {
    case HT_OPEN: rc = doopen(r); break;
    case HT_CLOSE:
        forget();
        rc = http_close() == 0 ? 1 : 0;
        break;
    case HT_CONNECT:
        fillcreds(r, last);
        rc = xdohttp(r);
        break;
    default: {
        urlhold uh;
        if (isurl(r.remote, uh.u)) {
            rc = dourlreq(r, uh.u);
        } else {
            fillcreds(r, last);
            rc = xdohttp(r);
        }
    }
    }
    success = rc;
    return rc;
}

int httpnorecall(const char *rest) {
    std::string s = rest ? rest : "";
    size_t at = 0;
    while (at < s.size()) {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) at++;
        size_t b = at;
        while (at < s.size() && !std::isspace(static_cast<unsigned char>(s[at]))) at++;
        std::string w = s.substr(b, at - b);
        if (w.size() > 1 && w[0] == '/') {
            std::string name = w.substr(0, w.find_first_of(":="));
            int i = -1;
            if (lookup(httpswtab, name.c_str(), nhttpswtab, &i) >= 0 &&
                i >= 0 && (httpswtab[i].flags & KW_NORECALL))
                return 1;
        }
        // scheme://user:password@host
        size_t sep = w.find("://");
        if (sep != std::string::npos) {
            size_t hostend = w.find('/', sep + 3);
            size_t atsign = w.rfind('@', hostend);
            if (atsign != std::string::npos && atsign > sep &&
                w.substr(sep + 3, atsign - sep - 3).find(':') != std::string::npos)
                return 1;
        }
    }
    return 0;
}
