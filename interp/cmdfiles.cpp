// Command files: the reader of one command (comments, "-" continuation, brace blocks),
// TAKE, the init file and the service configuration file, and CD, CDUP, BACK and TCD.
//
// Bounds: a command never exceeds the caller's max (2 bytes kept for the line end and the
// NUL); init-file names and directories are at most TOLVRCL characters and every join of
// a directory and a name is checked before it is made.
#include "interp/cmdfiles.h"

#include "charsets/csets.h"
#include "interp/cmdcodes.h"
#include "interp/builtins.h"
#include "interp/cmdloop.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/cmdtab.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "core/keywords.h"
#include "interp/lexer.h"
#include "interp/recall.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>

FILE *tfile[MAXTAKE] = {};
char *tfnam[MAXTAKE] = {};
int tfline[MAXTAKE] = {};
int tlevel = -1;
int dirline = 0;
int techo = 0;
int cdactive = 0;
int cwdf = 0;
char inidir[TOLVRCL + 2] = "";
char *anonfile = nullptr;
char *ztvdconf = const_cast<char *>("/etc/ztvd.conf");
char *vxcdpath = nullptr;
char *prevdir = nullptr;

cmdfile_ops cmdfileops = {
    .secret = [](int, const char *) { return 0; },
    .remotesecret = [](const char *) { return 0; },
    .typefile = [](const char *, int, int) { return 0; },
    .serviceinit = [] {},
};

void cmdfile_register(const cmdfile_ops &ops) { cmdfileops = ops; }

