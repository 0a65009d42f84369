// The character-set registry: set tables, keyword tables, languages, automatic pairings,
// the translation-function tables and the choice of translation.
//
// Everything here is constant data except afcset and axcset (ASSOCIATE), `language`,
// the current sets and the selection state.  The byte pipes read the selection state on
// every byte, so the choosing functions only store pointers; nothing allocates.
#include "charsets/csets.h"

#include <iterator>

#include "charsets/cyrillic.h"
#include "charsets/latin.h"
#include "charsets/ucs.h"
#include "core/debuglog.h"
#include "core/globals.h"

const char *xlav = "Character Set Translation 8.0.042, 3 Jul 2000";   // SHOW VERSIONS

// clang-format off
const csinfo fcsinfo[NFCS + 1] = {
    { "US ASCII",                    128,   0, nullptr, AL_ROMAN,    "ascii" },
    { "British/UK ISO-646",          128,   1, nullptr, AL_ROMAN,    "british" },
    { "Dutch ISO-646",               128,   2, nullptr, AL_ROMAN,    "dutch" },
    { "Finnish ISO-646",             128,   3, nullptr, AL_ROMAN,    "finnish" },
    { "French ISO-646",              128,   4, nullptr, AL_ROMAN,    "french" },
    { "Canadian-French NRC",         128,   5, nullptr, AL_ROMAN,    "canadian-french" },
    { "German ISO-646",              128,   6, nullptr, AL_ROMAN,    "german" },
    { "Hungarian ISO-646",           128,   7, nullptr, AL_ROMAN,    "hungarian" },
    { "Italian ISO-646",             128,   8, nullptr, AL_ROMAN,    "italian" },
    { "Norwegian/Danish ISO-646",    128,   9, nullptr, AL_ROMAN,    "norwegian/danish" },
    { "Portuguese ISO-646",          128,  10, nullptr, AL_ROMAN,    "portuguese" },
    { "Spanish ISO-646",             128,  11, nullptr, AL_ROMAN,    "spanish" },
    { "Swedish ISO-646",             128,  12, nullptr, AL_ROMAN,    "swedish" },
    { "Swiss NRC",                   128,  13, nullptr, AL_ROMAN,    "swiss" },
    { "ISO 8859-1 Latin-1",          256,  14, nullptr, AL_ROMAN,    "latin1-iso" },
    { "ISO 8859-2 Latin-2",          256,  15, nullptr, AL_ROMAN,    "latin2-iso" },
    { "DEC Multinational",           256,  16, nullptr, AL_ROMAN,    "dec-multinational" },
    { "NeXT Multinational",          256,  17, nullptr, AL_ROMAN,    "next-multinational" },
    { "PC Code Page 437",            256,  18, nullptr, AL_ROMAN,    "cp437" },
    { "PC Code Page 850",            256,  19, nullptr, AL_ROMAN,    "cp850" },
    { "PC Code Page 852",            256,  20, nullptr, AL_ROMAN,    "cp852" },
    { "Apple Macintosh Latin",       256,  21, nullptr, AL_ROMAN,    "macintosh-latin" },
    { "Data General International",  256,  22, nullptr, AL_ROMAN,    "dg-international" },
    { "Hewlett Packard Roman8",      256,  23, nullptr, AL_ROMAN,    "hp-roman8" },
    { "ISO 8859-5 Latin/Cyrillic",   256,  24, nullptr, AL_CYRILLIC, "cyrillic-iso" },
    { "CP866 Cyrillic",              256,  25, nullptr, AL_CYRILLIC, "cp866" },
    { "Short KOI",                   128,  26, nullptr, AL_CYRILLIC, "short-koi" },
    { "Old KOI-8 Cyrillic",          256,  27, nullptr, AL_CYRILLIC, "koi8-cyrillic" },
    { "Japanese JIS7",             16384,  28, nullptr, AL_JAPANESE, "jis7-kanji" },
    { "Japanese Shift JIS",        16384,  29, nullptr, AL_JAPANESE, "shift-jis-kanji" },
    { "Japanese EUC",              16384,  30, nullptr, AL_JAPANESE, "euc-jp" },
    { "Japanese DEC Kanji",        16384,  31, nullptr, AL_JAPANESE, "dec-kanji" },
    { "Hebrew-7 DEC",                128,  32, nullptr, AL_HEBREW,   "hebrew-7" },
    { "ISO 8859-8 Latin/Hebrew",     256,  33, nullptr, AL_HEBREW,   "hebrew-iso" },
    { "CP862 Hebrew",                256,  34, nullptr, AL_HEBREW,   "cp862-hebrew" },
    { "ELOT 927 Greek",              128,  35, nullptr, AL_GREEK,    "elot927-greek" },
    { "ISO 8859-7 Latin/Greek",      256,  36, nullptr, AL_GREEK,    "greek-iso" },
    { "CP869 Greek",                 256,  37, nullptr, AL_GREEK,    "cp869-greek" },
    { "ISO 8859-15 Latin-9",         256,  38, nullptr, AL_ROMAN,    "latin9-iso" },
    { "PC Code Page 858",            256,  19, nullptr, AL_ROMAN,    "cp858" },
    { "PC Code Page 855",            256,  40, nullptr, AL_CYRILLIC, "cp855-cyrillic" },
    { "Windows Code Page 1251",      256,  41, nullptr, AL_CYRILLIC, "cp1251-cyrillic" },
    { "Bulgarian PC Code Page",      256,  42, nullptr, AL_CYRILLIC, "bulgaria-pc" },
    { "Windows Code Page 1250",      256,  43, nullptr, AL_ROMAN,    "cp1250" },
    { "Polish Mazovia PC Code Page", 256,  44, nullptr, AL_ROMAN,    "mazovia-pc" },
    { "ISO 10646 / Unicode UCS-2", 64000,  45, nullptr, AL_UNICODE,  "ucs2" },
    { "ISO 10646 / Unicode UTF-8", 64000,  45, nullptr, AL_UNICODE,  "utf8" },
    { "KOI8-R Russian+Boxdrawing",   256,  47, nullptr, AL_CYRILLIC, "koi8r" },
    { "KOI8-U Ukrainian+Boxdrawing", 256,  48, nullptr, AL_CYRILLIC, "koi8u" },
    { "Windows Code Page 1252",      256,  49, nullptr, AL_ROMAN,    "cp1252" },
    { "",                              0,   0, nullptr, 0,           nullptr },
};

