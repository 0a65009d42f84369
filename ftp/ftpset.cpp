// SET FTP, SET FTP PASSIVE-MODE (also PASSIVE), SHOW FTP, HELP FTP and HELP SET FTP, with
// the settings they keep.
//
// A parameter parses its value and confirms the command before anything is stored, so a
// failed field leaves every setting as it was.
#include "ftp/ftpset.h"

#include "charsets/csets.h"
#include "commands/help.h"
#include "protocol/xferdisp.h"
#include "ftp/ftpdata.h"
#include "ftp/ftpsec.h"
#include "commands/set/setcmd.h"
#include "commands/show/showcmd.h"
#include "core/showtext.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpsession.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/dates.h"

#include <cstring>
#include <string>
#include <vector>

// Keeps the FTP settings as globals and gives the commands that change, show and explain them.
// dosetftp reads a parameter keyword from ftpset, whose code picks the case that parses the value,
// confirms the command and stores it; dosetftphlp uses the same table and codes to find a help
// text. Some settings come in pairs, a standing value and one for the present connection, and SET
// changes both. Parse failures travel back as negative numbers, while a stored setting gives 1 and
// sets success. shoftp prints the values, including several owned by the session.
int ftp_aut = 1;
int ftp_cry = 1;
int ftp_log = 1;
int ftp_cfw = 0;
// The levels in force at the moment rather than lasting preferences: opening and closing a
// connection set both to 1, and negotiation may raise them.
int ftp_cpl = 1, ftp_dpl = 1;
int ftp_deb = 0;
int ftp_psv = 1;
int ftp_spc = 1;
// 0 is text, 1 binary and 6 tenex, and the tenex flag is 1 exactly when SET FTP TYPE chose 6.
// g_ftp_typ is the standing value that shoftp copies back into ftp_typ.
int ftp_typ = 0, g_ftp_typ = 0, tenex = 0;
int ftp_usn = 0;
// ftp_vbx is the user's standing choice and the one SHOW FTP prints; ftp_vbm is the one handed to
// the command channel. SET FTP VERBOSE-MODE writes both.
int ftp_vbx = 0;
int ftp_vbm = 0;
// Mechanism numbers from the ftpauth table in order of preference, here GSSAPI, TLS, then SSL.
// Zeros fill the unused places, so 0 cannot be the number of a mechanism.
int ftp_auth_type[8] = {2, 5, 4, 0, 0, 0, 0, 0};
int ftp_cnv = 2;
int ftp_testing = 0;
int ftp_prm = 0;
// Off at the start, but choosing a server character set turns it on as well.
int ftp_xla = 0;
int ftp_csr = FC_UTF8;
// -1 means no special choice: ftp_namecs then takes fcharset for the local side and ftp_csr for
// the server's.
int ftp_csl = -1, ftp_csx = -1;
int ftp_err = 0;
// -1 means no FTP choice of its own, in which case SHOW FTP reports the general collision action,
// fncact. The other values are those of ftpcolxtab.
int ftp_fnc = -1;
int get_auto = 1;
int ftp_dates = 1;
// The offset is kept as the text the user typed; null means none.
char *fts_sto = nullptr;
// Null or empty means the log-in builds its own password from the user and host names.
char *ftp_apw = nullptr;

namespace {

// These codes tie three places together: the keyword in ftpset, the case in dosetftp and the text
// in sethelptab. A new parameter needs an entry in each. Other modules do not see the names.
enum : int {
    FTS_AUT = 1, FTS_CRY = 2, FTS_LOG = 3, FTS_CPL = 4, FTS_CFW = 5, FTS_DPL = 6, FTS_DBG = 7,
    FTS_PSV = 8, FTS_SPC = 9, FTS_TYP = 10, FTS_USN = 11, FTS_VBM = 12, FTS_ATP = 13,
    FTS_CNV = 14, FTS_TST = 15, FTS_PRM = 16, FTS_XLA = 17, FTS_CSR = 18, FTS_ERR = 19,
    FTS_FNC = 20, FTS_SRP = 21, FTS_GFT = 22, FTS_DAT = 23, FTS_STO = 24, FTS_APW = 25,
    FTS_DIS = 26,
};

}  // namespace

// The visible names stand in alphabetical order with their hidden short forms among them. "cpl",
// "dpl" and "pasv" share the code of the long name. "da" alone would fit both
// data-protection-level and dates; its own entry settles it for dates.
const keyword_entry ftpset[] = {
    {"anonymous-password", FTS_APW, 0},
    {"authtype", FTS_ATP, 0},
    {"autoauthentication", FTS_AUT, 0},
    {"autoencryption", FTS_CRY, 0},
    {"autologin", FTS_LOG, 0},
    {"character-set-translation", FTS_XLA, 0},
    {"collision", FTS_FNC, 0},
    {"command-protection-level", FTS_CPL, 0},
    {"cpl", FTS_CPL, KW_INVISIBLE},
    {"credential-forwarding", FTS_CFW, 0},
    {"da", FTS_DAT, KW_INVISIBLE | KW_ABBREV},
    {"data-protection-level", FTS_DPL, 0},
    {"dates", FTS_DAT, 0},
    {"debug", FTS_DBG, 0},
    {"display", FTS_DIS, 0},
    {"dpl", FTS_DPL, KW_INVISIBLE},
    {"error-action", FTS_ERR, 0},
    {"filenames", FTS_CNV, 0},
    {"get-filetype-switching", FTS_GFT, 0},
    {"passive-mode", FTS_PSV, 0},
    {"pasv", FTS_PSV, KW_INVISIBLE},
    {"permissions", FTS_PRM, 0},
    {"progress-messages", FTS_TST, 0},
    {"send-port-commands", FTS_SPC, 0},
    {"server-character-set", FTS_CSR, 0},
    {"server-time-offset", FTS_STO, 0},
    {"srp", FTS_SRP, KW_INVISIBLE},
    {"type", FTS_TYP, 0},
    {"unique-server-names", FTS_USN, 0},
    {"verbose-mode", FTS_VBM, 0},
};
// Computed from the table, so adding an entry needs no change here.
const int nftpset = static_cast<int>(sizeof ftpset / sizeof ftpset[0]);

