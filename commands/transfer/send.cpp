// The SEND family (SEND, MSEND, MOVE, MMOVE, MAIL, RESEND, CSEND), the send list of
// ADD SEND-LIST, and the helpers the transfer handlers share.
//
// doxsend parses switches and names, checks that they fit together, and leaves the
// transaction in the hand-over globals; what it hands over points into `line` (names,
// as-name) or into heap copies it owns (asnbuf).  The send list lives until CLEAR
// SEND-LIST; every SEND that uses it starts again at its head.
#include "commands/transfer/transfer.h"
#include "commands/transfer/xferutil.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/docmd.h"
#include "protocol/filelist.h"
#include "commands/ftphandoff.h"
#include "commands/show/showcmd.h"
#include "commands/transfer/xfersave.h"
#include "interp/cmdtab.h"
#include "protocol/xferdisp.h"
#include "interp/dates.h"
#include "interp/lexer.h"
#include "connect/conect.h"
#include "connect/telnet.h"
#include "core/showtext.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/ftype.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include "interp/variables.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/xferfile.h"

// Collects a SEND command's switches into a switchset and turns it into the globals that the
// sender reads once sstate is 's'. doxsend parses everything first, then saves the current
// settings, applies its own, and checks combinations against the protocol now in force. It next
// picks one source (array, send list, several names, a command, or a single file) and fills in
// filters and modes. addsend builds the linked list that doxsend falls back on when no source is
// named. The sw... helpers parse one switch value each, print their own messages and return a
// negative code on failure.
char *asnbuf = nullptr;

namespace {
char sndxbuf[] = "_array_x_";   // sndxnam; its eighth character is the array's letter
}

// ---- switch sets ------------------------------------------------------------------------

switchset::switchset() {
    // An ival of -1 means not given. Switches whose value may be 0 are therefore tested with >= 0
    // and plain on/off ones with > 0, while 0 also serves to cancel a switch given earlier.
    for (auto &s : v) s = {nullptr, -1};
}
switchset::~switchset() {
    // The set owns its texts, so every early return in doxsend releases them. Whatever must
    // outlast the command is copied into a global first.
    for (auto &s : v) std::free(s.text);
}
void switchset::settext(int i, const char *text) { makestr(&v[i].text, text); }

// ---- shared helpers ---------------------------------------------------------------------

int swfield(const char *help, const char *dflt, preprocessor_fn f, std::string &out) {
    char *s = nullptr;
    int x = cmfld(help, dflt, &s, f);
    out = (x >= 0 && s) ? s : "";
    return x;
}

// Stores a required text value. Nothing typed is an error, but a value such as "{}" is empty once
// its braces are gone: it returns 0 and leaves the switch as if not given.
int swtext(switchset &pv, int v, const char *help, preprocessor_fn f, const char *required) {
    std::string t;
    int x = swfield(help, "", f, t);
    if (x == -3) {
        vxxprintf("%s\n", required);
        return -9;
    }
    if (x < 0) return x;
    t = unbrace(t);
    if (!t.empty()) {
        pv.settext(v, t.c_str());
        pv[v].ival = 1;
    }
    return 0;
}

// The pattern is stored as typed, braces included; doxsend hands it to makelist, which splits it.
int swexcept(switchset &pv, int v) {
    std::string t;
    int x = swfield("Pattern", "", xxstring, t);
    if (x == -3 || (x >= 0 && t.empty())) {
        vxxprintf("?Pattern required\n");
        return -9;
    }
    if (x < 0) return x;
    if (t.size() > 256) {
        vxxprintf("?Pattern too long - 256 max\n");
        return -9;
    }
    pv.settext(v, t.c_str());
    pv[v].ival = 1;
    return 0;
}

// The filter is read without evaluation, so its \v reference is still there to test and to be
// replaced for each file. A missing value is let through on purpose: the empty text then fails the
// variable test and gets that message.
int swfilter(switchset &pv, int v, const char *help) {
    if (nopush) {
        vxxprintf("?Sorry, system command access is disabled\n");
        return -9;
    }
    std::string t;
    int x = swfield(help, "", nullptr, t);
    if (x < 0 && x != -3) return x;
    t = unbrace(t);
    if (!hasvref(t)) {
        vxxprintf("?Filter must contain a replacement variable for filename.\n");
        return -9;
    }
    pv.settext(v, t.c_str());
    pv[v].ival = 1;
    return 0;
}

int swarrayref(const std::string &t, int &lo, int &hi) {
    std::string ref = t;
    // Completes the short forms: "a" becomes "\&a" and "a[1:5]" becomes "\&a[1:5]". A text whose
    // second character is not '[' is passed on unchanged.
    if (ref.size() == 1 || (ref.size() > 1 && ref[1] == '[')) ref = "\\&" + ref;
    const int k = arraybounds(ref.c_str(), &lo, &hi);
    if (k < 0) {
        vxxprintf("?Bad array: %s\n", t.c_str());
        return -9;
    }
    // A well-formed name is not enough: the array must also have been declared. The returned index
    // serves for both a_ptr and a_dim.
    if (!a_ptr[k]) {
        vxxprintf("?No such array: %s\n", t.c_str());
        return -9;
    }
    return k;
}

