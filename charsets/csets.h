// Character-set registry: the 50 file character sets and the 11 transfer character sets,
// their keyword tables, the language table, the automatic pairings of the two families, the
// tables of translation functions, and the choice of translation for a transfer
// (setxlatype) or a local conversion (initxlate).
//
// Invariants:
// - A file set (FCS) is a row index of fcsinfo, 0..NFCS-1; a transfer set (TCS) a row index of
//   tcsinfo, 0..NTCS-1.  Terminal sets are FCS numbers, CS_TRANSPARENT meaning none.
// - Every table here is constant except afcset, axcset (ASSOCIATE) and the selection state.
// - A byte translation (xlate_fn) keeps no state and never allocates.  It may turn one
//   character into two: it returns the first and leaves the second in the caller's sink
//   (xlsink).  Each caller decides where that second character goes: the file-sending pipe
//   may put it back in front of the input-file buffer it just read the byte from, the packet
//   decoder hands it to zdstuff, and a caller that writes its output directly (CONNECT,
//   TRANSMIT, file-name conversion) uses xlatec, which yields both characters.
#pragma once

#include <string>

#include "core/keywords.h"

// One row of fcsinfo or tcsinfo.
struct csinfo {
    const char *name;        // shown to users
    int size;                // codes: 128, 256, 16384 (Japanese), 64000 (Unicode)
    int code;                // identifies the set; the row index but for CP858 and UTF-8
    const char *designator;  // attribute-packet designator (tcsinfo); NULL in fcsinfo
    int alphabet;            // AL_*
    const char *keyword;     // command keyword
};

// File character sets, named by their keywords.
enum : int {
    FC_ASCII = 0,
    FC_BRITISH = 1,
    FC_DUTCH = 2,
    FC_FINNISH = 3,
    FC_FRENCH = 4,
    FC_CANADIAN_FRENCH = 5,
    FC_GERMAN = 6,
    FC_HUNGARIAN = 7,
    FC_ITALIAN = 8,
    FC_NORWEGIAN_DANISH = 9,
    FC_PORTUGUESE = 10,
    FC_SPANISH = 11,
    FC_SWEDISH = 12,
    FC_SWISS = 13,
    FC_LATIN1_ISO = 14,
    FC_LATIN2_ISO = 15,
    FC_DEC_MULTINATIONAL = 16,
    FC_NEXT_MULTINATIONAL = 17,
    FC_CP437 = 18,
    FC_CP850 = 19,
    FC_CP852 = 20,
    FC_MACINTOSH_LATIN = 21,
    FC_DG_INTERNATIONAL = 22,
    FC_HP_ROMAN8 = 23,
    FC_CYRILLIC_ISO = 24,
    FC_CP866 = 25,
    FC_SHORT_KOI = 26,
    FC_KOI8_CYRILLIC = 27,
    FC_JIS7_KANJI = 28,
    FC_SHIFT_JIS_KANJI = 29,
    FC_EUC_JP = 30,
    FC_DEC_KANJI = 31,
    FC_HEBREW_7 = 32,
    FC_HEBREW_ISO = 33,
    FC_CP862_HEBREW = 34,
    FC_ELOT927_GREEK = 35,
    FC_GREEK_ISO = 36,
    FC_CP869_GREEK = 37,
    FC_LATIN9_ISO = 38,
    FC_CP858 = 39,
    FC_CP855_CYRILLIC = 40,
    FC_CP1251_CYRILLIC = 41,
    FC_BULGARIA_PC = 42,
    FC_CP1250 = 43,
    FC_MAZOVIA_PC = 44,
    FC_UCS2 = 45,
    FC_UTF8 = 46,
    FC_KOI8R = 47,
    FC_KOI8U = 48,
    FC_CP1252 = 49
};
constexpr int NFCS = 50;

// Transfer character sets.
enum : int {
    TC_TRANSPARENT = 0,
    TC_ASCII = 1,
    TC_LATIN1_ISO = 2,
    TC_LATIN2_ISO = 3,
    TC_CYRILLIC_ISO = 4,
    TC_EUC_JP = 5,
    TC_HEBREW_ISO = 6,
    TC_GREEK_ISO = 7,
    TC_LATIN9_ISO = 8,
    TC_UCS2 = 9,
    TC_UTF8 = 10
};
constexpr int NTCS = 11;

// Terminal set value for "no terminal translation"; also the pairing of TRANSPARENT.
constexpr int CS_TRANSPARENT = 254;

// csinfo.alphabet
enum : int {
    AL_UNICODE = 0,
    AL_ROMAN = 1,
    AL_CYRILLIC = 2,
    AL_GREEK = 4,
    AL_HEBREW = 5,
    AL_JAPANESE = 7,
    AL_TRANSPARENT = 999
};

extern const csinfo fcsinfo[NFCS + 1];   // followed by an empty row
extern const csinfo tcsinfo[NTCS + 1];   // followed by an empty row
extern const int ntcsets;                // 11, the rows the attribute exchange searches

// Keyword tables (sorted by word; fcstab, ttcstab and tcstab end in an empty row).
extern const keyword_entry fcstab[];     // file sets
extern const int nfilc;                  // 70
extern const keyword_entry ttcstab[];    // terminal sets, with "transparent" (254)
extern const int ntermc;                 // 64
extern const keyword_entry tcstab[];     // transfer sets
extern const int ntcs;                   // 18

