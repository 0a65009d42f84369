// The FTP GET and PUT families: GET, REGET, MGET, DELETE and MDELETE (and GET, REGET,
// RETRIEVE and MGET at the prompt while FTP is in use), PUT, SEND, APPEND and MPUT (and
// SEND, MSEND, MOVE, MMOVE, RESEND and CSEND at the prompt), with their switches.
//
// A local name made from a server's name stays below the current directory (a recursive
// walk keeps the listed path under it).  A server's name put into a command (/COMMAND,
// /FILTER) is shell-quoted.  An after-action (delete, move, rename) follows only a
// transfer that succeeded.  An existing local file follows SET FTP COLLISION (else SET
// FILE COLLISION) or /COLLISION.
#include "ftp/ftpfile.h"

#include "commands/docmd.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "protocol/xferdisp.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "charsets/csets.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "ftp/ftplist.h"
#include "ftp/ftpxfer.h"
#include "ftp/ftpdata.h"
#include "commands/transfer/transfer.h"
#include "commands/transfer/xferutil.h"
#include "core/tables.h"
#include "interp/lexer.h"
#include "interp/variables.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "protocol/statemachine.h"
#include "protocol/xferfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Any one of these characters makes a name a pattern, so a literal name holding "[" or "{" is
// treated as one too. The answer decides much: GET of such a name turns into MGET, and PUT of one
// makes a group whose rename and as-name templates must contain variables.
bool wild(const std::string &s) { return s.find_first_of("*?[{") != std::string::npos; }

// Despite the name this also logs successes, such as afterget's " deleted" and " renamed to".
// Nothing is written unless both the transaction log and its tlogfmt setting are on.
void tlogtext_refused(const char *label, const char *name) {
    if (tralog && tlogfmt) dotlog(DEB_TEXT, label, name, 0);
}

// The part of a server's name after its last path separator.
std::string basepart(const std::string &remote) {
    // The scan runs forward and keeps the last separator found. A name that ends in a separator
    // gives "", which is why callers test for an empty base before looking at its first character.
    // The separator depends on servertype, also when putselected passes a local name.
    size_t at = std::string::npos;
    for (size_t i = 0; i < remote.size(); i++)
        if (ispathsep(static_cast<unsigned char>(remote[i]))) at = i;
    return at == std::string::npos ? remote : remote.substr(at + 1);
}

// A group in which files failed says how many: its status is a failure.
void groupfailed(int failed, int of) {
    // A lone file that fails gets no count, since its own error has been reported; the line
    // appears from two files up.
    if (failed > 0 && of > 1) vxxprintf("?%d of %d files failed\n", failed, of);
}

// When the current group of files began, for its summary's time and rate.
unsigned long groupstart = 0;

// The group's summary figures: the bytes of its files over the time since it began.
void groupstats() {
    // The timer counts milliseconds. The floor of 0.005 seconds keeps the division from blowing up
    // on very quick groups: 1000 bytes in 0 ms count as 0.005 seconds and give 200000 a second.
    // Rates above the largest int are capped before the cast, which would otherwise be undefined.
    fptsecs = static_cast<double>(gmstimer() - groupstart) / 1000.0;
    if (fptsecs < 0.005) fptsecs = 0.005;
    const double r = static_cast<double>(tfc) / fptsecs;
    tfcps = r > 2147483647.0 ? 2147483647 : static_cast<int>(r);
}

// The command's own settings, put back however it ends.
struct cmdstate {
    // These initializers run before the constructor's body, so they hold the values from before
    // the command changed anything. Moving the saves into the body after the first assignments
    // would restore the command's own values instead.
    int savedpy = fdispla;
    int savewhat = what;
    int savedispla = displa;
    // Both families build this only after parsing succeeded, so a mistyped command leaves the
    // display and the previous success value alone. It clears forcetype, so a type switch has to
    // be applied after it is built, as dogetcmd and doputcmd do.
    cmdstate() {
        displa = 1;
        ftp_cmdprep();
        success = 0;
        forcetype = 0;
        out2screen = 0;
        cancelfile = cancelgroup = 0;
        groupstart = gmstimer();
        // A display chosen for FTP replaces the general one, with negative meaning none was
        // chosen. Debugging then forces the brief display, but only if some display is on, so it
        // does not undo a quiet setting.
        if (ftp_dis >= 0) fdispla = ftp_dis;
        if (ftp_deb && fdispla) fdispla = XYFD_B;
    }
    // The summary goes out first, while the command's own display settings still hold, and only if
    // a display was opened. Every return after construction passes here, so early error returns
    // need no cleanup of these globals.
    ~cmdstate() {
        if (dpyactive) {
            groupstats();
            vxscreen(SCR_DONE, 0, 0, "");
        }
        dpyactive = 0;
        fdispla = savedpy;
        what = savewhat;
        displa = savedispla;
        out2screen = 0;
        forcetype = 0;
    }
    cmdstate(const cmdstate &) = delete;
    cmdstate &operator=(const cmdstate &) = delete;
};

// With translation off both sets become -1, the mark for no set, and cmdsets relies on that mark
// to see which set still has to be filled in.
void xlatesets(int &xlate, int &lcs, int &rcs) {
    xlate = ftp_xla;
    lcs = xlate ? fcharset : -1;
    rcs = xlate ? ftp_csr : -1;
}

// An upload's options from the settings.
ftp_putopts putsettings(int cx, int xlate, int lcs, int rcs) {
    ftp_putopts o;
    o.cx = cx;
    o.cnv = ftp_cnv;
    o.unique = ftp_usn;
    // Setting 1 asks for permissions on all uploads, and 2 only between like systems. The
    // /PERMISSIONS switch can override the result later in checkput.
    o.perms = ftp_prm == 1 || (ftp_prm == 2 && alike);
    o.lcs = xlate ? lcs : -1;
    o.rcs = xlate ? rcs : -1;
    return o;
}

// The -9 means the message has been shown, so callers pass it straight up without printing
// another.
int needconn() {
    if (connected) return 0;
    vxxprintf("%s", nocx);
    return -9;
}

// The size of the file to come: the listing's, else SIZE when enabled; -1 unknown.
long remotesize(const std::string &remote) {
    // This value belongs to the name last taken from a listing. The iterator resets it to -1 for a
    // plain GET, otherwise one file would be given the size of another.
    if (havesize >= 0) return havesize;
    if (!sizeok) return -1;
    int nl, nr;
    ftp_namecs(&nl, &nr);
    if (ftpcmd("SIZE", remote.c_str(), nl, nr, 0) == 2) return ftp_sizereply(ftp_reply_str);
    // These two replies mean the server does not know or implement SIZE, so later files do not ask
    // again. Other failures, such as 550 for a single file, leave it enabled. The flag is shared
    // with checkput, which refuses to resume an upload once it is off.
    if (ftpcode == 500 || ftpcode == 502) sizeok = 0;
    return -1;
}

// The value lies outside getfile's 0, 1 and -1 and plancollision's go-on value 1, so one int can
// carry either a transfer result or a refusal by the rules.
enum : int { GOT_REFUSED = 2 };

struct groupargs {
    int quiet = 0;
};

int countseps(const std::string &s) {
    int n = 0;
    for (char c : s)
        if (ispathsep(static_cast<unsigned char>(c))) n++;
    return n;
}

// The pattern's directory part, its last separator included; "" when none.
std::string dirpart(const std::string &spec) {
    for (size_t i = spec.size(); i-- > 0;)
        if (ispathsep(static_cast<unsigned char>(spec[i]))) return spec.substr(0, i + 1);
    return "";
}

// Whether a listed name is one the user asked for: the server's expansion is not taken on
// trust for a deletion.
bool usermatched(const std::string &spec, const std::string &name) {
    if (!wild(spec)) return name == spec || basepart(name) == basepart(spec);
    return vxmatch(spec.c_str(), name.c_str(), servertype == 1, VXM_PATH) > 0 ||
           vxmatch(basepart(spec).c_str(), basepart(name).c_str(), servertype == 1, 0) > 0;
}

void deletenamed(const std::string &name, const groupargs &g, int &selected, int &good) {
    // The name counts as selected before the command is sent, and as good only after a reply of
    // class 2. The caller uses the pair to tell a group that matched nothing from one in which
    // nothing could be deleted.
    selected++;
    // With verbose replies on, the server's answer is the confirmation, so the name and "OK" are
    // left out. "Failed" is still printed in that case, and quiet suppresses all of it.
    const bool shown = !g.quiet && !ftp_vbm;
    if (shown) vxxprintf(" %s...", name.c_str());
    int lcs, rcs;
    ftp_namecs(&lcs, &rcs);
    const bool ok = ftpcmd("DELE", name.c_str(), lcs, rcs, g.quiet ? 0 : ftp_vbm) == 2;
    if (tralog && tlogfmt) dotlog(DEB_TEXT, ok ? "ftp mdelete" : "ftp mdelete failed:", name.c_str(), 0);
    if (!g.quiet) vxxprintf(ok ? (shown ? "OK\n" : "") : "Failed\n");
    if (ok) good++;
}

// ---- Switches -------------------------------------------------------------------------------

// The slot of each switch in the command's switch set.
enum : int {
    // Each value is both the keyword value in the switch tables and the index into the switch set
    // and the sizes vector, so it must be unique and below NSWITCHES. Synonyms such as /binary and
    // /image share a slot. Gaps and order have no meaning.
    FS_BIN = 0, FS_DEL = 1, FS_EXC = 2, FS_LAR = 3, FS_SCR = 4, FS_BEF = 5, FS_AFT = 6,
    FS_SHH = 8, FS_REC = 9, FS_SMA = 10, FS_TXT = 12, FS_CMD = 13, FS_RES = 14, FS_UNI = 15,
    FS_ASN = 16, FS_NAF = 19, FS_ARR = 31, FS_NBE = 20, FS_FLT = 21, FS_NAM = 23, FS_MOV = 24, FS_REN = 25,
    FS_TEN = 26, FS_LIS = 27, FS_NOB = 28, FS_DOT = 29, FS_NOD = 30, FS_TYP = 32, FS_XPA = 33,
    FS_PRM = 34, FS_ERR = 35, FS_CSL = 36, FS_CSR = 37, FS_UPD = 38, FS_COL = 39, FS_NML = 40,
    FS_SRN = 41, FS_LNK = 42, FS_NLK = 43, FS_SIM = 44, FS_DIF = 45, FS_MAT = 46, FS_NLS = 47,
    FS_MLS = 48,
};

// Shorthand for the switch tables. T is the flag valuegiven checks, so it decides whether ":value"
// is required or refused, and S marks the switches that run a system command.
constexpr int I = KW_INVISIBLE, A = KW_ABBREV | KW_INVISIBLE, T = KW_ARG, S = KW_NOPUSH;

// The values go unchanged into the /ERROR-ACTION slot and from there into geterror and puterror,
// where nonzero ends the group at its first failed file.
const keyword_entry qorptab[] = {{"proceed", 0, 0}, {"quit", 1, 0}};
const keyword_entry fnametab[] = {{"automatic", 2, 0}, {"converted", 1, 0}, {"literal", 0, 0}};
// "all" is 2 and not -1 because a negative slot means the switch was not given. checkput turns the
// 2 into the -1 that putfile expects for any type.
const keyword_entry ftypetab[] = {{"all", 2, 0}, {"binary", 1, 0}, {"text", 0, 0}};
const keyword_entry onofftab[] = {{"off", 0, 0}, {"on", 1, 0}};