// Row number and set code agree here: TC_LATIN1_ISO is row 2 and holds 2. The rows of xls and xlr,
// and the entries of cseqtab, axcset, xl_tcu and xl_utc, follow the same order, so a new transfer
// set needs its place in all of them. The extra row at the end, with an empty name and size 0,
// lies past the last valid code.
const csinfo tcsinfo[NTCS + 1] = {
    { "TRANSPARENT",                 256,   0, "",          AL_TRANSPARENT, "transparent" },
    { "ASCII",                       128,   1, "",          AL_ROMAN,       "ascii" },
    { "ISO 8859-1 Latin-1",          256,   2, "I6/100",    AL_ROMAN,       "latin1-iso" },
    { "ISO 8859-2 Latin-2",          256,   3, "I6/101",    AL_ROMAN,       "latin2-iso" },
    { "ISO 8859-5 Latin/Cyrillic",   256,   4, "I6/144",    AL_CYRILLIC,    "cyrillic-iso" },
    { "Japanese EUC",              16384,   5, "I14/87/13", AL_JAPANESE,    "euc-jp" },
    { "ISO 8859-8 Latin/Hebrew",     256,   6, "I6/138",    AL_HEBREW,      "hebrew-iso" },
    { "ISO 8859-7 Latin/Greek",      256,   7, "I6/126",    AL_GREEK,       "greek-iso" },
    { "ISO 8859-15 Latin-9",         256,   8, "I6/203",    AL_ROMAN,       "latin9-iso" },
    { "ISO 10646 / Unicode UCS-2", 64000,   9, "I162",      AL_UNICODE,     "ucs2" },
    { "ISO 10646 / Unicode UTF-8", 64000,  10, "I190",      AL_UNICODE,     "utf8" },
    { "",                              0,   0, "",          0,              "" },
};
// Counts the sets and leaves out the closing row of tcsinfo. It is not the number of keywords,
// which is ntcs.
const int ntcsets = NTCS;

// Short names for the flags, so that the rows of the keyword tables below stay in columns.
constexpr int INV = KW_INVISIBLE;
// For a prefix that would otherwise fit several names. "lat" begins latin1-iso, latin2-iso and
// latin9-iso, and the rows "l" to "latin" settle it as Latin-1. In the same way "he" to "hebrew"
// mean the ISO set and not hebrew-7.
constexpr int ABR = KW_INVISIBLE | KW_ABBREV;

// The rows are in ascending byte order, where "-" comes before digits and letters ("koi8-cyrillic"
// before "koi8r"); put a new keyword in its place. Several keywords may give one set: "danish" and
// "norwegian" both give FC_NORWEGIAN_DANISH, and "elot928-greek" is another name for "greek-iso".
// Set codes therefore do not follow row numbers, and a row number must not be used as a set code.
const keyword_entry fcstab[] = {
    { "apple-quickdraw",    FC_MACINTOSH_LATIN,    INV },
    { "ascii",              FC_ASCII,              0 },
    { "british",            FC_BRITISH,            0 },
    { "bulgaria-pc",        FC_BULGARIA_PC,        0 },
    { "canadian-french",    FC_CANADIAN_FRENCH,    0 },
    { "cp1250",             FC_CP1250,             0 },
    { "cp1251-cyrillic",    FC_CP1251_CYRILLIC,    0 },
    { "cp1252",             FC_CP1252,             0 },
    { "cp437",              FC_CP437,              0 },
    { "cp850",              FC_CP850,              0 },
    { "cp852",              FC_CP852,              0 },
    { "cp855-cyrillic",     FC_CP855_CYRILLIC,     0 },
    { "cp858",              FC_CP858,              0 },
    { "cp862-hebrew",       FC_CP862_HEBREW,       0 },
    { "cp866-cyrillic",     FC_CP866,              0 },
    { "cp869-greek",        FC_CP869_GREEK,        0 },
    { "cyrillic-iso",       FC_CYRILLIC_ISO,       0 },
    { "danish",             FC_NORWEGIAN_DANISH,   0 },
    { "dec-kanji",          FC_DEC_KANJI,          0 },
    { "dec-multinational",  FC_DEC_MULTINATIONAL,  0 },
    { "dg-international",   FC_DG_INTERNATIONAL,   0 },
    { "dutch",              FC_DUTCH,              0 },
    { "elot927-greek",      FC_ELOT927_GREEK,      0 },
    { "elot928-greek",      FC_GREEK_ISO,          0 },
    { "euc-jp",             FC_EUC_JP,             0 },
    { "finnish",            FC_FINNISH,            0 },
    { "fr-canadian",        FC_CANADIAN_FRENCH,    INV },
    { "french",             FC_FRENCH,             0 },
    { "german",             FC_GERMAN,             0 },
    { "greek-iso",          FC_GREEK_ISO,          0 },
    { "he",                 FC_HEBREW_ISO,         ABR },
    { "heb",                FC_HEBREW_ISO,         ABR },
    { "hebr",               FC_HEBREW_ISO,         ABR },
    { "hebre",              FC_HEBREW_ISO,         ABR },
    { "hebrew",             FC_HEBREW_ISO,         ABR },
    { "hebrew-7",           FC_HEBREW_7,           0 },
    { "hebrew-iso",         FC_HEBREW_ISO,         0 },
    { "hp-roman8",          FC_HP_ROMAN8,          0 },
    { "hungarian",          FC_HUNGARIAN,          0 },
    { "iso2022jp-kanji",    FC_JIS7_KANJI,         0 },
    { "italian",            FC_ITALIAN,            0 },
    { "japanese-euc",       FC_EUC_JP,             INV },
    { "jis7-kanji",         FC_JIS7_KANJI,         0 },
    { "k",                  FC_KOI8_CYRILLIC,      ABR },
    { "ko",                 FC_KOI8_CYRILLIC,      ABR },
    { "koi",                FC_KOI8_CYRILLIC,      ABR },
    { "koi8",               FC_KOI8_CYRILLIC,      0 },
    { "koi8-cyrillic",      FC_KOI8_CYRILLIC,      INV },
    { "koi8r",              FC_KOI8R,              0 },
    { "koi8u",              FC_KOI8U,              0 },
    { "l",                  FC_LATIN1_ISO,         ABR },
    { "la",                 FC_LATIN1_ISO,         ABR },
    { "lat",                FC_LATIN1_ISO,         ABR },
    { "lati",               FC_LATIN1_ISO,         ABR },
    { "latin",              FC_LATIN1_ISO,         ABR },
    { "latin1-iso",         FC_LATIN1_ISO,         0 },
    { "latin2-iso",         FC_LATIN2_ISO,         0 },
    { "latin9-iso",         FC_LATIN9_ISO,         0 },
    { "macintosh-latin",    FC_MACINTOSH_LATIN,    0 },
    { "mazovia-pc",         FC_MAZOVIA_PC,         0 },
    { "next-multinational", FC_NEXT_MULTINATIONAL, 0 },
    { "norwegian",          FC_NORWEGIAN_DANISH,   0 },
    { "portuguese",         FC_PORTUGUESE,         0 },
    { "shift-jis-kanji",    FC_SHIFT_JIS_KANJI,    0 },
    { "short-koi",          FC_SHORT_KOI,          0 },
    { "spanish",            FC_SPANISH,            0 },
    { "swedish",            FC_SWEDISH,            0 },
    { "swiss",              FC_SWISS,              0 },
    { "ucs2",               FC_UCS2,               0 },
    { "utf8",               FC_UTF8,               0 },
    { "",                   0,                     0 },
};
// The size less one, because the empty closing row is no keyword. It follows the table by itself
// when rows are added.
const int nfilc = static_cast<int>(std::size(fcstab)) - 1;

