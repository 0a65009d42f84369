// ENABLE, DISABLE, CHECK, BUG and SAVE: the server permissions (`enatab`), the feature
// table (`ftrtab`), the support notice and the saved key map or command history.
//
// A permission is two bits: 1 allowed while this side is local, 2 while it is remote.
// Only DISABLE always works: an ENABLE that widens a permission needs ENABLE's own bit for
// this side, and in the service daemon, once its configuration file has run, nothing the
// file took away can be given back (nor may a guest change anything).
#include "commands/permits.h"

#include "commands/docmd.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/globals.h"
#include "core/timers.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/cmdtab.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/recall.h"
#include "security/kerberos.h"
#include "security/tls.h"

#include <cstring>
#include <iterator>
#include <string>

// Runs these commands against global state: the en_ permission words, success, and the files that
// SAVE writes. ENABLE and DISABLE go through doenadis, which turns the typed item and mode into a
// two-bit value, judges an ENABLE with widens and thisside, and leaves the storing to doenable.
// doenable does not call widens, so code that goes straight to it must decide for itself whether a
// permission may grow. SAVE passes from dosavecmd to dosave and ends in savkeys or savhistory.
// Parse errors come back as negative numbers before anything has been changed.
enum : int {
    EN_ALL = 0, EN_ASG, EN_BYE, EN_CWD, EN_CPY, EN_DEL, EN_DIR, EN_ENA, EN_XIT, EN_FIN,
    EN_GET, EN_HOS, EN_MAI, EN_MKD, EN_PRI, EN_QUE, EN_REN, EN_RMD, EN_SEN, EN_SET, EN_SPA,
    EN_TYP, EN_WHO,
};

// Several words may share a code, as cd and cwd do. doenadis takes a negative result from cmkey as
// an error, so no code here may be below 0.
const keyword_entry enatab[] = {
    {"all", EN_ALL, 0},
    {"as", EN_ASG, KW_INVISIBLE},
    {"asg", EN_ASG, KW_INVISIBLE},
    {"assign", EN_ASG, 0},
    {"bye", EN_BYE, 0},
    {"cd", EN_CWD, 0},
    {"copy", EN_CPY, 0},
    {"cwd", EN_CWD, KW_INVISIBLE},
    {"delete", EN_DEL, 0},
    {"directory", EN_DIR, 0},
    {"enable", EN_ENA, KW_INVISIBLE},
    {"exit", EN_XIT, 0},
    {"finish", EN_FIN, 0},
    {"get", EN_GET, 0},
    {"host", EN_HOS, 0},
    {"mail", EN_MAI, 0},
    {"mkdir", EN_MKD, 0},
    {"print", EN_PRI, 0},
    {"query", EN_QUE, 0},
    {"rename", EN_REN, 0},
    {"retrieve", EN_DEL, KW_INVISIBLE},
    {"rmdir", EN_RMD, 0},
    {"send", EN_SEN, 0},
    {"set", EN_SET, 0},
    {"space", EN_SPA, 0},
    {"type", EN_TYP, 0},
    {"who", EN_WHO, 0},
};
const int nena = static_cast<int>(std::size(enatab));

// The values are the permission bits themselves, so both is 1 + 2 = 3.
const keyword_entry kmstab[] = {{"both", 3, 0}, {"local", 1, 0}, {"remote", 2, 0}};
const int nkms = static_cast<int>(std::size(kmstab));

// Features: 0 available, 1 not, 2 asked of the security layer, as IF AVAILABLE asks it
// (the TLS library can fail to start).  A row is 0 or 2 only when this build has it.
const keyword_entry ftrtab[] = {
    {"character-sets", 0, 0}, {"cx-log", 0, 0},          {"cyrillic", 0, 0},
    {"debug", 0, 0},          {"dial", 1, 0},            {"dynamic-memory", 0, 0},
    {"file-transfer", 0, 0},  {"forward", 0, 0},         {"ftp", 0, 0},
    {"fullscreen-display", 0, 0}, {"greek", 0, 0},       {"hebrew", 0, 0},
    {"help", 0, 0},           {"if-command", 0, 0},      {"job-control", 0, 0},
    {"kanji", 0, 0},          {"kerberos", 2, 0},        {"latin1", 0, 0},
    {"latin2", 0, 0},         {"learned-scripts", 0, 0}, {"making-connections", 0, 0},
    {"network", 0, 0},        {"ntlm", 1, 0},            {"pipes", 0, 0},
    {"pty", 0, 0},            {"push", 0, 0},            {"redirect", 0, 0},
    {"rts/cts", 0, 0},        {"script-command", 0, 0},  {"server-mode", 0, 0},
    {"sexpression", 0, 0},    {"show-command", 0, 0},    {"srp", 1, 0},
    {"ssh", 1, 0},            {"ssl/tls", 2, 0},         {"tolvex", 0, 0},
    {"transmit", 0, 0},       {"unicode", 0, 0},         {"xyzmodem", 0, 0},
    {"ztvd", 0, 0},
};
const int nftr = static_cast<int>(std::size(ftrtab));