// The first bounds the names typed to MGET. The second bounds both the names typed to MPUT and the
// files they expand to. The third is the longest result of a template evaluated for one file.
constexpr int MGETMAX = 1000;
constexpr size_t MPUTMAX = 1024;
constexpr int TPLMAX = 4096;

// Whether a switch's ":value" fits it: 1 a value follows, 0 none; -9 after the message.
int valuegiven() {
    // This has to run right after the keyword is parsed and before its value is, because the break
    // character and the flags describe the last item parsed. "/delete:x" and a bare "/except" both
    // stop here, so the code that reads values can count on one being there.
    char c = cmgbrk();
    const bool has = c == ':' || c == '=';
    const bool takes = (cmresult.kwflags & KW_ARG) != 0;
    if (has && !takes) {
        vxxprintf("?This switch does not take arguments\n");
        return -9;
    }
    if (!has && takes) {
        vxxprintf("?This switch requires an argument\n");
        return -9;
    }
    return has ? 1 : 0;
}

// A keyword value of a switch into its slot.
int swkey(switchset &sw, int v, const keyword_entry *tab, int n, const char *dflt) {
    // The slot is written only when the keyword was recognised, so a failed parse cannot leave an
    // error code in it that later reads as a setting.
    int x = cmkey(tab, n, "", dflt, xxstring);
    if (x < 0) return x;
    sw[v].ival = x;
    return 0;
}

int swcset(switchset &sw, int v) {
    int x = cmkey(fcstab, nfilc, "", "", xxstring);
    // An omitted name gives -3, which this parser elsewhere takes as an empty field and often
    // accepts. Turning it into -2 makes a missing character set an error.
    if (x == -3) return -2;
    if (x < 0) return x;
    sw[v].ival = x;
    return 0;
}

int swsize(switchset &sw, int v, std::vector<long> &sizes) {
    long n = 0;
    int x = swcount("Size in bytes", "0", -1, n);
    if (x < 0) return x;
    // The number is kept apart from the slot, which only records that a size was given. That keeps
    // the full range of a long and lets 0 be a real limit.
    sizes[static_cast<size_t>(v)] = n;
    sw[v].ival = 1;
    return 0;
}

// A switch of a group of which one holds (the others are put back): 1.
int pickone(switchset &sw, int v, std::initializer_list<int> group) {
    // The group is cleared first, so the chosen switch may itself be in it. As each call undoes
    // the earlier ones, the last switch typed wins: "/text /binary" is binary. This also lets a
    // typed /TEXT undo the binary type that REGET presets.
    for (int g : group) sw[g].ival = -1;
    sw[v].ival = 1;
    return 1;
}

// A switch without a value: 1.
int setflag(switchset &sw, int v) {
    sw[v].ival = 1;
    return 1;
}

// The switches both families share; 1 when v was one of them, 0 not, negative on error.
int commonswitch(switchset &sw, int v, std::vector<long> &sizes, bool get) {
    // The families try their own switches first and come here for the rest. They treat only a
    // negative result as failure, so a switch added to a table without a case in either place
    // would be accepted and have no effect.
    int x = 0;
    switch (v) {
    case FS_BIN:
    case FS_TXT:
    case FS_TEN: return pickone(sw, v, {FS_BIN, FS_TXT, FS_TEN});
    case FS_EXC: x = swexcept(sw, v); break;
    case FS_LAR:
    case FS_SMA: x = swsize(sw, v, sizes); break;
    case FS_ASN:
        x = swtext(sw, v, get ? "Name to store it under" : "Name to send under", nullptr,
                   "?name required");
        break;
    case FS_ERR: x = swkey(sw, v, qorptab, 2, ""); break;
    case FS_NAM: x = swkey(sw, v, fnametab, 3, "automatic"); break;
    case FS_FLT:
        x = swfilter(sw, v, "Filter program to send through");
        break;
    case FS_MOV:
    case FS_REN:
    case FS_SRN: {
        // The help of each (GET's, PUT's) and what an empty one says.
        struct aftertext {
            int v;
            const char *get, *put, *required;
            preprocessor_fn f;
        };
        // Only the /MOVE-TO text is evaluated while it is parsed, being one place for all files.
        // The two rename texts get no evaluation function, so variables such as \v(filename) stay
        // in them until fortemplate fills them in for each file.
        static const aftertext texts[] = {
            {FS_MOV, "Device and/or directory for incoming file after reception",
             "device and/or directory for source file after sending", "?Destination required", xxstring},
            {FS_REN, "New name for incoming file after reception",
             "new name for source file after sending", "?New name required", nullptr},
            {FS_SRN, "New name for source file on server after reception",
             "new name for destination file after sending", "?New name required", nullptr},
        };
        for (const aftertext &a : texts)
            if (a.v == v) x = swtext(sw, v, get ? a.get : a.put, a.f, a.required);
        break;
    }
    case FS_LIS: {
        char *s = nullptr;
        x = cmifi("Name of file containing list of filenames", "", &s, nullptr, xxstring);
        if (x == -3) {
            vxxprintf("?Filename required\n");
            return -9;
        }
        if (x < 0) return x;
        if (iswild(s)) {
            vxxprintf("?Wildcards not allowed\n");
            return -9;
        }
        sw.settext(v, s);
        sw[v].ival = 1;
        break;
    }
    case FS_CSL:
    case FS_CSR:
        x = swcset(sw, v);
        // Naming a character set cancels an earlier /TRANSPARENT, and /TRANSPARENT clears both
        // sets in the next case, so whichever came last on the line holds.
        sw[FS_XPA].ival = -1;
        break;
    case FS_XPA: return pickone(sw, v, {FS_CSL, FS_CSR});
    case FS_DEL:
    case FS_SHH:
    case FS_NOB:
    case FS_RES:
    case FS_REC: return setflag(sw, v);
    case FS_DOT:
    case FS_NOD: return pickone(sw, v, {FS_DOT, FS_NOD});
    default: return 0;
    }
    return x < 0 ? x : 1;
}

// Per-command character sets: the settings, then the switches.
void cmdsets(switchset &sw, int &xlate, int &lcs, int &rcs) {
    // A single set named by a switch turns translation on, and its partner comes from the
    // settings. With translation off, /SERVER-CHARACTER-SET alone gives rcs from the switch and
    // lcs from fcharset. If translation was already on, the partner is kept as it is.
    xlatesets(xlate, lcs, rcs);
    if (sw[FS_XPA].ival > 0) {
        xlate = 0;
        lcs = rcs = -1;
    }
    if (sw[FS_CSL].ival >= 0) {
        lcs = sw[FS_CSL].ival;
        xlate = 1;
        if (rcs < 0) rcs = ftp_csr;
    }
    if (sw[FS_CSR].ival >= 0) {
        rcs = sw[FS_CSR].ival;
        xlate = 1;
        if (lcs < 0) lcs = fcharset;
    }
}

// The results are values of ftp_typ: 0 is text, 1 binary and 6 the /TENEX type. With -1 no type
// switch was given and the current type stays.
int forcedtype(switchset &sw) {
    if (sw[FS_BIN].ival > 0) return 1;
    if (sw[FS_TXT].ival > 0) return 0;
    if (sw[FS_TEN].ival > 0) return 6;
    return -1;
}

// A template evaluated for one file (the name itself replaces \v(filename), never
// evaluated; quoted for a shell when quote); "" when it does not fit.
std::string fortemplate(const std::string &tpl, const std::string &name, bool quote) {
    // The extra byte holds the terminator of a result of full length. Callers have to check for
    // "", because an empty rename target or pipe command must not be used as if it were a name.
    char buf[TPLMAX + 1];
    if (!evaltemplate(tpl.c_str(), name.c_str(), quote, buf, TPLMAX)) return "";
    return buf;
}

// The lines of a list file; false when it cannot be read.
bool readlist(const std::string &path, std::vector<std::string> &out) {
    std::ifstream f(path);
    if (!f) return false;
    std::string l;
    // Carriage returns are dropped so lists written on Windows work, and blank lines are skipped
    // rather than read as empty names. Other blanks stay, as they may belong to a name. Lines are
    // added to what the vector already holds.
    while (std::getline(f, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty()) out.push_back(l);
    }
    return true;
}

// A single matching pattern is enough. Patterns are tried against just the string given, so
// putselected calls this twice to cover both the base name and the path.
bool excepted(const std::vector<std::string> &pats, const std::string &name, bool exact) {
    for (const auto &p : pats)
        if (vxmatch(p.c_str(), name.c_str(), exact, 0) > 0) return true;
    return false;
}

// The download directory entered for one command and left however it ends.
struct dldirhold {
    std::string back;
    bool entered = false;
    dldirhold() {
        // With f_tmpdir already set the directory has been entered by someone else, so this object
        // neither enters nor leaves it. The current directory is noted before the change, and the
        // destructor goes back only if this object made the change.
        if (!dldir || !*dldir || f_tmpdir) return;
        const char *d = zgtdir();
        back = d ? d : "";
        if (zchdir(dldir)) entered = true;
        f_tmpdir = entered ? 1 : 0;
    }
    ~dldirhold() {
        if (!entered) return;
        zchdir(back.c_str());
        f_tmpdir = 0;
    }
    dldirhold(const dldirhold &) = delete;
    dldirhold &operator=(const dldirhold &) = delete;
};

// A file the rules turned away: shown and logged with its reason.
void refused(const std::string &remote, const char *reason, const char *log) {
    // The name goes to the display before the status, so the reason is shown against the right
    // file. Callers then skip the file without counting it as failed.
    ftscreen(SCR_FILENAME, 'F', pktnum, remote.c_str());
    ftscreen(SCR_ST, SCRST_REFUSED, 0, reason);
    tlogtext_refused(log, remote.c_str());
}

// ---- GET, REGET, RETRIEVE, MGET, DELETE -----------------------------------------------------

}  // namespace