// The file sets without the Japanese sets and UCS-2, and with "transparent".
const keyword_entry ttcstab[] = {
    { "apple-quickdraw",    FC_MACINTOSH_LATIN,    INV },
    { "ascii",              FC_ASCII,              0 },
    { "british",            FC_BRITISH,            0 },
    { "bulgaria-pc",        FC_BULGARIA_PC,        0 },
    { "canadian-french",    FC_CANADIAN_FRENCH,    0 },
    { "cp1250",             FC_CP1250,             0 },
    { "cp1251-cyrillic",    FC_CP1251_CYRILLIC,    0 },
    { "cp1252",             FC_CP1252,             0 },
    { "cp437",              FC_CP437,              0 },
    { "cp850",              FC_CP850,              0 },
    { "cp852",              FC_CP852,              0 },
    { "cp855-cyrillic",     FC_CP855_CYRILLIC,     0 },
    { "cp858",              FC_CP858,              0 },
    { "cp862-hebrew",       FC_CP862_HEBREW,       0 },
    { "cp866-cyrillic",     FC_CP866,              0 },
    { "cp869-greek",        FC_CP869_GREEK,        0 },
    { "cyrillic-iso",       FC_CYRILLIC_ISO,       0 },
    { "danish",             FC_NORWEGIAN_DANISH,   0 },
    { "dec-multinational",  FC_DEC_MULTINATIONAL,  0 },
    { "dg-international",   FC_DG_INTERNATIONAL,   0 },
    { "dutch",              FC_DUTCH,              0 },
    { "elot927-greek",      FC_ELOT927_GREEK,      0 },
    { "elot928-greek",      FC_GREEK_ISO,          0 },
    { "finnish",            FC_FINNISH,            0 },
    { "fr-canadian",        FC_CANADIAN_FRENCH,    INV },
    { "french",             FC_FRENCH,             0 },
    { "german",             FC_GERMAN,             0 },
    { "greek-iso",          FC_GREEK_ISO,          0 },
    { "he",                 FC_HEBREW_ISO,         ABR },
    { "heb",                FC_HEBREW_ISO,         ABR },
    { "hebr",               FC_HEBREW_ISO,         ABR },
    { "hebre",              FC_HEBREW_ISO,         ABR },
    { "hebrew",             FC_HEBREW_ISO,         ABR },
    { "hebrew-7",           FC_HEBREW_7,           0 },
    { "hebrew-iso",         FC_HEBREW_ISO,         0 },
    { "hp-roman8",          FC_HP_ROMAN8,          0 },
    { "hungarian",          FC_HUNGARIAN,          0 },
    { "italian",            FC_ITALIAN,            0 },
    { "k",                  FC_KOI8_CYRILLIC,      ABR },
    { "ko",                 FC_KOI8_CYRILLIC,      ABR },
    { "koi",                FC_KOI8_CYRILLIC,      ABR },
    { "koi8",               FC_KOI8_CYRILLIC,      0 },
    { "koi8-cyrillic",      FC_KOI8_CYRILLIC,      INV },
    { "koi8r",              FC_KOI8R,              0 },
    { "koi8u",              FC_KOI8U,              0 },
    { "l",                  FC_LATIN1_ISO,         ABR },
    { "la",                 FC_LATIN1_ISO,         ABR },
    { "lat",                FC_LATIN1_ISO,         ABR },
    { "lati",               FC_LATIN1_ISO,         ABR },
    { "latin",              FC_LATIN1_ISO,         ABR },
    { "latin1-iso",         FC_LATIN1_ISO,         0 },
    { "latin2-iso",         FC_LATIN2_ISO,         0 },
    { "latin9-iso",         FC_LATIN9_ISO,         0 },
    { "macintosh-latin",    FC_MACINTOSH_LATIN,    0 },
    { "mazovia-pc",         FC_MAZOVIA_PC,         0 },
    { "next-multinational", FC_NEXT_MULTINATIONAL, 0 },
    { "norwegian",          FC_NORWEGIAN_DANISH,   0 },
    { "portuguese",         FC_PORTUGUESE,         0 },
    { "short-koi",          FC_SHORT_KOI,          0 },
    { "spanish",            FC_SPANISH,            0 },
    { "swedish",            FC_SWEDISH,            0 },
    { "swiss",              FC_SWISS,              0 },
    { "transparent",        CS_TRANSPARENT,        0 },
    { "utf8",               FC_UTF8,               0 },
    { "",                   0,                     0 },
};
// Leaves out the empty closing row, as nfilc does for fcstab.
const int ntermc = static_cast<int>(std::size(ttcstab)) - 1;

// Keywords of the transfer sets, in the same ascending order as fcstab and with the same kinds of
// hidden rows: synonyms ("japanese-euc" for "euc-jp") and the prefixes of "latin", which settle on
// Latin-1. The values are TC_ codes, which number the sets differently from FC_ codes: ISO Latin-1
// is row 2 of tcsinfo but row 14 of fcsinfo.
const keyword_entry tcstab[] = {
    { "ascii",         TC_ASCII,        0 },
    { "cyrillic-iso",  TC_CYRILLIC_ISO, 0 },
    { "elot928-greek", TC_GREEK_ISO,    INV },
    { "euc-jp",        TC_EUC_JP,       0 },
    { "greek-iso",     TC_GREEK_ISO,    0 },
    { "hebrew-iso",    TC_HEBREW_ISO,   0 },
    { "japanese-euc",  TC_EUC_JP,       INV },
    { "l",             TC_LATIN1_ISO,   ABR },
    { "la",            TC_LATIN1_ISO,   ABR },
    { "lat",           TC_LATIN1_ISO,   ABR },
    { "lati",          TC_LATIN1_ISO,   ABR },
    { "latin",         TC_LATIN1_ISO,   ABR },
    { "latin1-iso",    TC_LATIN1_ISO,   0 },
    { "latin2-iso",    TC_LATIN2_ISO,   0 },
    { "latin9-iso",    TC_LATIN9_ISO,   0 },
    { "transparent",   TC_TRANSPARENT,  0 },
    { "ucs2",          TC_UCS2,         0 },
    { "utf8",          TC_UTF8,         0 },
    { "",              0,               0 },
};
// Counts keywords, not sets: 18 rows for 11 transfer sets, since synonyms and abbreviations are
// counted too. Use ntcsets to walk tcsinfo.
const int ntcs = static_cast<int>(std::size(tcstab)) - 1;

