// FILE and OPEN: the script commands on local files.  FILE drives the numbered channels of
// commands/filechan.cpp; OPEN the two fixed channels ZREADFILE and ZWRITEFILE that READ,
// WRITE FILE and CLOSE use.  A command that fails before its channel operation changes no
// channel.  Data moves through the interpreter's scratch buffers `line` and `tmpbuf`, whose
// size bounds FILE READ and FILE WRITE.
#include "commands/filecmd.h"

#include "commands/docmd.h"
#include "interp/filechan.h"
#include "commands/set/setcmd.h"
#include "commands/setconn.h"
#include "commands/transfer/xferutil.h"
#include "connect/setlin.h"
#include "core/conutil.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/cmdloop.h"
#include "interp/cmdtab.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interp/variables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

// ---- tables ----------------------------------------------------------------------------

enum : int {
    FIL_OPN = 0, FIL_CLS = 1, FIL_REA = 2, FIL_WRI = 4, FIL_REW = 5, FIL_LIS = 6,
    FIL_FLU = 7, FIL_SEE = 8, FIL_STA = 9, FIL_COU = 10,
};

const keyword_entry fctab[] = {
    {"close", FIL_CLS, 0},  {"count", FIL_COU, 0}, {"flush", FIL_FLU, 0},
    {"list", FIL_LIS, 0},   {"open", FIL_OPN, 0},  {"read", FIL_REA, 0},
    {"rewind", FIL_REW, 0}, {"seek", FIL_SEE, 0},  {"status", FIL_STA, 0},
    {"write", FIL_WRI, 0},
};
const int nfctab = static_cast<int>(std::size(fctab));

// The values are the FM_ mode bits themselves, so fil_open can OR them together as switches arrive
// and pass the sum to z_open. No entry carries KW_ARG, which makes swvalue refuse a ":" or "="
// typed after any of them.
const keyword_entry fcswtab[] = {
    {"/append", FM_APPEND, 0}, {"/binary", FM_BINARY, 0},
    {"/read", FM_READ, 0},     {"/write", FM_WRITE, 0},
};
const int nfcswtab = static_cast<int>(std::size(fcswtab));

const keyword_entry fclkwtab[] = {{"all", 1, 0}};
const int nfclkwtab = 1;

// FILE READ and FILE WRITE share these codes. The first four select how much is moved, and the
// last one typed wins. The two padding codes leave that selection alone and have an effect only
// together with /SIZE.
enum : int { FRW_LINE = 0, FRW_CHAR = 1, FRW_SIZE = 2, FRW_STR = 3, FRW_LPAD = 4, FRW_RPAD = 5 };
const keyword_entry frdtab[] = {
    {"/block", FRW_SIZE, KW_INVISIBLE | KW_ARG}, {"/byte", FRW_CHAR, KW_INVISIBLE},
    {"/character", FRW_CHAR, 0},                 {"/line", FRW_LINE, 0},
    {"/size", FRW_SIZE, KW_ARG},
};
const int nfrdtab = static_cast<int>(std::size(frdtab));

const keyword_entry fwrtab[] = {
    {"/block", FRW_SIZE, KW_INVISIBLE | KW_ARG}, {"/byte", FRW_CHAR, KW_INVISIBLE},
    {"/character", FRW_CHAR, 0},                 {"/line", FRW_LINE, 0},
    {"/lpad", FRW_LPAD, KW_ARG},                 {"/rpad", FRW_RPAD, KW_ARG},
    {"/size", FRW_SIZE, KW_ARG},                 {"/string", FRW_STR, 0},
};
const int nfwrtab = static_cast<int>(std::size(fwrtab));

// Two independent choices share this set: line or byte, and relative or absolute. fil_seek keeps
// them in separate variables, so /LINE /RELATIVE combines while a later /BYTE replaces an earlier
// /LINE.
enum : int { FSK_LINE = 0, FSK_BYTE = 1, FSK_REL = 3, FSK_ABS = 4 };
const keyword_entry fskswtab[] = {
    {"/absolute", FSK_ABS, 0}, {"/byte", FSK_BYTE, 0}, {"/character", FSK_BYTE, KW_INVISIBLE},
    {"/line", FSK_LINE, 0},    {"/relative", FSK_REL, 0},
};
const int nfskswtab = static_cast<int>(std::size(fskswtab));