// The switches of GET and MGET, DELETE and MDELETE, and the PUT family (sorted).
const keyword_entry getswi[] = {
    {"/after", FS_AFT, I},
    {"/as", FS_ASN, A | T},
    {"/as-name", FS_ASN, T},
    {"/ascii", FS_TXT, I},
    {"/before", FS_BEF, I},
    {"/binary", FS_BIN, 0},
    {"/collision", FS_COL, T},
    {"/command", FS_CMD, S},
    {"/dates-differ", FS_DIF, I},
    {"/delete", FS_DEL, 0},
    {"/error-action", FS_ERR, T},
    {"/except", FS_EXC, T},
    {"/filenames", FS_NAM, T},
    {"/filter", FS_FLT, T | S},
    {"/image", FS_BIN, I},
    {"/larger-than", FS_LAR, T},
    {"/listfile", FS_LIS, T},
    {"/local-character-set", FS_CSL, T},
    {"/match", FS_MAT, T},
    {"/ml", FS_MLS, A},
    {"/mls", FS_MLS, A},
    {"/mlsd", FS_MLS, 0},
    {"/mlst", FS_MLS, I},
    {"/move-to", FS_MOV, T},
    {"/namelist", FS_NML, T},
    {"/nlst", FS_NLS, 0},
    {"/nobackupfiles", FS_NOB, 0},
    {"/nodotfiles", FS_NOD, 0},
    {"/not-after", FS_NAF, I},
    {"/not-before", FS_NBE, I},
    {"/permissions", FS_PRM, I},
    {"/quiet", FS_SHH, 0},
    {"/recover", FS_RES, 0},
    {"/recursive", FS_REC, 0},
    {"/rename-to", FS_REN, T},
    {"/restart", FS_RES, I},
    {"/server-character-set", FS_CSR, T},
    {"/server-rename-to", FS_SRN, T},
    {"/smaller-than", FS_SMA, T},
    {"/subdirectories", FS_REC, I},
    {"/tenex", FS_TEN, 0},
    {"/text", FS_TXT, 0},
    {"/to-screen", FS_SCR, 0},
    {"/transparent", FS_XPA, 0},
    {"/update", FS_UPD, I},
};
// These entries use the same slots and the same getswitch code as GET's. Local names, filters and
// after-actions are left out, since nothing is stored when files are deleted.
const keyword_entry delswi[] = {
    {"/error-action", FS_ERR, T}, {"/except", FS_EXC, T},   {"/filenames", FS_NAM, T},
    {"/larger-than", FS_LAR, T},  {"/nobackupfiles", FS_NOB, 0}, {"/nodotfiles", FS_NOD, 0},
    {"/quiet", FS_SHH, 0},        {"/recursive", FS_REC, 0}, {"/smaller-than", FS_SMA, T},
    {"/subdirectories", FS_REC, I},
};
// Both counts are computed from the arrays, so a new entry needs no number changed. It does have
// to go in at its sorted place, as keyword lookup depends on the order.
const int ngetswi = static_cast<int>(std::size(getswi));
const int ndelswi = static_cast<int>(std::size(delswi));

