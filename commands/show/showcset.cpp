// SHOW CHARACTER-SETS, LANGUAGES, ASSOCIATIONS, TERMINAL and TRANSMIT: the character sets
// of file transfer and of the terminal, the terminal settings and those of TRANSMIT.
//
// A terminal set is a file-set number or CS_TRANSPARENT, which has no row of fcsinfo: every
// name is looked up through csword, which answers "" outside the table.
#include "commands/show/showcset.h"

#include "charsets/csets.h"
#include "commands/set/setscript.h"
#include "commands/set/setterm.h"
#include "commands/show/showcmd.h"
#include "commands/transfer/transfer.h"
#include "connect/xlate.h"
#include "core/showtext.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/lexer.h"
#include "protocol/sendfile.h"

#include <cstdlib>
#include <cstring>

namespace {

// Prints the file-transfer, terminal and TRANSMIT settings held in global variables as labelled
// console text. Set numbers become words through csword, whose range check comes before the table
// read and which gives an empty string for a row without a keyword, so the result can go straight
// to %s. shocharset supplies the file-transfer half of shocsets and shoparl, and shotcs the
// terminal line of shocsets and shotrm. showassoc pauses as it prints and can end early, while the
// others run straight through.
const char *csword(const csinfo *tab, int n, int cs) {
    return cs >= 0 && cs < n && tab[cs].keyword ? tab[cs].keyword : "";
}
const char *fword(int cs) { return csword(fcsinfo, NFCS, cs); }
const char *tword(int cs) { return csword(tcsinfo, NTCS, cs); }

const char *xfrmword(int v) { return v == 0 ? "automatic" : v == 1 ? "manual" : ""; }

}  // namespace

void shocharset() {
    dodebug(DEB_NUM, "SHOW FILE CHAR", "", fcharset);
    vxxprintf("\n");
    vxxprintf(" Transfer Translation: %s\n", showoff(xfrxla));
    // The lines that follow are still printed, so the user can see what would apply once
    // translation is on.
    if (!xfrxla) vxxprintf(" Because transfer translation is off, the following are ignored:\n\n");
    // The size and name below are read from fcsinfo directly, not through csword, so they need
    // this range check of their own.
    const bool known = fcharset >= 0 && fcharset < NFCS;
    const int size = known ? fcsinfo[fcharset].size : 0;
    vxxprintf(" File Character-Set: %s (%s), %s\n", fword(fcharset),
              known && fcsinfo[fcharset].name ? fcsinfo[fcharset].name : "",
              size == 128 ? "7-bit" : size == 256 ? "8-bit" : "multibyte");
    vxxprintf(" File Scan: %s\n", showoff(filepeek));
    vxxprintf("   Default 7bit-Character-Set: %s\n", fword(dcset7));
    vxxprintf("   Default 8bit-Character-Set: %s\n", fword(dcset8));
    vxxprintf(" Transfer Character-Set");
    // The transparent choice prints as one word; a real set prints its keyword with its longer
    // name in parentheses.
    if (tcharset == TC_TRANSPARENT) vxxprintf(": Transparent");
    else
        vxxprintf(": %s (%s)", tword(tcharset),
                  tcharset > 0 && tcharset < NTCS && tcsinfo[tcharset].name ? tcsinfo[tcharset].name
                                                                          : "");
    vxxprintf("\n");
    vxxprintf(" SEND character-set-selection: %s\n", xfrmword(s_cset));
    vxxprintf(" RECEIVE character-set-selection: %s\n", xfrmword(r_cset));
    if (s_cset == 0 || r_cset == 0)
        vxxprintf(" (Use SHOW ASSOCIATIONS to list automatic character-set selections.)\n");
}

// The arguments are local then remote, but the line prints remote first. Each path ends with a
// newline, so callers add none.
void shotcs(int lcs, int rcs) {
    dodebug(DEB_NUM, "TERM LOCAL CSET", "", lcs);
    dodebug(DEB_NUM, "TERM REMOTE CSET", "", rcs);
    vxxprintf(" Terminal character-set: ");
    // One transparent side is enough: the pair then has no translation to describe and no names
    // are looked up.
    if (lcs == CS_TRANSPARENT || rcs == CS_TRANSPARENT) {
        vxxprintf("transparent\n");
        return;
    }
    vxxprintf("%s (remote) %s (local)\n", fword(rcs), fword(lcs));
    // Equal sets need no set in between, so the via line is left out.
    if (lcs == rcs) return;
    // Indexed by the number gettcs returns, so the order of the words matters. A new word also
    // needs the upper bound of 8 raised below.
    static const char *const via[] = {"transparent",  "ascii",     "latin1-iso",
                                      "latin2-iso",   "cyrillic-iso", "japanese-euc",
                                      "hebrew-iso",   "greek-iso", "latin9-iso"};
    const int t = gettcs(rcs, lcs);
    const char *name = t >= 0 && t <= 8 ? via[t] : "transparent";
    // The intermediate set is named only when it differs from both ends. If gettcs returns 2 and
    // the local set is itself latin1-iso, the first strcmp gives 0 and nothing more is printed.
    if (std::strcmp(name, fword(lcs)) && std::strcmp(name, fword(rcs)))
        vxxprintf("                         (via %s)\n", name);
}

int shocsets() {
    shocharset();
    vxxprintf("\n Unknown-Char-Set: %s\n", unkcs ? "Keep" : "Discard");
    shotcs(tcsl, tcsr);
    vxxprintf("\n");
    return 1;
}

void shoparl() {
    // Language 0 is answered before langs is read; any other value is used as an index without a
    // check, so it must be a valid row.
    vxxprintf("\nLanguage-specific translation rules: %s\n",
              language == 0 ? "none" : langs[language].description);
    shocharset();
    vxxprintf("\n\n");
}

