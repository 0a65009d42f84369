// SHOW PROTOCOL, FILE, TRANSFER, ATTRIBUTES, PATTERNS, STREAMING, SERVER and SEND-LIST:
// the file-transfer settings and what the last transfer did.
//
// Reports only read.  Text that came from a peer (the last file received) is shown with
// its control characters as ^X, and the server's password never appears.
#include "commands/show/showxfer.h"

#include "charsets/csets.h"
#include "commands/show/showcmd.h"
#include "commands/transfer/transfer.h"
#include "core/showtext.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/ftype.h"
#include "core/globals.h"
#include "core/tables.h"
#include "protocol/xferdisp.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/cmdloop.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"
#include "protocol/xferfile.h"

#include <cstring>
#include <string>

namespace {

// Prints the file-transfer settings by reading globals and writing label-and-value lines to the
// console, with small helpers that turn codes, flags and null pointers into printable words. The
// two long reports, shofil and shoserver, hand a line counter to shomore after their counted lines
// and return as soon as it answers 0; the other reports print straight through. shoparp and
// shoxfer share one helper for the locking-shift state, so both word it alike. The int results are
// fixed values for the dispatcher and do not tell whether the user cut a report short.
const char *none(const char *s) { return s && *s ? s : "(none)"; }

constexpr int maxnam = 255;   // the longest file name the file layer takes

// A code outside 0 to NTCS-1, or an entry without a keyword, gives an empty string, so callers can
// pass the result to %s untested. The range tests must stay ahead of the keyword test, because
// they stop the table from being indexed with a bad code.
const char *tcsword(int cs) {
    return cs >= 0 && cs < NTCS && tcsinfo[cs].keyword ? tcsinfo[cs].keyword : "";
}
// Same guard as tcsword, but over fcsinfo and its own bound NFCS; a code for one table must not be
// looked up in the other.
const char *fcsword(int cs) {
    return cs >= 0 && cs < NFCS && fcsinfo[cs].keyword ? fcsinfo[cs].keyword : "";
}

// The locking-shift state as SHOW PROTOCOL and SHOW TRANSFER word it.
void shols() {
    // Tested first, so 2 prints "forced" whatever lscapr holds. Otherwise lscapr decides: when it
    // is set, lscapu 1 gives "enabled, used" and 0 gives "enabled, not used"; when it is clear,
    // lscapu is ignored.
    if (lscapu == 2) {
        vxxprintf("forced");
    } else {
        vxxprintf("%s", lscapr ? "enabled" : "disabled");
        if (lscapr) vxxprintf(",%s%s", lscapu ? " " : " not ", "used");
    }
}

// Leaves the line open: the caller must print the line end. shofil does so itself, and shoprotorow
// does it for shoparp.
void seealso(const char *first) {
    vxxprintf("%s, SHOW PATTERNS, SHOW STREAMING, SHOW CHARACTER-SETS", first);
}

// Expects the label to bring its own padding. Non-empty text goes through shostrdef instead of %s,
// and both branches end the line here, so callers add no newline.
void cmdline(const char *label, const char *text) {
    vxxprintf("%s", label);
    if (text && *text) {
        shostrdef(text);
        vxxprintf("\n");
    } else {
        vxxprintf("(none)\n");
    }
}

}  // namespace

