// FTP OPEN and the "ftp" personality's options and URL (see ftpopen.h).
//
// Option errors go through clerr and fatal2: they end the program, except while options
// are read at the prompt (`what` 32), where they are only shown and -1 comes back.
#include "ftp/ftpopen.h"

#include "connect/netdir.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/opterr.h"
#include "core/url.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "ftp/ftplist.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "security/tls.h"

#include <arpa/inet.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

int ftp_cmdlin = 0;
int ftp_action = 0;
// Holds the passive setting that a /active or /passive switch displaced, or -1 when nothing is
// displaced. The next openftp puts it back before it reads its own switches, so such a switch
// lasts for one OPEN only.
int sav_psv = -1;

enum { OS_ANO = 1, OS_PSW = 2, OS_USR = 3, OS_ACC = 4, OS_ACT = 5, OS_PSV = 6, OS_TLS = 7,
       OS_NIN = 8 };

const keyword_entry ftpswitab[] = {
    {"/account", OS_ACC, KW_ARG},
    {"/active", OS_ACT, 0},
    {"/anonymous", OS_ANO, 0},
    {"/noinit", OS_NIN, 0},
    {"/passive", OS_PSV, 0},
    {"/password", OS_PSW, KW_ARG | KW_NORECALL},
    {"/user", OS_USR, KW_ARG},
};
const int nftpswi = static_cast<int>(std::size(ftpswitab));

// Rows whose option needs "=value".
constexpr int ZVAL = KW_ARG;
enum { FZ_GSS = 1, FZ_KRB4 = 2, FZ_SRP = 3, FZ_SSL = 4, FZ_TLS = 5, FZ_CERT = 6, FZ_CERTSOK = 7,
       FZ_DEBUG = 8, FZ_KEY = 9, FZ_VERIFY = 11 };

// The "!" and "no" spellings share one code and so act alike. Whether a value is required is a
// flag of the row, which is why secopt needs the row's index as well as its code.
const keyword_entry ftpztab[] = {
    {"!gss", FZ_GSS, 0},        {"!krb4", FZ_KRB4, 0},   {"!srp", FZ_SRP, 0},
    {"!ssl", FZ_SSL, 0},        {"!tls", FZ_TLS, 0},     {"cert", FZ_CERT, ZVAL},
    {"certsok", FZ_CERTSOK, 0}, {"debug", FZ_DEBUG, 0},  {"key", FZ_KEY, ZVAL},
    {"nogss", FZ_GSS, 0},       {"nokrb4", FZ_KRB4, 0},  {"nosrp", FZ_SRP, 0},
    {"nossl", FZ_SSL, 0},       {"notls", FZ_TLS, 0},    {"verify", FZ_VERIFY, ZVAL},
};
const int nftpztab = static_cast<int>(std::size(ftpztab));