namespace {

// The variant can change after parsing: a GET whose name is a pattern, or one that reads a list
// file, goes on as MGET.
enum : int { GV_GET, GV_MGET, GV_DEL };

// Everything one command was told, filled by parseget and completed by checkget. In the switch
// slots and in sizes -1 means not given, which keeps it apart from a given 0.
struct getcmd {
    int variant = GV_GET;
    switchset sw;
    std::vector<long> sizes = std::vector<long>(NSWITCHES, -1);
    std::vector<std::string> specs;
    std::string asname;
    std::string command, filter;
    std::vector<std::string> except;
    // The collision rule in force, by the codes plancollision switches on: 0 renames the new file,
    // 2 backs up the old one, 3 appends, 4 refuses, 6 updates older files and 7 fetches when dates
    // differ. checkget sets it.
    int fnc = 0;
    int recover = 0;
};

// GET's and MGET's own switches; 1 taken, negative on error.
int getswitch(getcmd &g, int v) {
    switchset &sw = g.sw;
    int x;
    switch (v) {
    case FS_AFT:
    case FS_BEF:
    case FS_NAF:
    case FS_NBE:
    case FS_PRM:
        // These are in GET's table, hidden, only so that this message can name the switch as typed
        // instead of calling it unknown.
        vxxprintf("?Sorry, \"%s\" works only with [M]PUT\n", atmbuf);
        return -9;
    case FS_COL:
        if ((x = swkey(sw, v, ftpcolxtab, nftpcolx, "")) < 0) return x;
        // /COLLISION with value 7 and /DATES-DIFFER are one request, so either spelling sets both
        // slots. What checkget reads is the collision slot.
        if (sw[v].ival == 7) sw[FS_DIF].ival = 1;
        return 1;
    case FS_DIF:
        sw[FS_COL].ival = 7;
        return setflag(sw, v);
    case FS_CMD:
        if (nopush) {
            vxxprintf("?Sorry, system command access is disabled\n");
            return -9;
        }
        if (rcvfilter && *rcvfilter) {
            vxxprintf("?Sorry, no GET /COMMAND when RECEIVE FILTER selected\n");
            return -9;
        }
        return setflag(sw, v);
    case FS_FLT: {
        // This depends on the order typed: only a /TO-SCREEN that came earlier lets the filter be
        // empty. The value is then read as a plain field, and an empty one leaves the filter slot
        // unset.
        if (sw[FS_SCR].ival > 0) {
            // A filter to the screen needs no name of a file.
            std::string t;
            if ((x = swfield("Filter program to send through", "", nullptr, t)) < 0 && x != -3)
                return x;
            t = unbrace(t);
            if (!t.empty()) {
                sw.settext(v, t.c_str());
                sw[v].ival = 1;
            }
            return 1;
        }
        return commonswitch(sw, v, g.sizes, true);
    }
    case FS_MAT:
        if ((x = swtext(sw, v, "Pattern", xxstring, "?Pattern required")) < 0) return x;
        return 1;
    case FS_NML: {
        char *s = nullptr;
        x = cmofi("Local filename", "-", &s, xxstring);
        if (x < 0 && x != -3) return x;
        // An omitted name becomes "-", which dogetcmd takes as a listing on the screen instead of
        // in a file.
        sw.settext(v, s && *s ? s : "-");
        sw[v].ival = 1;
        return 1;
    }
    case FS_NLS:
    case FS_MLS: return pickone(sw, v, {FS_NLS, FS_MLS});
    case FS_SCR:
    case FS_UPD: return setflag(sw, v);
    default: return commonswitch(sw, v, g.sizes, true);
    }
}

// The line is read as any number of switches and then a name. Each round offers the keyword table
// first and a plain field as the alternative, and the first item that is not a switch ends the
// loop. What is missing or conflicts is left to checkget.
int parseget(getcmd &g) {
    const keyword_entry *tab = g.variant == GV_DEL ? delswi : getswi;
    const int ntab = g.variant == GV_DEL ? ndelswi : ngetswi;
    const char *help = "Remote filename;\n or switch";
    for (;;) {
        fdb kw, fld;
        cmfdbi(&fld, FDB_FIELD, "Remote filename", "", "", 0, 0, xxstring, nullptr, nullptr);
        cmfdbi(&kw, FDB_KEYWORD, help, "", "", ntab, 4, xxstring, tab, &fld);
        int x = cmfdb(&kw);
        if (x == -3) return cmcfm();
        if (x < 0) return x;
        if (cmresult.fcode != FDB_KEYWORD) {
            std::string f = cmresult.text ? brstrip(cmresult.text) : "";
            if (!f.empty()) g.specs.push_back(f);
            break;
        }
        // The switch is copied out before its value is parsed, because parsing the value
        // overwrites the shared result.
        const int v = cmresult.nresult;
        if ((x = valuegiven()) < 0) return x;
        if ((x = getswitch(g, v)) < 0) return x;
        if (v == FS_CMD) help = "Command, or switch";
    }
    // A line without a name is accepted here because /LISTFILE may supply the names. checkget
    // reports a plain GET that has neither.
    if (g.specs.empty()) return cmcfm();
    // GET takes one remote name and an optional local name, so a second word is never another
    // file. The other variants read every further word as one more remote name.
    if (g.variant == GV_GET) {
        char *s = nullptr;
        int x = cmfld("Name to store it under", "", &s, xxstring);
        if (x < 0 && x != -3) return x;
        g.asname = x == -3 || !s ? "" : brstrip(s);
        return cmcfm();
    }
    for (;;) {
        char *s = nullptr;
        int x = cmfld("Remote filename", "", &s, xxstring);
        if (x == -3) break;
        if (x < 0) return x;
        std::string f = s ? brstrip(s) : "";
        if (f.empty()) break;
        // The first name is already in the list, so the limit covers all names: the 1001st is
        // refused.
        if (g.specs.size() >= MGETMAX) {
            vxxprintf("?Too many items in MGET list\n");
            return -9;
        }
        g.specs.push_back(f);
    }
    return cmcfm();
}

// The checks after parsing, in their order; 0 or -9 after the message.
int checkget(getcmd &g) {
    switchset &sw = g.sw;
    if (sw[FS_REC].ival > 0) recursive = 2;
    if (g.asname.empty() && sw[FS_ASN].text) g.asname = sw[FS_ASN].text;
    if (sw[FS_CMD].ival > 0) {
        // Under /COMMAND the text in the local name's place is the command to write to. It is
        // moved out of asname, so the later check that an MGET as-name contains variables does not
        // see it.
        g.command = unbrace(g.asname);
        if (g.command.empty()) {
            vxxprintf("?Sorry, a command to write to is required\n");
            return -9;
        }
        g.asname.clear();
        pipesend = 1;
    }
    if (sw[FS_DEL].ival > 0 && (sw[FS_MOV].text || sw[FS_REN].text)) {
        vxxprintf("?Sorry, /DELETE conflicts with /MOVE or /RENAME\n");
        return -9;
    }
    if (sw[FS_MOV].text && !makedir(sw[FS_MOV].text)) {
        vxxprintf("?Can't create \"%s\"\n", sw[FS_MOV].text);
        return -9;
    }
    if (sw[FS_REN].ival > 0 && !sw[FS_REN].text) {
        vxxprintf("?New name required for /RENAME\n");
        return -9;
    }
    // Without a variable each file of the group would be renamed to the same name, one over the
    // other.
    if (sw[FS_REN].text && g.variant == GV_MGET && !hasvariables(sw[FS_REN].text)) {
        vxxprintf("?/RENAME for file group must contain variables such as \\v(filename)\n");
        return -9;
    }
    if (g.variant == GV_GET && g.specs.empty() && !sw[FS_LIS].text) {
        vxxprintf("?Filename required but not given\n");
        return -9;
    }
    if (sw[FS_LIS].text && !g.specs.empty()) {
        vxxprintf("?You can't give both /LISTFILE and a remote filename\n");
        return -9;
    }
    // The connection is checked after the syntax rules, so a badly formed command is reported as
    // such even when no server is connected.
    if (int x = needconn(); x < 0) return x;
    // Later lines override earlier ones: the general file collision setting, then FTP's own, then
    // /COLLISION, and /UPDATE last. "/collision:backup /update" therefore works as an update.
    g.fnc = ftp_fnc >= 0 ? ftp_fnc : fncact;
    if (sw[FS_COL].ival >= 0) g.fnc = sw[FS_COL].ival;
    if (sw[FS_UPD].ival > 0) g.fnc = 6;
    // Appending is exempt because collecting a whole group in one local file is a sensible use of
    // a fixed name. Under the other rules the files would compete for it.
    if (g.variant == GV_MGET && !g.asname.empty() && g.fnc != 3 && !hasvariables(g.asname)) {
        vxxprintf("?As-name for MGET must contain variables such as \\v(filename)\n");
        return -9;
    }
    if (sw[FS_EXC].text) {
        char *list[NSNDEXCEPT] = {};
        int n = makelist(sw[FS_EXC].text, list, NSNDEXCEPT);
        for (int i = 0; i < n; i++) {
            // makelist hands over allocated strings. They are copied into the vector and freed at
            // once, so an early return further on leaks nothing.
            if (list[i]) g.except.emplace_back(list[i]);
            std::free(list[i]);
        }
    }
    if (sw[FS_NLS].ival > 0 || sw[FS_MLS].ival > 0) {
        mgetmethod = sw[FS_NLS].ival > 0 ? '/' : '0';
        // The flag lets the name iterator tell a listing method the user insisted on from the
        // default. Only an insisted one that the server rejects ends the command as failed.
        mgetforced = 1;
    }
    if (sw[FS_RES].ival > 0) {
        // Resuming counts bytes, and a text transfer may change line ends, so the local length
        // would not be the server's offset. The test sees the type switch because dogetcmd applies
        // it first. REGET presets binary and passes unless the user adds /TEXT.
        if (ftp_typ == 0) {
            vxxprintf("?Sorry, GET /RECOVER requires binary mode\n");
            return -9;
        }
        g.recover = 1;
    }
    if (sw[FS_FLT].text) {
        if (!g.command.empty()) {
            vxxprintf("?Switch conflict: /FILTER and /COMMAND\n");
            return -9;
        }
        g.filter = sw[FS_FLT].text;
    } else if (rcvfilter && *rcvfilter && g.command.empty()) {
        g.filter = rcvfilter;
    }
    // Output sent through a program leaves no local file of the same size and date, so there is
    // nothing to resume from or compare with.
    if (!g.filter.empty() || !g.command.empty()) {
        if (g.recover) {
            vxxprintf("?Switch conflict: /FILTER or /COMMAND and /RECOVER\n");
            return -9;
        }
        if (g.fnc == 6 || g.fnc == 7) {
            vxxprintf("?Switch conflict: /FILTER or /COMMAND and Date Checking\n");
            return -9;
        }
    }
    return 0;
}

// Where one download goes and what came of the rules: 1 go on, GOT_REFUSED, -9.
struct getfile_plan {
    // local starts as the wanted name and may be replaced by plancollision, so the transfer and
    // the after-actions have to use this copy, not the name first worked out.
    std::string local, pipe;
    int append = 0;
};

int plancollision(int fnc, int recover, const std::string &remote, getfile_plan &p) {
    // Nothing is planned when resuming, where the existing file is the point, or when zchki finds
    // no usable file under the name.
    if (recover || zchki(p.local.c_str()) < 0) return 1;
    char *nn = nullptr;
    switch (fnc) {
    case 0:   // rename: the incoming file takes a new name
    case 2:   // backup: the existing file does
        znewn(p.local.c_str(), &nn);
        // Both rules ask for an unused name and differ in who gets it. For 0 the download takes it
        // and the old file stays as it is. For 2 the old file is renamed to it first, and the
        // download stops if that fails, so the old copy is not overwritten.
        if (!nn || !*nn || (fnc == 2 && zrename(p.local.c_str(), nn) != 0)) {
            ftscreen(SCR_ERROR, 0, 0, "Backup/Rename failed");
            vxxprintf("?Backup/Rename failed\n");
            return -9;
        }
        if (fnc == 0) p.local = nn;
        return 1;
    case 3: p.append = 1; return 1;
    case 4: refused(remote, "Refused: Name", " refused: name"); return GOT_REFUSED;
    case 6:
    case 7: {
        int m = chkmodtime(p.local.c_str(), remote.c_str(), 0);
        // chkmodtime gives 0 for an older local file, 1 for equal and 2 for newer. Rule 6 skips 1
        // and 2, rule 7 skips only 1. A missing time gives -1, which neither skips, so in doubt
        // the file is fetched.
        if ((fnc == 6 && (m == 1 || m == 2)) || (fnc == 7 && m == 1)) {
            refused(remote, "Refused: Date", " refused: date");
            return GOT_REFUSED;
        }
        return 1;
    }
    default: return 1;
    }
}

// What follows a successful download: 0 done, -1 the after-action failed.
int afterget(const getcmd &g, const std::string &remote, const std::string &local, bool screen) {
    // At most one action is carried out, tried in the order delete, rename, move. Deleting
    // concerns the server's file and so also follows a download to a pipe or the screen. The other
    // two need a local file, and callers pass an empty local name when there is none.
    const switchset &sw = g.sw;
    int r = 0;
    if (sw.v[FS_DEL].ival > 0) {
        int lcs, rcs;
        ftp_namecs(&lcs, &rcs);
        const bool ok = ftpcmd("DELE", remote.c_str(), lcs, rcs, ftp_vbm) == 2;
        tlogtext_refused(ok ? " deleted" : " failed to delete", remote.c_str());
        if (!ok) r = -1;
    } else if (!screen && !local.empty() && sw.v[FS_REN].text) {
        // The template is filled in with the local name the file ended up with, which under the
        // rename collision rule is not the server's name.
        std::string to = fortemplate(sw.v[FS_REN].text, local, false);
        const bool ok = !to.empty() && zrename(local.c_str(), to.c_str()) == 0;
        tlogtext_refused(ok ? " renamed to" : " failed to rename to", to.c_str());
        if (!ok) r = -1;
    } else if (!screen && !local.empty() && sw.v[FS_MOV].text) {
        const std::string to = sw.v[FS_MOV].text;
        const bool ok = zrename(local.c_str(), to.c_str()) == 0;
        tlogtext_refused(ok ? " moved to" : " failed to move to", to.c_str());
        if (!ok) r = -1;
    }
    return r;
}

// The remote names of the command, one at a time, in the order the user gave them.
struct nameiter {
    getcmd &g;
    std::vector<std::string> specs;
    size_t at = 0;
    bool started = false;
    bool refusedmethod = false;
    std::string spec;
    explicit nameiter(getcmd &c) : g(c) {}
    // The next name, false at the end; spec is the name or pattern it came from.
    bool next(std::string &name) {
        const char *pat = g.sw[FS_MAT].text;
        if (g.variant == GV_GET) {
            if (at >= specs.size()) return false;
            // A plain GET asks for no listing, so size, type and time left over from an earlier
            // name are cleared here.
            spec = name = specs[at++];
            havesize = -1;
            havetype = 0;
            havemdtm = nullptr;
            return true;
        }
        // Each pattern is opened with a first call to remote_files and continued with calls that
        // pass no pattern, until it returns null. The loop then opens the next pattern in the same
        // call, so the caller sees one unbroken series of names.
        for (;;) {
            const bool first = !started;
            if (first) {
                if (at >= specs.size()) return false;
                spec = specs[at++];
                started = true;
            }
            char *n = first ? remote_files(1, spec.c_str(), pat) : remote_files(0, nullptr, pat);
            if (n) {
                name = n;
                return true;
            }
            started = false;
            // The method the user chose is one the server does not have.
            if (first && rfrc == -2 && mgetforced && ftpcode >= 500 && ftpcode <= 504) {
                refusedmethod = true;
                return false;
            }
            // A line of a list file that names nothing is reported, and the next is read.
            if (first && g.sw[FS_LIS].text && (rfrc == -2 || rfrc == -3))
                refused(spec, "File not found", " ftp get file not found:");
            // A result of -9 or a cancelled group ends the whole series. The patterns not yet
            // tried are dropped, since the walk itself has failed. dogetcmd reads the same code
            // afterwards to set the status.
            if (rfrc == -9 || cancelgroup) return false;
        }
    }
};

// GET, MGET and MDELETE share this path: parse, check, then one loop that takes each name through
// the rules before anything is fetched or deleted. The presets stand for switches the command name
// implies, REGET for /RECOVER with /BINARY and RETRIEVE for /DELETE.
int dogetcmd(int variant, int presetdel, int presetrec) {
    getcmd g;
    g.variant = variant;
    const int savepipe = pipesend;
    pipesend = 0;
    mgetmethod = 0;
    mgetforced = 0;
    havetype = 0;
    havesize = -1;
    havemdtm = nullptr;
    // The presets are set before parsing, so switches typed by the user are applied on top of
    // them.
    if (presetdel) g.sw[FS_DEL].ival = 1;
    if (presetrec) {
        g.sw[FS_RES].ival = 1;
        g.sw[FS_BIN].ival = 1;
    }
    // The two small guards put the globals back on every return, including a parse error, which
    // comes before cmdstate exists.
    struct pipeback {
        int v;
        ~pipeback() { pipesend = v; }
    } pb{savepipe};
    const int saverec = recursive;
    struct recback {
        int v;
        ~recback() { recursive = v; }
    } rb{saverec};
    // Recursion is off unless this command asks for it; checkget turns it on for /RECURSIVE.
    recursive = 0;
    int x = parseget(g);
    if (x < 0) return x;
    // GET of a wildcard is MGET of it, the second name an as-name template.
    if (g.variant == GV_GET && !g.specs.empty() && wild(g.specs[0])) g.variant = GV_MGET;
    cmdstate st;
    // The type has to be set after the state object, which clears forcetype, and before checkget,
    // which tests ftp_typ for /RECOVER.
    const int type = forcedtype(g.sw);
    if (type >= 0) {
        forcetype = 1;
        ftp_typ = type;
    }
    if ((x = checkget(g)) < 0) return x;
    // The list is read before the download directory is entered, so a relative list name is looked
    // up where the user is. The /NAMELIST file is opened after the change and lands in the
    // download directory.
    if (g.sw[FS_LIS].text) {
        if (!readlist(g.sw[FS_LIS].text, g.specs)) {
            vxxprintf("?Failure to open listfile - \"%s\"\n", g.sw[FS_LIS].text);
            return -9;
        }
        if (g.specs.empty()) {
            vxxprintf("?Empty listfile - \"%s\"\n", g.sw[FS_LIS].text);
            return -9;
        }
        if (g.variant == GV_GET) g.variant = GV_MGET;
    }
    const bool del = g.variant == GV_DEL;
    const bool names = g.sw[FS_NML].text != nullptr;
    if (g.sw[FS_SHH].ival > 0 || names) fdispla = 0;
    else if (del) fdispla = XYFD_B;
    int xlate, lcs, rcs;
    cmdsets(g.sw, xlate, lcs, rcs);
    if (!xlate) lcs = rcs = -2;
    const int geterror = g.sw[FS_ERR].ival >= 0 ? g.sw[FS_ERR].ival : ftp_err;
    const bool toscreen = g.sw[FS_SCR].ival > 0;
    if (g.fnc == 6 || g.fnc == 7) ftp_dates |= 2;
    what = del ? 192 : 132;
    // One type is sent up front when it holds for every file. When patterns may choose the type by
    // name and no switch forced one, it is left to be settled for each file.
    if (!del && (xfermode || !patterns || !get_auto || forcetype)) changetype(ftp_typ, 0);
    binary = ftp_typ;
    tfc = 0;
    filcnt = 0;
    pktnum = 0;
    dldirhold dl;
    std::FILE *nml = nullptr;
    // The guard holds a reference, because the file is opened only after the guard is made. It
    // closes the file on every path out of the loop.
    struct nmlclose {
        std::FILE *&f;
        ~nmlclose() {
            if (f) std::fclose(f);
        }
    } nc{nml};
    const bool nmlscreen = names && !std::strcmp(g.sw[FS_NML].text, "-");
    if (names && !nmlscreen) {
        nml = std::fopen(g.sw[FS_NML].text, "w");
        if (!nml) {
            vxxprintf("?%s: %s\n", g.sw[FS_NML].text, std::strerror(errno));
            return -9;
        }
    }
    if (del && g.specs.size() == 1 && !wild(g.specs[0]) && g.sw[FS_SHH].ival < 0 &&
        g.sw[FS_REC].ival < 0) {
        // One plain name: DELE at once, the server's answer shown as for any command.
        int nl, nr;
        ftp_namecs(&nl, &nr);
        success = ftpcmd("DELE", g.specs[0].c_str(), nl, nr, ftp_vbm) == 2;
        return success;
    }
    const bool exact = servertype == 1;
    nameiter it(g);
    it.specs = g.specs;
    int selected = 0, good = 0, cancelled = 0, failed = 0, status = -1;
    std::string remote;
    // status stays -1 while the command may go on and becomes 0 on a fatal error. The tests come
    // before next, so after an error or a cancel the server is not asked for another name.
    while (status < 0 && !cancelgroup && it.next(remote)) {
        rs_len = 0;
        cancelfile = 0;
        const std::string &spec = it.spec;
        const std::string sdir = dirpart(spec);
        if (mlsdepth == 0 && servertype == 1 && remote.find('/') == std::string::npos && !sdir.empty() &&
            g.variant != GV_GET)
            remote = sdir + remote;
        std::string local;
        bool ownpath = false;
        if (g.variant == GV_GET) {
            local = g.asname.empty() ? basepart(remote) : g.asname;
        } else {
            if (havetype >= 2) continue;
            if (del && !usermatched(spec, remote) && mlsdepth == 0) continue;
            // A name with more separators than the pattern lies in a subdirectory. Some servers
            // list those unasked, and without /RECURSIVE they are skipped here.
            ownpath = mlsdepth == 0 && countseps(remote) > countseps(spec);
            if (ownpath && !recursive) continue;
            if (!g.asname.empty()) local = fortemplate(g.asname, remote, false);
            else if (!recursive && !sdir.empty() && remote.compare(0, sdir.size(), sdir) == 0)
                local = remote.substr(sdir.size());
            else local = recursive ? remote : basepart(remote);
        }
        const std::string base = basepart(remote);
        if (g.sw[FS_NOD].ival > 0 && !base.empty() && base[0] == '.') continue;
        if (excepted(g.except, base, exact)) {
            refused(remote, "Refused: Exception List", " refused: exception list");
            continue;
        }
        // The pattern fits numbered backups such as "notes.txt.~3~".
        if (g.sw[FS_NOB].ival > 0 && vxmatch("*.~[0-9]*~", base.c_str(), 1, 0) > 0) continue;
        vxstrncpy(filnam, remote.c_str(), sizeof filnam);
        // A local name made from the server's alone always stays below this directory (a
        // template the user gave may name any place; the server's part of it was checked).
        if (!del && g.variant != GV_GET && g.asname.empty() && !ftp_namesafe(local.c_str()))
            continue;
        getfile_plan plan;
        plan.local = toscreen ? "-" : local;
        const bool tofile = g.command.empty() && g.filter.empty() && !toscreen;
        // Planning can rename an existing local file, so it is left out for deletions and name
        // lists, which store nothing, and for output to a pipe or the screen.
        if (tofile && !del && !names) {
            x = plancollision(g.fnc, g.recover, remote, plan);
            if (x == -9) {
                status = 0;
                break;
            }
            // The refusal comes before selected is raised, so an update in which every file is
            // current selects nothing and ends as a success.
            if (x == GOT_REFUSED) continue;
        }
        if (!del && (g.sw[FS_SMA].ival > 0 || g.sw[FS_LAR].ival > 0)) {
            const long size = remotesize(remote);
            // The limits themselves are refused: with /LARGER-THAN:1000 a file of 1000 bytes is
            // skipped and one of 1001 is fetched. A file of unknown size passes both tests.
            if (size >= 0 && ((g.sw[FS_SMA].ival > 0 && size >= g.sizes[FS_SMA]) ||
                              (g.sw[FS_LAR].ival > 0 && size <= g.sizes[FS_LAR]))) {
                refused(remote, "Refused: Size", " refused: size");
                continue;
            }
        }
        if (names) {
            if (nml) std::fprintf(nml, "%s\n", remote.c_str());
            else vxxprintf("%s\n", remote.c_str());
            continue;
        }
        if (del) {
            groupargs ga;
            ga.quiet = g.sw[FS_SHH].ival > 0;
            deletenamed(remote, ga, selected, good);
            continue;
        }
        selected++;
        if (recursive && tofile && ownpath && local.find('/') != std::string::npos) {
            // The directories in the local path have to exist before the file can be opened. If
            // making them fails under "proceed", the transfer is still tried and reports its own
            // error.
            if (zmkdir(local.c_str()) < 0 && geterror) {
                ftscreen(SCR_ERROR, 0, 0, "Directory creation failure");
                status = 0;
                break;
            }
        }
        fsize = remotesize(remote);
        if (!g.filter.empty()) plan.pipe = fortemplate(g.filter, remote, true);
        else if (!g.command.empty()) plan.pipe = fortemplate(g.command, remote, true);
        // An empty pipe command here means that the template with this name did not fit. Going on
        // would store the data in a file in place of running the program.
        if ((!g.filter.empty() || !g.command.empty()) && plan.pipe.empty()) {
            vxxprintf("?Sorry, command + filename too long, %d max.\n", TPLMAX);
            status = 0;
            break;
        }
        // A pipe replaces the local name. Screen output keeps the name "-" even with a filter, as
        // the filter's output still goes to the screen.
        const char *lname = plan.pipe.empty() || toscreen ? plan.local.c_str() : nullptr;
        int r = getfile(remote.c_str(), lname, g.recover, plan.append,
                        plan.pipe.empty() ? nullptr : plan.pipe.c_str(), xlate, lcs, rcs);
        if (r >= 0) {
            good++;
            if (!cancelfile) {
                // A failed after-action turns the result into a failure even though the file
                // arrived and was counted. With one file fetched and its DELE refused, good and
                // failed are both 1 and the command fails.
                if (afterget(g, remote, plan.pipe.empty() ? plan.local : "", toscreen) < 0) r = -1;
                if (g.sw[FS_SRN].text) {
                    std::string to = cmd_quoting ? fortemplate(g.sw[FS_SRN].text, remote, false)
                                                 : std::string(g.sw[FS_SRN].text);
                    const bool ok = !to.empty() && ftp_rename(remote.c_str(), to.c_str()) > 0;
                    tlogtext_refused(ok ? " renamed source file to" : " failed to rename source file to",
                                     to.c_str());
                    // A failed rename on the server ends the group whatever the error action says,
                    // because the template would be applied to the files that follow as well.
                    if (!ok) {
                        status = 0;
                        break;
                    }
                }
            }
        }
        if (cancelfile) cancelled = 1;
        // A file the user cancelled is not counted as failed and does not trigger the error
        // action, so the rest of the group goes on.
        if (r < 0 && !cancelfile && !cancelgroup) {
            ftp_fai++;
            failed++;
            if (geterror) {
                ftscreen(SCR_ERROR, 0, 0, "Fatal download error");
                status = 0;
                break;
            }
        }
    }
    // The code is read before the walk is reset and unwound, so what those calls do cannot hide
    // that the listing failed.
    const bool walkfailed = rfrc == -9;
    if (walkfailed || cancelgroup || status >= 0) mlsreset();
    mlsunwind();
    // The order matters. A fatal error or a failed walk comes first. Then nothing selected is a
    // success, because the rules turned the names away. After that a single failure is enough:
    // three files chosen and one failed gives 0.
    if (status >= 0) success = status;
    else if (walkfailed || it.refusedmethod) success = 0;
    else if (selected == 0) success = 1;
    else if (cancelgroup || (cancelled && good == 0)) success = 0;
    else success = good > 0 && failed == 0 ? 1 : 0;
    if (status < 0) groupfailed(failed, selected);
    if (!del) {
        lastxfer = 4;
        xferstat = success;
    }
    return success;
}

// ---- PUT, SEND, APPEND, MPUT, MOVE, MMOVE, RESEND, CSEND ------------------------------------

}  // namespace