// For each transfer set, the file set with the very same code. setxlatype compares its file set
// with this entry to find that nothing needs translating, as with a Latin-1 file sent as Latin-1.
// Transparent has no such file set, and its -1 can equal no file set that has passed the range
// check.
const int cseqtab[NTCS] = {
    -1, FC_ASCII, FC_LATIN1_ISO, FC_LATIN2_ISO, FC_CYRILLIC_ISO, FC_EUC_JP,
    FC_HEBREW_ISO, FC_GREEK_ISO, FC_LATIN9_ISO, FC_UCS2, FC_UTF8,
};
// The transfer set that goes with each file set. It holds zeros until initcsets has copied
// afcset_init into it, so initcsets must run before it is read.
int afcset[NFCS];
// The opposite direction, the file set that goes with each transfer set. The two arrays are not
// inverses: CP437 leads to Latin-1 in afcset, while Latin-1 leads here to the ISO Latin-1 file set
// and not back to CP437. A change to one does not change the other.
int axcset[NTCS];

// The start-up pairings (initcsets copies them; ASSOCIATE changes the copies).
static constexpr int afcset_init[NFCS] = {
    TC_ASCII,                                                         // ascii
    TC_LATIN1_ISO, TC_LATIN1_ISO, TC_LATIN1_ISO, TC_LATIN1_ISO,       // british..french
    TC_LATIN1_ISO, TC_LATIN1_ISO, TC_LATIN2_ISO, TC_LATIN1_ISO,       // canadian..italian
    TC_LATIN1_ISO, TC_LATIN1_ISO, TC_LATIN1_ISO, TC_LATIN1_ISO,       // norwegian..swedish
    TC_LATIN1_ISO, TC_LATIN1_ISO, TC_LATIN2_ISO, TC_LATIN1_ISO,       // swiss..dec-mcs
    TC_LATIN1_ISO, TC_LATIN1_ISO, TC_LATIN1_ISO, TC_LATIN2_ISO,       // next..cp852
    TC_LATIN1_ISO, TC_LATIN1_ISO, TC_LATIN1_ISO,                      // mac, dg, roman8
    TC_CYRILLIC_ISO, TC_CYRILLIC_ISO, TC_CYRILLIC_ISO, TC_CYRILLIC_ISO,  // 24-27
    TC_EUC_JP, TC_EUC_JP, TC_EUC_JP, TC_EUC_JP,                       // 28-31
    TC_HEBREW_ISO, TC_HEBREW_ISO, TC_HEBREW_ISO,                      // 32-34
    TC_GREEK_ISO, TC_GREEK_ISO, TC_GREEK_ISO,                         // 35-37
    TC_LATIN9_ISO, TC_LATIN9_ISO,                                     // latin9, cp858
    TC_CYRILLIC_ISO, TC_CYRILLIC_ISO, TC_CYRILLIC_ISO,                // cp855, cp1251, bulgaria
    TC_LATIN2_ISO, TC_LATIN2_ISO,                                     // cp1250, mazovia
    TC_UTF8, TC_UTF8,                                                 // ucs2, utf8
    TC_CYRILLIC_ISO, TC_CYRILLIC_ISO,                                 // koi8r, koi8u
    TC_LATIN1_ISO,                                                    // cp1252
};
// Equal to cseqtab except in two places. Transparent gets CS_TRANSPARENT instead of -1, and UCS-2
// is paired with a UTF-8 file, not with a UCS-2 one.
static constexpr int axcset_init[NTCS] = {
    CS_TRANSPARENT, FC_ASCII, FC_LATIN1_ISO, FC_LATIN2_ISO, FC_CYRILLIC_ISO, FC_EUC_JP,
    FC_HEBREW_ISO, FC_GREEK_ISO, FC_LATIN9_ISO, FC_UTF8, FC_UTF8,
};

// One row per language: its id, the file set and transfer set that suit it, and its name for
// display. Icelandic has ASCII as its file set, since fcsinfo has no 7-bit Icelandic set, but
// still Latin-1 for transfer. Hungarian is the one row with Latin-2. Find a row with langrow
// instead of using the id as an index.
const langinfo langs[] = {
    { LANG_NONE,       FC_ASCII,            TC_ASCII,        "ASCII (American English)" },
    { LANG_DANISH,     FC_NORWEGIAN_DANISH, TC_LATIN1_ISO,   "Danish" },
    { LANG_DUTCH,      FC_DUTCH,            TC_LATIN1_ISO,   "Dutch" },
    { LANG_FINNISH,    FC_FINNISH,          TC_LATIN1_ISO,   "Finnish" },
    { LANG_FRENCH,     FC_FRENCH,           TC_LATIN1_ISO,   "French" },
    { LANG_GERMAN,     FC_GERMAN,           TC_LATIN1_ISO,   "German" },
    { LANG_GREEK,      FC_GREEK_ISO,        TC_GREEK_ISO,    "Greek" },
    { LANG_HEBREW,     FC_HEBREW_ISO,       TC_HEBREW_ISO,   "Hebrew" },
    { LANG_HUNGARIAN,  FC_HUNGARIAN,        TC_LATIN2_ISO,   "Hungarian" },
    { LANG_ICELANDIC,  FC_ASCII,            TC_LATIN1_ISO,   "Icelandic" },
    { LANG_ITALIAN,    FC_ITALIAN,          TC_LATIN1_ISO,   "Italian" },
    { LANG_JAPANESE,   FC_EUC_JP,           TC_EUC_JP,       "Japanese" },
    { LANG_NORWEGIAN,  FC_NORWEGIAN_DANISH, TC_LATIN1_ISO,   "Norwegian" },
    { LANG_PORTUGUESE, FC_PORTUGUESE,       TC_LATIN1_ISO,   "Portuguese" },
    { LANG_RUSSIAN,    FC_CP866,            TC_CYRILLIC_ISO, "Russian" },
    { LANG_SPANISH,    FC_SPANISH,          TC_LATIN1_ISO,   "Spanish" },
    { LANG_SWEDISH,    FC_SWEDISH,          TC_LATIN1_ISO,   "Swedish" },
    { LANG_SWISS,      FC_SWISS,            TC_LATIN1_ISO,   "Swiss" },
};
// The full size, without the "less one" of the keyword counts above, because langs has no closing
// row.
const int nlangs = static_cast<int>(std::size(langs));