int swdate(switchset &pv, int v) {
    std::string t;
    int x = swfield("File date-time", "", xxstring, t);
    if (x == -3 || (x >= 0 && t.empty())) {
        vxxprintf("?Date-time required\n");
        return -9;
    }
    if (x < 0) return x;
    // The converted form is stored, not the typed one. The error message quotes the typed text and
    // prefers the converter's own explanation when there is one.
    const char *d = cmcvtdate(unbrace(t).c_str(), 1);
    if (!d) {
        vxxprintf("?%s - \"%s\"\n", cmdatemsg ? cmdatemsg : "Invalid date or time", t.c_str());
        return -9;
    }
    pv.settext(v, d);
    pv[v].ival = 1;
    return 0;
}

// Reads a non-negative count, with no upper limit when max is negative. A parse code, -3 included,
// is returned as it is and without a message.
int swcount(const char *help, const char *dflt, long max, long &out) {
    std::string t;
    int x = swfield(help, dflt, xxstring, t);
    if (x < 0) return x;
    t = unbrace(t);
    if (!chknum(t.c_str())) {
        // Anything that is not a plain number is tried as an expression, so "4*1024" gives 4096.
        const char *v = evala(t.c_str());
        if (!v || !chknum(v)) {
            vxxprintf("?Not a number - %s\n", t.c_str());
            return -9;
        }
        t = v;
    }
    // strtoll sets errno only on failure, so an old value has to be cleared first. The LONG_MAX
    // test matters where long is narrower than long long.
    errno = 0;
    char *end = nullptr;
    long long n = std::strtoll(t.c_str(), &end, 10);
    if (errno == ERANGE || n < 0 || n > LONG_MAX || (max >= 0 && n > max)) {
        vxxprintf("?Out of range - %s\n", t.c_str());
        return -9;
    }
    out = static_cast<long>(n);
    return 0;
}

std::string unbrace(const std::string &text) {
    // brstrip gets a writable copy, so the caller's text stays as it was. The result is built into
    // a new string before the copy goes away.
    std::string b = text;
    return brstrip(b.data());
}

// Expands the text and reports whether the result differs, so a plain name gives false. A failed
// expansion counts as true. Unlike hasvref, which merely looks for "\v", this evaluates the text.
bool hasvariables(const std::string &text) {
    std::string buf(LINBUFSIZ, '\0');
    char *p = buf.data();
    int n = LINBUFSIZ - 1;
    if (zzstring(text.c_str(), &p, &n) < 0) return true;
    return std::string(buf.c_str()) != text;
}

bool hasvref(const std::string &text) { return text.find("\\v") != std::string::npos; }

bool hostforbids() { return hostrefused(CM_HOST) != 0; }

bool srvdenied(int perm) {
    if (!inserver) return false;
    // Each permission holds two bits: 1 for a local-mode server without an incoming TCP
    // connection, 2 for the rest. With perm 2, a local server without one is denied; 3 allows both
    // and 0 neither.
    int bit = (local && !tcp_incoming) ? 1 : 2;
    return !(perm & bit);
}

// Takes the snapshot of the settings that one transfer may change. It must run before loadproto or
// any switch alters them, or the altered values would be saved as the old ones. The pattern
// setting is included only for sends.
void savexfer(bool send) {
    g_proto = protocol;
    g_urpsiz = urpsiz;
    g_spsizf = spsizf;
    g_spsiz = spsiz;
    g_spsizr = spsizr;
    g_spmax = spmax;
    g_wslotr = wslotr;
    g_prefixing = prefixing;
    g_fncact = fncact;
    g_fncnv = fncnv;
    g_fnspath = fnspath;
    g_fnrpath = fnrpath;
    g_xfrxla = xfrxla;
    g_binary = binary;
    if (send) g_patterns = patterns;
}

void loadproto(int p) {
    // An unknown protocol number changes nothing. In the table, a negative entry means that the
    // protocol leaves that setting alone.
    if (p < 0 || p >= NPROTOS) return;
    protocol = p;
    const protocol_entry &r = ptab[p];
    if (r.recv_pktlen >= 0) urpsiz = r.recv_pktlen;
    // Comes before the packet length, because the test below uses the value just loaded: with a
    // forced length, all three send sizes are set alike.
    if (r.send_forced >= 0) spsizf = r.send_forced;
    if (r.send_pktlen >= 0) {
        spsiz = r.send_pktlen;
        if (spsizf) spsizr = spmax = spsiz;
    }
    if (r.window >= 0) wslotr = r.window;
    if (r.prefixing >= 0) setprefix(r.prefixing);
    if (r.collision >= 0) fncact = r.collision;
    if (r.name_conv >= 0) fncnv = r.name_conv;
    if (r.send_paths >= 0) fnspath = r.send_paths;
    if (r.recv_paths >= 0) fnrpath = r.recv_paths;
}

bool makedir(const std::string &dir) {
    std::string d = dir;
    if (d.empty()) return false;
    if (isdir(d.c_str())) return true;
    if (d.back() != '/') d += '/';
    // zmkdir's result is not taken alone: the function returns true only if the directory really
    // exists afterwards.
    return zmkdir(d.c_str()) >= 0 && isdir(d.c_str());
}

// ---- the send list ----------------------------------------------------------------------