namespace {

// The parser hands this back when the port field is left empty. parseopen turns it into an empty
// service, and openftp then picks the port from a bracketed address or from the default service
// name.
constexpr const char *noport = "xYzBoo";   // the port field's default: nothing was typed

const keyword_entry modetab[] = {{"active", 0, 0}, {"passive", 1, 0}};

void wipe(char *s) {
    // explicit_bzero is used because an ordinary memset just before a release may be dropped as a
    // dead store. The length is taken from the text, so a string can be wiped only once;
    // afterwards it reads as empty.
    if (s) explicit_bzero(s, std::strlen(s));
}

void droptmp() {
    wipe(ftp_tmp);
    makestr(&ftp_tmp, nullptr);
}

// Debug records off while a password is read; back as they were when it goes.
struct debok_hold {
    // Taken when the object is built, not in hold(), so calling hold() twice still restores the
    // first value. The destructor does the restoring, which covers every early return of the
    // parser.
    int saved = debok;
    bool held = false;
    void hold() {
        held = true;
        debok = 0;
    }
    ~debok_hold() {
        if (held) debok = saved;
    }
};

// A type from the network directory that names TCP/IP: none, or a leading part of it.
bool istcpip(const char *type) {
    if (!type) return true;
    size_t n = std::strlen(type);
    // Compares only as many characters as the type has: "tcp" and "TCP/IP" pass, as does an empty
    // type, while "tcp/ipx" is refused for its length before any comparison.
    return n <= 6 && strncasecmp(type, "tcp/ip", n) == 0;
}

// "[address]:port" split into its address (brackets kept) and port; false for any other.
bool splitbracket(std::string &host, std::string &port) {
    if (host.empty() || host[0] != '[') return false;
    size_t close = host.find("]:");
    // At least one character must follow "]:", so "[x]:" is left whole. For "[x]:21", close is 2,
    // the port is taken from index 4 as "21", and erasing from index 3 leaves "[x]".
    if (close == std::string::npos || close + 2 >= host.size()) return false;
    port = host.substr(close + 2);
    host.erase(close + 1);
    return true;
}

int tryopen(const std::string &host, const std::string &svc, int tls) {
    if (ftp_testing) vxxprintf(" ftp open trying \"%s %s\"...\n", host.c_str(), svc.c_str());
    return ftpopen(host.c_str(), svc.c_str(), tls);
}

// The value of a switch given with ":" or "=": a field, empty allowed.
int switchvalue(const char *help, std::string &out) {
    char *s = nullptr;
    int x = cmfld(help, "", &s, xxstring);
    // A result of -3 means that nothing was typed, which counts here as an empty value and not as
    // an error. Other negative codes go back to the caller unchanged.
    if (x < 0 && x != -3) return x;
    out = x == -3 || !s ? "" : brstrip(s);
    return 0;
}

// Reads switches and at most one port, in any order, until the line is confirmed. Returns 0 then,
// the parser's own negative code on a parse failure, or -9 once a message has been shown. The
// results go to the caller's variables, and to the globals for name, account and password, as each
// item is read, so openftp has to clean up after a failure.
int parseopen(std::string &svc, int &tls, int &psv, debok_hold &dh) {
    bool port_done = false;
    for (;;) {
        fdb sw, fld, cfm;
        cmfdbi(&cfm, FDB_CONFIRM, "", "", "", 0, 0, nullptr, nullptr, nullptr);
        cmfdbi(&fld, FDB_FIELD, "Service name or port", noport, "", 0, 0, xxstring, nullptr, &cfm);
        // The alternatives form a chain: switch, then port field, then confirmation. Once a port
        // is given the chain skips the field, so a second bare word no longer fits. It is rebuilt
        // on each pass because of that change.
        cmfdbi(&sw, FDB_KEYWORD,
               port_done ? "\nCarriage return to confirm to command, or switch"
                         : "Service name or port;\n or switch",
               "", "", nftpswi, 4, xxstring, ftpswitab, port_done ? &cfm : &fld);
        int x = cmfdb(&sw);
        if (x < 0) return x;
        if (cmresult.fcode == FDB_CONFIRM) return 0;
        if (cmresult.fcode == FDB_FIELD) {
            std::string t = cmresult.text ? cmresult.text : "";
            if (!strcasecmp(t.c_str(), noport)) t.clear();
            svc = t;
            port_done = true;
            continue;
        }
        const int v = cmresult.nresult;
        // The character that ended the keyword shows whether a value was attached. Both mismatches
        // are rejected before anything further is read, so the cases below can rely on a value
        // being there exactly when they need one.
        const char brk = cmgbrk();
        const bool hasarg = brk == ':' || brk == '=';
        const bool takes = (cmresult.kwflags & KW_ARG) != 0;
        if (hasarg && !takes) {
            vxxprintf("?This switch does not take arguments\n");
            return -9;
        }
        if (!hasarg && takes) {
            vxxprintf("?This switch requires an argument\n");
            return -9;
        }
        std::string val;
        switch (v) {
        case OS_ANO: anonymous++; break;
        case OS_PSW:
            // An anonymous password is no secret, so debug records stay on for it; this works only
            // when /anonymous came earlier on the line. The guard belongs to openftp, so records
            // stay off for the rest of the parse and not just for this switch.
            if (!anonymous) dh.hold();
            if ((x = switchvalue("Password for FTP server", val)) < 0) return x;
            droptmp();
            makestr(&ftp_tmp, val.c_str());
            // The string's destructor releases its memory without clearing it, so the local copy
            // is wiped by hand.
            explicit_bzero(val.data(), val.size());
            break;
        case OS_USR:
            if ((x = switchvalue("Username for FTP server", val)) < 0) return x;
            // An empty value removes the user name but leaves an earlier /anonymous in force; a
            // real name cancels it.
            makestr(&ftp_logname, val.empty() ? nullptr : val.c_str());
            if (!val.empty()) anonymous = 0;
            break;
        case OS_ACC:
            if ((x = switchvalue("Account for FTP server", val)) < 0) return x;
            if (ftp_acc) wipe(ftp_acc);
            makestr(&ftp_acc, val.empty() ? nullptr : val.c_str());
            explicit_bzero(val.data(), val.size());
            break;
        case OS_ACT: psv = 0; break;
        case OS_PSV: psv = 1; break;
        case OS_NIN: ftp_noinit++; break;
        case OS_TLS: tls = 1; break;
        default: return -2;
        }
    }
}

// ---- The personality ---------------------------------------------------------------------

std::vector<char *> files;   // the operands of -g, -p or -s, or the URL's path; cmlist

// The value word of a letter that takes one: the letter must end its word and a word not
// beginning with "-" must follow.  NULL after an error (reported).
char *letterval(const char *p) {
    // The letter may end a bundle but not stand inside one: "-du name" works, while "-uname" is an
    // error. On success xargv moves on to the value word, so the caller's loop does not meet it
    // again as an option.
    if (p[1]) {
        clerr("?Invalid argument bundling");
        return nullptr;
    }
    if (xargc < 2 || !xargv[1] || xargv[1][0] == '-') {
        clerr("?Required argument missing");
        return nullptr;
    }
    xargv++;
    xargc--;
    return *xargv;
}

void setfiles(std::vector<char *> v) {
    files = std::move(v);
    // Counted before the closing NULL is added, so nfils covers the operands alone. cmlist is set
    // last because push_back may move the vector's storage. The vector holds pointers only, so the
    // words themselves must outlive the list.
    nfils = static_cast<int>(files.size());
    files.push_back(nullptr);
    cmlist = files.data();
}

int opendebug() {
    if (deblog) debtim = 1;
    else debopn("debug.log", 0);
    return 0;
}

// -g, -p, -s: every word left is an operand.
int fileaction(char c, const char *p) {
    // Consumes the rest of the command line. Names to get belong to the server and are taken
    // unchecked. Names to put must exist locally or match as a pattern; words that do neither are
    // dropped, and it is an error only when no usable word remains.
    if (ftp_action) return clerr("Only one FTP action at a time please");
    if (p[1]) {
        std::string m = std::string("invalid argument bundling after -") + c;
        return clerr(m.c_str());
    }
    std::vector<char *> v;
    int usable = 0;
    for (; xargc > 1; xargc--) {
        char *a = *++xargv;
        if (c == 'g') {
            v.push_back(a);
            usable++;
        } else if (!std::strcmp(a, ".")) {
            // Takes effect at once, so wildcards later in the same list are expanded recursively
            // too, while those before it were not. For the same reason -R has to come before -p.
            recursive = 1;
            v.push_back(a);
            usable++;
        } else if (zchki(a) >= 0) {
            v.push_back(a);
            usable++;
        } else if (isdir(a)) {
            v.push_back(a);   // listed, but it cannot be the only thing to put
        } else if (iswild(a) && nzxpand(a, ZX_FILONLY | (recursive ? ZX_RECURSE : 0)) > 0) {
            v.push_back(a);
            usable++;
        }
    }
    if (!usable) return clerr(c == 'g' ? "No files to get" : "No files to put");
    setfiles(std::move(v));
    ftp_action = c;
    return 0;
}

int secopt(const char *text) {
    std::string word = text, val;
    bool hasval = false;
    // Splits at the first "=", so a value may contain more of them: "cert=a=b" gives the word
    // "cert" and the value "a=b".
    if (size_t eq = word.find('='); eq != std::string::npos) {
        val = word.substr(eq + 1);
        word.erase(eq);
        hasval = true;
    }
    int i = -1;
    int v = word.empty() ? -1 : lookup(ftpztab, word.c_str(), nftpztab, &i);
    if (v < 0 || i < 0) {
        fatal2(text, "invalid security option, type \"ftp -h\" for help");
        return -1;
    }
    if ((ftpztab[i].flags & ZVAL) && (!hasval || val.empty())) {
        std::string m = "?Missing required value: " + word;
        return clerr(m.c_str());
    }
    switch (v) {
    case FZ_GSS: ftp_authremove(2); break;
    case FZ_SSL: ftp_authremove(4); break;
    case FZ_TLS: ftp_authremove(5); break;
    case FZ_CERT: makestr(&ssl_rsa_cert_file, val.c_str()); break;
    case FZ_KEY: makestr(&ssl_rsa_key_file, val.c_str()); break;
    case FZ_CERTSOK: ssl_certsok_flag = 1; break;
    case FZ_DEBUG: opendebug(); break;
    case FZ_VERIFY: {
        // Never a silent 0 from a mistyped mode: that would turn verification off.
        if (!rdigits(val.c_str())) {
            std::string m = "?Bad number: " + val;
            return clerr(m.c_str());
        }
        long n = std::strtol(val.c_str(), nullptr, 10);
        // strtol stops at the largest long on overflow, and the cap keeps the narrowing to int
        // from wrapping into some other mode.
        ssl_verify_flag = static_cast<int>(n > INT_MAX ? INT_MAX : n);
        break;
    }
    default: break;   // Kerberos 4 and SRP are not built: nothing to take away
    }
    return 0;
}

const char *const usagetext[][2] = {
    {"-h", "help (this message)"},
    {"-m mode", "\"passive\" (default) or \"active\""},
    {"-u name", "username for autologin (or -M)"},
    {"-P password", "password for autologin (RISKY)"},
    {"-A", "autologin anonymously"},
    {"-D directory", "cd after autologin"},
    {"-b", "force binary mode"},
    {"-a", "force text (\"ascii\") mode (or -T)"},
    {"-d", "debug (double to add timestamps)"},
    {"-n", "no autologin"},
    {"-v", "verbose (default)"},
    {"-q", "quiet"},
    {"-S", "Stay (issue command prompt when done)"},
    {"-Y", "do not execute Tolvex init file"},
    {"-p files", "files to put after autologin (or -s)"},
    {"-g files", "files to get after autologin"},
    {"-R", "recursive (for use with -p)"},
    {nullptr, nullptr},
    {"-k realm", "Kerberos 4 realm"},
    {"-f", "Kerboros 5 credentials forwarding"},
    {"-x", "autoencryption mode"},
    {"-c cipher", "SRP cipher type"},
    {"-H hash", "SRP encryption hash"},
    {"-z option", "Security options"},
};

// Prints the table, whose NULL row marks where the security heading goes, and leaves. The final
// std::exit keeps the noreturn promise even if doexit should come back; the option switch in
// doftparg depends on it.
[[noreturn]] void ftpusage() {
    const char *me = xarg0 ? xarg0 : "ftp";
    vxxprintf("Tolvex's FTP client command-line personality.  Usage:\n");
    vxxprintf("  %s [ options ] host [ port ] [-pg files ]\n\n", me);
    vxxprintf("Options:\n");
    for (const auto &u : usagetext) {
        if (!u[0]) vxxprintf("\nSecurity options:\n");
        else vxxprintf("  %-13s= %s\n", u[0], u[1]);
    }
    vxxprintf("\n-p or -g, if given, should be last.  Example:\n");
    vxxprintf("  %s -A ftp.example.com -D /pub/tolvex -ag read.me\n", me);
    doexit(0, -1);
    std::exit(0);
}

// The password part of the URL word in the argument vector, overwritten where it stands.
void wipeurlword(const char *psw) {
    if (!psw || !*psw || xargc < 1) return;
    // Matching the ":" and "@" as well keeps the same letters elsewhere in a word from being
    // overwritten. For ":abc@" the length is 5, so 3 characters become "x" and both marks stay.
    std::string secret = std::string(":") + psw + "@";
    for (int i = 0; i < xargc + 1 && xargv[i]; i++) {
        char *at = std::strstr(xargv[i], secret.c_str());
        if (at) std::memset(at + 1, 'x', secret.size() - 2);
    }
}

// The URL's file, decoded; the file list points into it.
std::string urlfile;

// "%XX" decoded; false for a bad sequence or a NUL.
bool urldecode(const char *in, std::string &out) {
    out.clear();
    for (const char *p = in; *p; p++) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // At the end of the text p[1] is the NUL, which fails the first test, so p[2] is never
        // read past the end. "%41" yields "A", and the extra step of 2 plus the loop's own moves
        // past it.
        if (!std::isxdigit(static_cast<unsigned char>(p[1])) ||
            !std::isxdigit(static_cast<unsigned char>(p[2])))
            return false;
        const char hex[3] = {p[1], p[2], 0};
        const long v = std::strtol(hex, nullptr, 16);
        // A decoded NUL would cut the name short for the C-string functions that check and use it
        // later.
        if (v == 0) return false;
        out += static_cast<char>(v);
        p += 2;
    }
    return true;
}