// Keywords to language ids, in ascending order. Several words may share an id: "ascii", "english"
// and "none" all give LANG_NONE, and "ukrainian" gives LANG_RUSSIAN and so the same pair of sets
// as "russian". Unlike fcstab, ttcstab and tcstab, this table has no empty closing row, so a walk
// through it must stop by nlng.
const keyword_entry lngtab[] = {
    { "ascii",      LANG_NONE,       INV },
    { "danish",     LANG_DANISH,     0 },
    { "dutch",      LANG_DUTCH,      0 },
    { "english",    LANG_NONE,       INV },
    { "finnish",    LANG_FINNISH,    0 },
    { "french",     LANG_FRENCH,     0 },
    { "german",     LANG_GERMAN,     0 },
    { "greek",      LANG_GREEK,      INV },
    { "hebrew",     LANG_HEBREW,     INV },
    { "hungarian",  LANG_HUNGARIAN,  INV },
    { "icelandic",  LANG_ICELANDIC,  0 },
    { "italian",    LANG_ITALIAN,    INV },
    { "japanese",   LANG_JAPANESE,   INV },
    { "none",       LANG_NONE,       0 },
    { "norwegian",  LANG_NORWEGIAN,  0 },
    { "portuguese", LANG_PORTUGUESE, INV },
    { "russian",    LANG_RUSSIAN,    0 },
    { "spanish",    LANG_SPANISH,    INV },
    { "swedish",    LANG_SWEDISH,    0 },
    { "ukrainian",  LANG_RUSSIAN,    0 },
};
// No row is taken off, since lngtab has no closing row; taking one off would lose "ukrainian".
const int nlng = static_cast<int>(std::size(lngtab));
// clang-format on

int language = 0;
// The current file set. The Japanese conversions read it on each call to choose the form they read
// or write, and xlatename takes its column from it. Assigning it does not choose a translation;
// that takes a call of setxlatype.
int fcharset = FC_ASCII;
// The current transfer set, transparent at the start. setxlatype does not look at it but works
// from the sets passed to it, so a change here has no effect on the selection by itself.
int tcharset = TC_TRANSPARENT;

// Finds the row of langs for a language id by searching from the top, so the order of the rows
// need not follow the ids. An unknown id gives -1, which the caller must test for before using the
// result as an index.
int langrow(int id) {
    for (int i = 0; i < nlangs; i++)
        if (langs[i].id == id) return i;
    return -1;
}

// Only stores the code. There is no range check, and the selection made by setxlatype stays as it
// was.
void setremcharset(int cs) { tcsr = cs; }

// ---------------------------------------------------------------------------
// Translation tables.

// [TCS][FCS].  The rows of TRANSPARENT, EUC-JP, UCS-2 and UTF-8 and the columns of the
// Japanese and Unicode file sets never take the byte path.  DEC Multinational has its own
// functions where a Latin-1 one would read 0xA8, 0xD7, 0xF7 or 0xFD as another character.
// clang-format off
xlate_fn const xls[NTCS][NFCS] = {
    {},  // 0 transparent
    {  // 1 ascii
        nullptr, nullptr, xduas, xfias, xfras,  // 0-4
        xfcas, xgeas, xhuas, xitas, xnoas,  // 5-9
        xpoas, xspas, xswas, xchas, xl1as,  // 10-14
        xl2as, xdmas, xneas, x43as, x85as,  // 15-19
        x52as, xaqas, xdgas, xr8as, xlcas,  // 20-24
        xacas, xskas, xk8as, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xh7as, xlhas, x62as,  // 30-34
        xegas, xlgas, x69as, xl9as, x58as,  // 35-39
        x55as, x1251as, xleft128, x1250as, xmzas,  // 40-44
        nullptr, nullptr, xk8as, xk8as, xw1as,  // 45-49
    },
    {  // 2 latin1-iso
        nullptr, xukl1, xdul1, xfil1, xfrl1,  // 0-4
        xfcl1, xgel1, xhul1, xitl1, xnol1,  // 5-9
        xpol1, xspl1, xswl1, xchl1, nullptr,  // 10-14
        xl2l1, xdml1, xnel1, x43l1, x85l1,  // 15-19
        x52l1, xaql1, xdgl1, xr8l1, xlcas,  // 20-24
        xacas, xskas, xk8as, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xh7as, xlhl1, x62l1,  // 30-34
        xegas, xlgl1, x69l1, nullptr, x58l1,  // 35-39
        x55as, x1251as, xleft128, x1250l1, xmzl1,  // 40-44
        nullptr, nullptr, xk8as, xk8as, xw1l1,  // 45-49
    },
    {  // 3 latin2-iso
        nullptr, nullptr, xduas, xfias, xfras,  // 0-4
        xfcas, xgel2, xhul2, xitas, xnoas,  // 5-9
        xpoas, xspas, xswas, xchas, xl1l2,  // 10-14
        nullptr, xdml2, xnel2, x43l2, x85l2,  // 15-19
        x52l2, xaql2, xdgl2, xr8l2, xlcas,  // 20-24
        xacas, xskas, xk8as, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xh7as, xlhas, x62as,  // 30-34
        xegas, xl2lg, xleft128, xl9l2, x58l2,  // 35-39
        x55as, x1251as, xleft128, x1250l2, xmzl2,  // 40-44
        nullptr, nullptr, xk8as, xk8as, xw1l2,  // 45-49
    },
    {  // 4 cyrillic-iso
        xaslc, xaslc, xduas, xfias, xfras,  // 0-4
        xfcas, xgeas, xhuas, xitas, xnoas,  // 5-9
        xpoas, xspas, xswas, xchas, xl1as,  // 10-14
        xl2as, xdmas, xneas, x43as, x85as,  // 15-19
        x52as, xaqas, xdgas, xr8as, nullptr,  // 20-24
        xaclc, xskcy, xk8lc, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xh7as, xlhas, x62as,  // 30-34
        xegas, xleft160, xleft128, xl1as, xleft128,  // 35-39
        x55lc, x1251lc, xbulc, x1250as, xmzas,  // 40-44
        nullptr, nullptr, xkrlc, xkulc, xw1lc,  // 45-49
    },
    {},  // 5 euc-jp
    {  // 6 hebrew-iso
        nullptr, nullptr, xduas, xfias, xfras,  // 0-4
        xfcas, xgeas, xhuas, xitas, xnoas,  // 5-9
        xpoas, xspas, xswas, xchas, xl1lh,  // 10-14
        xl2as, xdmas, xneas, x43as, x85as,  // 15-19
        x52as, xaqas, xdgas, xr8as, xlcas,  // 20-24
        xacas, xskas, xk8as, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xh7lh, nullptr, x62lh,  // 30-34
        xegas, xlgas, x69as, xl1as, x58as,  // 35-39
        x55as, x1251as, xleft128, x1250as, xmzas,  // 40-44
        nullptr, nullptr, xk8as, xk8as, xw1lh,  // 45-49
    },
    {  // 7 greek-iso
        nullptr, nullptr, xduas, xfias, xfras,  // 0-4
        xfcas, xgeas, xhuas, xitas, xnoas,  // 5-9
        xpoas, xspas, xswas, xchas, xl1lg,  // 10-14
        xl2lg, xdmlg, xneas, xleft128, x85as,  // 15-19
        x52as, xaqas, xdgas, xr8as, xleft160,  // 20-24
        xleft128, xskas, xk8as, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xh7as, xlhas, x62as,  // 30-34
        xeglg, nullptr, x69lg, xl1as, x58as,  // 35-39
        xleft128, xleft128, xleft128, x1250as, xmzas,  // 40-44
        nullptr, nullptr, xk8as, xk8as, xw1lg,  // 45-49
    },
    {  // 8 latin9-iso
        nullptr, xukl1, xdul1, xfil1, xfrl1,  // 0-4
        xfcl1, xgel1, xhul1, xitl1, xnol1,  // 5-9
        xpol1, xspl1, xswl1, xchl1, nullptr,  // 10-14
        xl2l9, xdml9, xnel9, x43l1, x85l1,  // 15-19
        x52l1, xaql1, xdgl1, xr8l1, xlcas,  // 20-24
        xacas, xskas, xk8as, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xh7as, xlhl1, x62l1,  // 30-34
        xegas, xlgl1, x69l1, nullptr, x58l9,  // 35-39
        x55as, x1251as, xleft128, x1250l9, xmzl9,  // 40-44
        nullptr, nullptr, xk8as, xk8as, xw1l9,  // 45-49
    },
    {},  // 9 ucs2
    {},  // 10 utf8
};