// Where GET's table lists the date switches without a value and only to refuse them, here they
// take one. /since shares the slot of /after. The entries are kept in sorted order for the keyword
// lookup.
const keyword_entry putswi[] = {
    {"/after", FS_AFT, T},
    {"/array", FS_ARR, T},
    {"/as", FS_ASN, A | T},
    {"/as-name", FS_ASN, T},
    {"/ascii", FS_TXT, I},
    {"/b", FS_BIN, A},
    {"/before", FS_BEF, T},
    {"/binary", FS_BIN, 0},
    {"/command", FS_CMD, S},
    {"/delete", FS_DEL, 0},
    {"/dotfiles", FS_DOT, 0},
    {"/error-action", FS_ERR, T},
    {"/except", FS_EXC, T},
    {"/filenames", FS_NAM, T},
    {"/filter", FS_FLT, T | S},
    {"/followlinks", FS_LNK, 0},
    {"/image", FS_BIN, I},
    {"/larger-than", FS_LAR, T},
    {"/listfile", FS_LIS, T},
    {"/local-character-set", FS_CSL, T},
    {"/move-to", FS_MOV, T},
    {"/nobackupfiles", FS_NOB, 0},
    {"/nodotfiles", FS_NOD, 0},
    {"/nofollowlinks", FS_NLK, 0},
    {"/not-after", FS_NAF, T},
    {"/not-before", FS_NBE, T},
    {"/permissions", FS_PRM, T},
    {"/quiet", FS_SHH, 0},
    {"/recover", FS_RES, 0},
    {"/recursive", FS_REC, 0},
    {"/rename-to", FS_REN, T},
    {"/restart", FS_RES, I},
    {"/server-character-set", FS_CSR, T},
    {"/server-rename-to", FS_SRN, T},
    {"/simulate", FS_SIM, 0},
    {"/since", FS_AFT, I | T},
    {"/smaller-than", FS_SMA, T},
    {"/subdirectories", FS_REC, I},
    {"/tenex", FS_TEN, 0},
    {"/text", FS_TXT, 0},
    {"/transparent", FS_XPA, 0},
    {"/type", FS_TYP, T},
    {"/unique-server-names", FS_UNI, 0},
    {"/update", FS_UPD, 0},
};
const int nputswi = static_cast<int>(std::size(putswi));