// Relies on protocol being a valid index of ptab, since the entry is taken before anything is
// tested.
void shoparp() {
    const protocol_entry &p = ptab[protocol];
    vxxprintf("Protocol: %s\n", p.name);
    // For any protocol but PROTO_K only the external command strings are shown, and the early
    // return skips the packet settings below.
    if (protocol != PROTO_K) {
        vxxprintf("\nExecuted by external commands:\n\n");
        vxxprintf(" SEND command (binary):        %s\n", none(p.ext_send_bin));
        vxxprintf(" SEND command (text):          %s\n", none(p.ext_send_text));
        vxxprintf(" RECEIVE command (binary):     %s\n", none(p.ext_recv_bin));
        vxxprintf(" RECEIVE command (text):       %s\n", none(p.ext_recv_text));
        vxxprintf(" Autoreceive command (binary): %s\n", none(p.host_bin_start));
        vxxprintf(" Autoreceive command (text):   %s\n", none(p.host_text_start));
        return;
    }
    vxxprintf("\nProtocol Parameters:   Send    Receive");
    // Both formats fill 16 columns, as 7+1+8 with the star and as 7+9 without it, so a set timef
    // adds the mark without shifting the Cancellation column.
    vxxprintf(timef ? "\n Timeout (used=%2d):%7d*%8d " : "\n Timeout (used=%2d):%7d%9d ", timint,
              rtimo, pkttim);
    vxxprintf("       Cancellation:    %s", showoff(xfrcan));
    if (xfrcan) vxxprintf(" %d %d", xfrchr, xfrnum);
    vxxprintf("\n Padding:      %11d%9d", npad, mypadn);
    // 4 is a type code here, not a length, so it is spelled out; other values print as numbers.
    if (bctr == 4) vxxprintf("        Block Check: blank-free-2\n");
    else vxxprintf("        Block Check: %6d\n", bctr);
    vxxprintf(" Pad Character:%11d%9d", padch, mypadc);
    vxxprintf("        Delay:       %6d\n", vxdelay);
    // One pause value serves both directions, hence the same variable in the Send and Receive
    // columns.
    vxxprintf(" Pause:        %11d%9d", pktpaus, pktpaus);
    vxxprintf("        Attributes:      %s\n", showoff(atcapr));
    // The columns follow the Send/Receive heading, not the variable prefixes: mystch stands under
    // Send, while mypadn and mypadc above stand under Receive.
    vxxprintf(" Packet Start: %11d%9d", mystch, stchr);
    vxxprintf("        Max Retries: %6d%s\n", maxtry, maxtry == 0 ? " (unlimited)" : "");
    vxxprintf(" Packet End:   %11d%9d", seol, eol);
    // Both formats take the same single character argument, so the prefix is shown even when it is
    // not in use. The repeat prefix below works the same way.
    vxxprintf(ebqflg ? "        8th-Bit Prefix: '%c'" : "        8th-Bit Prefix: ('%c' but not used)",
              ebq);
    vxxprintf("\n Packet Length:%11d ", spmax);
    vxxprintf("%8d     ", urpsiz);
    vxxprintf(rptflg ? "   Repeat Prefix:  '%c'" : "   Repeat Prefix:  ('%c' but not used)", rptq);
    vxxprintf("\n Maximum Length: %9d%9d", MAXSP, maxrps);
    vxxprintf("        Window Size:%7d set, %d used\n", wslotr, wmax);
    vxxprintf(" Buffer Size:  %11d%9d", bigsbsiz, bigrbsiz);
    vxxprintf("        Locking-Shift:    ");
    shols();
    // The first newline closes the line that shols leaves open; the second makes the blank line.
    vxxprintf("\n\n");
    cmdline(" Auto-upload command (binary): ", p.host_bin_start);
    cmdline(" Auto-upload command (text):   ", p.host_text_start);
    cmdline(" Auto-server command:          ", p.host_server_start);
    char t[64];
    // Built in a buffer first so that %-31s can pad the phrase as a whole and "Send backup" starts
    // in one column. With limits 1 and 60 the text is 30 characters and gets one blank; the fixed
    // form is 23 and gets eight.
    if (rttflg) std::snprintf(t, sizeof t, " Packet timeouts: dynamic %d:%d", mintime, maxtime);
    else std::snprintf(t, sizeof t, " Packet timeouts: fixed");
    vxxprintf("%-31s", t);
    // The flag means the opposite of the label: skipbup set shows as off.
    vxxprintf("Send backup: %s\n", showoff(!skipbup));
    // The trailing blanks bring both words to 12 characters, which keeps the slow-start column in
    // place.
    vxxprintf(" Transfer mode:   %s", xfermode ? "manual      " : "automatic   ");
    vxxprintf(" Transfer slow-start: %s, crc: %s\n", showoff(slostart), showoff(docrc));
    vxxprintf(" Transfer pipes:  %s         ", usepipes ? "on " : "off");
    vxxprintf(" Transfer character-set: ");
    if (tcharset == TC_TRANSPARENT) vxxprintf("transparent\n");
    else vxxprintf("%s\n", tcsword(tcharset));
    vxxprintf(" Send filter:     %s\n", none(sndfilter));
    vxxprintf(" Receive filter:  %s\n", none(rcvfilter));
    vxxprintf("\nAlso see:\n");
    seealso(" SHOW FILE, SHOW XFER");
}

