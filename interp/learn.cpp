// LEARN and the recording of typed commands (see learn.h).  What CONNECT adds to the
// script is written by the session's recorder (connect/conesc.cpp).
#include "interp/learn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <string>

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/cmdcodes.h"
#include "interp/cmdloop.h"
#include "interp/cmdtab.h"
#include "interp/dates.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "core/keywords.h"
#include "interp/macros.h"
#include "interp/recall.h"

// Kept apart from learnfp, so /off can pause recording with the file still open and a later /on
// goes on in the same file.
int learning = 0;
FILE *learnfp = nullptr;
char *learnfile = nullptr;

namespace {

enum { LEARN_OFF = 0, LEARN_ON = 1, LEARN_CLOSE = 2 };
const keyword_entry learnswi[] = {
    {"/close", LEARN_CLOSE, 0},
    {"/off", LEARN_OFF, 0},
    {"/on", LEARN_ON, 0},
};
constexpr int nlearnswi = static_cast<int>(std::size(learnswi));

// Clearing the pointer makes a second call do nothing and makes learncmd ignore commands until
// another file is opened.
void learnclose() {
    if (learnfp) std::fclose(learnfp);
    learnfp = nullptr;
}

// The script file: created or emptied, 0600, never through a link.
FILE *learnopen(const char *name) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st {};
    // The mode given to open counts only for a file it creates, so fchmod also narrows one that
    // already existed; anything but a regular file is refused.
    if (fstat(fd, &st) < 0 || !S_ISREG(st.st_mode) || fchmod(fd, 0600) < 0) {
        close(fd);
        return nullptr;
    }
    FILE *fp = fdopen(fd, "w");
    // Once fdopen succeeds the stream owns the descriptor and fclose releases it; only on failure
    // must it be closed here.
    if (!fp) close(fd);
    return fp;
}

}  // namespace

int dolearn(int) {
    // Stays -1 until a switch is seen, so that a plain file name can turn recording on without
    // overriding an explicit /off.
    int on = -1;
    bool closing = false;
    std::string name;
    fdb sw, of, cf;
    cmfdbi(&sw, FDB_KEYWORD, "Script file name, or switch", "", "", nlearnswi, 4, xxstring,
           learnswi, &of);
    cmfdbi(&of, FDB_OUTFILE, "", "", "", 0, 0, xxstring, nullptr, &cf);
    cmfdbi(&cf, FDB_CONFIRM, "", "", "", 0, 0, nullptr, nullptr, nullptr);
    for (;;) {
        int x = cmfdb(&sw);
        if (x < 0) return x;
        if (cmresult.fcode == FDB_CONFIRM) break;
        if (cmresult.fcode == FDB_OUTFILE) {
            name = cmresult.text ? cmresult.text : "";
            vxstrncpy(line, name.c_str(), LINBUFSIZ);
            if ((x = cmcfm()) < 0) return x;
            break;
        }
        char c = cmgbrk();
        if (c == ':' || c == '=') {
            vxxprintf("?This switch does not take an argument\n");
            return -9;
        }
        switch (cmresult.nresult) {
        // The last switch wins: "/close /on" clears closing again, so the file stays open and
        // recording is on.
        case LEARN_ON: on = 1; closing = false; break;
        case LEARN_OFF: on = 0; closing = false; break;
        case LEARN_CLOSE: on = 0; closing = true; break;
        default: break;
        }
    }
    if (closing) {
        learnclose();
        makestr(&learnfile, nullptr);
    }
    if (!name.empty()) {
        // With "/off name" on is already 0, so the file is opened and gets its heading but no
        // commands are recorded yet.
        if (on < 0) on = 1;
        // The old stream is closed before the open, which empties the file, so naming the current
        // file again starts it afresh.
        learnclose();
        makestr(&learnfile, name.c_str());
        learnfp = learnopen(name.c_str());
        if (!learnfp) {
            dodebug(DEB_TEXT, "LEARN file open error", name.c_str());
            vxxperror(name.c_str());
            // The previous file is already closed by now, so there is nothing to fall back on and
            // recording stops.
            learning = 0;
            return -9;
        }
        char full[4097];
        if (zfnqfp(name.c_str(), sizeof full, full)) makestr(&learnfile, full);
        dodebug(DEB_TEXT, "LEARN file open ok", learnfile);
        if (!quiet) {
            vxxprintf("Recording to %s...\n\n", learnfile);
            vxxprintf(" WARNING: If you type your password during script recording, it will "
                      "appear\n in the file.  Be sure to edit it or take other appropriate "
                      "precautions.\n\n");
        }
        // The heading lines start with ";" so that they read as comments when the script is run.
        std::fprintf(learnfp, "; Scriptfile: %s\n", learnfile);
        std::fprintf(learnfp, "; Directory:  %s\n", zgtdir());
        std::fprintf(learnfp, "; Recorded:   %s\n", vxdate());
        std::fflush(learnfp);
    }
    if (on >= 0) learning = on;
    dodebug(DEB_NUM, "LEARN learning", "", learning);
    success = 1;
    return 1;
}