// The receiving direction, from transfer set to file set, indexed like xls. The two are used as a
// pair: for a German file over Latin-1 this table gives xl1ge and xls gives xgel1, so a new set
// needs a column in both. The Latin-9 row borrows most Latin-1 functions and has its own where the
// sets part: CP858 takes xl958 there, but xl185 in the Latin-1 row. The empty rows hold nullptr
// throughout.
xlate_fn const xlr[NTCS][NFCS] = {
    {},  // 0 transparent
    {  // 1 ascii
        nullptr, nullptr, nullptr, nullptr, nullptr,  // 0-4
        nullptr, nullptr, nullptr, nullptr, nullptr,  // 5-9
        nullptr, nullptr, nullptr, nullptr, nullptr,  // 10-14
        nullptr, nullptr, nullptr, nullptr, nullptr,  // 15-19
        nullptr, nullptr, nullptr, nullptr, xaslc,  // 20-24
        xasac, xassk, xask8, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xash7, nullptr, nullptr,  // 30-34
        xaseg, nullptr, nullptr, nullptr, nullptr,  // 35-39
        xas55, xas1251, xleft128, xleft128, xleft128,  // 40-44
        nullptr, nullptr, nullptr, nullptr, nullptr,  // 45-49
    },
    {  // 2 latin1-iso
        zl1as, xl1uk, xl1du, xl1fi, xl1fr,  // 0-4
        xl1fc, xl1ge, xl1hu, xl1it, xl1no,  // 5-9
        xl1po, xl1sp, xl1sw, xl1ch, nullptr,  // 10-14
        xl1l2, xl1dm, xl1ne, xl143, xl185,  // 15-19
        xl152, xl1aq, xl1dg, xl1r8, zl1as,  // 20-24
        zl1as, xl1sk, zl1as, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xl1h7, xl1lh, xl162,  // 30-34
        xl1eg, xl1lg, xl169, nullptr, xl185,  // 35-39
        zl1as, zl1as, zl1as, xl11250, xl1mz,  // 40-44
        nullptr, nullptr, zl1as, zl1as, xl1w1,  // 45-49
    },
    {  // 3 latin2-iso
        xl2as, xl2as, xl2as, xl2as, xl2as,  // 0-4
        xl2as, xl2as, xl2as, xl2as, xl2as,  // 5-9
        xl2as, xl2as, xl2as, xl2as, xl2l1,  // 10-14
        nullptr, xl2dm, xl2ne, xl243, xl285,  // 15-19
        xl252, xl2aq, xl2dg, xl2r8, xl2as,  // 20-24
        xl2as, xl2sk, xl2as, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xl2h7, xl2as, xl2as,  // 30-34
        xl2eg, xl2as, xl2as, xl2l9, xl258,  // 35-39
        xl2as, xl2as, xl2as, xl21250, xl2mz,  // 40-44
        nullptr, nullptr, xl2as, xl2as, xl2w1,  // 45-49
    },
    {  // 4 cyrillic-iso
        xlcas, xlcas, xlcas, xlcas, xlcas,  // 0-4
        xlcas, xlcas, xlcas, xlcas, xlcas,  // 5-9
        xlcas, xlcas, xlcas, xlcas, xlcas,  // 10-14
        xlcas, xlcas, xlcas, xlcas, xlcas,  // 15-19
        xlcas, xlcas, xlcas, xlcas, nullptr,  // 20-24
        xlcac, xlcsk, xlck8, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xlch7, xlcas, xlcas,  // 30-34
        xlceg, xleft160, xleft128, xlcas, xlcas,  // 35-39
        xlc55, xlc1251, xlcbu, xlcas, xlcas,  // 40-44
        nullptr, nullptr, xlckr, xlcku, xlcas,  // 45-49
    },
    {},  // 5 euc-jp
    {  // 6 hebrew-iso
        xlhas, xlhas, xlhas, xlhas, xlhas,  // 0-4
        xlhas, xlhas, xlhas, xlhas, xlhas,  // 5-9
        xlhas, xlhas, xlhas, xlhas, xlhl1,  // 10-14
        xlhas, xlhdm, xlhas, xlhas, xlhas,  // 15-19
        xlhas, xlhas, xlhas, xlhas, xlhas,  // 20-24
        xlhas, xassk, xlhas, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xlhh7, nullptr, xlh62,  // 30-34
        xaseg, xlhas, xlhas, xlhas, xlhas,  // 35-39
        xlhas, xlhas, xlhas, xlhas, xlhas,  // 40-44
        nullptr, nullptr, xlhas, xlhas, xlhw1,  // 45-49
    },
    {  // 7 greek-iso
        xlgas, xlgas, xlgas, xlgas, xlgas,  // 0-4
        xlgas, xlgas, xlgas, xlgas, xlgas,  // 5-9
        xlgas, xlgas, xlgas, xlgas, xlgas,  // 10-14
        xlgas, xlgas, xlgas, xlgas, xlgas,  // 15-19
        xlgas, xlgas, xlgas, xlgas, xleft160,  // 20-24
        xleft128, xassk, xleft160, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xash7, xlgas, xlgas,  // 30-34
        xlgeg, nullptr, xlg69, xlgas, xlgas,  // 35-39
        xleft128, xleft128, xleft128, xleft128, xleft128,  // 40-44
        nullptr, nullptr, xleft128, xleft128, xlgw1,  // 45-49
    },
    {  // 8 latin9-iso
        zl9as, xl1uk, xl1du, xl1fi, xl1fr,  // 0-4
        xl1fc, xl1ge, xl1hu, xl1it, xl1no,  // 5-9
        xl1po, xl1sp, xl1sw, xl1ch, nullptr,  // 10-14
        xl1l2, xl9dm, xl9ne, xl143, xl185,  // 15-19
        xl152, xl1aq, xl1dg, xl1r8, zl1as,  // 20-24
        zl1as, xl1sk, zl1as, nullptr, nullptr,  // 25-29
        nullptr, nullptr, xl1h7, xl1lh, xl162,  // 30-34
        xl1eg, xl1lg, xl169, nullptr, xl958,  // 35-39
        zl1as, zl1as, zl1as, xl91250, xl9mz,  // 40-44
        nullptr, nullptr, zl1as, zl1as, xl9w1,  // 45-49
    },
    {},  // 9 ucs2
    {},  // 10 utf8
};
// clang-format on
const int nxls = NTCS * NFCS;
// The number of cells, 11 transfer sets by 50 file sets, or 550, empty rows included. In this
// module it only goes to the debug log.
const int nxlr = NTCS * NFCS;