// Translates each stored code to a word and supplies a fallback for codes it does not know. The
// "Also see" lines at the end come out only if no pause was refused.
void shofil() {
    vxxprintf("\n");
    vxxprintf(" Transfer mode:           %s\n", xfermode ? "manual" : "automatic");
    vxxprintf(" File patterns:           %s", showooa(patterns));
    if (patterns) vxxprintf(xfermode ? " (but disabled by TRANSFER-MODE MANUAL)" : " (SHOW PATTERNS for list)");
    vxxprintf("\n");
    // Starts at 3 for the lines already printed: the blank one, the transfer mode and the file
    // patterns. A line added above must raise it.
    int n = 3;
    // Each line after the patterns line counts; a refusal at a pause ends the report.
    auto line = [&](const char *fmt, auto... args) {
        vxxprintf(fmt, args...);
        return shomore(&n) != 0;
    };
    // Two calls instead of one chosen format, because only the "on" text takes an argument.
    if (!(filepeek ? line(" File scan:               on %d\n", nscanfile)
                   : line(" File scan:               off\n")))
        return;
    if (!line(xfermode ? " File type:               %s\n" : " Default file type:       %s\n", shoxm()))
        return;
    if (!line(" File names:              %s\n",
              fncnv == 0 ? "literal" : fncnv == 1 ? "converted" : "(unknown)"))
        return;
    if (!line(" Send pathnames:          %s\n", pathval(fnspath))) return;
    if (!line(" Receive pathnames:       %s\n", pathval(fnrpath))) return;
    if (!line(" Match dot files:         %s\n", matchdot ? "yes" : "no")) return;
    if (!line(" Wildcard-expansion:      %s\n", wildxpand ? "shell" : "tolvex")) return;
    // rlookup goes from the stored value back to its keyword. It can find nothing, so the result
    // is tested before it reaches %s.
    const char *coll = rlookup(colxtab, ncolxtab, fncact);
    if (!line(" File collision:          %s\n", coll ? coll : "unknown")) return;
    // Values other than 0, 1 and 3 fall through to "printer", so that word also covers codes out
    // of range.
    if (!line(" File destination:        %s\n",
              dest == 0 ? "disk" : dest == 1 ? "screen" : dest == 3 ? "nowhere" : "printer"))
        return;
    static const char *const ifdnam[] = {"discard", "keep", "auto"};
    // The words are indexed by keep itself, so their order is fixed: 0 discard, 1 keep, 2 auto. A
    // value outside that range is reported as "keep".
    if (!line(" File incomplete:         %s\n", keep >= 0 && keep <= 2 ? ifdnam[keep] : "keep"))
        return;
    // A mask of 127 passes the low seven bits; any other mask is reported as 8.
    if (!line(" File bytesize:           %d\n", fmask == 127 ? 7 : 8)) return;
    if (!line(" File character-set:      %s\n", fcsword(fcharset))) return;
    if (!line(" File default 7-bit:      %s\n", fcsword(dcset7))) return;
    if (!line(" File default 8-bit:      %s\n", fcsword(dcset8))) return;
    if (!line(" File UCS bom:            %s\n", showoff(ucsbom))) return;
    if (!line(" File UCS byte-order:     %s-endian\n", ucsorder ? "little" : "big")) return;
    if (!line(" Computer byteorder:      %s-endian\n", byteorder ? "little" : "big")) return;
    // 0 stands for the pair cr and lf, which no single character code can express. A code that is
    // not 13, 10 or 0 leaves the name null and is printed as a number, so 26 would show as 26.
    const char *eolname = feol == 13 ? "cr" : feol == 10 ? "lf" : feol == 0 ? "crlf" : nullptr;
    if (!(eolname ? line(" File end-of-line:        %s\n", eolname)
                  : line(" File end-of-line:        %d\n", feol)))
        return;
    if (!line(" File eof:                %s\n", eofmethod ? "ctrl-z" : "length")) return;
    if (!line(" File download-directory: %s\n", none(dldir))) return;
    if (!line(" Send move-to:            %s\n", none(snd_move))) return;
    if (!line(" Send rename-to:          %s\n", none(snd_rename))) return;
    if (!line(" Receive move-to:         %s\n", none(rcv_move))) return;
    if (!line(" Receive rename-to:       %s\n", none(rcv_rename))) return;
    // noinit wins: the file name is hidden even when tolvrc holds one.
    if (!line(" Initialization file:     %s\n", noinit ? "(none)" : none(tolvrc))) return;
    // With no directory set the line is left out and the report goes on; the return is taken only
    // when the line was printed and the pause after it refused.
    if (t_info_dir && *t_info_dir && !line(" Tolvex doc files:        %s\n", t_info_dir)) return;
    if (!line(" Root set:                %s\n", none(zgetroot()))) return;
    if (!line(" Disk output buffer:      %d (writes are %s, %s)\n", zobufsize,
              zofbuffer ? "buffered" : "unbuffered", zofblock ? "blocking" : "nonblocking"))
        return;
    // zsetfil is called for the figure it returns: selector 2 for the string space here, 4 for the
    // list size on the next line.
    if (!line(" Stringspace:             %d\n", zsetfil(0, 2))) return;
    if (!line(" Listsize:                %d\n", zsetfil(0, 4))) return;
    if (!line(" Longest filename:        %d\n", maxnam)) return;
    if (!line(" Longest pathname:        %d\n", ZMAXPATH)) return;
    if (!line(" Last file sent:          %s\n", none(sfspec))) return;
    // Work space for vxvisible. It belongs to this function's frame, so text placed in it is still
    // valid while line formats it, and sizeof gives the full 1024 because seen is an array.
    char seen[1024];
    if (!line(" Last file received:      %s\n",
              rfspec && *rfspec ? vxvisible(rfspec, seen, sizeof seen) : "(none)"))
        return;
    if (!line("\n Also see:\n")) return;
    seealso(" SHOW PROTOCOL, SHOW XFER");
    vxxprintf("\n\n");
}