// FCO_LINES and FCO_BYTES go unchanged to z_count as its unit argument, and fil_status passes a
// literal 1 for bytes. Their values are therefore tied to z_count and cannot be renumbered here
// alone; the two list codes never leave fil_count.
enum : int { FCO_LINES = 0, FCO_BYTES = 1, FCO_LIST = 3, FCO_NOLIST = 4 };
const keyword_entry fcoswtab[] = {
    {"/bytes", FCO_BYTES, 0}, {"/characters", FCO_BYTES, KW_INVISIBLE},
    {"/lines", FCO_LINES, 0}, {"/list", FCO_LIST, 0},
    {"/nolist", FCO_NOLIST, 0}, {"/quiet", FCO_NOLIST, KW_INVISIBLE},
};
const int nfcoswtab = static_cast<int>(std::size(fcoswtab));

const keyword_entry fsekwtab[] = {{"eof", 1, 0}, {"last", 2, 0}};
const int nfsekwtab = 2;

const keyword_entry opntab[] = {
    {"!read", OPN_PI_R, KW_INVISIBLE}, {"!write", OPN_PI_W, KW_INVISIBLE},
    {"append", OPN_FI_A, 0},           {"host", OPN_NET, 0},
    {"line", OPN_SER, 0},              {"port", OPN_SER, KW_INVISIBLE},
    {"read", OPN_FI_R, 0},             {"write", OPN_FI_W, 0},
};
const int nopntab = static_cast<int>(std::size(opntab));