namespace {

int lpxlen = 0;             // buffer length of the last getnct call (debug log only)

// Nothing is left to read in f.
bool ateof(FILE *f) {
    int c = std::getc(f);
    if (c == EOF) return true;
    std::ungetc(c, f);
    return false;
}

bool isterm(char c) { return c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isblank(char c) { return c == ' ' || c == '\t'; }

// One line of f into buf (room bytes, terminated) as fgets reads it, but ended by any line
// terminator, so that a file whose lines end in a bare carriage return is read a line at
// a time; a carriage return and line feed stay one line end.  NULL at end of file.
char *getline(char *buf, int room, FILE *f) {
    int n = 0, c = 0;
    while (n < room - 1 && (c = std::getc(f)) != EOF) {
        buf[n++] = static_cast<char>(c);
        if (isterm(static_cast<char>(c))) break;
    }
    if (c == '\r' && n < room - 1) {
        if ((c = std::getc(f)) == '\n') buf[n++] = '\n';
        else if (c != EOF) std::ungetc(c, f);
    }
    buf[n] = 0;
    return n > 0 ? buf : nullptr;
}

}  // namespace

// The text a command is logged as: kept out of the log (and, typed, out of recall) when
// its keyword or a secret on the line keeps it out.
const char *loggedas(const char *cmd) {
    const char *p = cmd;
    while (isblank(*p)) p++;
    std::string word;
    if (*p && std::strchr(toktab, *p)) {
        word = *p;
    } else {
        while (*p && !isblank(*p) && !isterm(*p)) word += *p++;
    }
    int i = -1;
    int code = word.empty() ? -1 : lookup(cmdtab, word.c_str(), ncmd, &i);
    if (code >= 0 && i >= 0 && (cmdtab[i].flags & KW_NORECALL)) return "(not logged)";
    if (code >= 0 && cmdfileops.secret(code, p)) return "(not logged)";
    // REMOTE LOGIN carries a password too: its subcommand keeps it out.
    if (code == XXREMOTE) {
        while (isblank(*p)) p++;
        std::string sub;
        while (*p && !isblank(*p) && !isterm(*p)) sub += *p++;
        if (!sub.empty() && cmdfileops.remotesecret(sub.c_str())) return "(not logged)";
    }
    return cmd;
}

namespace {

// dir + "/" + name (one slash), or "" when the join would exceed TOLVRCL.
std::string joinpath(const char *dir, const char *name) {
    std::string d = dir ? dir : "";
    if (d.empty() || d.back() != '/') d += '/';
    d += name ? name : "";
    return d.size() > static_cast<size_t>(TOLVRCL) ? std::string() : d;
}

// Opens a file as TAKE level 0, command level 1: the init file and the configuration file.
bool pushfirst(const char *name) {
    FILE *f = std::fopen(name, "r");
    if (!f) return false;
    tlevel = 0;
    tfile[0] = f;
    tfline[0] = 0;
    makestr(&tfnam[0], name);
    cmdlvl = 0;
    pushclvl(SRC_TAKE, 0, 0);
    return true;
}

// Changes to dir; cwdf and prevdir as the change went; messages for a failure.
int changedir(const char *dir) {
    std::string was = zgtdir();
    vxrooterr = 0;
    if (zchdir(dir)) {
        cwdf = 1;
        makestr(&prevdir, was.c_str());
        return 1;
    }
    cwdf = 0;
    if (vxrooterr) vxxprintf("?Off limits: \"%s\"\n", dir);
    else vxxperror(dir);
    return 0;
}

void cdmessage() {
    bool confcheck = !(inserver && !ztvdcf);
    if (!srvcdmsg || !confcheck) return;
    for (char *f : cdmsgfile) {
        if (f && *f && zchki(f) >= 0 &&
            cmdfileops.typefile(f, xaskmore, fcharset) > 0)
            return;
    }
    if (!server && !quiet && xcmdsrc == 0) vxxprintf("%s\n", zgtdir());
}

enum { TCD_DOWNLOAD, TCD_EXEDIR, TCD_HOME, TCD_INIDIR, TCD_LOCKDIR, TCD_STARTUP, TCD_TEXTDIR,
       TCD_TMPDIR };
const keyword_entry kcdtab[] = {
    {"download", TCD_DOWNLOAD, 0}, {"exedir", TCD_EXEDIR, 0},   {"home", TCD_HOME, 0},
    {"inidir", TCD_INIDIR, 0},     {"lockdir", TCD_LOCKDIR, 0}, {"startup", TCD_STARTUP, 0},
    {"textdir", TCD_TEXTDIR, 0},   {"tmpdir", TCD_TMPDIR, 0},
};
const int nkcdtab = static_cast<int>(std::size(kcdtab));

}  // namespace

int getnct(char *s, int n, FILE *f, int flag) {
    lpxlen = n;
    if (n < 0 || !s || !f) return -2;
    auto lbuf = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
    if (!lbuf) {
        vxxprintf("?Memory allocation failure [getnct]\n");
        return -2;
    }
    struct Free {
        char *p;
        ~Free() { std::free(p); }
    } guard{lbuf};
    int len = 0, depth = 0, lastsep = -1, openline = 0;
    char term = '\n';
    s[0] = 0;
    for (;;) {
        int room = n - len;
        if (room < 2 || !getline(lbuf, room, f)) {
            if (room < 2 && !ateof(f)) {
                vxxprintf("?Line too long, maximum length: %d.\n", n);
                return -4;
            }
            s[len] = 0;
            // Dropping the block would run the file on as if it had never been there.
            if (depth > 0 && !flag) {
                vxxprintf("?Unclosed \"{\" at line %d of %s\n", openline,
                          tlevel >= 0 && tfnam[tlevel] ? tfnam[tlevel] : "command file");
                return -5;
            }
            return -1;
        }
        if (flag) dirline++;
        else if (tlevel >= 0) tfline[tlevel]++;
        int lineno = flag ? dirline : (tlevel >= 0 ? tfline[tlevel] : 0);
        if (techo && pflag) vxxprintf("%3d. %s", lineno, lbuf);
        int k = static_cast<int>(std::strlen(lbuf));
        if (depth > 0) {
            int i = 0;
            while (i < k && (isblank(lbuf[i]) || isterm(lbuf[i]))) i++;
            if (i == k) continue;
        }
        int t = 0;
        while (t < k && !isterm(lbuf[t])) t++;
        if (t == k) {
            int c = std::getc(f);
            if (c != EOF || std::ferror(f)) {
                if (c != EOF) std::ungetc(c, f);
                return -3;
            }
            if (!quiet)
                vxxprintf("WARNING: Last line of %s lacks terminator\n",
                          flag ? "directory file" : "command file");
            term = '\n';
        } else {
            term = lbuf[t];
        }
        while (k > 0 && static_cast<unsigned char>(lbuf[k - 1]) <= 32) k--;
        lbuf[k] = 0;
        if (lbuf[0] == ';' || lbuf[0] == '#') {
            k = 0;
        } else {
            for (int i = 1; i < k; i++)
                if ((lbuf[i] == ';' || lbuf[i] == '#') && isblank(lbuf[i - 1])) {
                    k = i - 1;
                    while (k > 0 && isblank(lbuf[k - 1])) k--;
                    break;
                }
        }
        lbuf[k] = 0;
        if (k + 2 > n - len) {
            vxxprintf("?Line too long, maximum length: %d.\n", n);
            return -4;
        }
        std::memcpy(s + len, lbuf, static_cast<size_t>(k) + 1);
        int start = len;
        len += k;
        if (flag) return 0;
        if (depth > 0) {
            int i = start;
            while (i < len && isblank(s[i])) i++;
            if (i < len && s[i] == '}') depth--;
        }
        char last = len > start ? s[len - 1] : 0;
        char before = len - 1 > start ? s[len - 2] : 0;
        bool complete = false;
        if (last != '-' && last != '{' && depth == 0) {
            complete = true;
        } else if ((last == '-' || last == '{') && before == '\\') {
            complete = true;
        } else if (last == '{') {
            if (depth++ == 0) openline = lineno;
        } else if (last == '-') {
            s[--len] = 0;
            // "{ , -": what follows the brace is dropped and a block opens.
            int i = len - 1;
            while (i >= 0 && static_cast<unsigned char>(s[i]) <= 32) i--;
            if (i >= 0 && s[i] == ',') {
                int j = i - 1;
                while (j >= 0 && isblank(s[j])) j--;
                if (j >= 0 && s[j] == '{') {
                    len = j + 1;
                    s[len] = 0;
                    if (depth++ == 0) openline = lineno;
                }
            }
        } else {
            if (len + 1 >= n) {
                vxxprintf("?Line too long, maximum length: %d.\n", n);
                return -4;
            }
            lastsep = len;
            s[len++] = ',';
            s[len] = 0;
        }
        if (!complete) continue;
        if (lastsep >= 0) s[lastsep] = ' ';
        s[len++] = term;
        s[len] = 0;
        untab(s);
        dodebug(DEB_TEXT, "CMD(F)", loggedas(s));
        return 0;
    }
}

int dotake(const char *s) {
    if (!s || !*s) {
        success = 0;
        return 0;
    }
    if (tlevel + 1 >= MAXTAKE) {
        vxxprintf("?Take files nested too deeply\n");
        success = 0;
        return 0;
    }
    // A jailed session reads command files only inside its root.
    if (!zinroot(s)) {
        vxxprintf("?Off limits: \"%s\"\n", s);
        success = 0;
        return 0;
    }
    if (isdir(s)) {   // it would open, and then never give a line nor an end
        vxxprintf("?Can't execute a directory - \"%s\"\n", s);
        success = 0;
        return 0;
    }
    FILE *f = std::fopen(s, "r");
    if (!f) {
        vxxperror(s);
        success = 0;
        return 0;
    }
    if (cmdlvl + 1 >= CMDSTKL) {
        std::fclose(f);
        vxxprintf("?TAKE files and/or DO commands nested too deeply\n");
        success = 0;
        return 0;
    }
    int t = tlevel + 1;
    if (makestr(&tfnam[t], s) < 0) {
        std::fclose(f);
        vxxprintf("?Memory allocation failure\n");
        success = 0;
        return 0;
    }
    tlevel = t;
    tfile[t] = f;
    tfline[t] = 0;
    pushclvl(SRC_TAKE, t, cmdstk[cmdlvl].flags);
    if (tra_cmd) vxxprintf("[%d] +F: \"%s\"\n", cmdlvl, s);
    return 1;
}

int doinit() {
    cmdini();
    if (noinit) {
        if (tolvrc) tolvrc[0] = 0;
        inidir[0] = 0;
        return 0;
    }
    const char *home = zhome();
    std::string name;
    if (isguest) {
        name = anonfile ? anonfile : (tolvrc ? tolvrc : "");
    } else if (rcflag) {
        name = tolvrc ? tolvrc : "";
    } else {
        const char *env = std::getenv("UTOLVEX.INI");
        if (!env) env = std::getenv("UTOLVEX_INI");
        if (env) {
            if (std::strlen(env) <= static_cast<size_t>(TOLVRCL)) name = env;
        } else {
            name = joinpath(home, tolvrc ? tolvrc : ".tolvrc");
        }
    }
    std::string asked = name;   // what -y named, for the message
    if (name.empty() || zchki(name.c_str()) < 0) name = joinpath(home, ".mytolvrc");
    if (name.empty() || !zinroot(name.c_str())) return 0;
    if (!pushfirst(name.c_str())) {
        if (rcflag) {
            int err = access(asked.c_str(), R_OK) < 0 ? errno : ENOENT;
            vxxprintf("?%s - %s\n", std::strerror(err), asked.c_str());
        }
        inidir[0] = 0;
        return 0;
    }
    vxstrncpy(tolvrc, name.c_str(), TOLVRCL + 1);
    size_t slash = name.rfind('/');
    std::string dir = slash == std::string::npos ? name : name.substr(0, slash + 1);
    vxstrncpy(inidir, dir.c_str(), sizeof inidir);
    return 1;
}

int doztvdinit() {
    cmdfileops.serviceinit();
    cmdini();
    if (!ztvdconf || !*ztvdconf) return 0;
    return pushfirst(ztvdconf) ? 1 : 0;
}

int docd(int cx) {
    int x;
    if (cx == XXBACK) {
        if ((x = cmcfm()) < 0) return x;
        if (!prevdir) return 0;
        std::string target = prevdir;
        std::string was = zgtdir();
        if (!zchdir(target.c_str())) {
            vxxperror(target.c_str());
            return cwdf = 0;
        }
        makestr(&prevdir, was.c_str());
        return cwdf = 1;
    }
    std::string target;
    if (cx == XXCDUP || cx == XXLCDU) {
        if ((x = cmcfm()) < 0) return x;
        target = "..";
    } else if (cx == XXTCD) {
        if ((x = cmkey(kcdtab, nkcdtab, "Symbolic directory name", "home", xxstring)) < 0)
            return x;
        const char *word = rlookup(kcdtab, nkcdtab, x);
        if (!word) {
            vxxprintf("?Lookup error\n");
            return -9;
        }
        std::string kw = word;
        if ((x = cmcfm()) < 0) return x;
        if (kw == "home") {
            target = homepath();
        } else {
            std::string ref = "\\v(" + kw + ")";
            char buf[TOLVRCL + 1];
            char *p = buf;
            int room = TOLVRCL;
            if (zzstring(ref.c_str(), &p, &room) < 0) buf[0] = 0;
            target = buf;
            if (target.empty()) {
                vxxprintf("?%s - not defined\n", ref.c_str());
                success = 0;
                return 0;
            }
        }
    } else {
        cdactive = 1;
        const char *path = vxcdpath ? vxcdpath : std::getenv("CDPATH");
        char *s = nullptr;
        x = cmdirp("Carriage return for home directory,\nor name of directory on this computer",
                   homepath(), &s, path, xxstring);
        cdactive = 0;
        if (x < 0) return x;
        target = s ? s : "";
        if ((x = cmcfm()) < 0) return x;
    }
    if (changedir(target.c_str())) cdmessage();
    return cwdf;
}