void shoxfer() {
    vxxprintf("\n");
    vxxprintf(" Transfer Bell: %s\n", showoff(xfrbel));
    vxxprintf(" Transfer Interruption: %s\n", showoff(xfrint));
    vxxprintf(" Transfer Cancellation: %s\n", showoff(xfrcan));
    vxxprintf(" Transfer Translation:  %s\n", showoff(xfrxla));
    vxxprintf(" Transfer Character-set: ");
    if (tcharset == TC_TRANSPARENT) vxxprintf("Transparent\n");
    else vxxprintf("%s\n", tcsword(tcharset));
    vxxprintf(" Transfer CRC-calculation: %s\n", showoff(docrc));
    // Indexed by fdispla, so the order must match its codes: 4 gives "brief". A code outside 0 to
    // 5 prints as blank.
    static const char *const dispnames[] = {"none", "serial", "fullscreen", "crt", "brief", "gui"};
    vxxprintf(" Transfer Display: %s\n", fdispla >= 0 && fdispla <= 5 ? dispnames[fdispla] : "");
    vxxprintf(" Transfer Message: %s\n", none(xfrmsg));
    vxxprintf(" Transfer Locking-shift: ");
    shols();
    // Begins with a newline because shols has left the locking-shift line open.
    vxxprintf("\n Transfer Mode: %s\n", xfermode ? "manual" : "automatic");
    vxxprintf(" Transfer Pipes: %s\n", showoff(usepipes));
    vxxprintf(" Transfer Protocol: %s\n", ptab[protocol].name);
    vxxprintf(" Transfer Report: %s\n", showoff(whereflg));
    vxxprintf(" Transfer Slow-start: %s\n", showoff(slostart));
    vxxprintf("\n");
}

