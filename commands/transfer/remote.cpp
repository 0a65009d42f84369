// REMOTE requests to a server of our own protocol: dormt parses one subcommand and
// builds its generic request (setgen); the reply's redirection ('>', '>>', '|') is split
// off by remcfm and remtxt; REMOTE LOGIN reads or prompts for its fields (plogin).
//
// The request buffer is allocated at its first use and kept; cmarg points at it after a
// build.  A REMOTE LOGIN's fields hold a password: they are never written to a log, and
// the copies made here are wiped before they are freed.
#include "commands/transfer/transfer.h"
#include "commands/transfer/xferutil.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/docmd.h"
#include "interp/prompted.h"
#include "protocol/xferdisp.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpdata.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "commands/set/setcmd.h"
#include "connect/conect.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "protocol/proto.h"
#include "protocol/xferfile.h"

// Turns one parsed REMOTE subcommand into a start letter in sstate and the text that cmarg points
// at. dormt notes the subcommand in xzcmd and collects its fields through remcfm or remtext, which
// also record a redirection in remfile, rempipe, remappd and remdest. setgen then packs the fields
// into the shared request buffer. Trouble is reported where it is found, so callers just pass on
// the negative code or 'E'. xzcmd has to be set before a redirection is parsed, and sstate is
// written last, once nothing can refuse the request.
char *remdest = nullptr;
int xzcmd = 0;