const keyword_entry savtab[] = {{"command", 1, 0}, {"keymap", 0, 0}};
const int nsav = static_cast<int>(std::size(savtab));
const keyword_entry cmdtrmopt[] = {{"history", 1, 0}};
// The chosen value goes on unchanged as the append argument of savkeys, so append must stay
// nonzero and new 0.
const keyword_entry disptb[] = {{"append", 1, 0}, {"new", 0, 0}};

namespace {

// Maps an item code to its permission word. EN_ALL has no single word and gets null, so callers
// deal with it first and test the result for null.
int *permof(int item) {
    switch (item) {
    case EN_ASG: return &en_asg;
    case EN_BYE: return &en_bye;
    case EN_CWD: return &en_cwd;
    case EN_CPY: return &en_cpy;
    case EN_DEL: return &en_del;
    case EN_DIR: return &en_dir;
    case EN_ENA: return &en_ena;
    case EN_XIT: return &en_xit;
    case EN_FIN: return &en_fin;
    case EN_GET: return &en_get;
    case EN_HOS: return &en_hos;
    case EN_MAI: return &en_mai;
    case EN_MKD: return &en_mkd;
    case EN_PRI: return &en_pri;
    case EN_QUE: return &en_que;
    case EN_REN: return &en_ren;
    case EN_RMD: return &en_rmd;
    case EN_SEN: return &en_sen;
    case EN_SET: return &en_set;
    case EN_SPA: return &en_spa;
    case EN_TYP: return &en_typ;
    case EN_WHO: return &en_who;
    default: return nullptr;
    }
}

// The permissions ENABLE ALL and DISABLE ALL set, with the ones the daemon keeps apart.
int *const allperms[] = {&en_get, &en_fin, &en_dir, &en_del, &en_cpy, &en_cwd, &en_typ,
                         &en_spa, &en_set, &en_sen, &en_ren, &en_rmd, &en_mkd, &en_xit,
                         &en_bye, &en_que, &en_asg};

// Would `value` give item more than it has now?
bool widens(int value, int item) {
    if (item == EN_ALL) {
        // value & ~*p leaves the bits that are asked for but not yet held: 3 against 1 leaves 2,
        // which widens, while 1 against 3 leaves 0. For ALL, one permission that would grow is
        // enough.
        for (int *p : allperms)
            if (value & ~*p) return true;
        // These conditions must match the EN_ALL case of doenable; otherwise the answer would
        // depend on permissions that the store leaves alone.
        if (!inserver) {
            for (int *p : {&en_pri, &en_mai, &en_who})
                if (value & ~*p) return true;
            if (!nopush && (value & ~en_hos)) return true;
        }
        return false;
    }
    int *p = permof(item);
    return p && (value & ~*p);
}

// The permission bit for the side this process is on now: 1 when local is set and tcp_incoming is
// not, otherwise 2.
int thisside() { return (local && !tcp_incoming) ? 1 : 2; }

}  // namespace

// value is the whole new setting and replaces both bits; it is not merged with the old one.
// Storing 2 over 3 leaves the remote side only.
int doenable(int value, int item) {
    if (isguest) return 0;
    switch (item) {
    case EN_ALL:
        // en_ena is not in allperms, so ALL does not touch ENABLE's own permission.
        for (int *p : allperms) *p = value;
        if (!inserver) en_pri = en_mai = en_who = value;
        if (!inserver && !nopush) en_hos = value;
        return 1;
    case EN_CWD:
        en_cwd = value;
        // In the daemon, a value of 0 for CD also clears fnrpath and fnspath; 1 or 2 leaves them
        // as they are.
        if (inserver && value == 0) fnrpath = fnspath = 0;
        return 1;
    case EN_HOS:
        // With nopush set, en_hos keeps its value and the result is still 1.
        if (!nopush) en_hos = value;
        return 1;
    case EN_ENA:
        // Bits of en_ena can be cleared but not set again. With en_ena at 1, a value of 2 or 3 is
        // refused whole, while 0 or 1 is stored.
        if (((value & 1) && !(en_ena & 1)) || ((value & 2) && !(en_ena & 2))) {
            vxxprintf("?Sorry, DISABLE ENABLE can not be undone\n");
            return -9;
        }
        en_ena = value;
        return 1;
    default: {
        int *p = permof(item);
        if (!p) return -2;
        *p = value;
        return 1;
    }
    }
}