namespace {

struct putcmd {
    int cx = FTP_PUT;       // FTP_PUT, FTP_APP or FTP_MPU
    switchset sw;
    std::vector<long> sizes = std::vector<long>(NSWITCHES, -1);
    std::vector<std::string> specs;
    std::string asname, command;
    // Set when names came from an expansion or a list file, even if there was just one. doputcmd
    // uses it to turn APPEND into PUT for such a group.
    bool group = false;
    // -1 stands for no array and for a bound that was not given, which putarray replaces with its
    // defaults. A given 0 is therefore a real bound.
    int arr = -1, lo = -1, hi = -1;   // /ARRAY: the array's index and the range given
};

int putswitch(putcmd &p, int v) {
    switchset &sw = p.sw;
    int x;
    switch (v) {
    case FS_AFT:
    case FS_BEF:
    case FS_NAF:
    case FS_NBE: return (x = swdate(sw, v)) < 0 ? x : 1;
    case FS_CMD:
        if (nopush) {
            vxxprintf("?Sorry, system command access is disabled\n");
            return -9;
        }
        if (sndfilter && *sndfilter) {
            vxxprintf("?Sorry, no PUT /COMMAND when SEND FILTER selected\n");
            return -9;
        }
        // A command or a resumed upload cannot have an array as its source, so each of these
        // switches drops an earlier /ARRAY. /ARRAY in turn clears them and the list file, and the
        // last one typed holds.
        p.arr = -1;
        return setflag(sw, v);
    case FS_RES:
        p.arr = -1;
        return setflag(sw, v);
    case FS_ARR: {
        std::string t;
        x = swfield("Array name (a single letter will do)", "", nullptr, t);
        if (x < 0) return x;
        const int k = swarrayref(t, p.lo, p.hi);
        if (k < 0) return k;
        p.arr = k;
        sw[FS_CMD].ival = sw[FS_RES].ival = sw[FS_LIS].ival = -1;
        sw.settext(FS_LIS, nullptr);
        return 1;
    }
    case FS_PRM: return swkey(sw, v, onofftab, 2, "on") < 0 ? -9 : 1;
    case FS_TYP:
        if ((x = swkey(sw, v, ftypetab, 3, "all")) < 0) return x;
        return 1;
    case FS_LNK:
    case FS_NLK: return pickone(sw, v, {FS_LNK, FS_NLK});
    case FS_SIM:
    case FS_UNI:
    case FS_UPD: return setflag(sw, v);
    default: return commonswitch(sw, v, p.sizes, false);
    }
}

// This works like parseget, with the end of the line as a third alternative. It stops at the first
// item that is not a switch and leaves the meaning of that name, whether file, command or array
// as-name, to checkput.
int parseput(putcmd &p) {
    const bool multi = p.cx == FTP_MPU;
    const char *help = "Filename, or switch";
    for (;;) {
        fdb kw, fi, fld, cfm;
        cmfdbi(&cfm, FDB_CONFIRM, "", "", "", 0, 0, nullptr, nullptr, nullptr);
        cmfdbi(&fld, FDB_FIELD, "Filename", "", "", 0, 0, xxstring, nullptr, &cfm);
        cmfdbi(&kw, FDB_KEYWORD, help, "", "", nputswi, 4, xxstring,
               putswi, &fld);
        (void)fi;
        int x = cmfdb(&kw);
        if (x < 0) return x;
        // The end of the line has been read already, so nothing is left to confirm. Whether a name
        // was needed is decided in checkput.
        if (cmresult.fcode == FDB_CONFIRM) return 1;
        if (cmresult.fcode != FDB_KEYWORD) {
            std::string f = cmresult.text ? brstrip(cmresult.text) : "";
            if (!f.empty()) p.specs.push_back(f);
            break;
        }
        const int v = cmresult.nresult;
        if ((x = valuegiven()) < 0) return x;
        if ((x = putswitch(p, v)) < 0) return x;
        if (v == FS_CMD) help = "Command, or switch";
    }
    if (multi) {
        // The total counts one more for each name, as if they were joined by separators. The list
        // is bounded both by that length and by the number of names.
        size_t used = p.specs[0].size() + 1;
        for (;;) {
            char *s = nullptr;
            int x = cmfld("Names of files to send, separated by spaces", "", &s, xxstring);
            if (x == -3) break;
            if (x < 0) return x;
            std::string f = s ? brstrip(s) : "";
            if (f.empty()) break;
            used += f.size() + 1;
            if (p.specs.size() >= MPUTMAX || used > 32773) {
                vxxprintf("?MPUT list too long\n");
                return -9;
            }
            p.specs.push_back(f);
        }
        return cmcfm();
    }
    const bool group = wild(p.specs[0]);
    char *s = nullptr;
    // No evaluation function is passed, so variables in the as-name survive parsing and can be
    // filled in for each file.
    int x = cmfld(group ? "\nOptional as-name template containing replacement variables like \\v(filename)"
                       : "Optional name to send it with",
                  "", &s, nullptr);
    if (x < 0 && x != -3) return x;
    p.asname = x == -3 || !s ? "" : brstrip(s);
    return cmcfm();
}

// The local files of the command: each name or pattern expanded; -9 after the message.
int putfiles(putcmd &p, std::vector<std::string> &files) {
    int flags = ZX_FILONLY;
    if (recursive) flags |= ZX_RECURSE;
    if (matchdot) flags |= ZX_MATCHDOT;
    if (p.sw[FS_NOB].ival > 0) flags |= ZX_NOBACKUP;
    if (p.sw[FS_NLK].ival > 0) flags |= ZX_NOLINKS;
    for (const std::string &spec : p.specs) {
        // A plain directory name under /RECURSIVE stands for everything below it.
        std::string pat = recursive && isdir(spec.c_str()) > 0 ? spec + "/*" : spec;
        // A single plain name is checked directly, so the message can tell a missing file from one
        // that may not be read. It is also taken literally and does not make the command a group.
        // MPUT's names go through expansion even when they are plain.
        if (!recursive && !wild(spec) && p.cx != FTP_MPU) {
            long size = zchki(spec.c_str());
            if (size == -3) {
                vxxprintf("?Read access denied - \"%s\"\n", spec.c_str());
                return -9;
            }
            if (size < 0) {
                vxxprintf("?%s - \"%s\"\n", size == -1 ? "File not found" : "Not a regular file",
                          spec.c_str());
                return -9;
            }
            files.push_back(spec);
            continue;
        }
        // The expansion is kept outside this function and handed out by znext, so each pattern's
        // matches are taken in full before the next pattern is expanded.
        int n = nzxpand(pat.c_str(), flags);
        if (n < 0) {
            vxxprintf("?Too many files match - \"%s\"\n", spec.c_str());
            return -9;
        }
        if (n == 0) {
            vxxprintf("?%s - \"%s\"\n", wild(spec) ? "No files match" : "File not found",
                      spec.c_str());
            return -9;
        }
        std::string buf(4097, '\0');
        while (znext(buf.data()) > 0) {
            if (p.cx == FTP_MPU && files.size() >= MPUTMAX) {
                vxxprintf("?MPUT list too long\n");
                return -9;
            }
            files.emplace_back(buf.c_str());
        }
        p.group = true;
    }
    return 0;
}

// Whether the file passes the selection switches.
bool putselected(const putcmd &p, const std::string &f, const std::vector<std::string> &except) {
    const switchset &sw = p.sw;
    const std::string base = basepart(f);
    if (sw.v[FS_NOD].ival > 0 && !base.empty() && base[0] == '.') return false;
    if (sw.v[FS_NOB].ival > 0 && vxmatch("*.~[0-9]*~", base.c_str(), 1, 0) > 0) return false;
    // Exceptions are tried against the base name and the path, so "*.o" works at any depth and a
    // pattern with a directory can shut out one place.
    if (excepted(except, base, true) || excepted(except, f, true)) return false;
    if (sw.v[FS_SMA].ival > 0 || sw.v[FS_LAR].ival > 0) {
        const long size = zchki(f.c_str());
        if (sw.v[FS_SMA].ival > 0 && size >= p.sizes[FS_SMA]) return false;
        if (sw.v[FS_LAR].ival > 0 && size <= p.sizes[FS_LAR]) return false;
    }
    if (sw.v[FS_AFT].text || sw.v[FS_BEF].text || sw.v[FS_NAF].text || sw.v[FS_NBE].text) {
        const char *d = zfcdat(f.c_str());
        const std::string t = d ? d : "";
        // A file whose date cannot be read is left out as soon as a date switch is used, since no
        // comparison could include it with reason.
        if (t.empty()) return false;
        // Dates are compared as text, which needs the same layout from swdate and zfcdat with the
        // largest unit first. A file dated exactly at the limit fails /AFTER and /BEFORE but
        // passes /NOT-AFTER and /NOT-BEFORE.
        if (sw.v[FS_AFT].text && t <= sw.v[FS_AFT].text) return false;
        if (sw.v[FS_BEF].text && t >= sw.v[FS_BEF].text) return false;
        if (sw.v[FS_NAF].text && t > sw.v[FS_NAF].text) return false;
        if (sw.v[FS_NBE].text && t < sw.v[FS_NBE].text) return false;
    }
    return true;
}

// The options receive pointers into the switch set's texts, not copies, so the command must
// outlive them. Conflicts are tested step by step as the options fill up, which makes the order of
// the blocks part of the rules.
int checkput(putcmd &p, ftp_putopts &o) {
    switchset &sw = p.sw;
    if (sw[FS_RES].ival > 0 && ((sndfilter && *sndfilter) || sw[FS_FLT].text)) {
        vxxprintf("?Sorry, no /RECOVER or /START if SEND FILTER selected\n");
        return -9;
    }
    // This only warns. The upload goes on, as a server may accept the command without announcing
    // it.
    if (sw[FS_RES].ival > 0 && sfttab[0] > 0 && !sfttab[FEAT_REST])
        vxxprintf("WARNING: Server says it doesn't support REST.\n");
    if (sw[FS_LIS].text && !p.specs.empty()) {
        vxxprintf("?You may not give a PUT filespec and a /LISTFILE\n");
        return -9;
    }
    if (sw[FS_CMD].ival > 0) {
        p.command = p.specs.empty() ? "" : unbrace(p.specs[0]);
        if (p.command.empty()) {
            vxxprintf("?Sorry, a command to send from is required\n");
            return -9;
        }
    }
    if (sw[FS_DEL].ival > 0 && (sw[FS_MOV].text || sw[FS_REN].text)) {
        vxxprintf("?Sorry, /DELETE conflicts with /MOVE or /RENAME\n");
        return -9;
    }
    if (sw[FS_MOV].text && !makedir(sw[FS_MOV].text)) {
        vxxprintf("?Can't create \"%s\"\n", sw[FS_MOV].text);
        return -9;
    }
    // The group is judged by how the command was written, before files are looked up. A pattern
    // that matches one file still needs variables in its templates, so the check does not depend
    // on what is in the directory.
    const bool group = p.cx == FTP_MPU || recursive || sw[FS_LIS].text ||
                       (!p.specs.empty() && wild(p.specs[0]));
    if (sw[FS_REN].text && group && !hasvariables(sw[FS_REN].text)) {
        vxxprintf("?/RENAME for file group must contain variables such as \\v(filename)\n");
        return -9;
    }
    if (sw[FS_SRN].text && group && !hasvariables(sw[FS_SRN].text)) {
        vxxprintf("?/SERVER-RENAME for file group must contain variables such as \\v(filename)\n");
        return -9;
    }
    if (int x = needconn(); x < 0) return x;
    // An array has no file name, so the word in the file's place is what to call it on the server.
    // Without any, array "a" is sent as "_array_a_". The return skips the options below, which
    // apply to real files.
    if (p.arr >= 0) {
        // The name field is the as-name; without one the array's own name.
        if (p.asname.empty() && !p.specs.empty()) p.asname = p.specs[0];
        p.specs.clear();
        if (p.asname.empty() && sw[FS_ASN].text) p.asname = sw[FS_ASN].text;
        if (p.asname.empty()) p.asname = std::string("_array_") + static_cast<char>(arrayitoa(p.arr)) + "_";
        return 0;
    }
    if (p.asname.empty() && sw[FS_ASN].text) p.asname = sw[FS_ASN].text;
    if (p.specs.empty() && !sw[FS_LIS].text) {
        vxxprintf("?Filename required but not given\n");
        return -9;
    }
    if (group && !p.asname.empty() && !hasvariables(p.asname)) {
        vxxprintf("?As-name for file group must contain variables such as \\v(filename)\n");
        return -9;
    }
    o.deleteafter = sw[FS_DEL].ival > 0;
    o.moveto = sw[FS_MOV].text;
    o.renameto = sw[FS_REN].text;
    o.srvrename = sw[FS_SRN].text;
    if (sw[FS_NAM].ival >= 0) o.cnv = sw[FS_NAM].ival;
    if (sw[FS_UNI].ival > 0) o.unique = 1;
    if (sw[FS_TYP].ival >= 0) o.filetype = sw[FS_TYP].ival == 2 ? -1 : sw[FS_TYP].ival;
    if (sw[FS_UPD].ival > 0) {
        // Updating compares with the stored file of the same name. With unique names the server
        // picks a new one, so there is nothing to compare with.
        if (o.unique) {
            vxxprintf("?Conflicting switches: /UPDATE /UNIQUE\n");
            return -9;
        }
        o.flags |= PUT_UPD;
        ftp_dates |= 2;
    }
    if (sw[FS_SIM].ival > 0) o.flags |= PUT_SIM;
    // Not given is -1, so an explicit "off" gets through and overrides the setting.
    if (sw[FS_PRM].ival >= 0) {
        if (o.unique) {
            vxxprintf("?Conflicting switches: /PERMISSIONS /UNIQUE\n");
            return -9;
        }
        o.perms = sw[FS_PRM].ival;
    }
    if (sw[FS_RES].ival > 0) {
        // The point to resume from is the size of the part already on the server, so SIZE has to
        // be available.
        if (!sizeok) {
            vxxprintf("?PUT /RESTART can't be used because SIZE disabled.\n");
            return -9;
        }
        if (o.unique) {
            vxxprintf("?Conflicting switches: /RECOVER %s\n",
                      (o.flags & (PUT_UPD | PUT_SIM)) ? "/UNIQUE /UPDATE" : "/UNIQUE");
            return -9;
        }
        if (o.flags & (PUT_UPD | PUT_SIM)) {
            vxxprintf("?Conflicting switches: /RECOVER %s\n", "/UPDATE");
            return -9;
        }
        auto unicode = [](int cs) { return cs == FC_UTF8 || cs == FC_UCS2; };
        // Unicode translation changes the number of bytes, so the server's size does not tell how
        // far into the local file to start. The local set falls back to fcharset when none was
        // given. Without translation rcs is -1 and the test is passed.
        if (o.rcs >= 0 && (unicode(o.lcs) || unicode(o.rcs) || (o.lcs < 0 && unicode(fcharset)))) {
            vxxprintf("?/RECOVER can not be used with Unicode translation\n");
            return -9;
        }
        // A plain assignment is enough, because updating and simulating have been refused above
        // and cannot be lost here.
        o.flags = PUT_REC;
    }
    return 0;
}

// PUT /ARRAY: the elements, one a line, go up as one file.  No selection, deletion or
// date switch applies.
int putarray(putcmd &p, ftp_putopts o) {
    const int dim = a_dim[p.arr];
    const int lo = p.lo < 0 ? 1 : p.lo, hi = p.hi < 0 ? dim : p.hi;
    if (lo < 0 || lo > dim || hi < lo || hi > dim) {
        vxxprintf("?Bad array range - [%d:%d]\n", lo, hi);
        return -9;
    }
    std::string text;
    for (int i = lo; i <= hi; i++) {
        const char *e = a_ptr[p.arr] ? a_ptr[p.arr][i] : nullptr;
        // An unset element still gives an empty line, so the line number in the file keeps
        // matching the element's place in the range.
        text += e ? e : "";
        text += '\n';
    }
    const char *td = std::getenv("TMPDIR");
    std::string tmp = std::string(td && *td ? td : "/tmp") + "/vxXXXXXX";
    // mkstemp writes the final name over the six X characters, so it needs the string's own
    // buffer, and the name is valid only after the call.
    const int fd = mkstemp(tmp.data());
    if (fd < 0) {
        vxxprintf("?Can't create a temporary file: %s\n", std::strerror(errno));
        return -9;
    }
    // The guard is made only once the file exists and removes it on each later return, whether the
    // write failed or the upload ended.
    struct unlinker {
        const std::string &n;
        ~unlinker() { unlink(n.c_str()); }
    } un{tmp};
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
        vxxprintf("?Can't write a temporary file: %s\n", std::strerror(errno));
        return -9;
    }
    // The options are a copy, changed to fit a temporary source: the guard removes it, so it is
    // not to be moved or renamed, and its date and type say nothing about the array.
    o.asname = p.asname.c_str();
    o.deleteafter = 0;
    o.moveto = o.renameto = nullptr;
    o.flags = 0;
    o.filetype = -1;
    o.recurse = false;
    what = 130;
    const int r = putfile(tmp.c_str(), o);
    if (r < 0 && !cancelfile && !cancelgroup) ftp_fai++;
    success = r >= 0 && !cancelgroup ? 1 : 0;
    lastxfer = 2;
    xferstat = success;
    return success;
}