// Several spellings share the number 2, so a list is checked for repeats by number and not by
// word. The 0 of "automatic" is also the filler of ftp_auth_type; it must never be stored there as
// a choice.
const keyword_entry ftpauth[] = {
    {"automatic", 0, KW_INVISIBLE}, {"gssapi-krb5", 2, 0},        {"k5", 2, KW_INVISIBLE},
    {"kerberos5", 2, KW_INVISIBLE}, {"kerberos_v", 2, KW_INVISIBLE}, {"krb5", 2, KW_INVISIBLE},
    {"ssl", 4, 0},                  {"tls", 5, 0},
};
const int nftpauth = static_cast<int>(sizeof ftpauth / sizeof ftpauth[0]);

// The order is alphabetical, not by strength: the values run clear 1, safe 2, private 3,
// confidential 4. shopl turns the same numbers back into words.
const keyword_entry ftppro[] = {
    {"clear", 1, 0}, {"confidential", 4, 0}, {"private", 3, 0}, {"safe", 2, 0},
};
const int nftppro = static_cast<int>(sizeof ftppro / sizeof ftppro[0]);

// "text" and "ascii" are the same type. The value 6 is compared by number in dosetftp and shoftp,
// so it cannot be changed here alone.
const keyword_entry ftptyp[] = {
    {"ascii", 0, 0}, {"binary", 1, 0}, {"tenex", 6, 0}, {"text", 0, KW_INVISIBLE},
};
const int nftptyp = static_cast<int>(sizeof ftptyp / sizeof ftptyp[0]);

// The values are indexes into the names in colname: "update" is 6 and is shown again as names[6].
// Two words give 4, and 5 is not offered here although colname can name it.
const keyword_entry ftpcolxtab[] = {
    {"append", 3, 0},       {"backup", 2, 0},    {"dates-differ", 7, 0},
    {"discard", 4, 0},      {"no-supersede", 4, KW_INVISIBLE},
    {"overwrite", 1, 0},    {"rename", 0, 0},    {"update", 6, 0},
};
const int nftpcolx = static_cast<int>(sizeof ftpcolxtab / sizeof ftpcolxtab[0]);