// Turns the parsed URL in g_url into the host, login name, password, directory and file list that
// the options would otherwise set. Returns 0 with haveurl set, or clerr's result on a bad URL. A
// "-D" or a file action given earlier is respected: the first keeps its directory, the second
// makes a URL with a path an error.
int urlarg() {
    const char *svc = g_url.service ? g_url.service : "";
    if (strcasecmp(svc, "ftp") && strcasecmp(svc, "ftps")) {
        if (g_url.usr || g_url.psw || g_url.port || g_url.path) {
            std::string m = std::string("Non-FTP URL: service=") + svc +
                            " host=" + (g_url.hos ? g_url.hos : "");
            return clerr(m.c_str());
        }
        // "host:port", read as a URL whose service is the host.
        char *h = g_url.service, *p = g_url.hos;
        // The strings change owner here and are not copied: for "box:21" the service "box" becomes
        // the host and "21" the port. The service pointer is cleared before makestr so that
        // makestr does not touch the string the host now holds.
        g_url.hos = h;
        g_url.port = p;
        g_url.service = nullptr;
        makestr(&g_url.service, "ftp");
    }
    makestr(&ftp_host, g_url.hos);
    if (g_url.usr) {
        vxstrncpy(uidbuf, g_url.usr, sizeof uidbuf);
        haveftpuid = 1;
        makestr(&ftp_logname, g_url.usr);
    }
    if (g_url.psw) {
        droptmp();
        makestr(&ftp_tmp, g_url.psw);
        // The argument vector and the saved URL are both searched for the password's text, so
        // g_url.psw can be wiped only after both. In the saved form "joe:pw@box" becomes
        // "joe@box".
        wipeurlword(g_url.psw);
        // The URL as it may be shown from now on: without its password.
        if (g_url.saved) {
            std::string s = g_url.saved;
            std::string secret = std::string(":") + g_url.psw + "@";
            if (size_t at = s.find(secret); at != std::string::npos) s.replace(at, secret.size(), "@");
            wipe(g_url.saved);
            makestr(&g_url.saved, s.c_str());
        }
        wipe(g_url.psw);
        makestr(&g_url.psw, nullptr);
    }
    // A path of nothing but "/" names no file: the session just opens.
    const char *path = g_url.path;
    if (path && path[std::strspn(path, "/")]) {
        // The "/" after the host only separates: the path is the login directory's, its
        // directories are entered and the last part fetched ("%2F" at its start makes it
        // absolute).  The local copy takes the last part.
        std::string rel;
        if (!urldecode(path[0] == '/' ? path + 1 : path, rel)) {
            vxxprintf("?Invalid %%XX in URL path: \"%s\"\n", path);
            return clerr("No files to get");
        }
        // ftp_namesafe refuses a leading "/", yet an absolute path is allowed here, so the slashes
        // are skipped for the check and kept in rel. The check runs on the decoded text, so an
        // encoded ".." is caught too.
        const size_t from = rel.find_first_not_of('/');
        if (from == std::string::npos || !ftp_namesafe(rel.c_str() + from)) {
            std::string shown = path;
            for (char &ch : shown)
                if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '_';
            vxxprintf("?Unsafe name from server skipped: \"%s\"\n", shown.c_str());
            return clerr("No files to get");
        }
        const size_t slash = rel.find_last_of('/');
        // "pub/x/a" gives the directory "pub/x" and the file "a"; "/a" has its slash at 0 and
        // gives the directory "/". When a directory is already set, the whole path stays in the
        // file name and is taken relative to that directory.
        if (slash != std::string::npos && slash + 1 < rel.size()) {
            urlfile = rel.substr(slash + 1);
            if (!ftp_rdir) makestr(&ftp_rdir, rel.substr(0, slash ? slash : 1).c_str());
            else urlfile = rel;
        } else {
            // A name alone, or a directory (its trailing "/" dropped) to be listed.
            while (rel.size() > 1 && rel.back() == '/') rel.pop_back();
            urlfile = rel;
        }
        // A URL that names a file but no user logs in anonymously. A URL with no path leaves the
        // login name as it was.
        if (!g_url.usr) {
            vxstrncpy(uidbuf, "anonymous", sizeof uidbuf);
            haveftpuid = 1;
        }
        if (ftp_action) return clerr("Only one FTP action at a time please");
        if (!stayflg) quiet = 1;
        // The list points into urlfile's own storage, so urlfile must not be changed from here on.
        setfiles({urlfile.data()});
        ftp_action = 'g';
    }
    haveurl = 1;
    return 0;
}

}  // namespace