namespace {

char *gencmd = nullptr;   // the generic request, GENBUFL bytes

// Writes one field (length character and text) at p; where the next one starts.
char *bldlen(const char *text, char *p) {
    // The length travels as one printable character, the count plus 32: "abc" gives '#' (35) and
    // 94 characters give '~' (126). Anything longer gets a blank, the same character as length 0.
    size_t n = std::strlen(text);
    *p++ = static_cast<char>(n <= 94 ? n + 32 : 32);
    std::memcpy(p, text, n);
    p += n;
    *p = '\0';
    // p is left on the terminating NUL, so the next field overwrites it and the request stays one
    // string.
    return p;
}

// Wipes and frees a copy that may hold a password.
void wipe(std::string &s) {
    // The characters are overwritten before clear(), because clear() only sets the length to zero
    // and would leave the text in the buffer.
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

}  // namespace

// Builds type plus up to three fields and returns 'g', or 'E' after a message. A null argument
// counts as empty, and the first empty one ends the list: with a user, an empty password and an
// account, only the user is sent.
int setgen(char type, const char *arg1, const char *arg2, const char *arg3) {
    const char *f[3] = {arg1 ? arg1 : "", arg2 ? arg2 : "", arg3 ? arg3 : ""};
    int nf = 0;
    size_t total = 0;
    while (nf < 3 && *f[nf]) total += std::strlen(f[nf++]);
    // The 4 covers the type letter and three length characters; stopping two short of GENBUFL
    // leaves room for the final NUL. The check comes before anything is written, so a refused
    // request leaves the previous one intact.
    if (total + 4 > GENBUFL - 2) {
        vxxprintf("?Request too long for the server\n");
        return 'E';
    }
    // A blank length says "up to the end": only the last field may be that long.
    for (int i = 0; i + 1 < nf; i++) {
        if (std::strlen(f[i]) > 94) {
            vxxprintf("?Field %d too long - 94 characters at most unless it is the last\n",
                      i + 1);
            return 'E';
        }
    }
    if (!gencmd) {
        gencmd = static_cast<char *>(std::malloc(GENBUFL));
        if (!gencmd) fatal("setgen: can't allocate memory");
    }
    char *p = gencmd;
    *p++ = type;
    *p = '\0';
    for (int i = 0; i < nf; i++) p = bldlen(f[i], p);
    // cmarg borrows the shared buffer, so the next successful setgen overwrites what it points at.
    cmarg = gencmd;
    return 'g';
}

// For requests that make no sense without a name. The letter is the type inside the request, so
// DELETE's 'E' is unrelated to the 'E' that setgen returns on failure. A missing name gives 0,
// which dormt treats as nothing to start.
int rfilop(const char *name, char letter) {
    if (!name || !*name) {
        vxxprintf("?File specification required\n");
        return 0;
    }
    return setgen(letter, name, "", "") & 0xff;
}

namespace {

// The subcommands that show their reply: in remote mode they need a redirection.
bool shows(int code) {
    // These are dormt's case labels, looked up through xzcmd. A new subcommand that displays its
    // reply has to be added here as well as there.
    switch (code) {
    case 3: case 4: case 5: case 7: case 8: case 15: case 17: case 18: case 19: case 24:
        return true;
    default: return false;
    }
}

std::string cmdtext() {
    std::string c = cmdbuf;
    while (!c.empty() && (c.back() == '\r' || c.back() == '\n' || c.back() == ' '))
        c.pop_back();
    return c;
}

// Refusal of a reply that would go to the screen of a side that has none; -9.
int noeffect(bool hint) {
    vxxprintf("?\"%s\" has no effect in remote mode\n", cmdtext().c_str());
    if (hint && hints) vxxprintf("Hint: Try again with an output redirector.\n");
    return -9;
}

// Takes the target after a '>' or '|' at t (append for '>>'): 1, or -9.
int settarget(const char *t, bool pipe) {
    // The caller has already consumed the first redirection character, so ">> log" arrives as ">
    // log": the second '>' selects appending and the target becomes "log".
    if (!pipe && *t == '>') {
        remappd = 1;
        t++;
    }
    while (*t == ' ' || *t == '\t') t++;
    std::string target = t;
    while (!target.empty() && (target.back() == ' ' || target.back() == '\t'))
        target.pop_back();
    if (target.empty()) {
        vxxprintf("?%s missing\n", pipe ? "Command" : "Filename");
        return -9;
    }
    if (pipe && nopush) {
        vxxprintf("?Sorry, access to external commands is disabled.\n");
        return -9;
    }
    if (!pipe && zchko(target.c_str()) < 0) {
        vxxprintf("?Access denied - %s\n", target.c_str());
        return -9;
    }
    // The redirection is recorded only after every check has passed, so a refused target leaves
    // remfile at 0.
    remfile = 1;
    rempipe = pipe;
    makestr(&remdest, target.c_str());
    return 1;
}

}  // namespace

// Confirms a subcommand that takes no further text: only a redirection or nothing may follow.
// Returns 1, or a negative code. It relies on dormt having set xzcmd, since that decides whether a
// bare confirmation is acceptable in remote mode.
int remcfm() {
    remfile = rempipe = remappd = 0;
    char *s = nullptr;
    int x = cmtxt("> filename, | command,\nor type carriage return to confirm the command", "",
                  &s, xxstring);
    if (x < 0) return x;
    makestr(&remdest, nullptr);
    std::string t = s ? s : "";
    if (t.empty()) return (!local && shows(xzcmd)) ? noeffect(false) : 1;
    if (t[0] == '>' || t[0] == '|') return settarget(t.c_str() + 1, t[0] == '|');
    vxxprintf("?Not confirmed\n");
    return -9;
}

// Splits the redirection off *text and points *text at what is left, without its outer braces.
// That text lives in a static string, so it is valid only until the next call; remtext copies it
// at once. Returns 1, or -9 after a message.
int remtxt(char **text) {
    remappd = remfile = rempipe = 0;
    makestr(&remdest, nullptr);
    static std::string keep;
    keep = (text && *text) ? *text : "";
    // The leftmost '>' and '|' after the last '}': a redirection inside braces is part of
    // the text.
    size_t gt = std::string::npos, bar = std::string::npos;
    // Scanning runs from the right and keeps overwriting the positions, so the leftmost match wins
    // and ">>" is found at its first character. In "{a>b} > out" the scan records the '>' at index
    // 6, stops at the '}' at 4, and leaves "a>b" with target "out".
    for (size_t i = keep.size(); i-- > 0;) {
        if (keep[i] == '}') break;
        if (keep[i] == '>') gt = i;
        else if (keep[i] == '|') bar = i;
    }
    // npos is the largest size_t, so min picks whichever character was found, or the earlier of
    // two. In "x | sort > f" the bar comes first and the whole of "sort > f" becomes the command.
    size_t at = std::min(gt, bar);
    if (at != std::string::npos) {
        const bool pipe = at == bar;
        if (pipe && nopush) {
            vxxprintf("?Sorry, access to external commands is disabled.\n");
            return -9;
        }
        std::string after = keep.substr(at + 1);
        if (int x = settarget(after.c_str(), pipe); x < 0) return x;
        keep.resize(at);
        while (!keep.empty() && (keep.back() == ' ' || keep.back() == '\t')) keep.pop_back();
    } else if (!local && shows(xzcmd)) {
        return noeffect(true);
    }
    // Braces come off only now, because the scan above needs the closing one to tell text from
    // redirection.
    keep = unbrace(keep);
    if (text) *text = keep.data();
    return 1;
}

namespace {

// A request a host sent with a redirection is refused silently (dormt): nothing to say.
bool hostrefusal() { return remfile && apcactive && hostforbids(); }

void rmsg() {
    // dormt will drop such a request without a word, so the cancel hint must not appear for it
    // either.
    if (hostrefusal()) return;
    if (pflag && !quiet && fdispla) vxxprintf(" Press the X or E key to cancel.\n");
}

// The rest of the line, evaluated (f) or not, through remtxt.  0, or the negative code.
int remtext(const char *help, preprocessor_fn f, std::string &out) {
    char *s = nullptr;
    int x = cmtxt(help, "", &s, f);
    if (x < 0) return x;
    // remtxt points s at its static buffer, so the text is copied to out before another call can
    // replace it. A null f takes the text unevaluated.
    if ((x = remtxt(&s)) < 0) return x;
    out = s ? s : "";
    return 0;
}

// Outside local mode there is no connection of ours to log in over. In local mode the line is
// tested only when it is a network one.
bool noconnection() { return !local || (network && ttchk() < 0); }

// REMOTE LOGIN: the request 'I' with user, password and account.  The start letter, or
// a negative code.
int plogin() {
    if (noconnection()) {
        vxxprintf("?No connection\n");
        return -9;
    }
    std::string f[3];
    const char *help[3] = {"User ID", "Password", "Account"};
    auto wipeall = [&f]() {
        for (auto &s : f) wipe(s);
    };
    int x = 0;
    for (int i = 0; i < 3; i++) {
        char *s = nullptr;
        // -3 means the line ended here, which is allowed after any number of fields. Other
        // negative codes are errors and end the login once the fields are wiped.
        x = cmfld(help[i], "", &s, xxstring);
        if (x == -3) break;
        if (x < 0) {
            wipeall();
            return x;
        }
        f[i] = s ? s : "";
        // The parser's own copy is wiped as soon as the field has been taken over, because it may
        // be the password.
        if (s) std::memset(s, 0, std::strlen(s));
        if (f[i].empty()) break;
    }
    std::string rest;
    // Skipped only when nothing at all was typed, since the prompts below then supply the fields.
    // Otherwise the rest of the line is read so that a redirection is recorded and the command
    // confirmed.
    if (x != -3 || !f[0].empty()) {
        if ((x = remtext("", xxstring, rest)) < 0) {
            wipeall();
            return x;
        }
    }
    int letter;
    if (!f[0].empty()) {
        letter = setgen('I', f[0].c_str(), f[1].c_str(), f[2].c_str());
    } else {
        // Debug logging is off while the name and password are typed, and both ways out of the
        // prompts turn it back on. No account is asked for here.
        debok = 0;
        char user[256] = "", pass[256] = "";
        readtext("Username: ", user, sizeof user);
        if (!*user) {
            debok = 1;
            vxxprintf("?Canceled\n");
            return -9;
        }
        readpass("Password: ", pass, sizeof pass);
        debok = 1;
        letter = setgen('I', user, pass, "");
        std::memset(pass, 0, sizeof pass);
    }
    wipeall();
    if (letter == 'g' && local) ttflui();
    return letter;
}

// "global" is a hidden synonym of "user": both give 'G'. The count of 4 passed to cmkey leaves out
// the empty closing entry.
const keyword_entry vartyp[] = {
    {"global", 'G', KW_INVISIBLE}, {"system", 'S', 0}, {"tolvex", 'K', 0}, {"user", 'G', 0},
    {"", 0, 0},
};

}  // namespace

// Runs the subcommand rcode and returns a negative code on error, 0, or the start letter. A
// negative rcode is the parser's own error and is passed straight back. The FTP side takes the
// command when it is selected outright, or selected as automatic with a session open.
int dormt(int rcode) {
    if (rcode < 0) return rcode;
    if (ftpget == 1 || (ftpget == 2 && ftpisopen())) return doftprmt(rcode, 0);
    remfile = rempipe = remappd = 0;
    // Must precede the parsing below: remcfm and remtxt read xzcmd to decide whether the reply
    // needs a redirection.
    xzcmd = rcode;
    std::string a, b;
    int x = 0;
    int letter = 0;
    char *s = nullptr;
    switch (rcode) {
    case 0:    // COPY
    case 13:   // RENAME
        x = cmfld(rcode == 0 ? "Name of remote file to copy" : "Name of remote file to rename",
                  "", &s, xxstring);
        if (x == -3) {
            vxxprintf("?Name of remote file required\n");
            return -9;
        }
        if (x < 0) return x;
        // Copied now because s is reused for the second name.
        a = s;
        x = cmfld(rcode == 0 ? "Name of remote destination file or directory"
                             : "New name of remote file",
                  "", &s, xxstring);
        if (x == -3) {
            vxxprintf(rcode == 0 ? "?Name of remote file or directory required\n"
                                 : "?Name of remote file required\n");
            return -9;
        }
        if (x < 0) return x;
        b = s;
        if ((x = remcfm()) < 0) return x;
        letter = setgen(rcode == 0 ? 'K' : 'R', a.c_str(), b.c_str(), "");
        break;
    case 1:    // CD
        if ((x = remtext("Remote directory name", xxstring, a)) < 0) return x;
        letter = setgen('C', a.c_str(), "", "");
        rcdactive = 1;
        break;
    case 2:    // DELETE
        if ((x = remtext("Name of remote file(s) to delete", xxstring, a)) < 0) return x;
        if (local) ttflui();
        letter = rfilop(a.c_str(), 'E');
        break;
    case 3:    // DIRECTORY
        if ((x = remtext("Remote directory or file specification", xxstring, a)) < 0) return x;
        rmsg();
        letter = setgen('D', a.c_str(), "", "");
        break;
    case 4:    // HELP
        if ((x = remcfm()) < 0) return x;
        letter = setgen('H', "", "", "");
        break;
    case 5:    // HOST
    case 6:    // TOLVEX
        if ((x = remtext(rcode == 5 ? "Command for remote system" : "Command for remote Tolvex",
                         xxstring, a)) < 0)
            return x;
        // An empty HOST command ends quietly with 0, while an empty Tolvex command is an error.
        if (a.empty()) {
            if (rcode == 6) {
                vxxprintf("?Remote Tolvex command required\n");
                return -9;
            }
            return 0;
        }
        // cmarg has to outlive this call, so the command moves from the local string to the global
        // line buffer. These two are not generic requests: they use their own letters, 'c' and
        // 'k', and bypass setgen.
        vxstrncpy(line, a.c_str(), LINBUFSIZ);
        cmarg = line;
        rmsg();
        letter = rcode == 5 ? 'c' : 'k';
        break;
    case 7:    // LOGIN
        letter = plogin();
        if (letter < 0) return letter;
        rcdactive = 1;
        break;
    case 8:    // LOGOUT
        if ((x = remcfm()) < 0) return x;
        // The same type as LOGIN but with no fields, so the request is the single character 'I'.
        letter = setgen('I', "", "", "");
        bye_active = 1;
        break;
    case 12: {   // PRINT
        if (!(atdiso && atcapr)) {
            vxxprintf("?Disposition Attribute is Off\n");
            return -2;
        }
        int wild = 0;
        x = cmifi("Local file(s) to print on remote printer", "", &s, &wild, xxstring);
        if (x == -3) {
            vxxprintf("?Name of local file(s) required\n");
            return -9;
        }
        if (x < 0) return x;
        std::string spec = s;
        if ((x = remtext("Options for remote print command", xxstring, a)) < 0) return x;
        if (a.size() > 94) {
            vxxprintf("?Option string too long\n");
            return -9;
        }
        // PRINT starts a file send ('s') rather than a request: cmarg is the file specification,
        // the empty cmarg2 means no as-name, and optbuf carries the print options.
        vxstrncpy(line, spec.c_str(), LINBUFSIZ);
        cmarg2 = const_cast<char *>("");
        cmarg = line;
        vxstrncpy(optbuf, a.c_str(), sizeof optbuf);
        nfils = -1;
        rprintf = 1;
        letter = 's';
        if (local) displa = 1;
        break;
    }
    case 14:   // SET: the parameter's own handler builds the request, or acts here
        // Returns without reaching the code after the switch, so sstate is whatever the handler
        // left there.
        x = dormtset();
        if (x > 0 && sstate && local) ttflui();
        return x;
    case 15:   // SPACE
        if ((x = remtext("Confirm, or remote directory name", xxstring, a)) < 0) return x;
        letter = setgen('U', a.c_str(), "", "");
        break;
    case 17:   // TYPE
        x = cmtxt("Remote file specification", "", &s, xxstring);
        if (x < 0) return x;
        // Only a wholly empty line is caught here. With "> out" the test passes, remtxt leaves an
        // empty name, and rfilop prints its own message.
        if (!s || !*s) {
            vxxprintf("?Remote filename required\n");
            return -9;
        }
        if ((x = remtxt(&s)) < 0) return x;
        rmsg();
        letter = rfilop(s, 'T');
        break;
    case 18:   // WHO
        if ((x = remtext("Remote user name, or carriage return", xxstring, a)) < 0) return x;
        letter = setgen('W', a.c_str(), "", "");
        break;
    case 19:   // PWD
        if ((x = remcfm()) < 0) return x;
        letter = setgen('A', "", "", "");
        break;
    case 20: {   // QUERY
        int t = cmkey(vartyp, 4, "", "", xxstring);
        if (t < 0) return t;
        // Only a Tolvex variable or function is evaluated on this side; for the other kinds the
        // text goes out as typed.
        if ((x = remtext("Remote variable name or function", t == 'K' ? xxstring : nullptr,
                         a)) < 0)
            return x;
        // The reply buffer is emptied and its pointer and count reset together, before query is
        // raised, so nothing of an earlier answer remains.
        querybuf[0] = '\0';
        qbufn = 0;
        qbufp = querybuf;
        query = 1;
        char type[2] = {static_cast<char>(t), 0};
        // For a user variable abc the request is "V!Q!G#abc": each one-character field has length
        // '!' (33) and the name has '#' (35).
        letter = setgen('V', "Q", type, a.c_str());
        break;
    }
    case 21:   // ASSIGN
        x = cmfld("Remote variable name", "", &s, nullptr);
        if (x < 0) return x;
        // A looser limit than setgen's: when an assignment follows, the name is not the last field
        // and setgen stops it at 94 characters. With an empty assignment the name is last and may
        // be longer.
        if (std::strlen(s) > 4095) {
            vxxprintf("?Too long\n");
            return -9;
        }
        b = s;
        if ((x = remtext("Assignment for remote variable", xxstring, a)) < 0) return x;
        letter = setgen('V', "S", b.c_str(), a.c_str());
        break;
    case 22:   // MKDIR
    case 23:   // RMDIR
        if ((x = remtext(rcode == 22 ? "Name of remote directory to create"
                                     : "Name of remote directory to delete",
                         xxstring, a)) < 0)
            return x;
        letter = rfilop(a.c_str(), rcode == 22 ? 'm' : 'd');
        break;
    case 24:   // EXIT
        if ((x = remcfm()) < 0) return x;
        letter = setgen('X', "", "", "");
        break;
    case 25:   // CDUP
        if ((x = cmcfm()) < 0) return x;
        vxxprintf("?Sorry, REMOTE CDUP not supported yet\n");
        return -9;
    default:
        if ((x = remcfm()) < 0) return x;
        vxxprintf("?Not implemented - %s\n", cmdtext().c_str());
        return -2;
    }
    // Reached after the request was built but before sstate is set, so nothing starts. The
    // redirection is cleared so that it cannot apply to a later reply.
    if (hostrefusal()) {
        remfile = rempipe = remappd = 0;
        makestr(&remdest, nullptr);
        success = 0;
        return 0;
    }
    // setgen has already printed its message. A letter of 0 below comes from rfilop, which has
    // reported the missing name.
    if (letter == 'E') return -9;
    if (letter == 0) return 0;
    if (local) ttflui();
    sstate = static_cast<char>(letter);
    // CD, LOGIN, LOGOUT and PRINT report 0 although sstate is set; the others return the start
    // letter itself.
    return (rcode == 1 || rcode == 7 || rcode == 8 || rcode == 12) ? 0 : letter;
}