int doenadis(int cx) {
    const bool ena = cx == XXENABLE;
    int item = cmkey(enatab, nena, ena ? "Server function to enable" : "Server function to disable",
                     "", xxstring);
    if (item == -3) {
        vxxprintf("?Name of server function required\n");
        return -9;
    }
    if (item < 0) return item;
    int mode = cmkey(kmstab, nkms, "mode", "both", xxstring);
    if (mode == -3) {
        vxxprintf("?Please specify remote, local, or both\n");
        return -9;
    }
    if (mode < 0) return mode;
    // DISABLE stores the bits that stay on: both (3) gives 0, local (1) gives 2 and remote (2)
    // gives 1.
    if (!ena) mode = 3 - mode;
    // The line is confirmed before the permission tests, so an incomplete command neither changes
    // a permission nor prints a refusal.
    int x = cmcfm();
    if (x < 0) return x;
    if (hostrefused(CM_HOST)) return success = 0;
    // Inside this block a guest, and the five items that reach outside the file service, are
    // refused for DISABLE as well as ENABLE. The refusals print nothing and show only in success.
    if (inserver && ztvdcf) {
        if (isguest || item == EN_HOS || item == EN_WHO || item == EN_MAI || item == EN_PRI)
            return success = 0;
        if (ena && item != EN_ENA && widens(mode, item)) return success = 0;
    }
    // Asking again for what is already allowed passes even when ENABLE is disabled, because widens
    // is then false. What counts is the bit of the side in use, not the side named in the command:
    // with en_ena at 2, the local side is refused. EN_ENA is left to the test in doenable.
    if (ena && item != EN_ENA && widens(mode, item) && !(en_ena & thisside())) {
        vxxprintf("?Sorry, ENABLE is disabled\n");
        // The comma operator sets success to 0 and then returns -9.
        return success = 0, -9;
    }
    x = doenable(mode, item);
    success = x > 0;
    return x;
}

// ---- CHECK -----------------------------------------------------------------------------

int dochk() {
    // cmkey gives the value of the row, which many features share, so it cannot tell which one was
    // named. The typed word is kept for that.
    int v = cmkey(ftrtab, nftr, "", "", xxstring);
    if (v < 0) return v;
    std::string typed = atmbuf ? atmbuf : "";
    int x = cmcfm();
    if (x < 0) return x;
    auto prefix = [&](const char *word) {
        return !typed.empty() && typed.size() <= std::strlen(word) &&
               !strncasecmp(typed.c_str(), word, typed.size());
    };
    std::string name;
    // avail decides success and said decides the printed answer. They can differ only for pipes,
    // where said also needs protocol to be 0.
    bool avail, said;
    // push and pipes depend on nopush at run time, so they are picked out before ftrtab is asked.
    // The prefix test takes abbreviations in either case, such as pu or PUS.
    if (prefix("push")) {
        name = "push";
        avail = said = !nopush;
    } else if (prefix("pipes")) {
        name = "pipes";
        avail = !nopush;
        said = avail && protocol == 0;
    } else {
        int idx = 0;
        lookup(ftrtab, typed.c_str(), nftr, &idx);
        name = ftrtab[idx].word;
        const int v = ftrtab[idx].value;
        // A value of 2 sends kerberos to the Kerberos check and the other such row, ssl/tls, to
        // the TLS check.
        avail = said = v == 0 || (v == 2 && (name == "kerberos" ? vx_krb5_is_installed() : vx_ssleay_is_installed()));
    }
    // With msgflg set, both answers are printed. Without it only a negative one is, and not when
    // running in the background.
    if (msgflg) vxxprintf(" %s%s available\n", name.c_str(), said ? "" : " not");
    else if (!said && !backgrd) vxxprintf(" CHECK: %s not available\n", name.c_str());
    return success = avail ? 1 : 0;
}

// ---- BUG -------------------------------------------------------------------------------