// Automatic pairings.  cseqtab: the FCS that is the same set as a TCS (-1 transparent).
// afcset: FCS -> TCS used when none was chosen; axcset: TCS -> FCS a received file is
// stored in.  A value outside the other family's range means no pairing.
extern const int cseqtab[NTCS];
extern int afcset[NFCS];
extern int axcset[NTCS];

// Languages.  `language` is a row index of langs; the translations follow the row's id.
struct langinfo {
    int id;                   // LANG_*
    int fcs;                  // customary file set
    int tcs;                  // customary transfer set
    const char *description;
};
enum : int {
    LANG_NONE = 0,
    LANG_DUTCH = 1,
    LANG_FINNISH = 2,
    LANG_FRENCH = 3,
    LANG_GERMAN = 4,
    LANG_HUNGARIAN = 5,
    LANG_ITALIAN = 6,
    LANG_NORWEGIAN = 7,
    LANG_PORTUGUESE = 8,
    LANG_SPANISH = 9,
    LANG_SWEDISH = 10,
    LANG_SWISS = 11,
    LANG_DANISH = 12,
    LANG_ICELANDIC = 13,
    LANG_RUSSIAN = 14,
    LANG_JAPANESE = 15,
    LANG_HEBREW = 16,
    LANG_GREEK = 17
};
extern const langinfo langs[];
extern const int nlangs;                 // 18
extern const keyword_entry lngtab[];     // language names -> ids
extern const int nlng;                   // 20
extern int language;                     // row of langs; 0 no language rules

// The id of the current language row (LANG_NONE when `language` is out of range).
inline int curlangid() {
    return (language >= 0 && language < nlangs) ? langs[language].id : LANG_NONE;
}
// SET LANGUAGE: the row of langs for a language id, or -1 when no row has it.
int langrow(int id);

// Current sets.
extern int fcharset;                     // file character set
extern int tcharset;                     // transfer character set

// Translation function kinds.
// A byte translation's push-back sink: where a two-character result leaves its second
// character.  The caller sets c to -1 before the call (or uses xlatec).
struct xlsink {
    int c = -1;               // second character, or -1 none
};
using xlate_fn = int (*)(int c, xlsink *push);   // byte (low 8 bits) -> byte 0-255
using to_ucs2_fn = int (*)(int c);               // byte -> UCS-2 value
using from_ucs2_fn = int (*)(int c);             // UCS-2 -> byte, or the not-representable answer

// Translates one byte for a caller that writes its output itself.  out receives one or
// two bytes; the count is returned.  The second character is passed through f again, as a
// stream reading it back would do.  f NULL: the byte unchanged.
inline int xlatec(xlate_fn f, int c, unsigned char out[2]) {
    if (!f) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    xlsink push;
    out[0] = static_cast<unsigned char>(f(c & 0xFF, &push));
    if (push.c < 0) return 1;
    xlsink again;             // a pushed character is plain ASCII and pushes nothing
    out[1] = static_cast<unsigned char>(f(push.c, &again));
    return 2;
}

// [TCS][FCS]: xls translates a byte of the file set into the transfer set (sending), xlr a
// byte of the transfer set into the file set (receiving).  NULL: the byte passes unchanged.
extern xlate_fn const xls[NTCS][NFCS];
extern xlate_fn const xlr[NTCS][NFCS];
extern const int nxls, nxlr;             // 550 each

// Conversions to and from UCS-2, per file set and per transfer set.  NULL for the Japanese
// sets and for UCS-2 and UTF-8, which the byte pipes convert themselves.
extern to_ucs2_fn const xl_fcu[NFCS];
extern from_ucs2_fn const xl_ufc[NFCS];
extern to_ucs2_fn const xl_tcu[NTCS];
extern from_ucs2_fn const xl_utc[NTCS];

// Selection state, written by setxlatype and initxlate, read by the byte pipes.
enum : int {
    XLATYPE_NONE = 0,         // bytes pass unchanged
    XLATYPE_BYTE = 1,         // sx / rx
    XLATYPE_JAPANESE = 2,     // the Japanese conversions through EUC-JP
    XLATYPE_UNICODE = 3       // through UCS-2: xfu, xtu, xuf, xut
};
extern int xlatype;
extern xlate_fn sx, rx;                  // sending and receiving byte translations
extern to_ucs2_fn xfu, xtu;              // file set / transfer set to UCS-2
extern from_ucs2_fn xuf, xut;            // UCS-2 to file set / transfer set
extern int ucsorder;                     // UCS-2 byte order written: -1 host, 0 big, 1 little
extern int fileorder;                    // byte order assumed for UCS-2 files read, -1 unknown

// Start-up: byte orders, automatic pairings, xlatype 0.  Call once, after byteorder is set.
void initcsets();
// The translation for a file transfer between transfer set tcs and file set fcs.
void setxlatype(int tcs, int fcs);
// A local conversion from file set csin to file set csout (TRANSLATE, TYPE, FTP).
void initxlate(int csin, int csout);
// What initxlate runs so that the byte pipes' writer starts afresh with the conversion;
// the byte pipes register it.
extern void (*xlate_writerreset)();
// The name in ASCII as the file character set translates it (without language rules),
// stopping once size characters are out: what file-name conversion works from.
std::string xlatename(const std::string &name, int size);
// The remote terminal character set (a value of ttcstab: an FCS or CS_TRANSPARENT).
void setremcharset(int cs);

extern const char *xlav;   // this module's version text (SHOW VERSIONS)