namespace {

// Appends the full form of a name and a blank to fspec while it fits; false when not.
bool addfspec(const char *full) {
    std::string f = fspec ? fspec : "";
    size_t n = std::strlen(full);
    // Counts the name and its blank and keeps a byte for the NUL, so fspec never exceeds FSPECLEN
    // - 1 characters. When the name does not fit, fspec is unchanged.
    if (f.size() + n + 1 >= static_cast<size_t>(FSPECLEN)) return false;
    f += full;
    f += ' ';
    makestr(&fspec, f.c_str());
    return true;
}

std::string qualified(const char *name) {
    std::string buf(ZMAXPATH + 1, '\0');
    // If the name cannot be expanded to a full path, it is used as given.
    if (!zfnqfp(name, ZMAXPATH, buf.data())) return name;
    return buf.c_str();
}

}  // namespace

// Adds one entry to the send list and returns 1, or a negative code. The list itself is touched
// only after the command is confirmed and the node with its strings is complete.
int addsend(int cx) {
    if (cx == XXREMOVE) {
        vxxprintf("?Sorry, REMOVE SEND-LIST not implemented yet.\n");
        return -9;
    }
    if (protocol != PROTO_K) {
        vxxprintf("?Sorry, ADD SEND-LIST does not work with external protocols\n");
        return -9;
    }
    char *s = nullptr;
    int wild = 0;
    int x = cmifi("File specification to add", "", &s, &wild, xxstring);
    if (x == -3) {
        vxxprintf("?A file specification is required\n");
        return -9;
    }
    if (x < 0) return x;
    std::string name = qualified(s);
    vxstrncpy(line, name.c_str(), LINBUFSIZ);
    // A first entry starts fspec afresh, so names left by an earlier SEND do not mix with the
    // list. An overflow only shortens fspec; the file still joins the list.
    if (!filehead) makestr(&fspec, "");
    if (!addfspec(name.c_str())) vxxprintf("WARNING - \\v(filespec) buffer overflow\n");

    // The global mode is the default for the keyword below, unless patterns or file peeking are on
    // and the scan recognizes the file. The user can still type another mode.
    int dflt = binary;
    if (patterns || filepeek) {
        int order = -1;
        // Every classification counts, 7-bit text (0) too: a plain text file is text.
        int k = scanfile(name.c_str(), &order, nscanfile);
        if (k >= 0) dflt = k == SCAN_BINARY ? 1 : 0;
    }
    int mode = cmkey(fttab, nfttab, "type of file transfer", gfmode(dflt, 0), xxstring);
    if (mode < 0) return mode;
    const char *help = wild ? "\nAs-name template containing replacement variables such as "
                              "\\v(filename)"
                            : "Name to send it with";
    std::string as;
    // Read unevaluated, so that a template's variables are still there for each file. With a
    // wildcard, a fixed as-name would give every file the same name, hence the test below.
    x = swfield(help, "", nullptr, as);
    if (x < 0 && x != -3) return x;
    if (x == -3) as.clear();
    if (wild && !as.empty() && !hasvariables(as)) {
        vxxprintf("?As-name for file group must contain variables such as \\v(filename)\n");
        return -9;
    }
    if ((x = cmcfm()) < 0) return x;

    // calloc leaves next and asname null, which mark the end of the list and a missing as-name.
    // Each failure below frees what the node already owns.
    auto *n = static_cast<sendlist_node *>(std::calloc(1, sizeof(sendlist_node)));
    if (!n) {
        vxxprintf("Sorry, can't allocate file list node");
        return -9;
    }
    if (makestr(&n->name, name.c_str()) < 0 || !n->name) {
        std::free(n);
        vxxprintf("Sorry, can't allocate space for name");
        return -9;
    }
    if (!as.empty() && (makestr(&n->asname, as.c_str()) < 0 || !n->asname)) {
        std::free(n->name);
        std::free(n);
        vxxprintf("Sorry, can't allocate space for as-name");
        return -9;
    }
    n->mode = mode;
    // filehead, filetail and filesinlist change together: doxsend starts at the head and takes the
    // count as the number of files.
    if (filetail) filetail->next = n;
    else filehead = n;
    filetail = n;
    filesinlist++;
    success = 1;
    return 1;
}

// ---- SEND -------------------------------------------------------------------------------

namespace {

const char *cmdname(int cx) { return cx == XXCSEND ? "CSEND" : "SEND /COMMAND"; }

// The switch's value, when it has one: 0 when none was written, 1 when one follows; -9
// after the message when that does not fit the switch.
int valuegiven(const char *nomsg) {
    // Looks at the character that ended the keyword and at the keyword's flags, so it must run
    // directly after cmfdb, before another field is parsed.
    char c = cmgbrk();
    bool has = c == ':' || c == '=';
    bool takes = (cmresult.kwflags & KW_ARG) != 0;
    if (has && !takes) {
        vxxprintf("%s", nomsg);
        return -9;
    }
    if (!has && takes) {
        vxxprintf("?This switch requires an argument\n");
        return -9;
    }
    return has ? 1 : 0;
}

}  // namespace