namespace {

// FILE READ tells z_in that the buffer holds LINEMAX + 1 bytes but asks for at most LINEMAX, which
// leaves one byte for the terminator. `line` must therefore have room for at least 32773 bytes.
constexpr int LINEMAX = 32772;   // the most FILE READ and WRITE move in one command

int msg9(const char *m) {
    vxxprintf("%s", m);
    return -9;
}

// A switch just parsed: 1 when a value follows (":" or "="), 0 when none; -9 after the
// message when that does not fit the switch (`strict`: a missing value is an error too).
int swvalue(bool strict) {
    // The flags tested below belong to the most recent parse, so this has to run right after the
    // switch is recognized and before its value or the next word is parsed.
    char c = cmgbrk();
    bool has = c == ':' || c == '=';
    bool takes = (cmresult.kwflags & KW_ARG) != 0;
    if (has && !takes) return msg9("?This switch does not take an argument\n");
    if (!has && takes && strict) return msg9("?This switch requires an argument\n");
    return has ? 1 : 0;
}

// The next item of a switches-then-channel chain: 1 a switch (its value in *v), 0 the
// channel (in *v), else a parse result; a missing channel is reported.
int swchan(const keyword_entry *tab, int n, const char *help, const char *numhelp, int *v) {
    fdb sw, nu;
    // The keyword block names the number block as its alternative, so a single cmfdb call accepts
    // either one and cmresult.fcode tells which matched. That is how switches can come in any
    // number before the channel.
    cmfdbi(&sw, FDB_KEYWORD, help, "", "", n, 4, xxstring, tab, &nu);
    cmfdbi(&nu, FDB_NUMBER, numhelp, "", "", 10, 0, xxstring, nullptr, nullptr);
    int x = cmfdb(&sw);
    if (x == -3) return msg9("?Channel number required\n");
    if (x < 0) return x;
    *v = cmresult.nresult;
    return cmresult.fcode == FDB_KEYWORD ? 1 : 0;
}

// The switches before a channel, each handed to `onsw` (0, or a result to stop with), then
// the channel into *chan.  `strict`: a switch that takes a value must have one.
template <typename F>
int swloop(const keyword_entry *tab, int n, bool strict, int *chan, F onsw) {
    for (;;) {
        int v = 0;
        int x = swchan(tab, n, "Channel or switch", "Channel", &v);
        if (x < 0) return x;
        if (x == 0) {
            *chan = v;
            return 0;
        }
        // The switch code is already saved in v, because onsw may parse the switch's value and so
        // overwrite cmresult. Checking for ":" or "=" comes first; otherwise onsw would try to
        // read a value that was not typed.
        if ((x = swvalue(strict)) < 0) return x;
        if ((x = onsw(v)) < 0) return x;
    }
}

// The number goes out through *size and the return value carries only the status, with
// non-negative results flattened to 0 as swloop's callbacks expect. The range is not judged here:
// zero and negative sizes reach the caller.
int getsize(int *size) {
    int x = cmnum("Bytes", "", 10, size, xxstring);
    if (x == -3) return msg9("?Number required\n");
    return x < 0 ? x : 0;
}

int getchan(int *n) {
    int x = cmnum("Channel number", "", 10, n, xxstring);
    if (x == -3) return msg9("?Channel number required\n");
    return x;
}

// A variable name as typed: "%" and "&" names (with or without a backslash) must be a
// variable or an array element.
bool goodvar(const std::string &name) {
    // The leading backslash is skipped only to look at the next character; parsevar still receives
    // the name as typed. A plain macro name such as "total" passes without further checks, while
    // "%a" or "\%a" must satisfy parsevar.
    const char *p = name.c_str();
    if (*p == '\\') p++;
    if (*p != '%' && *p != '&') return true;
    int c = 0, sub = 0;
    if (parsevar(name.c_str(), &c, &sub) > 0) return true;
    vxxprintf("?Syntax error in variable name\n");
    return false;
}

// In the service daemon, the permissions behind opening a local file: reading needs TYPE,
// replacing an existing file needs DELETE and a named user.
bool openallowed(const std::string &name, bool reading, bool replacing) {
    if (!inserver) return true;
    if (reading && srvdenied(en_typ)) {
        vxxprintf("?Sorry, TYPE command disabled\n");
        return false;
    }
    // Replacement counts only if something already has that name. When stat fails, the file is
    // treated as new and the delete permission is not consulted.
    struct stat st;
    if (replacing && stat(name.c_str(), &st) == 0 && (isguest || srvdenied(en_del))) {
        vxxprintf("?Sorry, overwriting existing files is disabled\n");
        return false;
    }
    return true;
}

int quietfail() {
    success = 0;
    return 0;
}

int ok() {
    success = 1;
    return 1;
}

// ---- the operations --------------------------------------------------------------------

int fil_open() {
    fdb sw, fl;
    cmfdbi(&sw, FDB_KEYWORD, "Variable or switch", "", "", nfcswtab, 4, xxstring, fcswtab, &fl);
    cmfdbi(&fl, FDB_FIELD, "", "", "", 0, 0, nullptr, nullptr, nullptr);
    int modes = 0;
    std::string var;
    // Words are taken as mode switches until one falls through to the field block; that word is
    // the variable which will receive the channel number. Its text is copied at once because the
    // file name parse that follows reuses the parser.
    for (;;) {
        int x = cmfdb(&sw);
        if (x == -3) return msg9("?Variable name and file name required\n");
        if (x < 0) return x;
        if (cmresult.fcode == FDB_FIELD) {
            var = cmresult.text ? cmresult.text : "";
            break;
        }
        if ((x = swvalue(false)) < 0) return x;
        modes |= cmresult.nresult;
    }
    if (var.empty() || rdigits(var.c_str())) return msg9("?Variable name required\n");
    if (!goodvar(var)) return -9;
    // /BINARY by itself does not say how to open the file, so it becomes read plus binary. The
    // mask rwa leaves the binary bit out, so that the exact comparisons below still recognize a
    // pure read or a pure write.
    if (!(modes & (FM_READ | FM_WRITE | FM_APPEND))) modes |= FM_READ;
    const int rwa = modes & (FM_READ | FM_WRITE | FM_APPEND);
    char *s = nullptr;
    int x, several = 0;
    // The kind of file name accepted follows the mode: a pure write takes a new name, a pure read
    // an existing one, and append or a combination such as /READ /WRITE takes either.
    if (rwa == FM_WRITE) x = cmofi("Name of new file", "", &s, xxstring);
    else if (rwa == FM_READ) x = cmifi("Name of existing file", "", &s, &several, xxstring);
    else x = cmiofi("Filename", "", &s, &several, xxstring);
    std::string name = s ? s : "";
    // A -9 from the name parser is not final. If a name came back and zchko accepts it, control
    // continues with that name; only an empty or uncreatable name ends the command here.
    if (x == -9) {
        if (name.empty() || zchko(name.c_str()) < 0) {
            vxxprintf("Can't create \"%s\"\n", name.c_str());
            return -9;
        }
    } else if (x == -3) {
        return msg9("?Filename required\n");
    } else if (x < 0) {
        return x;
    }
    if (iswild(name.c_str())) return msg9("?Wildcards not allowed here\n");
    if ((modes & (FM_WRITE | FM_APPEND)) && zchko(name.c_str()) < 0) {
        z_error = -10;
        vxxprintf("?Write access denied - \"%s\"\n", name.c_str());
        return -9;
    }
    if ((x = cmcfm()) < 0) return x;
    if (!openallowed(name, modes & FM_READ, rwa == FM_WRITE)) return -9;
    int n = z_open(name.c_str(), modes);
    if (n < 0) {
        vxxprintf("?OPEN failed - %s: %s\n", name.c_str(), vxferror(n));
        return -9;
    }
    // The variable is set last, so a script that reuses it keeps the old value when the open
    // fails. The channel number is stored as decimal text, which later FILE commands read back as
    // their channel argument.
    addmac(var.c_str(), vxitoa(n));
    return ok();
}

int fil_close() {
    fdb kw, nu;
    cmfdbi(&kw, FDB_KEYWORD, "Channel number; or keyword", "", "", nfclkwtab, 0, xxstring,
           fclkwtab, &nu);
    cmfdbi(&nu, FDB_NUMBER, "", "", "", 10, 0, xxstring, nullptr, nullptr);
    int x = cmfdb(&kw);
    if (x == -3) return msg9("?Channel number or ALL required\n");
    if (x < 0) return x;
    // A negative channel number means the same as ALL, so FILE CLOSE -1 closes whatever is open.
    // Both values are copied out before cmcfm, which is another parse.
    const bool all = cmresult.fcode == FDB_KEYWORD || cmresult.nresult < 0;
    const int n = cmresult.nresult;
    if ((x = cmcfm()) < 0) return x;
    if (!all) {
        if ((x = z_close(n)) < 0) {
            vxxprintf("?CLOSE failed - Channel %d: %s\n", n, vxferror(x));
            return -9;
        }
        return ok();
    }
    bool failed = false;
    // A failed close does not stop the sweep: the remaining open channels are still tried, and one
    // failure is enough to clear success. With nothing open, the loop finds no stream and the
    // command succeeds.
    for (int i = 0; i < z_maxchan; i++) {
        if (!z_file[i].stream) continue;
        if (z_close(i) < 0) {
            vxxprintf("?CLOSE failed - Channel %d: %s\n", i, vx_errstr());
            failed = true;
        }
    }
    success = failed ? 0 : 1;
    return success;
}

int fil_read() {
    int how = FRW_LINE, size = 0, n = 0;
    // The callback records the unit and, for /SIZE, parses the byte count on the spot. With
    // several unit switches the last decides, so /SIZE:10 /LINE reads a line and the 10 goes
    // unused.
    int x = swloop(frdtab, nfrdtab, true, &n, [&](int v) {
        how = v;
        return v == FRW_SIZE ? getsize(&size) : 0;
    });
    if (x < 0) return x;
    char *s = nullptr;
    // The variable is optional: -3 here means that none was typed, and the data is then printed
    // instead of stored. Other negative parse results still end the command.
    x = cmfld("Variable name", "", &s, nullptr);
    if (x < 0 && x != -3) return x;
    std::string var = x == -3 || !s ? "" : s;
    if (!var.empty() && !goodvar(var)) return -9;
    if ((x = cmcfm()) < 0) return x;
    int len = LINEMAX, flags = 0;
    if (how == FRW_CHAR) len = 1, flags = 1;
    else if (how == FRW_SIZE && size != 0) len = size > LINEMAX ? LINEMAX : size, flags = 1;
    int k = z_in(n, line, LINEMAX + 1, len, flags);
    // -2 is the one code that fails without a message, so a script can loop on FILE READ and test
    // success. The variable keeps its former value in this case, since addmac is not reached.
    if (k == -2) return quietfail();
    if (k < 0) {
        vxxprintf("?READ error: %s\n", vxferror(k));
        return -9;
    }
    if (var.empty()) vxxprintf("%s\n", line);
    else addmac(var.c_str(), line);
    return ok();
}

int fil_write() {
    int how = FRW_LINE, size = 0, pad = 32, n = 0;
    bool lpad = false, padgiven = false;
    int x = swloop(fwrtab, nfwrtab, true, &n, [&](int v) {
        // Padding switches set the fill but not `how`, so /SIZE:8 /LPAD:48 remains a sized write.
        // If both sides are given, left padding wins whatever the order, and the last value typed
        // is the fill.
        if (v == FRW_LPAD || v == FRW_RPAD) {
            if (v == FRW_LPAD) lpad = true;
            padgiven = true;
            return cmnum("Numeric ASCII character value", "32", 10, &pad, xxstring);
        }
        how = v;
        return v == FRW_SIZE ? getsize(&size) : 0;
    });
    if (x < 0) return x;
    char *s = nullptr;
    x = cmtxt("Text", "", &s, xxstring);
    if (x < 0) return x;
    vxstrncpy(line, s ? s : "", LINEMAX + 1);
    const char *text = brstrip(line);
    int k;
    // /STRING and the default line write differ only in the last argument to z_out. A length of -1
    // hands over the text without a count, while /CHARACTER passes 1 and so offers just the first
    // byte.
    switch (how) {
    case FRW_STR: k = z_out(n, text, -1, 1); break;
    case FRW_CHAR: k = z_out(n, text, 1, 1); break;
    case FRW_SIZE: {
        // The size is checked before the block is allocated. A negative one must not reach the
        // conversion to size_t, where it would become an enormous length; it is turned into error
        // -5 and reported by the common code below.
        if (size > LINEMAX + 1) {
            z_error = -12;
            return msg9("?Buffer overflow\n");
        }
        if (size < 0) {
            k = -5;
            z_error = k;
            break;
        }
        // The block is exactly `size` bytes: a short text is filled on the chosen side,
        // with NUL bytes when no fill character was asked for.
        std::string t = text;
        std::string block(static_cast<size_t>(size), '\0');
        const size_t len = t.size() < block.size() ? t.size() : block.size();
        // Only the low eight bits of the fill value are used, so 288 gives the same byte as 32.
        // The default of 32 in `pad` is not used by itself: without a padding switch the fill is
        // NUL.
        const char fill = padgiven ? static_cast<char>(pad & 0xff) : '\0';
        if (len < block.size()) {
            // For size 6 and text "abc" with fill 42, left padding gives "***abc" and right
            // padding "abc***". A text of at least `size` bytes takes the other branch and is cut,
            // so "abcdef" with size 4 becomes "abcd".
            if (lpad) {
                block.replace(0, block.size() - len, block.size() - len, fill);
                block.replace(block.size() - len, len, t, 0, len);
            } else {
                block.replace(0, len, t, 0, len);
                block.replace(len, block.size() - len, block.size() - len, fill);
            }
        } else {
            block.replace(0, len, t, 0, len);
        }
        k = size ? z_out(n, block.data(), size, 1) : z_out(n, "", 0, 1);
        break;
    }
    default: k = z_out(n, text, -1, 0); break;
    }
    if (k < 0) {
        vxxprintf("?Channel %d WRITE error: %s\n", n, vxferror(k));
        return -9;
    }
    return ok();
}

int fil_list() {
    int x = cmcfm();
    if (x < 0) return x;
    vxxprintf("System open file limit: %4d\n", z_openmax);
    vxxprintf("Maximum for FILE OPEN:  %4d\n", z_maxchan);
    vxxprintf("Files currently open:   %4d\n\n", z_nopen);
    const bool paging = xaskmore && cmd_rows > 0 && cmd_cols > 0;
    // The count starts at 4 for the three heading lines and the blank one already printed. On a
    // 24-row screen the first prompt comes after 18 channels, when the count reaches 22; later
    // pages start from 0 and hold 22 channels.
    int count = 4;
    for (int i = 0; i < z_maxchan; i++) {
        z_channel &c = z_file[i];
        if (!c.stream) continue;
        std::string m;
        if (c.modes & FM_READ) m += 'R';
        if (c.modes & FM_WRITE) m += 'W';
        if (c.modes & FM_APPEND) m += 'A';
        if (c.modes & FM_BINARY) m += 'B';
        vxxprintf("%2d. %s", i, c.path);
        if (!m.empty()) vxxprintf(" (%s)", m.c_str());
        if (z_getmode(i) & FM_EOF) vxxprintf(" [EOF]\n");
        else vxxprintf(" %ld\n", z_getpos(i));
        if (paging && ++count > cmd_rows - 3) {
            if (!askmore()) break;
            count = 0;
        }
    }
    return ok();
}

int fil_status() {
    int n = 0;
    int x = getchan(&n);
    if (x < 0) return x;
    if ((x = cmcfm()) < 0) return x;
    static const char blanks[] = "    ";
    const int digits = std::snprintf(nullptr, 0, "%d", n);
    // The fill keeps the text after the colon in one column by pointing further into the blanks as
    // the number grows: channel 7 gets four spaces, 12 gets three, and numbers of four or more
    // characters get one.
    const char *fill = blanks + (digits >= 4 ? 3 : digits - 1);
    // A negative mode is an error and zero means that the channel is not open. Both print a line
    // but return the quiet failure, so a script can use FILE STATUS as a test.
    int m = z_getmode(n);
    if (m < 0) {
        vxxprintf("Channel %d:%s%s\n", n, fill, vxferror(m));
        return quietfail();
    }
    if (m == 0) {
        vxxprintf("Channel %d:%sNot open\n", n, fill);
        return quietfail();
    }
    const char *p = z_getname(n);
    vxxprintf("Channel %d:%sOpen\n", n, fill);
    vxxprintf(" File:        %s\n Modes:      ", p && *p ? p : "(name unknown)");
    if (m & FM_READ) vxxprintf(" /READ");
    if (m & FM_WRITE) vxxprintf(" /WRITE");
    if (m & FM_APPEND) vxxprintf(" /APPEND");
    if (m & FM_BINARY) vxxprintf(" /BINARY");
    if (m & FM_EOF) vxxprintf(" [EOF]");
    vxxprintf("\n Size:        %ld\n", z_count(n, 1));
    vxxprintf(" At byte:     %ld\n", z_getpos(n));
    int ln = z_getline(n);
    if (ln >= 0) vxxprintf(" At line:     %d\n", ln);
    return ok();
}

int fil_rewflush(int op) {
    int n = 0;
    int x = getchan(&n);
    if (x < 0) return x;
    if ((x = cmcfm()) < 0) return x;
    x = op == FIL_REW ? z_seek(n, 0) : z_flush(n);
    if (x < 0) {
        vxxprintf("?%s failed - Channel %d: %s\n", op == FIL_REW ? "REWIND" : "FLUSH", n,
                  vxferror(x));
        return -9;
    }
    return ok();
}

int fil_count() {
    // `list` has three states. -1 means no switch was given, and then the count is printed only
    // when xcmdsrc is 0; an explicit /LIST or /NOLIST overrides that.
    int unit = FCO_BYTES, list = -1, n = 0;
    int x = swloop(fcoswtab, nfcoswtab, false, &n, [&](int v) {
        if (v == FCO_LIST) list = 1;
        else if (v == FCO_NOLIST) list = 0;
        else unit = v;
        return 0;
    });
    if (x < 0) return x;
    if ((x = cmcfm()) < 0) return x;
    long k = z_count(n, unit);
    // The result is stored before the error test, so after a failed count z_filcount holds the
    // negative error code and not the previous total.
    z_filcount = k;
    if (k < 0) {
        vxxprintf("?COUNT error: %s\n", vxferror(static_cast<int>(k)));
        return -9;
    }
    if (list == 1 || (list < 0 && xcmdsrc == 0))
        vxxprintf(" %ld %s%s\n", k, unit == FCO_BYTES ? "byte" : "line", k == 1 ? "" : "s");
    return ok();
}

int fil_seek() {
    int unit = FSK_BYTE, rel = -1, n = 0;
    int x = swloop(fskswtab, nfskswtab, false, &n, [&](int v) {
        if (v == FSK_REL) rel = 1;
        else if (v == FSK_ABS) rel = 0;
        else unit = v;
        return 0;
    });
    if (x < 0) return x;
    fdb kw, fl;
    cmfdbi(&kw, FDB_KEYWORD, "Position", "", "", nfsekwtab, 0, xxstring, fsekwtab, &fl);
    cmfdbi(&fl, FDB_FIELD, "", "", "", 0, 0, xxstring, nullptr, nullptr);
    x = cmfdb(&kw);
    if (x == -3) return msg9("?Channel number or EOF required\n");
    if (x < 0) return x;
    long pos = 0;
    bool keyword = cmresult.fcode == FDB_KEYWORD;
    if (keyword) {
        // EOF and LAST travel as positions -1 and -2, which z_seek and z_line receive in place of
        // an offset. They are absolute by nature: with `rel` left at 1, the current position would
        // be added and the marker destroyed.
        pos = cmresult.nresult == 1 ? -1 : -2;
        rel = 0;
    } else {
        std::string t = cmresult.text ? cmresult.text : "";
        if (!chknum(t.c_str())) {
            vxxprintf("?Number, EOF or LAST required - \"%s\"\n", t.c_str());
            return -9;
        }
        // Without /RELATIVE or /ABSOLUTE the sign decides: "+10" and "-10" move from the current
        // position, "10" goes to position 10. With /ABSOLUTE, "+10" also means position 10.
        if (rel < 0) rel = (t[0] == '+' || t[0] == '-') ? 1 : 0;
        pos = std::strtol(t.c_str(), nullptr, 10);
    }
    if ((x = cmcfm()) < 0) return x;
    z_flush(n);
    if (unit == FSK_BYTE) {
        if (rel) {
            long at = z_getpos(n);
            if (at < 0) {
                vxxprintf("?Relative SEEK failed: %s\n", vxferror(static_cast<int>(at)));
                return -9;
            }
            // At byte 100, "-30" gives 70. At byte 20 it gives -10, which fails quietly with
            // z_error -5 and no seek; passing it on could also collide with the markers for EOF
            // and LAST.
            pos += at;
            if (pos < 0) {
                z_error = -5;
                return quietfail();
            }
        }
        // This is still true only for a negative number used as an absolute position, such as
        // /ABSOLUTE -5. The channel is then moved to byte 0 and the command fails quietly. The
        // keywords are exempt because their negative values are intended.
        bool neg = !keyword && pos < 0;
        x = z_seek(n, neg ? 0 : pos);
        if (x < 0) {
            vxxprintf("?SEEK /BYTE failed - Channel %d: %s\n", n, vxferror(x));
            return -9;
        }
        return neg ? quietfail() : ok();
    }
    if (rel) {
        int at = z_getline(n);
        if (at < 0) {
            vxxprintf("?Relative SEEK failed: %s\n", vxferror(at));
            return -9;
        }
        pos += at;
    }
    if (!keyword && pos < 0) {
        z_error = -5;
        return quietfail();
    }
    x = z_line(n, pos);
    if (x == -2) return quietfail();
    if (x < 0) {
        vxxprintf("?SEEK /LINE failed - Channel %d: %s\n", n, vxferror(x));
        return -9;
    }
    return ok();
}

// Translates the one-word commands into the codes that fctab yields for the long forms, so both
// reach the same switch in dofile. XXFILE itself gives -1, which dofile replaces with the parsed
// operation.
int fileop(int cx) {
    switch (cx) {
    case XXFOPEN: return FIL_OPN;
    case XXFCLOSE: return FIL_CLS;
    case XXFREAD: return FIL_REA;
    case XXFWRITE: return FIL_WRI;
    case XXFREWIND: return FIL_REW;
    case XXFLIST: return FIL_LIS;
    case XXFFLUSH: return FIL_FLU;
    case XXFSEEK: return FIL_SEE;
    case XXFSTATUS: return FIL_STA;
    case XXFCOUNT: return FIL_COU;
    default: return -1;
    }
}

}  // namespace