// By file set (a dash of the table is nullptr: the Japanese sets, UCS-2 and UTF-8).
to_ucs2_fn const xl_fcu[NFCS] = {
    ascii_u, british_u, dutch_u, finnish_u, french_u,                             // 0-4
    fr_canadian_u, german_u, hungarian_u, italian_u, danish_u,                    // 5-9
    portuguese_u, spanish_u, swedish_u, swiss_u, iso_8859_1_u,                    // 10-14
    iso_8859_2_u, decmcs_u, nextstep_u, cp437_u, cp850_u,                         // 15-19
    cp852_u, quickdraw_u, dgi_u, hproman8_u, iso_8859_5_u,                        // 20-24
    cp866_u, koi7_u, koi8_u, nullptr, nullptr,                                    // 25-29
    nullptr, nullptr, hebrew7_u, iso_8859_8_u, cp862_u,                           // 30-34
    elot927_u, iso_8859_7_u, cp869_u, iso_8859_15_u, cp858_u,                     // 35-39
    cp855_u, cp1251_u, cp856_u, cp1250_u, mazovia_u,                              // 40-44
    nullptr, nullptr, koi8r_u, koi8u_u, cp1252_u,                                 // 45-49
};
// The way back from xl_fcu, UCS-2 to file set, in the same column order. Latin-1 can use tx_ident
// because its 256 codes are the first 256 of Unicode. The Japanese and Unicode file sets have
// nullptr at the same places as in xl_fcu, so a pointer taken from either table may be null.
from_ucs2_fn const xl_ufc[NFCS] = {
    tx_usascii, tx_british, tx_dutch, tx_finnish, tx_french,                      // 0-4
    tx_fr_canadian, tx_german, tx_hungarian, tx_italian, tx_danish,               // 5-9
    tx_portuguese, tx_spanish, tx_swedish, tx_swiss, tx_ident,                    // 10-14
    tx_8859_2, tx_decmcs, tx_nextstep, tx_cp437, tx_cp850,                        // 15-19
    tx_cp852, tx_quickdraw, tx_dgi, tx_hproman8, tx_8859_5,                       // 20-24
    tx_cp866, tx_koi7, tx_koi8, nullptr, nullptr,                                 // 25-29
    nullptr, nullptr, tx_hebrew7, tx_8859_8, tx_cp862,                            // 30-34
    tx_elot927, tx_8859_7, tx_cp869, tx_8859_15, tx_cp858,                        // 35-39
    tx_cp855, tx_cp1251, tx_cp856, tx_cp1250, tx_mazovia,                         // 40-44
    nullptr, nullptr, tx_koi8r, tx_koi8u, tx_cp1252,                              // 45-49
};
// By transfer set.
to_ucs2_fn const xl_tcu[NTCS] = {
    nullptr, ascii_u, iso_8859_1_u, iso_8859_2_u, iso_8859_5_u, nullptr,
    iso_8859_8_u, iso_8859_7_u, iso_8859_15_u, nullptr, nullptr,
};
// UCS-2 to transfer set, the reverse of xl_tcu. Transparent, EUC-JP, UCS-2 and UTF-8 have no
// function in either table.
from_ucs2_fn const xl_utc[NTCS] = {
    nullptr, tx_usascii, tx_ident, tx_8859_2, tx_8859_5, nullptr,
    tx_8859_8, tx_8859_7, tx_8859_15, nullptr, nullptr,
};

// ---------------------------------------------------------------------------
// Selection.

int xlatype = XLATYPE_NONE;
// The byte functions for sending (from xls) and receiving (from xlr). setxlatype is the one place
// here that sets them, and initxlate leaves them alone. They may be null even when xlatype is
// XLATYPE_BYTE, as for a French file received over ASCII, so the type does not promise a function.
xlate_fn sx = nullptr, rx = nullptr;
// The steps into UCS-2, from the file set (xfu) and from the transfer set (xtu). Sending goes
// through xfu and then xut, receiving through xtu and then xuf. Null means that the side has no
// table function, as with UTF-8 or Shift-JIS.
to_ucs2_fn xfu = nullptr, xtu = nullptr;
// The steps out of UCS-2, to the file set (xuf) and to the transfer set (xut). A conversion
// between two file sets, set up by initxlate, uses xfu and xuf and leaves the two transfer-side
// pointers null.
from_ucs2_fn xuf = nullptr, xut = nullptr;
// Negative means not chosen yet. initcsets then fills it in, while a value set before that call is
// kept.
int ucsorder = -1;
// Also negative until chosen; initcsets then gives it the value of ucsorder.
int fileorder = -1;

// Sets the module up: settles the byte orders, fills both pairing arrays and turns translation
// off. A second call undoes what ASSOCIATE has changed, but keeps the byte orders, which are no
// longer negative by then.
void initcsets() {
    // An order given beforehand wins, then the machine's if it is known, then 0. With ucsorder -1
    // and byteorder 1, both ucsorder and fileorder end up as 1. With ucsorder already 0, fileorder
    // becomes 0 whatever byteorder says.
    if (ucsorder < 0) ucsorder = (byteorder >= 0) ? byteorder : 0;
    // Must come after the line above: taken earlier, it could copy the -1 of an order not yet
    // settled.
    if (fileorder < 0) fileorder = ucsorder;
    dodebug(DEB_NUM, "initcsets nxls", nullptr, nxls);
    dodebug(DEB_NUM, "initcsets nxlr", nullptr, nxlr);
    dodebug(DEB_NUM, "initcsets tcsl", nullptr, tcsl);
    dodebug(DEB_NUM, "initcsets tcsr", nullptr, tcsr);
    // The initial table is constant and the working copy is not, so the start-up pairings can be
    // had again at any time.
    for (int i = 0; i < NFCS; i++) afcset[i] = afcset_init[i];
    for (int i = 0; i < NTCS; i++) axcset[i] = axcset_init[i];
    // No translation until setxlatype or initxlate chooses one. The function pointers are not
    // cleared here, so xlatype has to be looked at first.
    xlatype = XLATYPE_NONE;
}