// Returns 0 with sstate set when a send is ready, or a negative code. It also returns 0, with
// success cleared and sstate untouched, when a command from the host is refused. With FTP
// selected, the whole command is handed over before any state here changes.
int doxsend(int cx) {
    if (ftphandoff.locus()) {
        if (cx == XXMAIL) {
            vxxprintf("?Sorry, No MAIL with FTP\n");
            return -9;
        }
        return ftphandoff.put(cx);
    }
    switchset pv;
    // Saved before parsing, because the dot-file switches change matchdot as soon as they are
    // read.
    g_matchdot = matchdot;
    recursive = 0;
    sndxin = -1;
    sndarray = nullptr;
    int lo = -1, hi = -1;   // array bounds as given
    const bool multi = cx == XXMSEND || cx == XXMMOVE;
    // The command's name acts as if its switches had been typed first: MOVE is SEND /DELETE, and
    // RESEND is SEND /RECOVER /BINARY. Later switches can still override these.
    switch (cx) {
    case XXMAIL: pv[SND_MAI].ival = 1; break;
    case XXMMOVE:
    case XXMOVE: pv[SND_DEL].ival = 1; break;
    case XXRESEND:
        pv[SND_BIN].ival = 1;
        pv[SND_RES].ival = 1;
        break;
    case XXCSEND: pv[SND_CMD].ival = 1; break;
    default: break;
    }
    const keyword_entry *tab = multi ? msndtab : sndtab;
    const int ntab = multi ? nmsndtab : nsndtab;

    fdb sw, fi, fl, fc;
    const char *swhelp = "Filename, or switch";
    // The alternatives are tried in order: switch, existing file, plain field, end of line. MSEND
    // and MMOVE skip the plain field. The help text and link setting are fixed when the chain is
    // built, so it has to be rebuilt after either changes.
    auto setchain = [&]() {
        cmfdbi(&sw, FDB_KEYWORD, swhelp, "", "", ntab, 4, xxstring, tab, &fi);
        cmfdbi(&fi, FDB_INFILE, "File(s) to send", "", nullptr, nolinks ? 2 : 0, 0, xxstring,
               nullptr, multi ? &fc : &fl);
        cmfdbi(&fl, FDB_FIELD, "Command", "", "", 0, 0, xxstring, nullptr, &fc);
        cmfdbi(&fc, FDB_CONFIRM, "", "", "", 0, 0, nullptr, nullptr, nullptr);
    };
    setchain();

    long nums[NSWITCHES] = {};   // the long values of the count switches
    int ftype = -2;              // /TYPE: -1 any, 0 text, 1 binary; -2 not given
    for (;;) {
        int x = cmfdb(&sw);
        if (x < 0) return x;
        if (cmresult.fcode != FDB_KEYWORD) break;
        // Kept in a local, since parsing the switch's value may involve the parser again before v
        // is used.
        const int v = cmresult.nresult;
        int has = valuegiven("?This switch does not take arguments\n");
        if (has < 0) return has;
        std::string t;
        switch (v) {
        case SND_BIN:
        case SND_TXT:
            // The two exclude each other and the last one typed wins: /BINARY /TEXT leaves binary
            // at -1 and text at 1.
            pv[SND_BIN].ival = pv[SND_TXT].ival = -1;
            pv[v].ival = 1;
            break;
        case SND_DEL:
        case SND_SHH:
        case SND_NOB:
        case SND_XPA:
            pv[v].ival = 1;
            break;
        case SND_EXC:
            x = swexcept(pv, v);            if (x < 0) return x;
            break;
        case SND_LAR:
        case SND_SMA:
        case SND_STA:
            x = swcount(v == SND_STA ? "0-based position" : "Size in bytes", "0", -1, nums[v]);
            if (x < 0) return x;
            // nums holds the exact value; ival is just the sign that the switch was given, so
            // clipping it to INT_MAX loses nothing.
            pv[v].ival = nums[v] > INT_MAX ? INT_MAX : static_cast<int>(nums[v]);
            break;
        case SND_MAI:
            if (inserver && srvdenied(en_mai)) {
                vxxprintf("?Sorry, sending files as mail is disabled\n");
                return -9;
            }
            x = swfield("e-mail address", "", xxstring, t);
            if (x == -3 || (x >= 0 && unbrace(t).empty())) {
                vxxprintf("?address required\n");
                return -9;
            }
            if (x < 0) return x;
            pv.settext(v, unbrace(t).c_str());
            pv[v].ival = 1;
            break;
        case SND_BEF:
        case SND_AFT:
        case SND_NAF:
        case SND_NBE:
            x = swdate(pv, v);
            if (x < 0) return x;
            break;
        case SND_PRI:
            if (inserver && srvdenied(en_pri)) {
                vxxprintf("?Sorry, sending files for printing is disabled\n");
                return -9;
            }
            x = swfield("Print options", "", xxstring, t);
            if (x < 0 && x != -3) return x;
            pv.settext(v, unbrace(t).c_str());
            pv[v].ival = 1;
            break;
        case SND_REC:
            // Recursion turns on pathnames too, but a later pathname switch replaces that choice.
            recursive = 2;
            pv[SND_PTH].ival = 1;
            pv[v].ival = 1;
            break;
        case SND_CMD:
            if (nopush) {
                vxxprintf("?Sorry, system command access is disabled\n");
                return -9;
            }
            if (sndfilter) {
                vxxprintf("?Sorry, no SEND /COMMAND or CSEND when SEND FILTER selected\n");
                return -9;
            }
            swhelp = "Command, or switch";
            setchain();
            pv[v].ival = 1;
            // An array excludes a command, recovery, calibration and a file list. Each side
            // cancels the other, so the last one typed counts.
            pv[SND_ARR].ival = 0;
            break;
        case SND_RES:
            pv[SND_ARR].ival = 0;
            pv[SND_BIN].ival = 1;
            pv[v].ival = 1;
            break;
        case SND_PRO:
            x = cmkey(protos, nprotokw, "File-transfer protocol", "", xxstring);
            if (x == -3) {
                vxxprintf("?name of protocol required\n");
                return -9;
            }
            if (x < 0) return x;
            pv[v].ival = x;
            break;
        case SND_ASN:
            x = swtext(pv, v, "Name to send under", nullptr, "?name required");
            if (x < 0) return x;
            break;
        case SND_FLT:
            x = swfilter(pv, v, "Filter program to send through");
            if (x < 0) return x;
            break;
        case SND_PTH:
            x = cmkey(pathtab, npathtab, "", "absolute", xxstring);
            if (x < 0) return x;
            pv[v].ival = x;
            break;
        case SND_NAM:
            x = cmkey(fntab, nfntab, "", "converted", xxstring);
            if (x < 0) return x;
            pv[v].ival = x;
            break;
        case SND_MOV:
            x = swtext(pv, v, "device and/or directory for source file after sending", xxstring,
                       "?Destination required");
            if (x < 0) return x;
            break;
        case SND_REN:
            x = swtext(pv, v, "new name for source file after sending", nullptr,
                       "?New name required");
            if (x < 0) return x;
            break;
        case SND_CAL:
            // The limit is LONG_MAX / 1024 because the value is multiplied by 1024 below.
            x = swcount("number of Kbytes to send", "1024", LONG_MAX / 1024, nums[v]);
            if (x < 0) return x;
            pv[v].ival = 1;
            pv[SND_ARR].ival = 0;
            break;
        case SND_FIL: {
            char *s = nullptr;
            int wild = 0;
            x = cmifi("Name of file containing list of filenames", "", &s, &wild, xxstring);
            if (x == -3) {
                vxxprintf("?Filename required\n");
                return -9;
            }
            if (x < 0) return x;
            if (wild) {
                vxxprintf("?Wildcards not allowed\n");
                return -9;
            }
            pv.settext(v, s);
            pv[v].ival = 1;
            pv[SND_ARR].ival = 0;
            break;
        }
        case SND_DOT:
        case SND_NOD:
            matchdot = v == SND_DOT;
            break;
        case SND_ARR: {
            x = swfield("Array name (a single letter will do)", "", nullptr, t);
            // Without an array name the switch is simply ignored.
            if (x == -3) break;
            if (x < 0) return x;
            const int k = swarrayref(t, lo, hi);
            if (k < 0) return k;
            sndxin = k;
            pv[v].ival = 1;
            pv[SND_CMD].ival = pv[SND_RES].ival = pv[SND_CAL].ival = pv[SND_FIL].ival = 0;
            break;
        }
        case SND_TYP:
            x = cmkey(txtbin, ntxtbin, "", "all", xxstring);
            if (x < 0) return x;
            // The keyword value 2 stands for all files and is stored as -1; 0 and 1 select text
            // and binary.
            ftype = x == 2 ? -1 : x;
            break;
        case SND_LNK:
        case SND_NLK:
            nolinks = v == SND_LNK ? 0 : 2;
            // Rebuilt so that the file field is parsed with the new link setting.
            setchain();
            break;
        default: break;
        }
    }
    // The field that ended the switches is copied out here, because the parser runs again for more
    // names or an as-name.
    const int fcode = cmresult.fcode;
    const std::string field = cmresult.text ? cmresult.text : "";
    const int fieldwild = fcode == FDB_INFILE ? cmresult.nresult : 0;
    const bool command = pv[SND_CMD].ival > 0;
    const bool array = pv[SND_ARR].ival > 0;
    const bool filter = pv[SND_FLT].ival > 0;
    const long start = pv[SND_STA].ival >= 0 ? nums[SND_STA] : 0;

    // A command the host sent may not delete, move or rename files or start programs: it
    // ends silently before anything is made or changed.
    if (apcactive && hostforbids() &&
        (pv[SND_DEL].ival > 0 || command || filter || pv[SND_MOV].ival > 0 ||
         pv[SND_REN].ival > 0)) {
        success = 0;
        return 0;
    }

    // 1, 2: what no protocol or filter allows.
    const int proto = pv[SND_PRO].ival >= 0 ? pv[SND_PRO].ival : protocol;
    if (proto != PROTO_K && command) {
        vxxprintf("?Sorry, %s works only with Tolvex protocol\n", cmdname(cx));
        return -9;
    }
    if ((pv[SND_RES].ival > 0 || start > 0) && (sndfilter || filter)) {
        vxxprintf("?Sorry, no /RECOVER or /START if SEND FILTER selected\n");
        return -9;
    }

    // 3: the field that ended the switches.
    cmarg = cmarg2 = const_cast<char *>("");
    line[0] = '\0';
    int wild = 0;
    bool named = false;
    // An existing file is the source, except with an array: there the field is the name to send
    // the array under, and its wildcard status is ignored.
    if (fcode == FDB_INFILE) {
        vxstrncpy(line, field.c_str(), LINBUFSIZ - 1);
        named = true;
        if (array) cmarg2 = line;
        else wild = fieldwild;
        // One plainly named file is sent even if it is a link, unless recursion was asked for.
        if (recursive == 0 && !wild) nolinks = 0;
    } else if (fcode == FDB_FIELD) {
        // A field that matches no file is good only as a command or an array's name. Anything else
        // is a failed file name, reported by kind.
        if (!command && !array) {
            if (vxrooterr) vxxprintf("?Off limits: %s\n", field.c_str());
            else
                vxxprintf("?%s - \"%s\"\n", iswild(field.c_str()) ? "No files match"
                                                                   : "File not found",
                          field.c_str());
            return -9;
        }
        vxstrncpy(line, field.c_str(), LINBUFSIZ - 1);
        named = true;
        if (array) cmarg2 = line;
    }

    // 4..7: the settings this command changes, saved first.
    savexfer(true);
    if (pv[SND_PRO].ival >= 0) loadproto(pv[SND_PRO].ival);
    if (pv[SND_NOB].ival > 0) {
        g_skipbup = skipbup;
        skipbup = 1;
    }
    if (pv[SND_REC].ival > 0) recursive = 2;
    if (ftype > -2) xfiletype = ftype;
    // An explicit mode also turns off patterns and automatic choice, or they could override it for
    // individual files.
    if (pv[SND_BIN].ival > 0 || pv[SND_TXT].ival > 0) {
        patterns = 0;
        g_xfermode = xfermode;
        xfermode = 1;
        binary = pv[SND_BIN].ival > 0 ? 1 : 0;
    }
    if (pv[SND_XPA].ival > 0) xfrxla = 0;

    // 8..16: what the switches and the protocol must agree on.
    std::string cmdtext;
    if (command) {
        // Kept separately because line is rewritten later. An empty field, or none at all, ends
        // the command here, so from now on a command send always has a name.
        cmdtext = unbrace(line);
        if (cmdtext.empty()) {
            vxxprintf("?Sorry, a command to send from is required\n");
            return -9;
        }
    }
    // Each of these decides what becomes of the source file afterwards. MOVE counts as /DELETE, so
    // MOVE with /MOVE-TO is refused as well.
    if (pv[SND_DEL].ival > 0 && (pv[SND_MOV].ival > 0 || pv[SND_REN].ival > 0)) {
        vxxprintf("?Sorry, /DELETE conflicts with /MOVE or /RENAME\n");
        return -9;
    }
    if (pv[SND_MOV].ival > 0) {
        if (isguest) {
            vxxprintf("?Sorry, /MOVE-TO not available to guests\n");
            return -9;
        }
        if (!makedir(pv[SND_MOV].text)) {
            vxxprintf("?Can't create \"%s\"\n", pv[SND_MOV].text);
            return -9;
        }
    }
    std::string rename;
    if (pv[SND_REN].ival > 0) {
        if (isguest) {
            vxxprintf("?Sorry, /RENAME-TO not available to guests\n");
            return -9;
        }
        rename = unbrace(pv[SND_REN].text ? pv[SND_REN].text : "");
        if (rename.empty()) {
            vxxprintf("?New name required for /RENAME\n");
            return -9;
        }
        // A fixed new name would be applied to every file of the group.
        if (wild && !hasvariables(rename)) {
            vxxprintf("?/RENAME for file group must contain variables such as "
                      "\\v(filename)\n");
            return -9;
        }
    }
    // /RECOVER sets binary itself, so this catches a later /TEXT: "/RECOVER /TEXT" leaves binary 0
    // and is refused unless file peeking is on.
    if (pv[SND_RES].ival > 0 && binary != 1 && !filepeek && !patterns) {
        vxxprintf("?Sorry, /BINARY required\n");
        return -9;
    }
    // /START:0 behaves as if the switch had not been given.
    if (start > 0) {
        if (wild) {
            vxxprintf("?Sorry, wildcards not permitted with /START\n");
            return -9;
        }
        if (protocol != PROTO_K) {
            vxxprintf("?Sorry, SEND /START works only with Tolvex protocol\n");
            return -9;
        }
    }
    if (pv[SND_RES].ival > 0 && protocol != PROTO_K && protocol != PROTO_Z) {
        vxxprintf("Sorry, /RECOVER is possible only with Tolvex or ZMODEM protocol\n");
        return -9;
    }
    // Mail, print and recovery all depend on the disposition attribute, so a Tolvex transfer
    // without it is refused.
    if (protocol == PROTO_K &&
        (pv[SND_MAI].ival > 0 || pv[SND_PRI].ival > 0 || pv[SND_RES].ival > 0) &&
        !(atdiso && atcapr)) {
        vxxprintf("?Sorry, ATTRIBUTE DISPOSITION must be ON\n");
        return -9;
    }
    if (wild && (protocol == PROTO_X || protocol == PROTO_XC)) {
        vxxprintf("Sorry, you can only send one file at a time with XMODEM protocol\n");
        return -9;
    }

    // 17, 18: more names, or the as-name.
    std::string asname = array && named ? line : "";
    if (named) {
        if (multi) {
            nfils = 1;
            msfiles[0] = line;
            // The names are packed into line one after another, each with its NUL, and msfiles
            // points at them. After "a.c", used is 4; "b.c" goes to line + 4 and used becomes 8.
            size_t used = std::strlen(line) + 1;
            makestr(&fspec, "");
            addfspec(qualified(line).c_str());
            for (;;) {
                char *s = nullptr;
                int w = 0;
                int x = cmifi("Names of files to send, separated by spaces", "", &s, &w,
                              xxstring);
                if (x == -3) break;
                if (x < 0) return x;
                size_t n = std::strlen(s);
                // The array bound keeps one slot free for the null pointer that closes the list.
                if (used + n + 1 > static_cast<size_t>(LINBUFSIZ) || nfils >= MSMAX - 1) {
                    vxxprintf("?MSEND list too long\n");
                    line[0] = '\0';
                    return -9;
                }
                std::memcpy(line + used, s, n + 1);
                msfiles[nfils++] = line + used;
                used += n + 1;
                addfspec(qualified(s).c_str());
            }
            msfiles[nfils] = nullptr;
        } else {
            nfils = -1;
            const char *help;
            if (pv[SND_MAI].ival > 0)
                help = pv[SND_MAI].text ? "e-mail address (optional)" : "e-mail address (required)";
            else if (pv[SND_PRI].ival > 0) help = "printer options (optional)";
            else if (wild)
                help = "\nOptional as-name template containing replacement variables like "
                       "\\v(filename)";
            else help = "Optional name to send it with";
            char *s = nullptr;
            // The rest of the line is read unevaluated, so variables in an as-name template
            // survive until the individual files are known.
            int x = cmtxt(help, "", &s, nullptr);
            if (x < 0) return x;
            std::string rest = unbrace(s ? s : "");
            if (!rest.empty()) {
                // With /MAIL, a trailing address replaces one given in the switch.
                if (pv[SND_MAI].ival > 0) pv.settext(SND_MAI, rest.c_str());
                else {
                    pv.settext(SND_ASN, rest.c_str());
                    pv[SND_ASN].ival = 1;
                }
            }
        }
    }
    // For an array, a name typed as the file field takes precedence over the as-name switch.
    if (asname.empty() && pv[SND_ASN].ival > 0 && pv[SND_ASN].text) asname = pv[SND_ASN].text;

    // 19: mail and print dispositions.
    if (pv[SND_MAI].ival > 0 && pv[SND_PRI].ival > 0) {
        vxxprintf("Sorry, /MAIL and /PRINT are conflicting options\n");
        return -9;
    }
    if (pv[SND_MAI].ival > 0 || pv[SND_PRI].ival > 0) {
        const bool mail = pv[SND_MAI].ival > 0;
        if (protocol != PROTO_K) {
            vxxprintf("Sorry, %s available only with Tolvex protocol\n", mail ? "/MAIL" : "/PRINT");
            return -9;
        }
        optbuf[0] = '\0';
        const char *t = pv[mail ? SND_MAI : SND_PRI].text;
        std::string text = t ? t : "";
        if (mail && text.empty()) {
            vxxprintf("?E-mail address required\n");
            return -9;
        }
        if (text.size() > 94) {
            vxxprintf("?%s too long\n", mail ? "E-mail address" : "Print option string");
            return -9;
        }
        vxstrncpy(optbuf, text.c_str(), sizeof optbuf);
        cmarg = line;
        if (mail) rmailf = 1;
        else rprintf = 1;
    }

    // 20..23: where the files come from.
    bool calib = false, listfile = false;
    if (pv[SND_CAL].ival > 0) {
        if (!named) {
            // The count is in Kbytes: the default 1024 gives 1048576 bytes. No file is involved,
            // so a fixed name is supplied and sndsrc gets its own code. When a file was named,
            // calibration is turned off instead.
            calibrate = nums[SND_CAL] * 1024;
            sndsrc = -9;
            nfils = 1;
            addlist = 0;
            wild = 0;
            vxstrncpy(line, "CALIBRATION", LINBUFSIZ);
            cmarg = line;
            calib = true;
        } else {
            calibrate = 0;
        }
    }
    if (pv[SND_FIL].ival > 0 && !named && !calib) {
        // Opened just to find out now whether it can be read.
        if (!zopeni(ZMISCFILE, pv[SND_FIL].text)) {
            vxxprintf("?Failure to open %s\n", pv[SND_FIL].text);
            return -9;
        }
        zclose(ZMISCFILE);   // the sender opens it again when it starts
        makestr(&filefile, pv[SND_FIL].text);
        // A list may name many files, so it is treated like a wildcard in the as-name and start
        // checks below.
        wild = 1;
        listfile = true;
    }
    if (!named && array) {
        // The default name is sndxbuf itself; its array letter is filled in further down, and
        // cmarg2 sees it because it points at the same buffer.
        cmarg2 = sndxbuf;
        if (!asname.empty()) {
            makestr(&asnbuf, asname.c_str());
            if (asnbuf) cmarg2 = asnbuf;
        }
        cmarg = const_cast<char *>("");
    } else if (!named && !listfile && !calib) {
        if (!filehead) {
            vxxprintf("?Filename required but not given\n");
            return -9;
        }
        // With no source given, the send list is used from its head. The list is not consumed, so
        // the next SEND can use it again.
        filenext = filehead;
        nfils = sndsrc = filesinlist;
        addlist = 1;
    } else if (multi) {
        addlist = 0;
        filenext = nullptr;
        // The sender gets the array of pointers built above, all of them into line, which must
        // stay unchanged until the transfer has run.
        cmlist = msfiles;
        sendstart = 0;
        pipesend = 0;
        sndsrc = nfils;
        cmarg2 = const_cast<char *>("");
    } else {
        addlist = 0;
        filenext = nullptr;
        if (listfile) {
            cmarg = const_cast<char *>("");
            line[0] = '\0';
            nfils = 1;
            sndsrc = 1;
        } else if (!calib && !array && !command) {
            sndsrc = nfils = -1;
            // A readable file is demanded only for one plain name; wildcards, mail and print are
            // not checked here.
            if (!rmailf && !rprintf && !iswild(line) && zchki(line) < 0) {
                vxxprintf("?Read access denied - \"%s\"\n", line);
                return -9;
            }
            cmarg = line;
            makestr(&fspec, qualified(cmarg).c_str());
        }
        if (command) {
            if (listfile) {
                vxxprintf("?Invalid switch combination\n");
                return -9;
            }
            // The saved command text replaces the file name in line, and pipesend tells the sender
            // to treat it as a command rather than a file.
            vxstrncpy(line, cmdtext.c_str(), LINBUFSIZ);
            cmarg = line;
            pipesend = 1;
            sndsrc = nfils = -1;
        }
        cmarg2 = const_cast<char *>("");
        if (!asname.empty()) {
            std::string as = unbrace(asname);
            if (wild && !array && !hasvariables(as)) {
                vxxprintf("?As-name for file group must contain variables such as "
                          "\\v(filename)\n");
                return -9;
            }
            // asname is local and disappears on return, so cmarg2 is given a heap copy that lasts
            // until the next one replaces it.
            makestr(&asnbuf, as.c_str());
            if (asnbuf) cmarg2 = asnbuf;
        }
        sendstart = start;
        // The earlier test saw only typed wildcards; this one also covers a file list, which set
        // wild after it.
        if (start > 0 && wild) {
            vxxprintf("?/STARTING-AT may not be used with multiple files.\n");
            return -9;
        }
    }

    // 24..27: per-transaction state.
    moving = 0;
    if (pv[SND_SHH].ival > 0) {
        g_displa = fdispla;
        fdispla = 0;
    }
    if (array) {
        const int dim = a_dim[sndxin];
        // Bounds not given are negative and mean from 1 to the declared size. For a size of 10, no
        // bounds give 1 to 10 and a start of 4 alone gives 4 to 10; an end of 12 is refused.
        // Element 0 must be asked for.
        if (lo < 0) lo = 1;
        if (hi < 0) hi = dim;
        if (lo < 0 || lo > dim || hi < lo || hi > dim) {
            vxxprintf("?Bad array range - [%d:%d]\n", lo, hi);
            return -9;
        }
        sndxlo = lo;
        sndxhi = hi;
        // This is the array itself, not a copy, so it has to exist unchanged until it has been
        // sent.
        sndarray = a_ptr[sndxin];
        sndxbuf[7] = static_cast<char>(arrayitoa(sndxin));
        sndxnam = sndxbuf;
    } else {
        if (pv[SND_DEL].ival > 0) moving = 1;
        // Pairs each date switch with its place in dest. A filter is replaced only if its switch
        // was given.
        const int dates[4][2] = {{SND_AFT, 0}, {SND_BEF, 1}, {SND_NAF, 2}, {SND_NBE, 3}};
        char **dest[4] = {&sndafter, &sndbefore, &sndnafter, &sndnbefore};
        for (auto &d : dates)
            if (pv[d[0]].ival > 0) makestr(dest[d[1]], pv[d[0]].text);
        if (pv[SND_EXC].ival > 0) {
            // One slot more than the maximum, so that one pattern too many is noticed instead of
            // dropped.
            char *list[NSNDEXCEPT + 1] = {};
            int n = makelist(pv[SND_EXC].text, list, NSNDEXCEPT + 1);
            if (n > NSNDEXCEPT) {
                for (char *&p : list) std::free(p);
                vxxprintf("?Too many patterns - %d is the maximum\n", NSNDEXCEPT);
                return -9;
            }
            for (int i = 0; i < NSNDEXCEPT; i++) {
                std::free(sndexcept[i]);
                // The strings pass from list to sndexcept, which frees its old ones first. Unused
                // places become null, so no pattern of an earlier command stays in effect.
                sndexcept[i] = i < n ? list[i] : nullptr;
            }
            xlistset = 1;
        }
        // Tested with >= 0 because a size of 0 is a valid limit. The value comes from nums, since
        // ival may be clipped.
        if (pv[SND_SMA].ival >= 0) sndsmaller = nums[SND_SMA];
        if (pv[SND_LAR].ival >= 0) sndlarger = nums[SND_LAR];
        if (pv[SND_NAM].ival >= 0) {
            g_fncnv = fncnv;
            fncnv = pv[SND_NAM].ival;
        }
        if (pv[SND_PTH].ival >= 0) {
            g_spath = fnspath;
            fnspath = pv[SND_PTH].ival;
        }
    }
    if (filter) makestr(&sndfilter, pv[SND_FLT].text);
    if (pv[SND_MOV].ival > 0) makestr(&snd_move, pv[SND_MOV].text);
    if (pv[SND_REN].ival > 0) makestr(&snd_rename, rename.c_str());

    // 29..31: the server on the other side, guests.
    if (protocol == PROTO_K && !ztv_wait(2, 1)) {
        vxxprintf("?A Tolvex Server is not available to process this command.\n");
        vxxprintf("?Start a RECEIVE command to complement this command.\n");
    }
    if (moving && inserver && isguest) {
        vxxprintf("?File deletion not allowed for guests.\n");
        return -9;
    }
    sstate = 's';
    sndcmd = 1;
    // The first match decides: recovery gives 2, a start position 3, several names 1, and a plain
    // send 0. An MSEND with a start position is therefore mode 3.
    sendmode = pv[SND_RES].ival > 0 ? 2 : start > 0 ? 3 : multi ? 1 : 0;
    if (local) displa = 1;
    return 0;
}