// All the upload commands share this path. MOVE and MMOVE preset /DELETE, RESEND presets /RECOVER
// with /BINARY, and CSEND presets /COMMAND. The source is then one of four: an array, a list file,
// a command's output or the expanded names.
int doputcmd(int cx, int presetdel, int presetrec, int presetcmd) {
    putcmd p;
    p.cx = cx;
    if (presetdel) p.sw[FS_DEL].ival = 1;
    if (presetrec) {
        p.sw[FS_RES].ival = 1;
        p.sw[FS_BIN].ival = 1;
    }
    if (presetcmd) p.sw[FS_CMD].ival = 1;
    const int savematch = matchdot, saverec = recursive;
    struct back {
        int m, r;
        char *savedfilter;
        ~back() {
            matchdot = m;
            recursive = r;
            // sndfilter is pointed at strings local to this function further down, so it has to be
            // put back on every return or it would refer to freed memory.
            sndfilter = savedfilter;
        }
    } restore{savematch, saverec, sndfilter};
    recursive = 0;
    int x = parseput(p);
    if (x < 0) return x;
    cmdstate st;
    if (p.sw[FS_REC].ival > 0) recursive = 2;
    if (p.sw[FS_DOT].ival > 0) matchdot = 1;
    if (p.sw[FS_NOD].ival > 0) matchdot = 0;
    const int type = forcedtype(p.sw);
    if (type >= 0) {
        forcetype = 1;
        ftp_typ = type;
    }
    int xlate, lcs, rcs;
    // The sets are settled before checkput, which looks at them to refuse a resumed upload with
    // Unicode translation.
    cmdsets(p.sw, xlate, lcs, rcs);
    ftp_putopts o = putsettings(FTP_PUT, xlate, lcs, rcs);
    o.cx = cx == FTP_APP ? FTP_APP : FTP_PUT;
    if ((x = checkput(p, o)) < 0) return x;
    if (p.sw[FS_SHH].ival > 0) fdispla = 0;
    std::vector<std::string> except;
    if (p.sw[FS_EXC].text) {
        char *list[NSNDEXCEPT] = {};
        int n = makelist(p.sw[FS_EXC].text, list, NSNDEXCEPT);
        for (int i = 0; i < n; i++) {
            if (list[i]) except.emplace_back(list[i]);
            std::free(list[i]);
        }
    }
    if (p.arr >= 0) return putarray(p, o);
    std::vector<std::string> files;
    if (p.sw[FS_LIS].text) {
        if (!readlist(p.sw[FS_LIS].text, files)) {
            vxxprintf("?Failure to open %s\n", p.sw[FS_LIS].text);
            return -9;
        }
        p.group = true;
    } else if (p.command.empty()) {
        if ((x = putfiles(p, files)) < 0) return x;
    }
    // The filter lasts for this command only.
    std::string filter = p.sw[FS_FLT].text ? p.sw[FS_FLT].text : "";
    if (!filter.empty()) sndfilter = filter.data();
    // What a filter or command produces has no size or date of its own to compare, so the flags
    // for resuming, updating and simulating are dropped.
    if (!filter.empty() || !p.command.empty()) o.flags = 0;
    // Appending a whole group would run its files together under their names on the server, so a
    // group is sent with plain PUT even when the command was APPEND.
    if (p.group) o.cx = FTP_PUT;
    const int puterror = p.sw[FS_ERR].ival >= 0 ? p.sw[FS_ERR].ival : ftp_err;
    what = 130;
    tfc = 0;
    filcnt = 0;
    pktnum = 0;
    // The path and the level counters describe where this upload stands in the server's tree. They
    // start from nothing so that the climb back at the end undoes just this command's steps.
    putpath.clear();
    cdlevel = cdsimlvl = 0;
    o.recurse = recursive != 0;
    int status = -1, good = 0, chosen = 0, failed = 0;
    if (!p.command.empty()) {
        // The command's output is the file; it is never resumed, dated or simulated.
        // It is what the user typed, run as typed: no file name goes into it.
        std::string cmd = p.command;
        sndfilter = cmd.data();
        const int savequote = cmd_quoting;
        // Quoting is off during the transfer, so backslashes in the typed command reach the shell
        // unchanged. It is put back right after.
        cmd_quoting = 0;
        pipesend = 1;
        o.asname = p.asname.empty() ? nullptr : p.asname.c_str();
        o.deleteafter = 0;
        o.moveto = o.renameto = nullptr;
        o.recurse = false;
        int r = putfile(p.command.c_str(), o);
        pipesend = 0;
        cmd_quoting = savequote;
        // The command's text lives only in this block, so the filter pointer has to leave it
        // before the block ends.
        sndfilter = restore.savedfilter;
        good = r >= 0;
        if (r < 0 && !cancelfile && !cancelgroup) ftp_fai++;
    }
    for (const std::string &f : files) {
        if (cancelgroup || status >= 0) break;
        cancelfile = 0;
        if (!putselected(p, f, except)) continue;
        chosen++;
        // The evaluated name must stay alive while putfile runs, since the options hold only a
        // pointer to it. That is why it is a variable of the loop body and not a temporary.
        const std::string as = p.asname.empty() ? "" : fortemplate(p.asname, f, false);
        o.asname = as.empty() ? nullptr : as.c_str();
        int r = putfile(f.c_str(), o);
        // Results above 0 are files passed over by date or type or only simulated. They count as
        // good, so an update that finds everything current succeeds.
        if (r >= 0) good++;
        else if (!cancelfile && !cancelgroup) {
            ftp_fai++;
            failed++;
            if (puterror) {
                vxxprintf("?Fatal upload error: %s\n", f.c_str());
                status = 0;
            }
        }
    }
    // Back to the directory the upload started in, also when an interrupt ends it.
    ftp_intrhold hold;
    // Each level is undone with one CDUP. Levels that were only simulated were never entered, so
    // they come off the count without a command: with cdlevel 3 and cdsimlvl 1 two are sent. The
    // climb stops at the first one that fails.
    while (cdlevel > 0) {
        cdlevel--;
        if (cdsimlvl > 0) {
            cdsimlvl--;
            continue;
        }
        if (doftpcdup() <= 0) break;
    }
    // Files the selection switches turned all away are no upload; files putfile passed
    // over by its own rules (type, date) count as handled.
    if (chosen == 0 && p.command.empty() && status < 0 && !cancelgroup) {
        vxxprintf("?No files selected\n");
        status = 0;
    }
    // As with downloads, a fatal status decides first, then a cancelled group. After that at least
    // one file must be good and none failed.
    if (status >= 0) success = status;
    else if (cancelgroup) success = 0;
    else success = good > 0 && failed == 0 ? 1 : 0;
    if (status < 0) groupfailed(failed, chosen);
    lastxfer = 2;
    xferstat = success;
    return success;
}