// Writes one typed command to the script, rewriting TELNET and leaving out CONNECT and LEARN. Line
// ends at the tail are stripped first, and one is put back on writing.
void learncmd(const char *text) {
    if (!learnfp || !learning || !text || no_recall) return;
    std::string s = text;
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    if (s.find_first_of("\r\n") != std::string::npos) return;   // one line, one command
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) i++;
    // b marks the start of the first word and i stops just past it, or after 63 characters; the
    // rest of the line from i on is reused for TELNET below.
    size_t b = i;
    while (i < s.size() && static_cast<unsigned char>(s[i]) > 32 && i - b < 63) i++;
    std::string word = s.substr(b, i - b);
    int row = -1;
    int code = word.empty() ? -1 : lookup(cmdtab, word.c_str(), ncmd, &row);
    if (code == XXCONNECT || code == XXLEARN) return;
    if (code == XXTELNET) {
        // The rest keeps its leading blank, which separates it from the switch: "telnet host 23"
        // becomes "SET HOST /NETWORK:TCP host 23 TELNET /TELNET". The second line stops the script
        // if the connection fails.
        std::fprintf(learnfp, "SET HOST /NETWORK:TCP%s TELNET /TELNET\nIF FAIL STOP 1 Connection failed\n",
                     s.c_str() + i);
    } else {
        std::fprintf(learnfp, "%s\n", s.c_str());
    }
    // Flushing after each command keeps the file complete up to here even if the program ends
    // abruptly.
    std::fflush(learnfp);
}

namespace {
const keyword_entry onoffsw[] = {
    {"/off", 0, 0},
    {"/on", 1, 0},
};
const keyword_entry tracetab[] = {
    {"all", 999, 0},
    {"assignments", 0, 0},
    {"command-level", 1, 0},
};
constexpr int ntracetab = static_cast<int>(std::size(tracetab));
}  // namespace

// Turns the argument into a pattern, searches recall from newer to older entries, and puts the
// match in cmdbuf to be parsed as if typed.
int doredo(int) {
    char *s = nullptr;
    int x = cmtxt("pattern, or first few characters of a previous command", "*", &s, xxstring);
    if (x < 0) return x;
    const char *t = s ? s : "";
    while (*t == ' ' || *t == '\t') t++;   // after the "^" token
    vxstrncpy(line, t, LINBUFSIZ);
    std::string pat = line;
    // Braces ask for the pattern as it stands: "{set}" becomes "set", while a bare "set" becomes
    // "set*". The loop below reduces the default "*", now "**", to a single star.
    if (pat.size() >= 2 && pat.front() == '{' && pat.back() == '}') pat = pat.substr(1, pat.size() - 2);
    else if (pat.empty() || pat.front() != '{') pat += "*";
    while (pat.size() >= 2 && pat[pat.size() - 1] == '*' && pat[pat.size() - 2] == '*') pat.pop_back();
    if (!on_recall || !in_recall) {
        vxxprintf("?Sorry, command recall can't be used now.\n");
        return -9;
    }
    // A REDO typed alone ends its line with its first word, before the parser knows to keep
    // it out of recall: it goes now, and REDOs are never found.
    auto isredo = [](const std::string &c) {
        size_t b = c.find_first_not_of(" \t");
        if (b == std::string::npos) return false;
        // No blank is needed after the token, so "^set" counts as a REDO as well.
        if (c[b] == '^') return true;
        size_t e = c.find_first_of(" \t\r\n", b);
        std::string w = c.substr(b, e == std::string::npos ? std::string::npos : e - b);
        int row = -1;
        return lookup(cmdtab, w.c_str(), ncmd, &row) == XXREDO;
    };
    if (rlast >= 0 && isredo(recall[static_cast<size_t>(rlast)])) {
        recall.erase(recall.begin() + rlast);
        // The erased entry was the last one, so both indexes must step back to stay within recall;
        // rlast becomes -1 when it was the only entry.
        rlast--;
        if (current > rlast) current = rlast;
    }
    const char *found = nullptr;
    for (int i = current < rlast ? current : rlast; i >= 0 && !found; i--)
        if (!recall[i].empty() && !isredo(recall[i]) &&
            vxmatch(pat.c_str(), recall[i].c_str(), 0, 0) == 1)
            found = recall[i].c_str();
    if (!found) {
        vxxprintf("?Sorry - \"%s\" not found\n", pat.c_str());
        return -9;
    }
    std::string cmd = found;
    // Leaves room for the carriage return added below: CMDBL - 1 characters and the CR make CMDBL,
    // the most the lexer accepts.
    if (cmd.size() > static_cast<size_t>(CMDBL) - 1) cmd.resize(static_cast<size_t>(CMDBL) - 1);
    if (!quiet) vxxprintf("%s\n", cmd.c_str());
    cmd += '\r';
    vxstrncpy(cmdbuf, cmd.c_str(), CMDBL + 1);
    cmaddnext();
    // The same pair of values gtword gives after a line was edited: the text in cmdbuf is to be
    // parsed again, and no error is meant.
    cmflgs = -1;
    return -1;
}

int dotrace(int) {
    int on = 1, what = 999;
    fdb sw, kw;
    cmfdbi(&sw, FDB_KEYWORD, "Trace object;\n Or switch", "", "", 2, 4, xxstring, onoffsw, &kw);
    cmfdbi(&kw, FDB_KEYWORD, "Trace object", "all", "", ntracetab, 0, xxstring, tracetab, nullptr);
    int x = cmfdb(&sw);
    if (x < 0) return x;
    // A switch came first, so its value is the new state and the object is still to be read;
    // otherwise the object was matched directly and on keeps its default of 1.
    if (cmresult.matched == &sw) {
        on = cmresult.nresult;
        what = cmkey(tracetab, ntracetab, "", "all", xxstring);
        if (what < 0) return what;
    } else {
        what = cmresult.nresult;
    }
    // The flags change only after the command is confirmed, so an abandoned one leaves tracing as
    // it was. "/off assignments" then clears tra_asg alone, and 999 sets both flags.
    if ((x = cmcfm()) < 0) return x;
    switch (what) {
    case 0: tra_asg = on; break;
    case 1: tra_cmd = on; break;
    case 999: tra_asg = tra_cmd = on; break;
    default: return -2;
    }
    vxxprintf("TRACE %s\n", on ? "ON" : "OFF");
    success = 1;
    return 1;
}
