// SET FILE and REMOTE SET FILE (setfil), and ADD and REMOVE of the filename-pattern
// lists by which a file's transfer mode is chosen (doadd).
//
// The pattern lists hold at most FTPATTERNS heap strings followed by NULL; an ADD that
// would pass that adds nothing.
#include "commands/transfer/transfer.h"
#include "commands/transfer/xferutil.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "charsets/csets.h"
#include "commands/docmd.h"
#include "commands/set/setcmd.h"
#include "core/console.h"
#include "core/ftype.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "protocol/proto.h"
#include "protocol/sendfile.h"
#include "protocol/statemachine.h"
#include "protocol/xferfile.h"

// Reads the fields of file-related SET commands and applies them to global settings, or sends them
// through setrmreq for the remote form. setfil picks a parameter from a keyword table and either
// handles it in its switch or passes it to a helper such as filecset, setpatterns or doxdis. The
// two pattern lists are shared state: setpatterns replaces a whole list, while doadd adds to it or
// removes from it. Both gather the patterns in a vector first, so a parse error midway leaves the
// list alone.
int doadd(int cx, int list) {
    std::vector<std::string> given;
    for (;;) {
        char *s = nullptr;
        int x = cmfld("Pattern", "", &s, xxstring);
        // -3 means that no further field was given, which is the normal end of the list; other
        // negative results are errors.
        if (x == -3) break;
        if (x < 0) return x;
        vxstrncpy(line, s, LINBUFSIZ);
        // The vector makes its own copy, since line is overwritten by the next pattern.
        given.emplace_back(brstrip(line));
        if (given.size() > static_cast<size_t>(FTPATTERNS)) {
            vxxprintf("?Too many patterns - %d is the maximum\n", FTPATTERNS);
            return -9;
        }
    }
    char **pat = list == 1 ? binpatterns : txtpatterns;
    int n = 0;
    while (n < FTPATTERNS && pat[n]) n++;
    // Captures n by reference, so it also sees patterns added earlier in the same command; a
    // pattern given twice is stored once. Whether case matters follows filecase.
    auto find = [&](const std::string &p) {
        for (int i = 0; i < n; i++)
            if (!vxstrcmp(pat[i], p.c_str(), -1, filecase)) return i;
        return -1;
    };
    if (cx == XXADD) {
        // Tested before anything is stored, which makes the ADD all or nothing. Patterns already
        // in the list count here too, although the loop below skips them.
        if (n + static_cast<int>(given.size()) > FTPATTERNS) {
            vxxprintf("?Too many patterns - %d is the maximum\n", FTPATTERNS);
            return -9;
        }
        for (const auto &p : given) {
            if (find(p) >= 0) continue;
            // Makes makestr start from a null pointer rather than from whatever the slot held. n
            // rises only if a string was really stored, so a failed allocation leaves no gap.
            pat[n] = nullptr;
            makestr(&pat[n], p.c_str());
            if (pat[n]) n++;
        }
        // With a full list this writes index FTPATTERNS, so the arrays need FTPATTERNS + 1 slots.
        pat[n] = nullptr;
        success = 1;
        return 1;
    }
    for (const auto &p : given) {
        int i = find(p);
        // Removing a pattern that is not in the list is not an error.
        if (i < 0) continue;
        std::free(pat[i]);
        // Closes the gap, since readers stop at the first NULL. From a, b, c, removing b moves c
        // to index 1 and clears index 2; without the clearing, two slots would own the same
        // string.
        for (int k = i; k < n - 1; k++) pat[k] = pat[k + 1];
        pat[--n] = nullptr;
    }
    success = 1;
    return 0;
}

// ---- SET FILE ---------------------------------------------------------------------------