int shoatt() {
    vxxprintf("Attributes: %s\n", showoff(atcapr));
    // With attributes off as a whole, the separate switches below are not listed.
    if (!atcapr) return 0;
    vxxprintf(" Blocksize: %s\n", showoff(atblki));
    vxxprintf(" Date: %s\n", showoff(atdati));
    vxxprintf(" Disposition: %s\n", showoff(atdisi));
    vxxprintf(" Encoding (Character Set): %s\n", showoff(atenci));
    vxxprintf(" Length: %s\n", showoff(atleni));
    vxxprintf(" Type (text/binary): %s\n", showoff(attypi));
    vxxprintf(" System ID: %s\n", showoff(atsidi));
    vxxprintf(" System Info: %s\n", showoff(atsysi));
    vxxprintf(" Permissions In:  %s\n", showoff(atlpri));
    vxxprintf(" Permissions Out: %s\n", showoff(atlpro));
    return 0;
}

void shopat() {
    // Called before tt_cols is read so that the wrapping follows the current window; a width that
    // is not positive falls back to 80.
    ttgwsiz();
    const int width = tt_cols > 0 ? tt_cols : 80;
    vxxprintf("\n");
    vxxprintf(" Set file type:            %s\n", gfmode(binary, 1));
    vxxprintf(" Set file patterns:        %s", showooa(patterns));
    vxxprintf(filepeek ? " (but SET FILE SCAN ON overrides)\n" : "\n");
    vxxprintf(" Maximum patterns allowed: %d\n", FTPATTERNS);
    for (int which = 0; which < 2; which++) {
        char *const *list = which == 0 ? binpatterns : txtpatterns;
        vxxprintf("\n%s", which == 0 ? " File binary-patterns: " : " File text-patterns:   ");
        if (!list[0]) {
            vxxprintf("(none)\n");
            continue;
        }
        vxxprintf("\n ");
        // Column where the next pattern would start, after the line's single leading blank.
        int col = 2;
        // A list ends at its first null entry or after FTPATTERNS entries, whichever comes first,
        // so a full list needs no terminator.
        for (int i = 0; i < FTPATTERNS && list[i]; i++) {
            const bool blank = std::strchr(list[i], ' ') != nullptr;
            const int len = static_cast<int>(std::strlen(list[i]));
            // A pattern takes its length, one blank before it, and two more for the braces that
            // hold a pattern containing a space together.
            const int need = len + 1 + (blank ? 2 : 0);
            // Breaks before a pattern that would reach the last column. At width 80 an 8-character
            // pattern needs 9: from column 69 the sum is 78 and it stays, from column 70 it is 79
            // and it moves to a new line.
            if (col + need >= width - 1) {
                vxxprintf("\n ");
                col = len + 2;
            } else {
                col += need;
            }
            vxxprintf(blank ? " {%s}" : " %s", list[i]);
        }
        vxxprintf("\n");
    }
    vxxprintf("\n");
}

int shostream() {
    dodebug(DEB_NUM, "SHOW RELIABLE reliable", "", reliable);
    vxxprintf("\n Reliable:     %s\n", showooa(reliable));
    vxxprintf(" Clearchannel: %s\n", showooa(clearrq));
    vxxprintf(" Streaming:    %s\n\n", showooa(streamrq));
    // The order of the tests matters. streamrq 2 depends on reliable: set, it is caught here;
    // clear, it drops to the "will not" branch. streamrq 1 is caught here only when local is
    // clear, and otherwise reaches the last branch, where the other side has to agree.
    if ((streamrq == 2 && reliable) || (!local && streamrq == 1))
        vxxprintf(" Streaming will be done if requested.\n");
    else if (streamrq == 0 || streamrq == 2)
        vxxprintf(" Streaming will not be requested and will not be done.\n");
    else if (streamrq == 1)
        vxxprintf(" Streaming will be requested and will be done if the other Tolvex agrees.\n");
    vxxprintf(" Last transfer: %sstreaming%s, %ld cps.\n", streamed > 0 ? "" : "no ",
              cleared ? ", clearchannel" : "", static_cast<long>(tfcps));
    return 1;
}

