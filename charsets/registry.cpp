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
#include "core/debuglog.h"
#include "core/globals.h"
#include "protocol/placeholders.h"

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
const int ntcsets = NTCS;

constexpr int INV = KW_INVISIBLE;
constexpr int ABR = KW_INVISIBLE | KW_ABBREV;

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
const int ntermc = static_cast<int>(std::size(ttcstab)) - 1;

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
const int ntcs = static_cast<int>(std::size(tcstab)) - 1;

const int cseqtab[NTCS] = {
    -1, FC_ASCII, FC_LATIN1_ISO, FC_LATIN2_ISO, FC_CYRILLIC_ISO, FC_EUC_JP,
    FC_HEBREW_ISO, FC_GREEK_ISO, FC_LATIN9_ISO, FC_UCS2, FC_UTF8,
};
int afcset[NFCS];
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
static constexpr int axcset_init[NTCS] = {
    CS_TRANSPARENT, FC_ASCII, FC_LATIN1_ISO, FC_LATIN2_ISO, FC_CYRILLIC_ISO, FC_EUC_JP,
    FC_HEBREW_ISO, FC_GREEK_ISO, FC_LATIN9_ISO, FC_UTF8, FC_UTF8,
};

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
const int nlangs = static_cast<int>(std::size(langs));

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
const int nlng = static_cast<int>(std::size(lngtab));
// clang-format on

int language = 0;
int fcharset = FC_ASCII;
int tcharset = TC_TRANSPARENT;

int curlangid() {
    return (language >= 0 && language < nlangs) ? langs[language].id : LANG_NONE;
}

int langrow(int id) {
    for (int i = 0; i < nlangs; i++)
        if (langs[i].id == id) return i;
    return -1;
}

void setremcharset(int cs) { tcsr = cs; }

// ---------------------------------------------------------------------------
// Translation tables.

xlate_fn const xls[NTCS][NFCS] = {};
xlate_fn const xlr[NTCS][NFCS] = {};
const int nxls = NTCS * NFCS;
const int nxlr = NTCS * NFCS;

to_ucs2_fn const xl_fcu[NFCS] = {};
from_ucs2_fn const xl_ufc[NFCS] = {};
to_ucs2_fn const xl_tcu[NTCS] = {};
from_ucs2_fn const xl_utc[NTCS] = {};

// ---------------------------------------------------------------------------
// Selection.

int xlatype = XLATYPE_NONE;
xlate_fn sx = nullptr, rx = nullptr;
to_ucs2_fn xfu = nullptr, xtu = nullptr;
from_ucs2_fn xuf = nullptr, xut = nullptr;
int ucsorder = -1;
int fileorder = -1;

void initcsets() {
    if (ucsorder < 0) ucsorder = (byteorder >= 0) ? byteorder : 0;
    if (fileorder < 0) fileorder = ucsorder;
    dodebug(DEB_NUM, "initcsets nxls", nullptr, nxls);
    dodebug(DEB_NUM, "initcsets nxlr", nullptr, nxlr);
    dodebug(DEB_NUM, "initcsets tcsl", nullptr, tcsl);
    dodebug(DEB_NUM, "initcsets tcsr", nullptr, tcsr);
    for (int i = 0; i < NFCS; i++) afcset[i] = afcset_init[i];
    for (int i = 0; i < NTCS; i++) axcset[i] = axcset_init[i];
    xlatype = XLATYPE_NONE;
}

void setxlatype(int tcs, int fcs) {
    sx = rx = nullptr;
    xfu = xtu = nullptr;
    xuf = xut = nullptr;
    if (static_cast<unsigned>(tcs) >= static_cast<unsigned>(NTCS)) {
        dodebug(DEB_NUM, "setxlatype bad tcs", nullptr, tcs);
        return;
    }
    if (static_cast<unsigned>(fcs) >= static_cast<unsigned>(NFCS)) {
        dodebug(DEB_NUM, "setxlatype bad fcs", nullptr, fcs);
        return;
    }
    if (tcs == TC_TRANSPARENT || !xfrxla) {
        xlatype = XLATYPE_NONE;
    } else if (tcs == TC_UCS2 || tcs == TC_UTF8 || fcs == FC_UCS2 || fcs == FC_UTF8) {
        // Before the equality test: UTF-8 to UTF-8 still takes the Unicode path.
        xfu = xl_fcu[fcs];
        xtu = xl_tcu[tcs];
        xuf = xl_ufc[fcs];
        xut = xl_utc[tcs];
        xlatype = XLATYPE_UNICODE;
    } else if (cseqtab[tcs] == fcs) {
        xlatype = XLATYPE_NONE;
    } else if (tcs == TC_EUC_JP || fcsinfo[fcs].alphabet == AL_JAPANESE) {
        xlatype = XLATYPE_JAPANESE;
    } else {
        rx = xlr[tcs][fcs];
        sx = xls[tcs][fcs];
        xlatype = XLATYPE_BYTE;
    }
    dodebug(DEB_NUM, "setxlatype xlatype", nullptr, xlatype);
}

void initxlate(int csin, int csout) {
    xfu = xtu = nullptr;
    xuf = xut = nullptr;
    if (static_cast<unsigned>(csin) >= static_cast<unsigned>(NFCS)) {
        dodebug(DEB_NUM, "initxlate bad csin", nullptr, csin);
        return;
    }
    if (static_cast<unsigned>(csout) >= static_cast<unsigned>(NFCS)) {
        dodebug(DEB_NUM, "initxlate bad csout", nullptr, csout);
        return;
    }
    // Two UCS-2 sides still convert, for the byte order.
    if (csin == csout && csin != FC_UCS2) {
        xlatype = XLATYPE_NONE;
        return;
    }
    xlatype = XLATYPE_UNICODE;
    xfu = xl_fcu[csin];
    xuf = xl_ufc[csout];
    xpnbyte(-1, 0, 0, nullptr);
    dodebug(DEB_NUM, "initxlate xlatype", nullptr, xlatype);
}
