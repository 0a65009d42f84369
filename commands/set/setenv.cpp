// Program environment settings: SET BACKGROUND, SUSPEND, EDITOR, BROWSER, FTP-CLIENT,
// PRINTER, TEMP-DIRECTORY, DEFAULT, STARTUP-FILE, SYSLOG and BELL.
//
// Settings that start programs or create or delete local files come under the
// host-command guard: a host's APC string can't name the editor, the printer command,
// a debug log or the deletion of the start-up file.
#include "commands/set/setenv.h"

#include "commands/set/setcmd.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Parses the SET commands for the program's surroundings and keeps the values in globals.
// setprogenv picks a handler by command code; a typical handler reads its fields, confirms the
// line, makes the service-mode and host-guard checks its setting has, and then stores. An empty
// program name or temporary directory, reported by the parser as -3, clears the setting instead of
// failing. The editor, browser and FTP client share setextprog, which makes its checks before it
// parses.
char editor[EXTPATHL] = "";
char editopts[EXTOPTSL] = "";
char browser[EXTPATHL] = "";
char browsopts[EXTOPTSL] = "";
char ftpapp[EXTPATHL] = "";
char ftpopts[EXTOPTSL] = "";
char *tempdir = nullptr;

namespace {

const keyword_entry syslogtab[] = {
    {"all", 8, 0},         {"commands", 7, 0},  {"connection", 3, 0}, {"debug", 9, 0},
    {"dial", 2, 0},        {"file-access", 6, 0}, {"file-create", 5, 0}, {"login", 1, 0},
    {"none", 0, 0},        {"protocol", 4, 0},
};
const keyword_entry beltab[] = {
    {"audible", 1, KW_INVISIBLE}, {"none", 0, KW_INVISIBLE}, {"off", 0, 0}, {"on", 1, 0}};
const keyword_entry ifdtab[] = {{"discard", 0, 0}, {"keep", 1, 0}};

template <size_t N>
constexpr int rows(const keyword_entry (&)[N]) {
    return static_cast<int>(N);
}

std::string ltrim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

// Points at the global buffers of one program, so a write through path or opts changes the setting
// itself. The copies in setextprog rely on path having EXTPATHL bytes and opts EXTOPTSL.
struct extprog {
    const char *what;   // "editor", "browser", "ftp client"
    char *path;
    char *opts;
};

// SET EDITOR, BROWSER and FTP-CLIENT: a program found along PATH and its options.
int setextprog(int cx) {
    if (inserver) return setdisabled(true);
    if (sethostguard()) return setsilent();
    extprog p = cx == XYEDITOR    ? extprog{"editor", editor, editopts}
                : cx == XYBROWSER ? extprog{"browser", browser, browsopts}
                                  : extprog{"ftp client", ftpapp, ftpopts};
    const char *path = std::getenv("PATH");
    std::string dflt;
    // The default is the present editor, else the EDITOR variable, else nothing. The bare name ftp
    // is offered only with a PATH to look it up in; the browser has no default.
    if (cx == XYEDITOR) {
        const char *e = std::getenv("EDITOR");
        dflt = *editor ? editor : (e ? e : "");
    } else if (cx == XYFTPCLIENT && path) {
        dflt = "ftp";
    }
    std::string help = path ? "Name of preferred " : "Full path of preferred ";
    help += p.what;
    char *s = nullptr;
    int wild = 0;
    int x = path ? cmifip(help.c_str(), dflt.c_str(), &s, &wild, 0, path, xxstring)
                 : cmifi(help.c_str(), dflt.c_str(), &s, &wild, xxstring);
    // -3 counts as no name given, and further down that clears both the path and the options.
    if (x < 0 && x != -3) return x;
    std::string name = x == -3 ? "" : s;
    if (wild) {
        vxxprintf("?A single file please\n");
        return -2;
    }
    // A search path hands a directory back rather than looking along it.
    if (!name.empty() && isdir(name.c_str())) {
        vxxprintf("?File not readable - %s\n", name.c_str());
        return -9;
    }
    std::string ohelp = std::string(p.what) + " command-line options";
    char *o = nullptr;
    if ((x = cmtxt(ohelp.c_str(), "", &o, nullptr)) < 0) return x;
    if (name.empty()) {
        p.path[0] = p.opts[0] = '\0';
        return setmade();
    }
    // When zfnqfp gives no full path and returns null, the name is kept as it was parsed.
    if (!zfnqfp(name.c_str(), EXTPATHL - 1, p.path)) vxstrncpy(p.path, name.c_str(), EXTPATHL);
    vxstrncpy(p.opts, o ? o : "", EXTOPTSL);
    return setmade();
}

// In service mode printing needs the PRINT permission of the side this program is on.
bool mayprint() {
    // Bit 1 of en_pri covers the local side without an incoming TCP connection, bit 2 the other
    // side. With en_pri at 2, a local session that is not tcp_incoming gets 2 & 1 = 0 and is
    // refused, while the other side may print. A guest is refused whatever the bits say.
    if (!inserver) return true;
    if (isguest) return false;
    if (local && !tcp_incoming) return (en_pri & 1) != 0;
    return (en_pri & 2) != 0;
}

// An empty directory or -3 makes tempdir null. The result is 1 when a directory is now set and 0
// when none is.
int settempdir() {
    char *s = nullptr;
    int x = cmdir("Name of temporary directory", "", &s, xxstring);
    if (x < 0 && x != -3) return x;
    std::string d = x == -3 ? "" : s;
    if ((x = cmcfm()) < 0) return x;
    makestr(&tempdir, d.empty() ? nullptr : d.c_str());
    return tempdir ? 1 : 0;   // success stays as it was
}

int setstartup() {
    int y = cmkey(ifdtab, rows(ifdtab), "", "discard", xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    if (y == 0 && sethostguard()) return setsilent();   // the file would be deleted
    DeleteStartupFile = y == 0;
    return setmade();
}

int setsyslog() {
    int y = cmkey(syslogtab, rows(syslogtab), "", "", xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    if (inserver && ztvdcf) return setdisabled(false);
    if (sethostguard()) return setsilent();
    vxxsyslog = y;
    return setmade();
}

int setbackground() {
    int y = cmkey(onoff, nonoff, "", "", xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    bgset = backgrd = y;
    success = 1;
    bgchk();
    return 1;
}

int setdefault() {
    int x = docd(XXCWD);
    if (x >= 0) success = x;
    return x;
}

}  // namespace

// A first word beginning with | makes the printer a command, anything else a file. Both forms
// leave the finished name in line, which the store, the file check and the messages then read. No
// printer variable changes before the permission checks have passed.
int setprinter() {
    const char *help = "Printer or file name";
    char *s = nullptr;
    // Read without xxstring, because a command is expanded only once its whole text is together.
    int x = cmfld(help, "|lpr", &s, nullptr);
    if (x < 0) return x;
    std::string word = ltrim(s);
    bool pipe = !word.empty() && word[0] == '|';
    std::string name;
    if (pipe) {
        // A command takes the rest of the line: "|lpr -Pdesk".
        std::string text = word.substr(1);
        // A result of 1 is taken to mean that the word ended the line, so there is nothing more to
        // read. Otherwise "|lpr" followed by "-Pdesk" joins to "lpr -Pdesk".
        if (x != 1) {
            char *t = nullptr;
            if ((x = cmtxt("Print command", "", &t, nullptr)) < 0) return x;
            if (t && *t) text += std::string(" ") + t;
        }
        if (xxstring) {
            char *p = line;
            int room = LINBUFSIZ - 1;
            if (xxstring(text.c_str(), &p, &room) < 0) return -2;
            text = line;
        }
        // With a blank after the bar, as in "| lpr", the word is just "|" and the text becomes "
        // lpr", so the leading blank has to go.
        name = ltrim(text);
    } else {
        // A file: parsed again as an output file from the word already read.
        if ((x = cmcfm()) < 0) return x;
        char *f = nullptr;
        // The line is already confirmed, so cmofi gets the word as its default and expands it
        // through xxstring. A result above 1 stands for a directory.
        if ((x = cmofi(help, word.c_str(), &f, xxstring)) < 0) return x;
        if (x > 1) {
            vxxprintf("?Directory names not allowed\n");
            return -9;
        }
        name = ltrim(f ? f : "");
    }
    vxstrncpy(line, name.c_str(), LINBUFSIZ);
    if (!mayprint()) {
        vxxprintf("Sorry, printing disabled\r\n");
        return setrefused();
    }
    if (sethostguard()) return setsilent();   // it names a program to start
    if (pipe && nopush) {
        vxxprintf("?Sorry, system command access is disabled\n");
        return setrefused();
    }
    if (pipe) {
        if (*line) {
            printpipe = 1;
            noprinter = 0;
        }
    } else {
        printpipe = 0;
    }
    if (*line && makestr(&printername, line) < 0) {
        vxxprintf("?Memory allocation failure\n");
        return -9;
    }
    if (pipe || zchko(line) == 0) return setmade();
    vxxprintf("?Access denied - %s\n", line);
    success = 0;
    return -9;
}

// The keyword and the rest of the line are read even in service mode, where the refusal comes
// afterwards. tt_bell changes only at the end, so a parse error keeps the old value.
int setbell() {
    int y = cmkey(beltab, rows(beltab), "Whether Tolvex should ring the terminal bell (beep)", "on",
                  xxstring);
    if (y < 0) return y;
    int x;
    if (inserver) {
        if ((x = cmcfm()) < 0) return x;
        return setdisabled(true);
    }
    if (y == 0) {
        if ((x = cmcfm()) < 0) return x;
    } else {
        char *s = nullptr;   // anything after ON is accepted and ignored
        if ((x = cmtxt("Confirm with carriage return", "", &s, nullptr)) < 0) return x;
    }
    tt_bell = y;
    return setmade();
}

int setprogenv(int cx, int) {
    switch (cx) {
    case XYBACKGROUND: return setbackground();
    case XYSUSPEND: {
        int x = seton(&suspend);
        if (x >= 0) success = x;
        return x;
    }
    case XYEDITOR:
    case XYBROWSER:
    case XYFTPCLIENT: return setextprog(cx);
    case XYPRINTER: return setprinter();
    case XYTMPDIR: return settempdir();
    case XYDEFAULT: return setdefault();
    case XYSTARTUP: return setstartup();
    case XYSYSLOG: return setsyslog();
    case XYBELL: return setbell();
    default: return -2;
    }
}