int dofile(int cx) {
    int op = fileop(cx);
    if (cx == XXFILE) {
        op = cmkey(fctab, nfctab, "Operation", "", xxstring);
        if (op == -3) return msg9("?File operation required\n");
        if (op < 0) return op;
        // FOPEN and FWRITE are refused by the dispatcher; their long forms here.
        if ((op == FIL_OPN || op == FIL_WRI) && hostrefused(CM_HOST)) return quietfail();
    }
    switch (op) {
    case FIL_OPN: return fil_open();
    case FIL_CLS: return fil_close();
    case FIL_REA: return fil_read();
    case FIL_WRI: return fil_write();
    case FIL_LIS: return fil_list();
    case FIL_STA: return fil_status();
    case FIL_REW:
    case FIL_FLU: return fil_rewflush(op);
    case FIL_COU: return fil_count();
    case FIL_SEE: return fil_seek();
    default: return -2;
    }
}

// ---- OPEN ------------------------------------------------------------------------------

namespace {

int opn_read() {
    if (chkfn(ZREADFILE) > 0) {
        vxxprintf("?Read file already open\n");
        return -9;
    }
    char *s = nullptr;
    int several = 0;
    int x = cmifi("File to read", "", &s, &several, xxstring);
    if (x == -3) return msg9("?Input filename required\n");
    if (x < 0) return x;
    if (several) {
        vxxprintf("\n?Please specify a single file\n");
        return -9;
    }
    std::string name = s ? s : "";
    int size = 0;
    // The buffer size follows the file name and defaults to 4096. It becomes readblock, and the
    // allocation below adds one byte to it.
    if ((x = cmnum("buffer size", "4096", 10, &size, xxstring)) < 0) return x;
    if (size <= 0) return msg9("?Positive number required\n");
    if ((x = cmcfm()) < 0) return x;
    if (!openallowed(name, true, false)) return -9;
    // The new buffer first: when it cannot be had, the old one and the channel stay.
    char *nb = static_cast<char *>(std::malloc(static_cast<size_t>(size) + 1));
    if (!nb) return msg9("?Can't allocate read buffer\n");
    if (!zopeni(ZREADFILE, name.c_str())) {
        std::free(nb);
        return success = 0;
    }
    // The buffer and its size change together, and only once the file is open. opn_pipe relies on
    // this pairing when it finds readbuf already set and uses it without allocating.
    std::free(readbuf);
    readbuf = nb;
    readblock = size;
    return success = 1;
}

int opn_write(int mode) {
    char *s = nullptr;
    int x = cmofi("Name of local file to create", "", &s, xxstring);
    if (x == -3) return msg9("?Filename required\n");
    if (x < 0) return x;
    std::string name = s ? s : "";
    if (isdir(name.c_str())) {
        vxxprintf("?Sorry, %s is a directory name\n", name.c_str());
        return -9;
    }
    if (chkfn(ZWRITEFILE) > 0) {
        vxxprintf("?Write/Append file already open\n");
        return -9;
    }
    if ((x = cmcfm()) < 0) return x;
    if (hostrefused(CM_HOST)) return quietfail();
    if (!openallowed(name, false, mode == OPN_FI_W)) return -9;
    fileinfo fcb{};
    // zopeno learns of the append through the disp field alone; the name and channel are passed
    // the same way for both modes.
    fcb.disp = mode == OPN_FI_A ? 1 : 0;
    return success = zopeno(ZWRITEFILE, name.c_str(), nullptr, &fcb) ? 1 : 0;
}

int opn_pipe(int mode) {
    const bool rd = mode == OPN_PI_R;
    if (nopush) {
        vxxprintf(rd ? "?Read from pipe disabled\n" : "?Write to pipe disabled\n");
        return quietfail();
    }
    if (chkfn(rd ? ZREADFILE : ZWRITEFILE) > 0) {
        vxxprintf(rd ? "?Read file already open\n" : "?Write file already open\n");
        return -9;
    }
    char *s = nullptr;
    int x = cmtxt(rd ? "System command to read from" : "System command to write to", "", &s,
                  xxstring);
    if (x < 0) return x;
    std::string cmd = brstrip(s ? s : const_cast<char *>(""));
    if (cmd.empty()) return msg9("?Command name required\n");
    if (hostrefused(CM_HOST)) return quietfail();
    // A pipe has no size argument, so a buffer left by an earlier OPEN READ is reused and a new
    // one is made from the current readblock only if none exists. The pointer is kept even if the
    // command then fails to start.
    if (rd && !readbuf) {
        readbuf = static_cast<char *>(std::malloc(static_cast<size_t>(readblock) + 1));
        if (!readbuf) return msg9("?Can't allocate read buffer\n");
    }
    success = zxcmd(rd ? ZREADFILE : ZWRITEFILE, cmd.c_str()) > 0 ? 1 : 0;
    if (!success && !rd && msgflg) vxxprintf("Can't open process for writing: %s\n", cmd.c_str());
    return success;
}

}  // namespace

int doopen() {
    int x = cmkey(opntab, nopntab, "mode", "", xxstring);
    if (x == -3) return msg9("?Mode required\n");
    if (x < 0) return x;
    switch (x) {
    case OPN_FI_R: return opn_read();
    case OPN_FI_W:
    case OPN_FI_A: return opn_write(x);
    case OPN_PI_R:
    case OPN_PI_W: return opn_pipe(x);
    case OPN_SER: {
        // didsetlin is incremented whatever setlin returns. Zero and negative results also clear
        // success, and the result itself goes back to the caller unchanged.
        int y = setlin(15, 1, 0);
        didsetlin++;
        if (y <= 0) success = 0;
        return y;
    }
    case OPN_NET: return sethostcmd(XYHOST, 0);
    default: return -2;
    }
}