namespace {

enum : int {
    SF_NAMES = 0, SF_TYPE = 1, SF_WARN = 2, SF_DISPLAY = 3, SF_CSET = 4, SF_RECL = 6,
    SF_COLL = 9, SF_BYTE = 12, SF_INCOMPLETE = 14, SF_DLDIR = 16, SF_EOL = 17, SF_DEST = 18,
    SF_EOF = 19, SF_OUTPUT = 20, SF_BINPAT = 21, SF_TXTPAT = 22, SF_PATTERNS = 23, SF_UCS = 24,
    SF_SCAN = 26, SF_DEFAULT = 27, SF_STRINGS = 28, SF_LISTSIZE = 29, SF_FAST = 9997,
};
constexpr int I = KW_INVISIBLE, A = KW_ABBREV | KW_INVISIBLE;

// The row "t" settles an abbreviation that would otherwise fit both "text-patterns" and "type".
// The empty last row ends the table for nrows and must stay last.
const keyword_entry filtab[] = {
    {"binary-patterns", SF_BINPAT, 0},  {"bytesize", SF_BYTE, 0},
    {"character-set", SF_CSET, 0},      {"collision", SF_COLL, 0},
    {"default", SF_DEFAULT, 0},         {"destination", SF_DEST, 0},
    {"display", SF_DISPLAY, I},         {"download-directory", SF_DLDIR, 0},
    {"end-of-line", SF_EOL, 0},         {"eof", SF_EOF, 0},
    {"eol", SF_EOL, I},                 {"fastlookups", SF_FAST, I},
    {"incomplete", SF_INCOMPLETE, 0},   {"inspection", SF_SCAN, I},
    {"listsize", SF_LISTSIZE, 0},       {"names", SF_NAMES, 0},
    {"output", SF_OUTPUT, 0},           {"patterns", SF_PATTERNS, 0},
    {"scan", SF_SCAN, 0},               {"stringspace", SF_STRINGS, 0},
    {"t", SF_TYPE, A},                  {"text-patterns", SF_TXTPAT, 0},
    {"type", SF_TYPE, 0},               {"ucs", SF_UCS, 0},
    {"warning", SF_WARN, I},            {"", 0, 0},
};
// The smaller set for the remote form. "record-length" appears only here, so SF_RECL is always a
// remote request.
const keyword_entry rfiltab[] = {
    {"character-set", SF_CSET, 0}, {"collision", SF_COLL, 0}, {"incomplete", SF_INCOMPLETE, 0},
    {"names", SF_NAMES, 0},        {"record-length", SF_RECL, 0}, {"type", SF_TYPE, 0},
    {"", 0, 0},
};
const keyword_entry rfttab[] = {{"ascii", 0, I}, {"binary", 1, 0}, {"text", 0, 0}, {"", 0, 0}};
const keyword_entry ifdatab[] = {{"auto", 2, 0}, {"discard", 0, 0}, {"keep", 1, 0}, {"", 0, 0}};
// The value is the character code kept in feol. That variable holds a single char, so the
// two-character crlf is represented by 0.
const keyword_entry eoltab[] = {{"cr", 13, 0}, {"crlf", 0, 0}, {"lf", 10, 0}, {"", 0, 0}};
const keyword_entry eoftab[] = {
    {"ctrl-z", 1, 0}, {"length", 0, 0}, {"noctrl-z", 0, I}, {"", 0, 0},
};
const keyword_entry zoftab[] = {
    {"blocking", 0, 0}, {"buffered", 2, 0}, {"nonblocking", 1, 0}, {"unbuffered", 3, 0},
    {"", 0, 0},
};
const keyword_entry fdfltab[] = {
    {"7bit-character-set", 7, 0}, {"8bit-character-set", 8, 0}, {"", 0, 0},
};
const keyword_entry ucstab[] = {{"bom", 1, 0}, {"byte-order", 2, 0}, {"", 0, 0}};
const keyword_entry botab[] = {{"big-endian", 0, 0}, {"little-endian", 1, 0}, {"", 0, 0}};

// Counts rows up to the empty word, so it must not be used on a table without that last row; for
// such tables callers pass the length themselves.
int nrows(const keyword_entry *t) {
    int n = 0;
    while (t[n].word[0]) n++;
    return n;
}

// A keyword of a table ending in an empty row, then the end of the command; the value, or
// the negative parse result.
int keyconfirm(const keyword_entry *t, const char *help, const char *dflt, int n = -1) {
    int y = cmkey(t, n < 0 ? nrows(t) : n, help, dflt, xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    return x < 0 ? x : y;
}

// A count that may not be negative; 1 with *v set, -9 or the parse result.
int countfield(const char *help, const char *dflt, int max, int *v) {
    int n = 0;
    int x = setnumfield(help, dflt, &n);
    if (x >= 0 && n < 0) {
        vxxprintf("?Out of range - %d\n", n);
        return -9;
    }
    return setnum(v, n, x, max);
}

// Replaces a pattern list with the patterns of the rest of the command; the list is left
// as it was when a field fails.
int setpatterns(char **list) {
    std::vector<std::string> got;
    for (;;) {
        char *s = nullptr;
        int x = cmfld("Pattern", "", &s, xxstring);
        if (x == -3) break;
        if (x < 0) return x;
        // Tested before the push, so at most FTPATTERNS patterns are kept and the last slot of the
        // list stays free for the NULL.
        if (got.size() >= static_cast<size_t>(FTPATTERNS)) {
            vxxprintf("?Too many patterns - %d is the maximum\n", FTPATTERNS);
            return -9;
        }
        got.push_back(unbrace(s));
    }
    // Clears every slot, the terminator included, so a shorter new list leaves no old patterns
    // behind it. A command with no patterns empties the list.
    for (int i = 0; i <= FTPATTERNS; i++) makestr(&list[i], nullptr);
    for (size_t i = 0; i < got.size(); i++) makestr(&list[i], got[i].c_str());
    return 1;
}

// The output buffer of the given size; the old one stays when the new one can't be had.
int newoutbuffer(int size) {
    char *b = static_cast<char *>(std::malloc(static_cast<size_t>(size)));
    if (!b) {
        vxxprintf("?Memory allocation failure\n");
        return -9;
    }
    // The old buffer is released only once the new one exists, and pointer and size change
    // together so that they keep matching. The size must be positive, which the SF_OUTPUT case
    // checks.
    std::free(zoutbuffer);
    zoutbuffer = b;
    zobufsize = size;
    return 1;
}

// Two separate paths. The remote one only sends a name; the local one sets the file character set
// and what depends on it: the transfer set, the translation and the 7-bit or 8-bit default.
int filecset(int remote) {
    if (remote) {
        // Chains two alternatives: a keyword from the local table, or else any field, so a
        // server's character set can be named even if this program does not know it.
        fdb kw, fl;
        cmfdbi(&kw, FDB_KEYWORD, "server character-set name", "", "", nfilc, 0, xxstring, fcstab,
               &fl);
        cmfdbi(&fl, FDB_FIELD, "server character-set name", "", "", 0, 0, xxstring, nullptr,
               nullptr);
        int x = cmfdb(&kw);
        if (x < 0) return x;
        // Copied before cmcfm parses again. A keyword match yields the full name from fcsinfo, so
        // an abbreviation typed by the user is sent in full.
        std::string name = cmresult.fcode == FDB_KEYWORD
                               ? std::string(fcsinfo[cmresult.nresult].keyword)
                               : std::string(cmresult.text ? cmresult.text : "");
        if ((x = cmcfm()) < 0) return x;
        return setrmreq(320, name.c_str());
    }
    int y = keyconfirm(fcstab, "", "", nfilc);
    if (y < 0) return y;
    fcharset = y;
    // The transfer set follows the file set only while s_cset is zero, and only if afcset gives an
    // index from 0 to NTCS - 1. It has to be settled before setxlatype, which takes both sets.
    if (!s_cset && afcset[y] >= 0 && afcset[y] < NTCS) tcharset = afcset[y];
    setxlatype(tcharset, fcharset);
    r_cset = 1;
    // The new set also becomes the default for its size, the same variables that SET FILE DEFAULT
    // changes. A set of any other size leaves both alone.
    if (fcsinfo[y].size == 128) dcset7 = y;
    else if (fcsinfo[y].size == 256) dcset8 = y;
    return setmade();
}

}  // namespace

// A const at namespace scope is private to its source file by default; extern makes the table
// visible to others. The numbers are the values stored in fncact, and two words give 4.
extern const keyword_entry colxtab[] = {
    {"append", 3, 0},    {"backup", 2, 0}, {"discard", 4, 0}, {"no-supersede", 4, KW_INVISIBLE},
    {"overwrite", 1, 0}, {"rename", 0, 0}, {"update", 6, 0},  {"", 0, 0},
};
// Leaves out the empty last row, so the count is 7 for the 8 rows.
extern const int ncolxtab = static_cast<int>(std::size(colxtab)) - 1;

int setfil(int, int remote) {
    int y;
    if (remote) {
        y = cmkey(rfiltab, nrows(rfiltab), "Remote file parameter", "", xxstring);
        if (y == -3) {
            vxxprintf("?Remote file parameter required\n");
            return -9;
        }
    } else {
        y = cmkey(filtab, nrows(filtab), "File parameter", "", xxstring);
    }
    if (y < 0) return y;
    int x = 0;
    switch (y) {
    case SF_NAMES:
        if ((x = keyconfirm(fntab, "how to handle filenames", "converted", nfntab)) < 0) return x;
        // The request carries the opposite sense of the local value: 1 is sent as "0", and 0 as
        // "1".
        if (remote) return setrmreq(301, x ? "0" : "1");
        // Also recorded in the current protocol's ptab entry, so the global and the per-protocol
        // setting agree.
        fncnv = f_save = ptab[protocol].name_conv = x;
        return setmade();
    case SF_TYPE:
        if ((x = keyconfirm(remote ? rfttab : fttab, "type of file transfer", "text",
                            remote ? nrows(rfttab) : nfttab)) < 0)
            return x;
        // Assigned ahead of the remote test, so the remote form changes the local transfer type as
        // well.
        binary = b_save = x;
        if (remote) return setrmreq(300, vxitoa(x));
        return setmade();
    case SF_WARN:
        if ((x = seton(&vxwarn)) < 0) return x;
        // Warning is another view of the collision action: on selects 0 (rename), off selects 1
        // (overwrite), as numbered in colxtab.
        fncact = vxwarn ? 0 : 1;
        return setmade();
    case SF_DISPLAY: return doxdis(1);
    case SF_CSET: return filecset(remote);
    case SF_RECL: {
        int n = 0;
        if ((x = setnumfield("file record length", "0", &n)) < 0) return x;
        if (n < 0) {
            vxxprintf("?Out of range - %d\n", n);
            return -9;
        }
        if ((x = cmcfm()) < 0) return x;
        return setrmreq(312, vxitoa(n));
    }
    case SF_COLL:
        if ((x = keyconfirm(colxtab, "Filename collision action", "backup")) < 0) return x;
        if (isguest) {
            vxxprintf("?This command not valid for guests\n");
            return -9;
        }
        fncact = ptab[protocol].collision = x;
        // Keeps vxwarn in step with the SF_WARN case: rename turns it on, overwrite turns it off,
        // and the other actions leave it as it is.
        if (x == 0) vxwarn = 1;
        else if (x == 1) vxwarn = 0;
        if (remote) return setrmreq(302, vxitoa(x));
        return setmade();
    case SF_BYTE: {
        int n = 0;
        if ((x = setnumfield("file byte size (7 or 8)", "8", &n)) < 0) return x;
        if ((x = cmcfm()) < 0) return x;
        if (n != 7 && n != 8) {
            vxxprintf("\n?The choices are 7 and 8\n");
            return 0;
        }
        // A mask of the low bits: 127 keeps seven bits, 255 keeps all eight.
        fmask = n == 7 ? 127 : 255;
        return setmade();
    }
    case SF_INCOMPLETE:
        if ((x = keyconfirm(ifdatab, "", "auto")) < 0) return x;
        // The remote form returns here, so the local keep is not touched.
        if (remote) return setrmreq(310, vxitoa(x));
        keep = x;
        return setmade();
    case SF_DLDIR: {
        char *s = nullptr;
        x = cmfld("Name of local directory, or carriage return", "", &s, xxstring);
        if (x < 0 && x != -3) return x;
        // A missing field is allowed and becomes an empty name, which clears dldir further down.
        std::string d = x == -3 ? "" : unbrace(s);
        if ((x = cmcfm()) < 0) return x;
        if (iswild(d.c_str())) {
            vxxprintf("?Wildcards not allowed in directory name\n");
            return -9;
        }
        if (isguest) {
            vxxprintf("?This command not valid for guests\n");
            return -9;
        }
        if (d.empty()) {
            makestr(&dldir, nullptr);
        } else {
            std::string full(ZMAXPATH + 1, '\0');
            // Stores the full path when zfnqfp can build one, otherwise the name as typed. c_str()
            // matters because full is padded with null bytes to its whole length.
            makestr(&dldir, zfnqfp(d.c_str(), ZMAXPATH, full.data()) ? full.c_str() : d.c_str());
        }
        return setmade();
    }
    case SF_EOL:
        if ((x = keyconfirm(eoltab, "local text-file line terminator", "lf")) < 0) return x;
        feol = static_cast<char>(x);
        return setmade();
    case SF_DEST: return setdestcmd(XYDEST, 0);
    case SF_EOF:
        if ((x = keyconfirm(eoftab, "end-of-file detection method", "")) < 0) return x;
        eofmethod = x;
        return setmade();
    case SF_OUTPUT: {
        int how = cmkey(zoftab, nrows(zoftab), "output file writing method", "", xxstring);
        if (how < 0) return how;
        // The four words set two independent flags: blocking and nonblocking go to zofblock and
        // end here, while buffered and unbuffered go on to read a buffer size.
        if (how == 0 || how == 1) {
            if ((x = cmcfm()) < 0) return x;
            zofblock = how == 0;
            return setmade();
        }
        int n = 0;
        if ((x = setnumfield("output buffer size", "32768", &n)) < 0) return x;
        if ((x = cmcfm()) < 0) return x;
        if (n < 1) {
            vxxprintf("?Bad size - %d\n", n);
            return -9;
        }
        if ((x = newoutbuffer(n)) < 0) return x;
        // Set only after the allocation worked, so a failure leaves both the old buffer and the
        // old mode in force.
        zofbuffer = how == 2;
        return setmade();
    }
    case SF_BINPAT:
    case SF_TXTPAT: return setpatterns(y == SF_BINPAT ? binpatterns : txtpatterns);
    case SF_PATTERNS:
        if ((x = setonaut(&patterns)) < 0) return x;
        return setmade();
    case SF_UCS: {
        int what = cmkey(ucstab, nrows(ucstab), "", "", xxstring);
        if (what < 0) return what;
        if (what == 1) {
            if ((x = keyconfirm(onoff, "", "on", nonoff)) < 0) return x;
            ucsbom = x;
            return setmade();
        }
        // The default offered follows byteorder: little-endian if it is nonzero, big-endian if
        // zero.
        if ((x = keyconfirm(botab, "Byte order", byteorder ? "little-endian" : "big-endian")) < 0)
            return x;
        ucsorder = x;
        return setmade();
    }
    case SF_SCAN: {
        int on = cmkey(onoff, nonoff, "", "on", xxstring);
        if (on < 0) return on;
        int n = 0;
        if ((x = countfield("How much to scan", "49152", -1, &n)) < 0) return x;
        // Both values are stored together after the count has parsed; a bad count therefore does
        // not switch scanning on or off.
        filepeek = on;
        nscanfile = n;
        return setmade();
    }
    case SF_DEFAULT: {
        int which = cmkey(fdfltab, nrows(fdfltab), "", "", xxstring);
        if (which < 0) return which;
        // The current default is offered as the answer, so a bare carriage return keeps it.
        const int cur = which == 7 ? dcset7 : dcset8;
        if ((x = keyconfirm(fcstab, "character-set", fcsinfo[cur].keyword, nfilc)) < 0) return x;
        // The set must have the size its slot stands for: 128 characters for 7-bit, 256 for 8-bit.
        // A mismatch is refused before either default changes.
        if (fcsinfo[x].size != (which == 7 ? 128 : 256)) {
            vxxprintf("%s - Not %s set\n", fcsinfo[x].name, which == 7 ? "a 7-bit" : "an 8-bit");
            return -9;
        }
        (which == 7 ? dcset7 : dcset8) = x;
        return setmade();
    }
    case SF_STRINGS:
    case SF_LISTSIZE: {
        int n = 0;
        const char *help = y == SF_STRINGS ? "Number of characters for filename list"
                                           : "Maximum number of filenames";
        if ((x = countfield(help, "", -1, &n)) < 0) return x;
        // The second argument tells zsetfil which limit n is for: 1 for string space, 3 for the
        // number of names.
        if (zsetfil(n, y == SF_STRINGS ? 1 : 3) < 0) {
            vxxprintf("?Memory allocation failure\n");
            return -9;
        }
        return setmade();
    }
    case SF_FAST: {
        x = seton(&stathack);
        // This case sets success itself instead of going through setmade; a negative result leaves
        // success unchanged.
        if (x >= 0) success = x > 0;
        return x;
    }
    // Reached only if a keyword table gains a code that has no case here.
    default:
        vxxprintf("?unexpected file parameter\n");
        return -2;
    }
}