void showassoc() {
    // Four lines are out before the first row: a blank, the title, another blank and the column
    // heading.
    int n = 4;
    vxxprintf("\nFor incoming files:\n\n");
    vxxprintf("Transfer Character-Set   File Character-Set\n");
    // The transfer sets are listed from row 1, while the file sets further down start at row 0.
    for (int i = 1; i < NTCS; i++) {
        const int f = axcset[i];
        // An association outside the table, or one whose row has no keyword, shows as (none).
        const char *w = f >= 0 && f < NFCS && *fword(f) ? fword(f) : "(none)";
        vxxprintf(" %-25s%s\n", tword(i), w);
        if (!shomore(&n)) return;
    }
    vxxprintf("\nFor outbound files:\n\n");
    // The title above is three lines long: two are added here and the shomore call that follows
    // stands for the third.
    n += 2;
    if (!shomore(&n)) return;
    vxxprintf("File Character-Set       Transfer Character-Set\n");
    if (!shomore(&n)) return;
    for (int i = 0; i < NFCS; i++) {
        const int t = afcset[i];
        const char *w = t >= 0 && t < NTCS && *tword(t) ? tword(t) : "(none)";
        vxxprintf(" %-25s%s\n", fword(i), w);
        if (!shomore(&n)) return;
    }
}

void shotrm() {
    const char *pair = " %19s: %-13s  %13s: %-15s\n";
    vxxprintf("\n");
    vxxprintf("Terminal parameters:\n");
    // Each value is a digit and a padded word: 1 + 12 makes the 13 columns of the left value in
    // pair, and 1 + 14 the 15 of the right one.
    vxxprintf(" %19s: %1d%-12s  %13s: %1d%-14s\n", "Bytesize: Command", cmdmsk == 255 ? 8 : 7,
              " bits", "Terminal", cmask == 255 ? 8 : 7, " bits");
    // getenv gives null when TERM is unset, which must not reach %s.
    const char *term = std::getenv("TERM");
    vxxprintf(pair, "Type", term ? term : "(unknown)", "Print", showoff(tt_print));
    vxxprintf(pair, "Echo", duplex ? "local" : "remote", "Locking-shift", showoff(sosi));
    vxxprintf(pair, "Newline-mode", showoff(tnlm), "Cr-display", tt_crd ? "crlf" : "normal");
    // The error action is worth showing only while autodownload is on, so adl_err is not looked at
    // when autodl is 0.
    vxxprintf(pair, "APC", apcstatus == 1 ? "on" : apcstatus == 0 ? "off" : "unchecked",
              "Autodownload",
              autodl == 0 ? "off" : adl_err ? "on, error stop" : "on, error continue");
    ttgwsiz();
    vxxprintf(" %19s: %-13d  %13s: %-15d\n", "Height", tt_rows, "Width", tt_cols);
    vxxprintf(pair, "Debug", showoff(debses), "Session log", seslog ? sesfil : "(none)");
    vxxprintf(" %19s: %-13d  %13s: %s\n", "Idle-timeout", tt_idlelimit, "Idle-action", getiact());
    // Only the first trigger fits here; SHOW TRIGGER lists them all.
    vxxprintf(" %19s: %-13s\n", "Trigger", tt_trigger[0] ? tt_trigger[0] : "(none)");
    vxxprintf(" %19s: %-13s\n\n", "Suspend", showoff(suspend));
    vxxprintf("\n");
    shoesc(escape);
    shotcs(tcsl, tcsr);
}

int shoxmit() {
    vxxprintf("\n");
    vxxprintf(" File type:                       %s\n", binary ? "binary" : "text");
    vxxprintf(" File character-set:              %s\n", fword(fcharset));
    vxxprintf(" Terminal character-set (remote): %s\n", fword(tcsr));
    vxxprintf(" Terminal character-set (local):  %s\n", fword(tcsl));
    vxxprintf(" Terminal bytesize:               %d\n", cmask == 255 ? 8 : 7);
    vxxprintf(" Terminal echo:                   %s\n", duplex ? "local" : "remote");
    vxxprintf(" Transmit EOF:                    ");
    if (!xmitbuf[0]) {
        vxxprintf("(none)\n");
    } else {
        // The bytes are read as unsigned so that those from 128 up do not turn negative and pass
        // the control-character test.
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(xmitbuf); *p; p++) {
            // Adding 64 gives the caret letter: byte 4 becomes 68 and prints as ^D, byte 13 prints
            // as ^M.
            if (*p < 32) vxxprintf("^%c", *p + 64);
            else vxxprintf("%c", *p);
        }
        vxxprintf("\n");
    }
    if (xmitf) vxxprintf(" Transmit Fill:                   %d\n", xmitf);
    else vxxprintf(" Transmit Fill:                   (none)\n");
    vxxprintf(" Transmit Linefeed:               %s\n", showoff(xmitl));
    // Zero means no prompt character. Otherwise both the number and its chartostr form are shown,
    // since the character may not be printable.
    if (xmitp) vxxprintf(" Transmit Prompt:                 %d (%s)\n", xmitp, chartostr(xmitp));
    else vxxprintf(" Transmit Prompt:                 (none)\n");
    vxxprintf(" Transmit Echo:                   %s\n", showoff(xmitx));
    vxxprintf(" Transmit Locking-Shift:          %s\n", showoff(xmits));
    vxxprintf(" Transmit Pause:                  %d (millisecond%s)\n", xmitw, xmitw == 1 ? "" : "s");
    vxxprintf(" Transmit Timeout:                %d (second%s)\n", xmitt, xmitt == 1 ? "" : "s");
    vxxprintf("\n");
    return 1;
}