int shoserver() {
    // Indexed by the permission value, which reads as two bits: 1 allows local use, 2 remote use
    // and 3 both.
    static const char *const nm[] = {"Disabled", "Local only", "Remote only", "Enabled"};
    // Each row points to its permission variable instead of copying it, so the value is read when
    // the row is printed.
    const struct {
        const char *label;
        const int *perm;
        bool service_off;   // never offered by the service daemon
    } rowsof[] = {
        {"GET", &en_get, false},
        {"SEND", &en_sen, false},
        {"MAIL", &en_mai, true},
        {"PRINT", &en_pri, true},
        {"REMOTE ASSIGN", &en_asg, false},
        {"REMOTE CD/CWD", &en_cwd, false},
        {"REMOTE COPY", &en_cpy, false},
        {"REMOTE DELETE", &en_del, false},
        {"REMOTE DIRECTORY", &en_dir, false},
        {"REMOTE HOST", &en_hos, true},
        {"REMOTE QUERY", &en_que, false},
        {"REMOTE MKDIR", &en_mkd, false},
        {"REMOTE RMDIR", &en_rmd, false},
        {"REMOTE RENAME", &en_ren, false},
        {"REMOTE SET", &en_set, false},
        {"REMOTE SPACE", &en_spa, false},
        {"REMOTE TYPE", &en_typ, false},
        {"REMOTE WHO", &en_who, true},
        {"BYE", &en_bye, false},
        {"FINISH", &en_fin, false},
        {"EXIT", &en_xit, false},
        {"ENABLE", &en_ena, false},
    };
    vxxprintf("Function:          Status:\n");
    for (const auto &r : rowsof) {
        // Under inserver the marked rows show as Disabled whatever their setting, and the setting
        // itself is left alone.
        int v = (inserver && r.service_off) ? 0 : *r.perm;
        vxxprintf(" %-19s%s\n", r.label, v >= 0 && v <= 3 ? nm[v] : "");
    }
    // Counts the heading and the 22 table rows already printed without a pause. Adding a row to
    // the table means raising this number.
    int n = 23;
    auto line = [&](const char *fmt, auto... args) {
        vxxprintf(fmt, args...);
        return shomore(&n) != 0;
    };
    if (!line("Server timeout:      %d\n", srvtim)) return 1;
    if (!line("Server idle-timeout: %d\n", srvidl)) return 1;
    if (!line("Server keepalive     %s\n", showoff(srvping))) return 1;
    if (!line("Server cd-message    %s\n", showoff(srvcdmsg))) return 1;
    // A second line with the message text, printed only when the feature is on and a text is set.
    if (srvcdmsg && cdmsgstr && *cdmsgstr && !line("Server cd-message    %s\n", cdmsgstr)) return 1;
    if (!line("Server display:      %s\n", showoff(srvdis))) return 1;
    if (!x_user) {
        if (!line("Server login:        (none)\n")) return 1;
    } else {
        // The password is never shown, nor how long it is.
        if (!line("Server login:        \"%s\", \"%s\", \"%s\"\n", x_user,
                  x_passwd && *x_passwd ? "********" : "", x_acct ? x_acct : ""))
            return 1;
    }
    // The result of line is ignored here because the report ends either way.
    if (ngetpath <= 0) {
        line("Server get-path:     (none)\n");
        return 1;
    }
    if (!line("Server get-path: \n")) return 1;
    // Entries are numbered from 0, and a null entry still gets its numbered line, with no text.
    for (int i = 0; i < ngetpath; i++)
        if (!line(" %d. %s\n", i, getpath[i] ? getpath[i] : "")) return 1;
    return 1;
}

int shosendlist() {
    if (!filehead) {
        vxxprintf("send-list is empty\n");
        return 1;
    }
    // Walks the list through next without changing it; a null name or alias is replaced before it
    // reaches %s.
    for (const sendlist_node *p = filehead; p; p = p->next)
        vxxprintf("%s, mode: %s, alias: %s\n", p->name ? p->name : "", gfmode(p->mode, 0),
                  p->asname ? p->asname : "(none)");
    return 1;
}

// SHOW PROTOCOL as the SHOW table runs it: the report and the line end after it; 1.
int shoprotorow() {
    shoparp();
    vxxprintf("\n");
    return 1;
}