// Chooses how the bytes of a transfer are translated, for both directions at once. The tests run
// from the most general to the most particular, and the first that fits decides: no translation
// wanted, Unicode on either side, the same code on both sides, Japanese on either side, and last a
// pair of byte sets. Their order matters, because many pairs would fit more than one test. Call it
// again whenever either set or xfrxla changes, since the result is stored and not worked out per
// byte.
void setxlatype(int tcs, int fcs) {
    // All six pointers are cleared first and each branch sets only its own, so no function of an
    // earlier choice lives on beside the new type.
    sx = rx = nullptr;
    xfu = xtu = nullptr;
    xuf = xut = nullptr;
    // As unsigned, a negative code becomes a very large number, so one comparison catches both
    // ends of the range: -1 turns into the largest unsigned value and fails. The check has to
    // precede every use of tcs as an index.
    if (static_cast<unsigned>(tcs) >= static_cast<unsigned>(NTCS)) {
        dodebug(DEB_NUM, "setxlatype bad tcs", nullptr, tcs);
        return;
    }
    // The same check for the file set, which indexes fcsinfo, both Unicode tables by file set and
    // the columns of xls and xlr below.
    if (static_cast<unsigned>(fcs) >= static_cast<unsigned>(NFCS)) {
        dodebug(DEB_NUM, "setxlatype bad fcs", nullptr, fcs);
        return;
    }
    // First of the tests, so that a transparent transfer leaves even a UTF-8 or Japanese file
    // untouched, and xfrxla at zero turns translation off for every pair of sets.
    if (tcs == TC_TRANSPARENT || !xfrxla) {
        xlatype = XLATYPE_NONE;
    } else if (tcs == TC_UCS2 || tcs == TC_UTF8 || fcs == FC_UCS2 || fcs == FC_UTF8) {
        // Before the equality test: UTF-8 to UTF-8 still takes the Unicode path.
        xfu = xl_fcu[fcs];
        // A side in Unicode gets null from its tables. For a CP437 file sent as UTF-8, xfu is
        // cp437_u and xuf is tx_cp437, while xtu and xut are null. For a Shift-JIS file sent as
        // UTF-8 all four are null, so null alone does not tell which code that side has.
        xtu = xl_tcu[tcs];
        xuf = xl_ufc[fcs];
        xut = xl_utc[tcs];
        // A Japanese set on the other side also ends here and not in the Japanese branch, because
        // this test comes first.
        xlatype = XLATYPE_UNICODE;
    } else if (cseqtab[tcs] == fcs) {
        // Placed before the Japanese test so that an EUC-JP file sent as EUC-JP passes as it is;
        // the next test would also fit that pair and would send it through the kanji conversion.
        xlatype = XLATYPE_NONE;
    } else if (tcs == TC_EUC_JP || fcsinfo[fcs].alphabet == AL_JAPANESE) {
        // One Japanese side is enough: an ASCII file with an EUC-JP transfer comes here, and so
        // does a Shift-JIS file with Latin-1. No pointer is set, as xkanji and zkanji find the
        // file form from fcharset. That variable, and not just the fcs passed here, must therefore
        // hold the file set.
        xlatype = XLATYPE_JAPANESE;
    } else {
        // Both directions are filled in, so the choice does not depend on which way the file goes.
        // Either entry may be null: for a British file over ASCII both are.
        rx = xlr[tcs][fcs];
        sx = xls[tcs][fcs];
        xlatype = XLATYPE_BYTE;
    }
    dodebug(DEB_NUM, "setxlatype xlatype", nullptr, xlatype);
}

// Sets up a conversion from one file set to another, with no transfer set involved. Both arguments
// are FC_ codes, and the way leads through UCS-2: for CP437 to Latin-1, xfu becomes cp437_u and
// xuf tx_ident. It shares xlatype and the Unicode pointers with setxlatype, so the later call of
// the two wins, and a transfer that follows needs setxlatype again.
void initxlate(int csin, int csout) {
    xfu = xtu = nullptr;
    xuf = xut = nullptr;
    // Catches negative codes as well, in the way setxlatype does. A set out of range ends the call
    // before the UTF-8 state or xlatype is touched.
    if (static_cast<unsigned>(csin) >= static_cast<unsigned>(NFCS)) {
        dodebug(DEB_NUM, "initxlate bad csin", nullptr, csin);
        return;
    }
    // The output set is checked before anything is set up, because it indexes xl_ufc below.
    if (static_cast<unsigned>(csout) >= static_cast<unsigned>(NFCS)) {
        dodebug(DEB_NUM, "initxlate bad csout", nullptr, csout);
        return;
    }
    utf8_reset(utf8_conv);        // a new conversion never completes the last one's character
    // Two UCS-2 sides still convert, for the byte order.
    if (csin == csout && csin != FC_UCS2) {
        // The same set on both sides needs only a copy. The return also skips the writer's reset
        // below, and all four Unicode pointers stay null.
        xlatype = XLATYPE_NONE;
        return;
    }
    // Two byte sets take the Unicode path too, unlike in setxlatype: xls and xlr are indexed by a
    // transfer set and a file set and have no entry for two file sets.
    xlatype = XLATYPE_UNICODE;
    // Null if the input is Japanese, UCS-2 or UTF-8, as is xuf if the output is one of these.
    xfu = xl_fcu[csin];
    xuf = xl_ufc[csout];
    // Called after the type and the functions are in place, so the hook already sees the new
    // conversion. It is optional, hence the test.
    if (xlate_writerreset) xlate_writerreset();
    dodebug(DEB_NUM, "initxlate xlatype", nullptr, xlatype);
}

// A hook by which the output side can have its own state cleared at the start of a conversion,
// without this module having to know it. Null means there is nothing to reset.
void (*xlate_writerreset)() = nullptr;

// Turns a file name in the current file set into ASCII, through the ASCII row of the sending
// table. It does not depend on the selection: xlatype and the function pointers are neither read
// nor changed, so it can be called in the middle of a transfer. A size of zero or less gives an
// empty string.
std::string xlatename(const std::string &name, int size) {
    // The transliterations can follow rules of the current language. Setting it to 0 for the
    // length of the loop makes a name come out the same whatever language is set.
    int savelang = language;
    language = 0;
    // The range test guards the index. The function is null for ASCII, British, the Japanese sets,
    // UCS-2 and UTF-8, which have no entry in that row.
    xlate_fn f = (fcharset >= 0 && fcharset < NFCS) ? xls[TC_ASCII][fcharset] : nullptr;
    std::string t;
    // The length is compared as int on purpose: compared as size_t, a negative size would turn
    // into a huge number and the loop would run through the whole name.
    for (size_t i = 0; i < name.size() && static_cast<int>(t.size()) < size; i++) {
        unsigned char out[2];
        // The cast keeps bytes above 0x7F positive. Where char is signed, 0xE9 would otherwise
        // arrive as -23 and not as 233. One input byte can give two output bytes, as when a letter
        // is written as "ae", so n and not a fixed 1 says how much of the buffer to append.
        int n = xlatec(f, static_cast<unsigned char>(name[i]), out);
        t.append(reinterpret_cast<const char *>(out), static_cast<size_t>(n));
    }
    // Puts the caller's language back. The loop above has no early return, which would leave the
    // language at 0 for the transfer that follows; keep it that way.
    language = savelang;
    return t;
}