// ---- The command line's transfers (the ftp personality) -------------------------------------

// The name conversion of downloads: automatic is literal between like systems, blanks
// trimmed from UNIX and Windows servers, converted from others.
int getcnv() {
    // Only the automatic setting 2 is worked out here, and an explicit choice is passed on
    // unchanged. The result is the conversion code given to nzrtol, with -1 for trimming blanks.
    if (ftp_cnv != 2) return ftp_cnv;
    if (alike) return 0;
    return servertype == 1 || servertype == 2 ? -1 : 1;
}

// The server's refusal of a command-line transfer, which the personality shows no reply
// of its own for: the reason the program ends with a failure.
void showrefusal() {
    if ((ftpcode == -2 || ftpcode == -4) && ftp_syserr) {
        // A local failure: its reason, unless the display just showed it.
        if (backgrd || quiet || !fdispla)
            vxxprintf("?%s: %s\n", filnam, std::strerror(ftp_syserr));
        return;
    }
    // Only replies of class 4 and 5 are refusals. A failure that left another reply in the buffer
    // prints nothing, as a success text would mislead.
    if (ftp_reply_str[0] == '4' || ftp_reply_str[0] == '5') vxxprintf("%s\n", ftp_reply_str);
}

// One file of the command line into the current directory under its converted name:
// getfile's result, GOT_REFUSED, or -9 when an existing file could not be moved aside.
int cmdlinfile(const std::string &remote, int cnv) {
    const std::string base = basepart(remote);
    char buf[4097] = "";
    nzrtol(base.c_str(), buf, cnv, 0, sizeof buf - 1);
    getfile_plan plan;
    // If the conversion leaves nothing of the name, the unconverted one is used. The check that
    // follows is made on the result, because that is the name to be opened.
    plan.local = buf[0] ? buf : base;
    if (!ftp_namesafe(plan.local.c_str())) return GOT_REFUSED;
    fsize = remotesize(remote);
    vxstrncpy(filnam, remote.c_str(), sizeof filnam);
    // The rule comes from ftp_fnc alone, so cmdlinget has to replace an unset value before the
    // first call. Only 1 means go on; a refusal or a failed backup is returned as it is.
    int x = plancollision(ftp_fnc, 0, remote, plan);
    if (x != 1) return x;
    x = getfile(remote.c_str(), plan.local.c_str(), 0, plan.append, nullptr, 0, -1, -1);
    if (x < 0) showrefusal();
    return x;
}

// The command line's outcome: returned with stay, else the program's exit status.
int cmdlinend(int good, int tried, int stay) {
    if (cancelgroup) mlsreset();
    mlsunwind();
    // Nothing found is a failure here: the names were all the command line asked for.
    success = !cancelgroup && tried > 0 && good == tried ? 1 : 0;
    xferstat = success;
    // The summary has to come before doexit, which ends the program. No cmdstate is used on this
    // path, so nothing else would print it.
    if (dpyactive) {
        groupstats();
        vxscreen(SCR_DONE, 0, 0, "");
    }
    dpyactive = 0;
    if (!stay) doexit(success ? 0 : 1, -1);
    return success;
}

// The command line's names, as the ftp personality starts it.
void cmdlinstart(int w) {
    // Each file's brief line and the summary, unless asked to be quiet.
    displa = 1;
    fdispla = quiet ? 0 : XYFD_B;
    ftp_testing = 0;
    dpyactive = out2screen = 0;
    what = w;
    // The names come from the shell, which has done its own expansion, so a backslash in them is
    // kept as a character.
    cmd_quoting = 0;
    cancelfile = cancelgroup = 0;
    groupstart = gmstimer();
}

}  // namespace

int cmdlinget(int stay) {
    cmdlinstart(132);
    mgetmethod = 0;
    mgetforced = 0;
    havetype = 0;
    havesize = -1;
    // An unset FTP collision rule is replaced by the general one here, because cmdlinfile uses the
    // value directly.
    if (ftp_fnc < 0) ftp_fnc = fncact;
    const int cnv = getcnv();
    if (nfils <= 0 || !cmlist) {
        if (!stay) doexit(1, -1);
        return 0;
    }
    std::vector<std::string> names(cmlist, cmlist + nfils);
    int good = 0, tried = 0;
    // A lone name is first tried as a directory. If the server enters it, it is listed, or under
    // recursion its content is fetched as "*" from inside. If not, the name is treated as a file
    // and the directory has not changed.
    if (names.size() == 1 && doftpcwd(names[0].c_str(), ftp_vbm) > 0) {
        // A directory: its listing, or with recursion everything in it.
        if (!recursive) {
            const int r = recvrequest("LIST", "-", nullptr, "wb", 0, 0, nullptr, 0, -1, -1);
            return cmdlinend(r == 0 ? 1 : 0, 1, stay);
        }
        names[0] = "*";
    }
    const bool single = names.size() == 1 && servertype == 1 && !wild(names[0]);
    const int geterror = ftp_err;
    if (single) {
        if (ftp_deb) vxxprintf("DOING GET...\n");
        std::string remote = names[0];
        int r = cmdlinfile(remote, cnv);
        tried = 1;
        if (r >= 0) good = 1;
        else if (r == -1 && !cancelfile && !cancelgroup) ftp_fai++;
        return cmdlinend(good, tried, stay);
    }
    if (ftp_deb) vxxprintf("DOING MGET...\n");
    // One file fetched and counted; true when its failure ends the group.
    auto fetch = [&](const std::string &name) {
        cancelfile = 0;
        const int r = cmdlinfile(name, cnv);
        // A file the rules turned away is not counted as tried, so it does not spoil the exit
        // status of the group.
        if (r == GOT_REFUSED) return false;
        tried++;
        if (r >= 0) {
            good++;
        } else if (!cancelfile && !cancelgroup) {
            ftp_fai++;
            // A failed backup ends the group whatever the error setting, since the next file would
            // likely meet the same trouble. Other failures end it only when the setting says so.
            return geterror || r == -9;
        }
        return false;
    };
    for (const std::string &spec : names) {
        if (cancelgroup) break;
        if (servertype == 1 && !recursive && !wild(spec)) {
            // A plain name is fetched as it is: one the server has not fails as a GET of
            // it does, with the server's reply, instead of matching nothing.
            if (fetch(spec)) return cmdlinend(good, tried + 1, stay);
            continue;
        }
        const std::string sdir = dirpart(spec);
        for (char *n = remote_files(1, spec.c_str(), nullptr); n && !cancelgroup;
             n = remote_files(0, nullptr, nullptr)) {
            if (havetype >= 2) continue;
            std::string remote = n;
            if (servertype == 1 && remote.find('/') == std::string::npos && !sdir.empty())
                remote = sdir + remote;
            if (fetch(remote)) return cmdlinend(good, tried + 1, stay);
        }
        // A failed walk also ends the names that follow, as the server's listing state can no
        // longer be relied on.
        if (cancelgroup || rfrc == -9) break;
    }
    return cmdlinend(good, tried, stay);
}

int cmdlinput(int stay) {
    cmdlinstart(130);
    int good = 0, tried = 0;
    ftp_putopts o;
    o.cx = FTP_PUT;
    o.cnv = ftp_cnv;
    // With recursion a directory stands for everything below it, its tree made on the
    // server as the files go.
    o.recurse = recursive != 0;
    putpath.clear();
    cdlevel = cdsimlvl = 0;
    for (int i = 0; i < nfils && cmlist && !cancelgroup; i++) {
        const char *spec = cmlist[i];
        if (!spec) continue;
        std::vector<std::string> files;
        const bool tree = recursive && isdir(spec) > 0;
        const std::string pat = tree ? std::string(spec) + "/*" : spec;
        if (nzxpand(pat.c_str(), ZX_FILONLY | (recursive ? ZX_RECURSE : 0)) > 0) {
            std::string buf(4097, '\0');
            while (znext(buf.data()) > 0) files.emplace_back(buf.c_str());
        }
        if (files.empty()) {
            vxxprintf("?%s: file not found - \"%s\"\n", ftp_err ? "Fatal" : "Warning", spec);
            continue;
        }
        for (const std::string &f : files) {
            if (cancelgroup) break;
            cancelfile = 0;
            tried++;
            const int r = putfile(f.c_str(), o);
            if (r >= 0) {
                good++;
            } else if (!cancelfile && !cancelgroup) {
                ftp_fai++;
                showrefusal();
            }
        }
    }
    {
        // The block limits how long interrupts are held: they are released before cmdlinend, which
        // may end the program. Only levels really entered are counted here, as this path does not
        // simulate.
        ftp_intrhold hold;
        while (cdlevel > 0) {
            cdlevel--;
            if (doftpcdup() <= 0) break;
        }
    }
    if (tried == 0) vxxprintf("?No files selected\n");
    return cmdlinend(good, tried, stay);
}

// The dispatcher routes only the codes named below to these two; the not-built answer in
// the defaults is for a code added to the routing without a case here, which then says so
// instead of doing nothing.
int doftpget(int cx, int x) {
    // x tells which set of codes cx belongs to. The two sets are separate numberings, so they are
    // never tested in one switch.
    if (x) {
        switch (cx) {
        case FTP_GET: return dogetcmd(GV_GET, 0, 0);
        case FTP_RGE: return dogetcmd(GV_GET, 0, 1);
        case FTP_MGE: return dogetcmd(GV_MGET, 0, 0);
        case FTP_MDE: return dogetcmd(GV_DEL, 0, 0);
        default: return nohandler(XXFTP);
        }
    }
    switch (cx) {
    case XXGET: return dogetcmd(GV_GET, 0, 0);
    case XXREGET: return dogetcmd(GV_GET, 0, 1);
    case XXRETRIEVE: return dogetcmd(GV_GET, 1, 0);
    case XXMGET: return dogetcmd(GV_MGET, 0, 0);
    default: return nohandler(XXFTP);
    }
}

// The commands differ only in the presets they pass. MPUT, MSEND and MMOVE take a list of names,
// while the others take one name and an optional as-name.
int doftpput(int cx, int x) {
    if (x) {
        switch (cx) {
        case FTP_PUT:
        case FTP_APP:
        case FTP_MPU: return doputcmd(cx, 0, 0, 0);
        default: return nohandler(XXFTP);
        }
    }
    switch (cx) {
    case XXSEND: return doputcmd(FTP_PUT, 0, 0, 0);
    case XXMSEND: return doputcmd(FTP_MPU, 0, 0, 0);
    case XXMOVE: return doputcmd(FTP_PUT, 1, 0, 0);
    case XXMMOVE: return doputcmd(FTP_MPU, 1, 0, 0);
    case XXRESEND: return doputcmd(FTP_PUT, 0, 1, 0);
    case XXCSEND: return doputcmd(FTP_PUT, 0, 0, 1);
    default: return nohandler(cx);
    }
}