// Takes the first entry equal to m out of the eight-entry preference list and closes the gap,
// keeping the order of the rest and putting 0 in the last place. {5, 4, 2, 0, ...} without 4
// becomes {5, 2, 0, ...}. A value not in the list changes nothing.
void ftp_authremove(int m) {
    for (int i = 0; i < 8; i++) {
        if (ftp_auth_type[i] != m) continue;
        for (int j = i; j < 7; j++) ftp_auth_type[j] = ftp_auth_type[j + 1];
        ftp_auth_type[7] = 0;
        return;
    }
}

// Returns 1 when a word may be read as a URL and 0 when it has to be taken as a plain address.
// "box:21" has a single colon and gives 1, while a bracketed or bare IPv6 address gives 0, since
// its colons would otherwise be read as separators.
int ftp_urlword(const char *word) {
    if (!word || !*word || *word == '[') return 0;
    in6_addr a{};
    if (inet_pton(AF_INET6, word, &a) == 1) return 0;
    // A scoped or otherwise unusual address: colons and no "/" at all.
    const char *c = std::strchr(word, ':');
    if (c && std::strchr(c + 1, ':') && !std::strchr(word, '/')) return 0;
    return 1;
}

// Handles one OPEN: undoes the last one's temporary mode, reads the switches, works out host and
// port, and connects. Returns -2 without a host, a negative parser code for a bad line, otherwise
// the result of the last attempt, where above 0 means connected. success is set only once an
// attempt has been made.
int openftp(const char *host, int tls) {
    if (!host || !*host) return -2;
    std::string h = host;
    makestr(&ftp_logname, nullptr);
    anonymous = 0;
    ftp_noinit = 0;
    dodebug(DEB_TEXT, "ftp open", h.c_str());
    // Done before parsing, so even a line that fails to parse ends the previous override.
    if (sav_psv >= 0) {
        ftp_psv = sav_psv;
        sav_psv = -1;
    }
    std::string svc;
    int psv = -1;
    int x;
    {
        // The inner block ends the guard's life right after the parse, so debug records are back
        // before the connection is tried.
        debok_hold dh;
        x = parseopen(svc, tls, psv, dh);
    }
    if (x < 0) {
        makestr(&ftp_logname, nullptr);
        droptmp();
        return x;
    }
    if (psv >= 0) {
        sav_psv = ftp_psv;
        ftp_psv = psv;
    }
    std::string bport;
    // splitbracket stands first in the condition so that the port is cut off the host even when
    // one was also typed; the typed one then wins.
    if (splitbracket(h, bport) && svc.empty()) svc = bport;
    if (svc.empty()) svc = tls ? "ftps" : "ftp";
    int r = 0;
    bool tried = false;
    // A leading "=" means the name is to be used as written, with no network directory lookup.
    // Names starting with a digit or "[" skip the lookup as well, being taken for addresses.
    if (h[0] == '=') {
        h.erase(0, 1);
    } else if (!std::isdigit(static_cast<unsigned char>(h[0])) && h[0] != '[' && nnetdir > 0 &&
               lunet(h.c_str()) > 0) {
        // Tries the directory's TCP/IP entries in turn until one connects. The name as typed is
        // tried only when no entry qualified, not when the entries were tried and failed.
        for (int i = 0; i < nhcount && r <= 0; i++) {
            if (!nh_p[i] || !istcpip(nh_p2[i])) continue;
            dodebug(DEB_TEXT, "ftpopen lunet substitution", nh_p[i]);
            r = tryopen(nh_p[i], svc, tls);
            tried = true;
        }
    }
    if (!tried) r = tryopen(h, svc, tls);
    // The password is kept through the whole loop, since each attempt may need it, and is dropped
    // whether or not one succeeded.
    droptmp();
    success = r > 0 ? 1 : 0;
    return r;
}