int dobug() {
    // Each piece with the lines it counts towards the pager.
    static const struct { const char *text; int lines; } pieces[] = {
        {"\nBefore requesting technical support from anyone, please consult:\n\n"
         " . The help texts of this program: type HELP, or HELP and a command.\n"
         " . The Tolvex manual, which HELP describes (also HELP MANUAL).\n"
         " . The news of this version: type NEWS.\n"
         " . The README file of the Tolvex source tree.\n"
         " . The Tolvex project's issue tracker, for problems already reported.\n"
         " . Your own organization's support staff, if any.\n",
         13},
        {"\nIf you still need help or have a bug to report after consulting these sources,"
         "\nsend e-mail to:\n\n",
         3},
        {"  the Tolvex project's issue tracker (README.md says where it is)\n\n", 2},
        {"Or contact us by post:\n\n  no postal address: please use the issue tracker\n\n", 2},
        {"  Fax: none\n\n", 2},
        {"Before reporting problems, please use the SHOW FEATURES command\n", 1},
        {"to get detailed program version and configuration information.\n\n", 0},
    };
    int count = 0;
    // Stops a pause from coming before any text when cmd_rows is below 3, where even a count of 0
    // passes the limit.
    bool first = true;
    for (const auto &p : pieces) {
        // With 24 rows the limit is 21. The first five pieces add up to 13 + 3 + 2 + 2 + 2 = 22,
        // so the pause comes before the sixth, and the count starts again from 0.
        if (!first && count > cmd_rows - 3) {
            if (!askmore()) return 0;
            count = 0;
        }
        first = false;
        vxxprintf("%s", p.text);
        count += p.lines;
    }
    return 1;
}

// ---- SAVE ------------------------------------------------------------------------------

int savkeys(const char *file, int append) {
    // The channel may still hold an earlier file, so it is closed before being opened again.
    zclose(ZMISCFILE);
    fileinfo fcb{};
    fcb.disp = append ? 1 : 0;
    if (!file || !zopeno(ZMISCFILE, file, nullptr, &fcb)) return success = 0;
    char *now = nullptr;
    ztime(&now);
    std::string head = "; Tolvex SAVE KEYMAP file: ";
    head += now ? now : "";
    // A newline at the end of the time text is dropped to keep the heading on one line.
    if (!head.empty() && head.back() == '\n') head.pop_back();
    zsoutl(ZMISCFILE, head.c_str());
    zsoutl(ZMISCFILE, "; Clear previous keyboard mappings ");
    // The saved file clears the keys first, which is why the loop can leave out the keys that have
    // no macro and map to themselves.
    zsoutl(ZMISCFILE, "set key clear");
    zsoutl(ZMISCFILE, "");
    for (int k = 0; k < 256; k++) {
        std::string l = "set key \\" + std::to_string(k) + " ";
        // A macro takes precedence over a plain mapping of the same key. Without one, keymap[65]
        // at 66 is written as set key \65 \{66}.
        if (macrotab && macrotab[k]) {
            // The bytes are read as unsigned so that those above 127 give codes such as 200 and
            // not negative numbers. A macro Hi; is written as Hi\{59}, and a space as \{32}.
            for (const unsigned char *p = reinterpret_cast<const unsigned char *>(macrotab[k]);
                 *p; p++) {
                // Characters the command parser would take for something else are written
                // as their codes.
                if (*p < 33 || *p > 126 || std::strchr("#',-./;?\\{}", *p))
                    l += "\\{" + std::to_string(*p) + "}";
                else
                    l += static_cast<char>(*p);
            }
        } else if (keymap && keymap[k] != k) {
            l += "\\{" + std::to_string(keymap[k]) + "}";
        } else {
            continue;
        }
        zsoutl(ZMISCFILE, l.c_str());
    }
    zsoutl(ZMISCFILE, "");
    zsoutl(ZMISCFILE, "; End");
    zclose(ZMISCFILE);
    return success = 1;
}

int dosave(int item) {
    char *s = nullptr;
    int x, what = 0;
    if (item == 0) {
        x = cmofi("Name of Tolvex command file", "keymap.tsc", &s, xxstring);
    } else {
        what = cmkey(cmdtrmopt, 1, "What to save", "history", xxstring);
        if (what < 0) return what;
        x = cmofi("Filename", "history.txt", &s, xxstring);
    }
    if (x < 0) return x;
    // The name is copied before the disposition and the end of the line are parsed, so it does not
    // depend on what those calls do with the parser's text.
    std::string name = s ? s : "";
    if (isdir(name.c_str())) {
        vxxprintf("?Sorry, %s is a directory name\n", name.c_str());
        return -9;
    }
    char full[ZMAXPATH + 1];
    // If no full path can be made, the name stays as typed.
    if (zfnqfp(name.c_str(), sizeof full, full)) name = full;
    int disp = cmkey(disptb, 2, "Disposition", "new", xxstring);
    if (disp < 0) return disp;
    if ((x = cmcfm()) < 0) return x;
    if (item == 0) return savkeys(name.c_str(), disp);
    // success receives the result of the comparison, so it is 1 or 0 whatever positive number
    // savhistory gives.
    if (item == 1 && what == 1) return success = savhistory(name.c_str(), disp) > 0;
    success = 0;
    return -2;
}

int dosavecmd() {
    int item = cmkey(savtab, nsav, "option", "keymap", xxstring);
    if (item == -3) {
        vxxprintf("?You must specify an option to save\n");
        return -9;
    }
    if (item < 0) return item;
    return dosave(item);
}