namespace {

// The number of entries, 3, is written out where dosetftp uses this table, so a new entry needs
// that call changed too.
const keyword_entry ftpfntab[] = {   // SET FTP FILENAMES
    {"automatic", 2, KW_ABBREV}, {"converted", 1, KW_INVISIBLE}, {"literal", 0, 0},
};
// Likewise used with a written-out count of 2. The values go straight into ftp_err, where nonzero
// means quit.
const keyword_entry qorp[] = {{"proceed", 0, 0}, {"quit", 1, 0}};

// The common end of a SET that worked: success is what later commands can test, 1 is what the
// command parser gets.
int made() {
    success = 1;
    return 1;
}

// For plain on-off settings that nothing else has to follow. Settings with a copy for the present
// connection call seton themselves so that they can update the copy afterwards.
int onoffv(int *v) {
    int x = seton(v);
    return x < 0 ? x : made();
}

// A keyword and the end of the command: the value, or the negative parse result.
int keyword(const keyword_entry *t, int n, const char *help, const char *dflt) {
    // Nothing is stored here. Table values are zero or more, so a negative result can only be a
    // parse result, and the caller stores after testing for that.
    int y = cmkey(t, n, help, dflt, xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    return x < 0 ? x : y;
}

// Collects the mechanisms in a local list and copies it at the very end, so an error in the third
// word leaves the old order in force. "tls ssl" ends as 5, 4 and six zeros.
int setauthtype() {
    int list[8] = {};
    int n = 0;
    bool automatic = false;
    for (; n < 8; n++) {
        // The default applies to the first word alone; a bare command therefore means "automatic",
        // while later an empty field ends the list.
        int y = cmkey(ftpauth, nftpauth, "", n == 0 ? "automatic" : "", xxstring);
        // -3 says that no further keyword was typed. It is the normal end of the list here, not an
        // error.
        if (y == -3) break;
        if (y < 0) return y;
        // "automatic" stands for the whole default list, so it cannot follow another choice, and
        // nothing more is read after it.
        if (y == 0) {
            if (n > 0) {
                vxxprintf("?Choice may only be used in first position.\r\n");
                return -9;
            }
            automatic = true;
            n = 1;
            break;
        }
        // "krb5 k5" is refused at the second word: both give 2, and list[0] already holds it.
        for (int i = 0; i < n; i++) {
            if (list[i] == y) {
                vxxprintf("\r\n?Choice has already been used.\r\n");
                return -9;
            }
        }
        list[n] = y;
    }
    int x = cmcfm();
    if (x < 0) return x;
    if (automatic || n == 0) {
        // The same list as the starting value of ftp_auth_type. The two must be changed together,
        // or "automatic" would no longer restore the start state.
        static const int dflt[8] = {2, 5, 4, 0, 0, 0, 0, 0};
        std::memcpy(ftp_auth_type, dflt, sizeof dflt);
    } else {
        // Writes the full array, so that a shorter list leaves no mechanisms behind from a longer
        // one set before.
        for (int i = 0; i < 8; i++) ftp_auth_type[i] = i < n ? list[i] : 0;
    }
    return made();
}

// Checks the offset but stores the text itself; the seconds worked out by delta2sec are used for
// nothing but the check.
int settimeoffset() {
    char *s = nullptr;
    int x = cmfld("[+-]hh[:mm[:ss]]", "+0", &s, xxstring);
    if (x < 0) return x;
    // Copied before the command is confirmed, because s points into storage of the parser, which
    // goes on parsing in cmcfm.
    std::string t = s ? s : "";
    int secs = 0;
    // "+0" is the default answer and stands for no offset, so it skips the check and is stored as
    // null. "+4:00" passes through delta2sec and is stored as typed.
    if (t != "+0" && delta2sec(t.c_str(), &secs) < 0) {
        vxxprintf("?Invalid time offset\n");
        return -9;
    }
    if ((x = cmcfm()) < 0) return x;
    makestr(&fts_sto, t == "+0" ? nullptr : t.c_str());
    return made();
}

// Used by SHOW FTP for the display style. An unknown number gives "?" rather than a null pointer,
// which the caller could not append to a string.
const char *dpyname(int v) {
    switch (v) {
    case 0: return "none";
    case 1: return "serial";
    case 2: return "fullscreen";
    case 3: return "crt";
    case 4: return "brief";
    default: return "?";
    }
}

const char *colname(int v) {
    // The position is the value, so the order must match the numbers in ftpcolxtab; inserting a
    // name in the middle would mislabel those after it.
    static const char *const names[] = {"rename", "overwrite", "backup", "append",
                                        "discard", "ask", "update", "dates-differ"};
    return v >= 0 && v < 8 ? names[v] : "?";
}

// The bounds test comes first, so a negative "not set" value never indexes the table.
const char *csname(int cs) { return cs >= 0 && cs < NFCS ? fcsinfo[cs].keyword : "?"; }

}  // namespace

// Changes the lasting setting and then the present connection. Without the copy to passivemode an
// open session would keep its old mode, since ftpopen copies ftp_psv just once, at the end of
// opening.
int dosetftppsv() {
    int x = seton(&ftp_psv);
    if (x < 0) return x;
    passivemode = ftp_psv;
    return made();
}

// Entry for the general SET command. The remote form is turned down with -2 before anything is
// parsed.
int setftp(int, int remote) { return remote ? -2 : dosetftp(); }

// Returns a negative parse result, or what the chosen setting gives: 1 when stored, and for the
// protection levels also 0 when the level could not be set.
int dosetftp() {
    int cx = cmkey(ftpset, nftpset, "", "", xxstring);
    if (cx < 0) return cx;
    int x;
    switch (cx) {
    case FTS_AUT: return onoffv(&ftp_aut);
    case FTS_CRY: return onoffv(&ftp_cry);
    case FTS_LOG: return onoffv(&ftp_log);
    case FTS_CFW: return onoffv(&ftp_cfw);
    case FTS_DBG: return onoffv(&ftp_deb);
    case FTS_USN: return onoffv(&ftp_usn);
    case FTS_TST: return onoffv(&ftp_testing);
    case FTS_XLA: return onoffv(&ftp_xla);
    case FTS_GFT: return onoffv(&get_auto);
    case FTS_DAT: return onoffv(&ftp_dates);
    case FTS_PSV: return dosetftppsv();
    case FTS_SPC:
        // As with passive mode, the choice is stored and then copied to sendport, so it holds for
        // a connection already open.
        if ((x = seton(&ftp_spc)) < 0) return x;
        sendport = ftp_spc;
        return made();
    case FTS_VBM:
        if ((x = seton(&ftp_vbx)) < 0) return x;
        ftp_vbm = ftp_vbx;
        return made();
    case FTS_PRM:
        // Takes a third value, automatic, besides on and off, which is why onoffv does not serve
        // here.
        if ((x = setonaut(&ftp_prm)) < 0) return x;
        return made();
    case FTS_CPL:
    case FTS_DPL: {
        int y = keyword(ftppro, nftppro, "", "");
        if (y < 0) return y;
        // The level is not simply stored: fts_cpl or fts_dpl does the work, and its result becomes
        // both the success flag and the return value. made() would report success even when they
        // fail.
        success = cx == FTS_CPL ? fts_cpl(y) : fts_dpl(y);
        return success;
    }
    case FTS_TYP: {
        int y = keyword(ftptyp, nftptyp, "", "");
        if (y < 0) return y;
        ftp_typ = g_ftp_typ = y;
        // Set from the comparison, so choosing text or binary also clears an earlier tenex.
        tenex = y == 6;
        return made();
    }
    case FTS_ATP: return setauthtype();
    case FTS_CNV: {
        // A bare SET FTP FILENAMES takes "automatic", value 2, the same as the starting value of
        // ftp_cnv.
        int y = keyword(ftpfntab, 3, "", "automatic");
        if (y < 0) return y;
        ftp_cnv = y;
        return made();
    }
    case FTS_ERR: {
        int y = keyword(qorp, 2, "", "");
        if (y < 0) return y;
        ftp_err = y;
        return made();
    }
    case FTS_FNC: {
        int y = keyword(ftpcolxtab, nftpcolx, "", "");
        if (y < 0) return y;
        ftp_fnc = y;
        return made();
    }
    case FTS_CSR: {
        // Uses the file character-set table, with "utf8" when nothing is typed.
        int y = keyword(fcstab, nfilc, "character-set", "utf8");
        if (y < 0) return y;
        ftp_csr = y;
        // Naming a set implies that translation is wanted. A script that needs it off must say so
        // after this command, not before.
        ftp_xla = 1;
        return made();
    }
    case FTS_STO: return settimeoffset();
    case FTS_APW: {
        char *s = nullptr;
        if ((x = cmtxt("Text", "", &s, xxstring)) < 0) return x;
        // An empty text is stored as null, which brings back the built-in anonymous password.
        makestr(&ftp_apw, s && *s ? s : nullptr);
        return made();
    }
    // The display styles are parsed by the routine for transfer displays; the argument tells it
    // that the FTP setting is meant.
    case FTS_DIS: return doxdis(2);
    // The keyword is known, but there is nothing to set: the end of the command is checked and -2
    // returned.
    case FTS_SRP:
        if ((x = cmcfm()) < 0) return x;
        return -2;
    default: return -2;
    }
}

// Words for a protection level. Unlike the session's own list it has a name for 0, "(not set)",
// and it is visible to other modules.
const char *shopl(int level) {
    switch (level) {
    case 0: return "(not set)";
    case 1: return "clear";
    case 2: return "safe";
    case 3: return "private";
    case 4: return "confidential";
    default: return "(unknown)";
    }
}

// Prints in two stages: the connection and the first settings directly, the remainder through a
// list so that it can be paged. The brief form stops after the connection part. Returns 0 in each
// case, also when the user stops the paging.
int shoftp(int brief) {
    // Not just a display: the standing type is put back as the current one, so a different ftp_typ
    // does not survive SHOW FTP.
    if (g_ftp_typ >= 0) ftp_typ = g_ftp_typ;
    // Counts header lines for the paging below. The server type takes an extra line when
    // connected, so hdr is then 3.
    int hdr = 2;
    vxxprintf("\n");
    vxxprintf("FTP connection:                 %s\n", connected && ftp_host ? ftp_host : "(none)");
    if (connected) {
        vxxprintf("FTP server type:                %s\n", ftp_srvtyp[0] ? ftp_srvtyp : "(unknown)");
        hdr++;
    }
    if (ftpisloggedin())
        vxxprintf("Logged in as:                   %s\n",
                  ftp_logname && *ftp_logname ? ftp_logname : "(unknown)");
    else
        vxxprintf("Not logged in\n");
    if (brief) return 0;

    const char *type = ftp_typ == 0 ? "text" : ftp_typ == 1 ? "binary" : ftp_typ == 6 ? "tenex" : "?";
    vxxprintf("\nSET FTP values:\n\n");
    vxxprintf(" ftp anonymous-password:        %s\n", ftp_apw && *ftp_apw ? ftp_apw : "(default)");
    vxxprintf(" ftp auto-login:                %s\n", showoff(ftp_log));
    vxxprintf(" ftp auto-authentication:       %s\n", showoff(ftp_aut));
    vxxprintf(" ftp type:                      %s\n", type);
    vxxprintf(" ftp get-filetype-switching:    %s\n", showoff(get_auto));
    // Just the lowest bit is shown as on or off.
    vxxprintf(" ftp dates:                     %s\n", showoff(ftp_dates & 1));
    vxxprintf(" ftp error-action:              %s\n", ftp_err ? "quit" : "proceed");
    vxxprintf(" ftp filenames:                 %s\n",
              ftp_cnv == 2 ? "auto" : ftp_cnv == 1 ? "converted" : "literal");
    vxxprintf(" ftp debug                      %s\n", showoff(ftp_deb));
    vxxprintf(" ftp passive-mode:              %s\n", showoff(ftp_psv));
    vxxprintf(" ftp permissions:               %s\n", showooa(ftp_prm));
    vxxprintf(" ftp verbose-mode:              %s\n", showoff(ftp_vbx));
    vxxprintf(" ftp send-port-commands:        %s\n", showoff(ftp_spc));
    vxxprintf(" ftp unique-server-names:       %s\n", showoff(ftp_usn));
    // With ftp_fnc at -1 the general file collision setting is shown, the one that applies when
    // FTP has none of its own.
    vxxprintf(" ftp collision:                 %s\n", colname(ftp_fnc == -1 ? fncact : ftp_fnc));
    vxxprintf(" ftp server-time-offset:        %s\n", fts_sto ? fts_sto : "(none)");
    vxxprintf(" ftp character-set-translation: %s\n", showoff(ftp_xla));

    // The rest is paged: what is already on the screen counts.
    std::vector<std::string> more;
    // Each element is one unit for the pager. Text is gathered first because the page breaks can
    // fall between any two elements.
    auto add = [&more](std::string s) { more.push_back(std::move(s)); };
    add(std::string(" ftp server-character-set:      ") + csname(ftp_csr) + "\n");
    add(std::string(" file character-set:            ") + csname(fcharset) + "\n");
    // The same fallback as for collisions: -1 means that FTP follows the general transfer display.
    add(std::string(" ftp display:                   ") + dpyname(ftp_dis == -1 ? fdispla : ftp_dis) +
        "\n");
    struct { const char *name; int on; } feats[] = {
        {" AUTH", ftp_aut}, {" FEAT", featok}, {" MDTM", mdtmok}, {" MLST", mlstok}, {" SIZE", sizeok},
    };
    std::string en, dis;
    // The condition picks the string to append to. With mlstok at 0 and the others at 1, en
    // becomes " AUTH FEAT MDTM SIZE" and dis " MLST"; an empty group gets no line.
    for (const auto &f : feats) (f.on ? en : dis) += f.name;
    if (!en.empty()) add(" enabled:                      " + en + "\n");
    if (!dis.empty()) add(" disabled:                     " + dis + "\n");
    // The three known values decide whether the bare GET and PUT commands mean FTP, the program's
    // own protocol, or an automatic choice.
    add(std::string(" get-put-remote:                ") +
        (ftpget == 1 ? "ftp" : ftpget == 0 ? "tolvex" : ftpget == 2 ? "auto" : "?") + "\n");
    add("\n");
    add("Available security methods:    GSSAPI \n\n");
    add(std::string(" ftp authtype:                  ") + (auth_type ? auth_type : "(none)") + "\n");
    add(std::string(" ftp auto-encryption:           ") + showoff(ftp_cry) + "\n");
    add(std::string(" ftp credential-forwarding:     ") + showoff(ftp_cfw) + "\n");
    add(std::string(" ftp command-protection-level:  ") + shopl(ftp_cpl) + "\n");
    add(std::string(" ftp data-protection-level:     ") + shopl(ftp_dpl) + "\n");
    add(std::string(" ftp secure proxy:              ") + shopl(ssl_ftp_proxy) + "\n");
    add("\n");
    // An estimate of the lines already printed above: 22 when not connected, 23 when connected.
    // Add to 20 when a directly printed setting is added.
    int n = 20 + hdr;
    for (const auto &l : more) {
        // Three rows are held back. On a 24-row screen the limit is 21, and 22 + 1 already passes
        // it, so the question comes before the first paged line. On 36 rows the limit is 33, and
        // eleven lines fit first when not connected.
        if (n + 1 > cmd_rows - 3) {
            if (!askmore()) return 0;
            // After the user goes on, a fresh screen is counted from zero.
            n = 0;
        }
        vxxprintf("%s", l.c_str());
        n++;
    }
    return 0;
}

// ---- HELP FTP ---------------------------------------------------------------------------

namespace {

struct helptext {
    // A number and not a keyword, so synonyms that share a number in ftpcmdtab share the help text
    // too.
    int value;                 // ftpcmdtab value, 0 the general text
    const char *const *lines;  // ended by ""
};

// Shown for HELP FTP with no subcommand, and also for a subcommand that has no text of its own.
// Since "" marks the end, a blank line inside one of these texts would cut it short.
const char *const hxxftp[] = {
    "Syntax: FTP subcommand [ operands ]",
    "  Makes an FTP connection, or sends a subcommand to the FTP server.",
    "  To see a list of available FTP subcommands, type \"ftp ?\".",
    "  and then use HELP FTP xxx to get help about subcommand xxx.",
    "  Also see HELP SET FTP, HELP SET GET-PUT-REMOTE, and HELP FIREWALL.",
    ""};
const char *const hftpacc[] = {
    "Syntax: FTP ACCOUNT text",
    "  Sends an account designator to an FTP server that needs one.",
    "  Some servers use it for disk-access passwords.",
    ""};
const char *const hftpapp[] = {
    "Syntax: FTP APPEND filname",
    "  Equivalent to PUT, but the file is appended to the remote file.",
    ""};
const char *const hftpcwd[] = {
    "Syntax: [ FTP ] CD directory",
    "  Asks the FTP server to change to the given directory.",
    "  Synonyms: CWD, RCD, RCWD.",
    ""};
const char *const hftpchm[] = {
    "Syntax: FTP CHMOD filename permissions",
    "  Changes the permissions of the remote file, in the server's own syntax",
    "  (octal for UNIX servers).  Also see PUT /PERMISSIONS.",
    ""};
const char *const hftpcls[] = {
    "Syntax: [ FTP ] BYE",
    "  Logs out from the FTP server and closes the FTP connection.",
    "  Synonym: CLOSE.",
    ""};
const char *const hftpdir[] = {
    "Syntax: FTP DIRECTORY [ filespec ]",
    "  Asks the server for a listing of the files that match the filespec,",
    "  in the server's own syntax.  Synonym: RDIRECTORY.",
    ""};
const char *const hftpget[] = {
    "Syntax: [ FTP ] GET [ options ] filename [ as-name ]",
    "  Downloads one file, storing it under the as-name if given, else under",
    "  the name it arrives with, converted.  The options are those of MGET.",
    ""};
const char *const hftpidl[] = {
    "Syntax: FTP IDLE [ number ]",
    "  Without a number, asks the server for its idle limit; with a number",
    "  of seconds, asks it to set the limit to that number.",
    ""};
const char *const hftpmde[] = {
    "Syntax: FTP DELETE [ switches ] filespec",
    "  Deletes the remote files that match the filespec.  There is no",
    "  distinction between single and multiple deletion (MDELETE).  Switches:",
    "  /ERROR-ACTION, /EXCEPT, /FILENAMES, /LARGER-THAN, /NODOTFILES, /QUIET,",
    "  /RECURSIVE (depends on server), /SUBDIRECTORIES, /SMALLER-THAN.",
    ""};
const char *const hftpmge[] = {
    "Syntax: [ FTP ] MGET [ options ] filespec [ filespec [ filespec ... ] ]",
    "  Downloads the files that match each filespec.  Options:",
    "  /AS-NAME:       the name to store a single file under",
    "  /BINARY, /TEXT, /TENEX: the transfer mode",
    "  /COLLISION:     what to do with an existing local file",
    "  /DATES-DIFFER:  get only files whose dates differ from the local ones",
    "  /DELETE:        delete each remote file after it was received",
    "  /EXCEPT:        names not to get",
    "  /FILENAMES:     literal or converted names",
    "  /LARGER-THAN, /SMALLER-THAN: size limits",
    "  /LISTFILE:      a file holding the names to get",
    "  /MOVE-TO, /RENAME-TO: what to do with each received file",
    "  /NAMELIST:      store the list of names instead of the files",
    "  /QUIET:         no messages",
    "  /RECOVER:       continue an interrupted download",
    "  /RECURSIVE:     descend into directories",
    "  /SERVER-CHARACTER-SET, /LOCAL-CHARACTER-SET: text translation",
    "  /TO-SCREEN:     show the files instead of storing them",
    "  /UPDATE:        get only files newer than the local ones",
    ""};
const char *const hftpmkd[] = {
    "Syntax: FTP MKDIR directory",
    "  Creates a directory on the server.  Synonyms: REMOTE MKDIR, RMKDIR.",
    ""};
const char *const hftpmod[] = {
    "Syntax: FTP MODTIME filename",
    "  Shows the server's modification time of the file.  The server gives it",
    "  all numeric, yyyymmddhhmmss, with optional digits of a fraction.",
    ""};
const char *const hftpmpu[] = {
    "Syntax: [ FTP ] MPUT [ switches ] filespec [ filespec [ filespec ... ] ]",
    "  Uploads the files that match each filespec.  Switches:",
    "  /AS-NAME:       the name to store a single file under",
    "  /BINARY, /TEXT, /TENEX: the transfer mode",
    "  /DATES-DIFFER, /UPDATE: send only files that changed",
    "  /DELETE:        delete each local file after it was sent",
    "  /EXCEPT:        names not to send",
    "  /FILENAMES:     literal or converted names",
    "  /LARGER-THAN, /SMALLER-THAN: size limits",
    "  /LISTFILE:      a file holding the names to send",
    "  /MOVE-TO, /RENAME-TO: what to do with each file sent",
    "  /PERMISSIONS:   send the files' permissions",
    "  /QUIET:         no messages",
    "  /RECOVER:       continue an interrupted upload",
    "  /RECURSIVE:     descend into directories",
    "  /SIMULATE:      show what would be sent",
    "  /SERVER-CHARACTER-SET, /LOCAL-CHARACTER-SET: text translation",
    "  /UNIQUE-SERVER-NAMES: ask the server for unique names",
    ""};
// The ports named here are the fallbacks in ftpopen, and /NOINIT is what ftp_init tests as
// ftp_noinit; a change there has to be repeated in this text.
const char *const hftpopn[] = {
    "Syntax: FTP [ OPEN ] [ { /SSL, /TLS } ] hostname [ port ] [ switches ]",
    "  Opens a connection to an FTP server, on port 21 unless given (990 with",
    "  /SSL or /TLS).  Switches:",
    "  /ANONYMOUS:     log in anonymously",
    "  /USER:name      the user name to log in with",
    "  /PASSWORD:text  the password",
    "  /ACCOUNT:text   the account",
    "  /ACTIVE, /PASSIVE: the data connection mode for this connection",
    "  /NOINIT:        do not send REST, STRU and MODE at the start",
    ""};
const char *const hftpput[] = {
    "Syntax: [ FTP ] PUT [ switches ] filespec [ as-name ]",
    "  Like MPUT, with one file specification and an optional as-name.",
    ""};
const char *const hftppwd[] = {
    "Syntax: FTP PWD",
    "  Shows the server's current directory.  Synonyms: REMOTE PWD, RPWD.",
    ""};
const char *const hftprge[] = {
    "Syntax: FTP REGET",
    "  Synonym for GET /RECOVER.",
    ""};
const char *const hftpren[] = {
    "Syntax: FTP RENAME name1 name2",
    "  Asks the server to rename the file name1 to name2.  Single files only,",
    "  no wildcards.",
    ""};
// Matches ftp_reset, which sends REIN and clears loggedin but leaves the socket open.
const char *const hftpres[] = {
    "Syntax: FTP RESET",
    "  Logs the session out without closing the connection.",
    ""};
const char *const hftphlp[] = {
    "Syntax: FTP HELP [ command [ subcommand... ] ]",
    "  Asks the FTP server for help.  Synonyms: REMOTE HELP, RHELP.",
    ""};
const char *const hftprmd[] = {
    "Syntax: FTP RMDIR directory",
    "  Removes a directory on the server; usually it must be empty.",
    "  Synonyms: REMOTE RMDIR, RRMDIR.",
    ""};
const char *const hftpsta[] = {
    "Syntax: FTP STATUS [ filename ]",
    "  Asks the server for its status, or for details of a file.",
    ""};
const char *const hftpsit[] = {
    "Syntax: FTP SITE text",
    "  Sends a site-specific command to the server.",
    ""};
const char *const hftpsiz[] = {
    "Syntax: FTP SIZE filename",
    "  Asks the server for the size of a file, as a number.",
    ""};
const char *const hftpsys[] = {
    "Syntax: FTP SYSTEM",
    "  Asks the server which operating system it runs on.",
    ""};
const char *const hftpuma[] = {
    "Syntax: FTP UMASK number",
    "  Sets the file-creation mask on the server; mainly UNIX servers.",
    ""};
const char *const hftpcdu[] = {
    "Syntax: FTP CDUP",
    "  Changes the server's directory to its parent.  Synonym: FTP UP.",
    ""};
// The prompt described here comes from ftp_user, which asks when the server wants a password and
// none was given.
const char *const hftpusr[] = {
    "Syntax: FTP USER username [ password [ account ] ]",
    "  Logs in when not logged in, after SET FTP AUTOLOGIN OFF or a failed",
    "  automatic login.  A password the server needs and was not given is",
    "  asked for.  Synonym: FTP LOGIN.",
    ""};
const char *const hftpquo[] = {
    "Syntax: FTP QUOTE text",
    "  Sends the text to the server as it stands, as a protocol command.",
    ""};
const char *const hftptyp[] = {
    "Syntax: FTP TYPE { TEXT, BINARY, TENEX }",
    "  Sets the transfer type.  ASCII is a synonym for TEXT; TENEX is for",
    "  8-bit files to and from 36-bit systems.",
    ""};
const char *const hftpfea[] = {
    "Syntax: FTP FEATURES",
    "  Asks the server for the special features it supports.",
    ""};
const char *const hftpopt[] = {
    "Syntax: FTP OPTIONS",
    "  Sets options of a protocol command on the server; few servers support it.",
    ""};
const char *const hftpchk[] = {
    "Syntax: FTP CHECK remote-filespec",
    "  Succeeds when the named remote file exists, or, with wildcards, when",
    "  at least one file matches.",
    ""};
const char *const hftpvdi[] = {
    "Syntax: FTP VDIRECTORY [ filespec ]",
    "  Verbose listings, for servers such as TOPS-20 whose DIRECTORY shows only",
    "  the names.",
    ""};
// The five names are the ones SHOW FTP lists under enabled and disabled, in the same order.
const char *const hftpena[] = {
    "Syntax: FTP ENABLE { AUTH, FEAT, MDTM, MLST, SIZE }",
    "  Allows the use of a protocol command again.  SHOW FTP lists the state.",
    ""};
const char *const hftpdis[] = {
    "Syntax: FTP DISABLE { AUTH, FEAT, MDTM, MLST, SIZE }",
    "  Stops the use of a protocol command.  SHOW FTP lists the state.",
    ""};

// Searched from top to bottom by number, so the order is free. The entry with 0 serves the general
// text, as doftphlp turns a missing keyword into 0.
const helptext helptab[] = {
    {0, hxxftp},        {FTP_ACC, hftpacc}, {FTP_APP, hftpapp}, {FTP_CWD, hftpcwd},
    {FTP_CHM, hftpchm}, {FTP_CLS, hftpcls}, {FTP_DIR, hftpdir}, {FTP_GET, hftpget},
    {FTP_IDL, hftpidl}, {FTP_MDE, hftpmde}, {FTP_MGE, hftpmge}, {FTP_MKD, hftpmkd},
    {FTP_MOD, hftpmod}, {FTP_MPU, hftpmpu}, {FTP_OPN, hftpopn}, {FTP_PUT, hftpput},
    {FTP_PWD, hftppwd}, {FTP_RGE, hftprge}, {FTP_REN, hftpren}, {FTP_RES, hftpres},
    {FTP_HLP, hftphlp}, {FTP_RMD, hftprmd}, {FTP_STA, hftpsta}, {FTP_SIT, hftpsit},
    {FTP_SIZ, hftpsiz}, {FTP_SYS, hftpsys}, {FTP_UMA, hftpuma}, {FTP_CDU, hftpcdu},
    {FTP_USR, hftpusr}, {FTP_QUO, hftpquo}, {FTP_TYP, hftptyp}, {FTP_FEA, hftpfea},
    {FTP_OPT, hftpopt}, {FTP_CHK, hftpchk}, {FTP_VDI, hftpvdi}, {FTP_ENA, hftpena},
    {FTP_DIS, hftpdis},
};

// HELP SET FTP: the text of each parameter.
struct sethelp {
    // One of the FTS codes, the number ftpset gives for the keyword.
    int value;
    // One string with its own line ends, printed as it stands, unlike the line arrays used for
    // HELP FTP. It must therefore finish with a newline.
    const char *text;
};
// Also searched in sequence, so entries may stand in any order. A code with no entry is not an
// error: FTS_SRP has none, and dosetftphlp then says that no help is available.
const sethelp sethelptab[] = {
    {FTS_AUT, "\nSyntax:SET FTP AUTOAUTHENTICATION { ON, OFF }\n"
              "  Tells whether authentication should be negotiated by the FTP OPEN\n"
              "  command.  Default is ON.\n"},
    {FTS_CRY, "\nSET FTP AUTOENCRYPTION { ON, OFF }\n"
              "  Tells whether encryption (privacy) should be negotiated by the FTP OPEN\n"
              "  command.  Default is ON.\n"},
    {FTS_LOG, "\nSyntax: SET FTP AUTOLOGIN { ON, OFF }\n"
              "  Tells whether an automatic login should be done as part of connecting\n"
              "  to an FTP server.\n"},
    {FTS_CPL, "\nSyntax: SET FTP COMMAND-PROTECTION-LEVEL { CLEAR, CONFIDENTIAL, PRIVATE, SAFE }\n"
              "  The protection level of the command channel.\n"},
    {FTS_DPL, "\nSyntax: SET FTP DATA-PROTECTION-LEVEL { CLEAR, CONFIDENTIAL, PRIVATE, SAFE }\n"
              "  The protection level of the data channel.\n"},
    {FTS_CFW, "\nSyntax: SET FTP CREDENTIAL-FORWARDING { ON, OFF }\n"
              "  Tells whether end-user credentials are to be forwarded to the server\n"
              "  when the authentication method supports it (GSSAPI-KRB5 only).\n"},
    {FTS_DBG, "\nSyntax: SET FTP DEBUG { ON, OFF }\n"
              "  Whether to print FTP protocol messages.\n"},
    {FTS_PSV, "\nSyntax: SET FTP PASSIVE-MODE { ON, OFF }\n"
              "  Whether passive data connections are used; they help through firewalls.\n"
              "  ON by default.\n"},
    {FTS_SPC, "\nSyntax: SET FTP SEND-PORT-COMMANDS { ON, OFF }\n"
              "  Whether a new PORT command is sent for each task.\n"},
    {FTS_TYP, "\nSyntax: SET FTP TYPE { TEXT, BINARY, TENEX }\n"
              "  The default transfer mode.  TENEX is for 36-bit systems.\n"},
    {FTS_USN, "\nSyntax: SET FTP UNIQUE-SERVER-NAMES { ON, OFF }\n"
              "  Whether the server is asked for unique names for uploads that would\n"
              "  replace a file.  Default OFF.\n"},
    {FTS_VBM, "\nSyntax: SET FTP VERBOSE-MODE { ON, OFF }\n"
              "  Whether all responses from the server are shown.  OFF by default.\n"},
    {FTS_ATP, "\nSyntax: SET FTP AUTHTYPE name [ name [ ... ] ]\n"
              "  The ordered list of authentication methods used when AUTOAUTHENTICATION\n"
              "  is ON.  The default list is GSSAPI-KRB5, SRP, KERBEROS_V4, TLS, SSL.\n"},
    {FTS_CNV, "\nSyntax: SET FTP FILENAMES { AUTO, CONVERTED, LITERAL }\n"
              "  How file names are sent and received.  AUTO decides by the server's\n"
              "  operating-system type.  Default AUTO.\n"},
    {FTS_TST, "\nSyntax: SET FTP PROGRESS-MESSAGES { ON, OFF }\n"
              "  Whether locally generated feedback is shown for each non-transfer\n"
              "  command.\n"},
    {FTS_PRM, "\nSyntax: SET FTP PERMISSIONS { AUTO, ON, OFF }\n"
              "  Whether the permissions of uploaded files are sent.  OFF by default;\n"
              "  AUTO sends them only when client and server have the same OS type.\n"},
    {FTS_XLA, "\nSET FTP CHARACTER-SET-TRANSLATION { ON, OFF }\n"
              "  Whether text files are translated between character sets.  OFF by\n"
              "  default.\n"},
    {FTS_CSR, "\nSyntax: SET FTP SERVER-CHARACTER-SET name\n"
              "  The character set of text files on the server.  Type \"?\" for a menu.\n"},
    {FTS_ERR, "\nSyntax: SET FTP ERROR-ACTION { QUIT, PROCEED }\n"
              "  What to do when a file of a group fails: quit the group, or proceed\n"
              "  with the next file.\n"},
    {FTS_FNC, "\nSyntax: SET FTP COLLISION { BACKUP, RENAME, UPDATE, DISCARD, APPEND, OVERWRITE }\n"
              "  What to do when a downloaded file already exists here.\n"},
    {FTS_GFT, "\nSyntax: SET FTP GET-FILETYPE-SWITCHING { ON, OFF }\n"
              "  Whether GET and MGET choose TEXT, BINARY or TENEX per file from\n"
              "  SET FILE TEXT-PATTERNS and BINARY-PATTERNS.  ON by default.  Also see\n"
              "  SHOW PATTERNS and HELP SET FILE.\n"},
    {FTS_DAT, "\nSyntax: SET FTP DATES { ON, OFF }\n"
              "  Whether the dates of downloaded files are set from the server's.  ON by\n"
              "  default.  The dates of uploaded files cannot be set, and not all servers\n"
              "  support it.\n"},
    {FTS_STO, "\nSyntax: SET FTP SERVER-TIME-OFFSET +hh[:mm[:ss]] or -hh[:mm[:ss]]\n"
              "  The offset of the server's clock; sign required, hours required.\n"
              "  Example: +4 = +4:00 = +4:00:00 (add 4 hours).\n"},
    {FTS_APW, "\nSyntax: SET FTP ANONYMOUS-PASSWORD [ text ]\n"
              "  The password for anonymous logins, instead of the built-in default (the\n"
              "  user name and the host name joined by an at sign).  No text restores\n"
              "  the default.\n"},
    {FTS_DIS, "\nSET FTP DISPLAY { BRIEF, FULLSCREEN, CRT, ... }\n"
              "  Like SET TRANSFER DISPLAY, but for FTP only.\n"},
};

}  // namespace

// Turns the subcommand into its number and hands the matching lines to hmsga, whose result is
// returned.
int doftphlp() {
    int y = cmkey(ftpcmdtab, nftpcmd, "", "", xxstring);
    // -3 means that no subcommand was typed and is a valid request for the general text. Other
    // negative results go back to the parser.
    if (y < 0 && y != -3) return y;
    if (y == -3) y = 0;
    for (const auto &h : helptab)
        if (h.value == y) return hmsga(h.lines);
    // Reached when a subcommand is in ftpcmdtab but not in helptab, so a new subcommand gets the
    // general text until it has one.
    return hmsga(hxxftp);
}

// Help for one SET FTP parameter. It reads the same keyword table as dosetftp, so hidden short
// forms work as well: "cpl" finds the text of the command protection level.
int dosetftphlp() {
    int y = cmkey(ftpset, nftpset, "", "", xxstring);
    if (y < 0 && y != -3) return y;
    // Taken before cmcfm, which parses on and may overwrite atmbuf; the last message still needs
    // the word as typed.
    std::string typed = atmbuf ? atmbuf : "";
    int x = cmcfm();
    if (x < 0) return x;
    // Tested after the confirmation, so that the general syntax is printed once the command is
    // complete, not while it is still being typed.
    if (y == -3) {
        vxxprintf("\nSyntax: SET FTP parameter value\n");
        vxxprintf("  Type \"help set ftp ?\" for a list of parameters.\n");
        vxxprintf("  Type \"help set ftp xxx\" for information about setting\n");
        vxxprintf("  parameter xxx.  Type \"show ftp\" for current values.\n\n");
        return 0;
    }
    for (const auto &h : sethelptab) {
        if (h.value == y) {
            vxxprintf("%s", h.text);
            return 0;
        }
    }
    // "help set ftp srp" ends here: the keyword is accepted, but no entry carries its code. The
    // result is still 0, as for a text that was found.
    vxxprintf("Sorry, help not available for \"set ftp %s\"\n", typed.c_str());
    return 0;
}