// Handles one option word, which may bundle several letters, or the URL when c is 'U'. Returns 0
// to go on and a negative result after a reported error; letters already handled keep their
// effect.
int doftparg(char c) {
    if (c == 'U') return urlarg();
    char *arg = *xargv;
    if (!arg) return 0;
    for (const char *p = arg + 1; *p; p++) {
        char *v = nullptr;
        // Checked here once, so the cases for these letters can use v without a NULL test. p goes
        // on walking the old word after letterval has moved xargv, and finds its end next because
        // such a letter must be the last.
        if (std::strchr("MuDPkcHzm", *p) && !(v = letterval(p))) return -1;
        switch (*p) {
        case 'A':
            vxstrncpy(uidbuf, "anonymous", sizeof uidbuf);
            haveftpuid = 1;
            break;
        case 'D': makestr(&ftp_rdir, v); break;
        case 'H':
        case 'c': vxxprintf("?SRP not supported\n"); break;
        case 'M':
        case 'u':
            if (std::strlen(v) >= 64) return clerr("username too long");
            vxstrncpy(uidbuf, v, sizeof uidbuf);
            haveftpuid = 1;
            break;
        case 'P':
            droptmp();
            makestr(&ftp_tmp, v);
            // Comes after makestr has taken the text, because wiping first would store an empty
            // password.
            wipe(v);   // out of the process's argument list
            break;
        case 'R': recursive = 1; break;
        case 'S': stayflg = 1; break;
        case 'T':
        case 'a':
        case 'b':
            // An explicit type also switches off the guessing by file content and by name pattern,
            // which could otherwise override it.
            xfermode = 1;
            binary = *p == 'b' ? 1 : 0;
            filepeek = 0;
            patterns = 0;
            break;
        case 'Y':
        case 'i':
        case 'v': break;
        case 'd': {
            // The first opens the log, a second adds time stamps, as the usage text says.
            static int dcount = 0;
            if (++dcount > 1) debtim = 1;
            if (!deblog) debopn("debug.log", 0);
            ftp_deb++;
            break;
        }
        case 't': ftp_deb++; break;
        case 'f':
            ftp_cfw = 1;
            if (ftp_deb) vxxprintf("K5 Credentials Forwarding\n");
            break;
        case 'g':
        case 'p':
        // Returns instead of looping on, because fileaction has used up every remaining word and
        // insists on being the last letter.
        case 's': return fileaction(*p, p);
        case 'h': ftpusage();
        case 'k':
            if (ftp_deb) vxxprintf("K4 Realm = [%s]\n", v);
            break;
        case 'm': {
            int i = -1;
            int m = lookup(modetab, v, static_cast<int>(std::size(modetab)), &i);
            if (m < 0) return clerr("Invalid mode");
            // The table's values are the setting itself, 0 for active and 1 for passive, so the
            // result is stored directly.
            ftp_psv = m;
            break;
        }
        case 'n': ftp_log = 0; break;
        case 'q': quiet = 1; break;
        case 'x':
            ftp_cry = 1;
            if (ftp_deb) vxxprintf("Autoencryption\n");
            break;
        case 'z':
            if (secopt(v) < 0) return -1;
            break;
        default:
            fatal2(arg, "unknown command-line option, type \"ftp -h\" for help");
            return -1;
        }
    }
    return 0;
}
