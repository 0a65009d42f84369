// The character-set registry: set tables, keyword tables, languages, pairings, the
// translation tables and the choice of translation.
#include "charsets/csets.h"

#include "charsets/cyrillic.h"
#include "charsets/latin.h"
#include "charsets/ucs.h"
#include "core/globals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <strings.h>
#include <utility>
#include <string>

namespace {

// Checks the character-set tables and the functions that choose a translation against expectations
// written out here by hand. The first tests read constant data: keyword tables, set rows,
// languages, matrices and Unicode maps, which refer to each other by row number. The later ones
// call initcsets, setxlatype and initxlate and then inspect what these leave in globals such as
// afcset, xlatype, sx, rx, xfu and xuf. Those globals outlive a test, so each test first puts them
// into the state it depends on.
void expect_sorted(const keyword_entry *t, int n, const char *name) {
    // The row at index n lies just outside the count, so a count that is one too small finds a
    // real word here.
    EXPECT_STREQ(t[n].word, "") << name << " lacks its empty last row";
    // The comparison is strict and ignores case, so a duplicate fails as well as a word out of
    // order, even one that differs only in case.
    for (int i = 1; i < n; i++)
        EXPECT_LT(strcasecmp(t[i - 1].word, t[i].word), 0) << name << ": " << t[i].word;
    for (int i = 0; i < n; i++) {
        // The rule runs one way: an abbreviation must be hidden, but a hidden word need not be an
        // abbreviation.
        if (t[i].flags & KW_ABBREV) {
            EXPECT_TRUE(t[i].flags & KW_INVISIBLE) << t[i].word;
        }
    }
}

TEST(Registry, KeywordTablesSortedWithTheirCounts) {
    // Adding or removing a keyword means changing its count here. The first two are tied: 70 file
    // words less the 7 left out of the terminal table, plus "transparent", make 64.
    EXPECT_EQ(nfilc, 70);
    EXPECT_EQ(ntermc, 64);
    EXPECT_EQ(ntcs, 18);
    EXPECT_EQ(nlng, 20);
    expect_sorted(fcstab, nfilc, "fcstab");
    expect_sorted(ttcstab, ntermc, "ttcstab");
    expect_sorted(tcstab, ntcs, "tcstab");
    for (int i = 1; i < nlng; i++) EXPECT_LT(strcasecmp(lngtab[i - 1].word, lngtab[i].word), 0);
    // The cast lets one comparison check both ends of the range, since a negative value becomes a
    // huge unsigned one. The limits are the numbers of file sets (50) and transfer sets (11).
    for (int i = 0; i < nfilc; i++) EXPECT_LT(static_cast<unsigned>(fcstab[i].value), 50u);
    for (int i = 0; i < ntcs; i++) EXPECT_LT(static_cast<unsigned>(tcstab[i].value), 11u);
}

// The terminal table is the file table without the Japanese sets and UCS-2, plus
// "transparent"; values and flags are the same.
TEST(Registry, TerminalTableFollowsTheFileTable) {
    const std::set<std::string> left_out = {"dec-kanji", "euc-jp", "iso2022jp-kanji",
                                            "japanese-euc", "jis7-kanji", "shift-jis-kanji",
                                            "ucs2"};
    // Both tables are in the same order, so one pass with two indexes is enough: i walks the file
    // table and j the terminal table, and j stands still for a word that is left out.
    int j = 0;
    for (int i = 0; i < nfilc; i++) {
        if (left_out.count(fcstab[i].word)) continue;
        // The extra word has no partner in the file table, so j steps over it before the pair is
        // compared. This works because a file word that sorts later, utf8, still brings the loop
        // round again. When j has reached ntermc, this reads the empty last row.
        if (!strcmp(ttcstab[j].word, "transparent")) {
            EXPECT_EQ(ttcstab[j].value, CS_TRANSPARENT);
            j++;
        }
        // This has to stop the test, not just report, or the lines below would read beyond the
        // terminal table.
        ASSERT_LT(j, ntermc);
        EXPECT_STREQ(ttcstab[j].word, fcstab[i].word);
        EXPECT_EQ(ttcstab[j].value, fcstab[i].value);
        EXPECT_EQ(ttcstab[j].flags, fcstab[i].flags);
        j++;
    }
    // Catches surplus rows at the end of the terminal table, which the loop would never reach.
    EXPECT_EQ(j, ntermc);
}

TEST(Registry, KeywordLookups) {
    // Covers full words, synonyms and short forms: "l" and "latin" fit several Latin sets but must
    // give Latin-1. A word that belongs to another table gives -1, as cp850 does among the
    // transfer sets although it is a file set.
    const struct {
        const keyword_entry *t;
        int n;
        const char *word;
        int value;
    } cases[] = {
        {fcstab, nfilc, "l", FC_LATIN1_ISO},          {fcstab, nfilc, "latin", FC_LATIN1_ISO},
        {fcstab, nfilc, "hebrew", FC_HEBREW_ISO},      {fcstab, nfilc, "koi", FC_KOI8_CYRILLIC},
        {fcstab, nfilc, "cp866-cyrillic", FC_CP866},   {fcstab, nfilc, "danish", FC_NORWEGIAN_DANISH},
        {fcstab, nfilc, "elot928-greek", FC_GREEK_ISO}, {fcstab, nfilc, "apple-quickdraw", 21},
        {fcstab, nfilc, "iso2022jp-kanji", FC_JIS7_KANJI}, {fcstab, nfilc, "utf8", FC_UTF8},
        {ttcstab, ntermc, "transparent", CS_TRANSPARENT}, {ttcstab, ntermc, "euc-jp", -1},
        {ttcstab, ntermc, "ucs2", -1},                 {tcstab, ntcs, "latin", TC_LATIN1_ISO},
        {tcstab, ntcs, "japanese-euc", TC_EUC_JP},     {tcstab, ntcs, "elot928-greek", TC_GREEK_ISO},
        {tcstab, ntcs, "ucs2", TC_UCS2},               {tcstab, ntcs, "cp850", -1},
    };
    for (const auto &k : cases) {
        int x = -1;
        EXPECT_EQ(lookup(k.t, k.word, k.n, &x), k.value) << k.word;
    }
}

// Codes, sizes, alphabets and keywords of the two set tables.
TEST(Registry, SetRows) {
    for (int f = 0; f < NFCS; f++) {
        const csinfo &r = fcsinfo[f];
        // The code is not always the row's own number: CP858 carries the code of CP850, and UTF-8
        // that of UCS-2. Code that needs the row must therefore keep the index and not go back
        // through the code.
        int code = f == FC_CP858 ? FC_CP850 : f == FC_UTF8 ? FC_UCS2 : f;
        EXPECT_EQ(r.code, code) << f;
        // File sets have a null designator, whereas the transfer rows below hold strings, so a
        // designator taken from a file row must be tested before it is read.
        EXPECT_EQ(r.designator, nullptr) << f;
        // The 7-bit sets are picked out by number first, because their alphabets (Roman, Cyrillic,
        // Hebrew, Greek) also occur among the 256-code sets. The alphabet settles the size only
        // for the Japanese and Unicode sets.
        int size = (f <= FC_SWISS || f == FC_SHORT_KOI || f == FC_HEBREW_7 || f == FC_ELOT927_GREEK)
                       ? 128
                   : r.alphabet == AL_JAPANESE ? 16384
                   : r.alphabet == AL_UNICODE  ? 64000
                                               : 256;
        EXPECT_EQ(r.size, size) << f;
        EXPECT_GT(std::strlen(r.name), 0u);
        // The keyword names the set in the file table (the Norwegian/Danish one by its parts).
        int x;
        const char *kw = f == FC_NORWEGIAN_DANISH ? "norwegian" : r.keyword;
        // The keyword must lead back to the row f, not to r.code, which keeps apart the sets that
        // share a code.
        EXPECT_EQ(lookup(fcstab, kw, nfilc, &x), f) << kw;
    }
    // The row after the last set is an end mark, with an empty name and a null keyword.
    EXPECT_STREQ(fcsinfo[NFCS].name, "");
    EXPECT_EQ(fcsinfo[NFCS].keyword, nullptr);
    EXPECT_STREQ(fcsinfo[FC_CP858].name, "PC Code Page 858");
    EXPECT_STREQ(fcsinfo[FC_KOI8_CYRILLIC].keyword, "koi8-cyrillic");
    EXPECT_STREQ(fcsinfo[FC_NORWEGIAN_DANISH].keyword, "norwegian/danish");
    EXPECT_EQ(fcsinfo[FC_CP855_CYRILLIC].alphabet, AL_CYRILLIC);
    EXPECT_EQ(fcsinfo[FC_CP869_GREEK].alphabet, AL_GREEK);
    EXPECT_EQ(fcsinfo[FC_CP862_HEBREW].alphabet, AL_HEBREW);
    EXPECT_EQ(fcsinfo[FC_MAZOVIA_PC].alphabet, AL_ROMAN);

    // The transfer sets: designators carried in attribute packets, and their keywords.
    const struct {
        const char *name, *designator, *keyword;
        int size, alphabet;
    } t[] = {
        {"TRANSPARENT", "", "transparent", 256, AL_TRANSPARENT},
        {"ASCII", "", "ascii", 128, AL_ROMAN},
        {"ISO 8859-1 Latin-1", "I6/100", "latin1-iso", 256, AL_ROMAN},
        {"ISO 8859-2 Latin-2", "I6/101", "latin2-iso", 256, AL_ROMAN},
        {"ISO 8859-5 Latin/Cyrillic", "I6/144", "cyrillic-iso", 256, AL_CYRILLIC},
        {"Japanese EUC", "I14/87/13", "euc-jp", 16384, AL_JAPANESE},
        {"ISO 8859-8 Latin/Hebrew", "I6/138", "hebrew-iso", 256, AL_HEBREW},
        {"ISO 8859-7 Latin/Greek", "I6/126", "greek-iso", 256, AL_GREEK},
        {"ISO 8859-15 Latin-9", "I6/203", "latin9-iso", 256, AL_ROMAN},
        {"ISO 10646 / Unicode UCS-2", "I162", "ucs2", 64000, AL_UNICODE},
        {"ISO 10646 / Unicode UTF-8", "I190", "utf8", 64000, AL_UNICODE},
    };
    ASSERT_EQ(ntcsets, NTCS);
    for (int i = 0; i < NTCS; i++) {
        EXPECT_STREQ(tcsinfo[i].name, t[i].name);
        EXPECT_STREQ(tcsinfo[i].designator, t[i].designator);
        EXPECT_STREQ(tcsinfo[i].keyword, t[i].keyword);
        EXPECT_EQ(tcsinfo[i].size, t[i].size);
        EXPECT_EQ(tcsinfo[i].alphabet, t[i].alphabet);
        // Unlike the file table, here the code and the row number are the same for each set.
        EXPECT_EQ(tcsinfo[i].code, i);
        // The same set as a file set, where there is one, has the same keyword.
        if (cseqtab[i] >= 0) {
            EXPECT_STREQ(fcsinfo[cseqtab[i]].keyword, tcsinfo[i].keyword);
        }
    }
    EXPECT_STREQ(tcsinfo[NTCS].name, "");
}

TEST(Registry, Languages) {
    ASSERT_EQ(nlangs, 18);
    EXPECT_EQ(langs[0].id, LANG_NONE);
    // A keyword's value is a language id, not a row of langs, so it has to go through langrow
    // before it can be used as an index. The 20 words cover 18 rows, so some share one: "russian"
    // and "ukrainian" both give 14, "none" and "english" both 0.
    for (int i = 0; i < nlng; i++) EXPECT_GE(langrow(lngtab[i].value), 0) << lngtab[i].word;
    const struct {
        const char *word;
        int row;
        const char *description;
    } cases[] = {
        {"ukrainian", 14, "Russian"}, {"russian", 14, "Russian"},   {"none", 0, "ASCII (American English)"},
        {"english", 0, nullptr},      {"danish", 1, "Danish"},      {"icelandic", 9, "Icelandic"},
        {"norwegian", 12, "Norwegian"}, {"greek", 6, "Greek"},
    };
    for (const auto &k : cases) {
        int x;
        int row = langrow(lookup(lngtab, k.word, nlng, &x));
        EXPECT_EQ(row, k.row) << k.word;
        // A null description means that it is not compared. The test on row keeps a failed lookup
        // from indexing langs with -1.
        if (k.description && row >= 0) {
            EXPECT_STREQ(langs[row].description, k.description);
        }
    }
    EXPECT_EQ(langrow(99), -1);
    int saved = language;
    language = 99;   // out of range: no rules
    EXPECT_EQ(curlangid(), LANG_NONE);
    // The global holds a row number, while curlangid gives back the id stored in that row.
    language = langrow(LANG_GERMAN);
    EXPECT_EQ(curlangid(), LANG_GERMAN);
    language = saved;
}

// The start-up pairings, as the rule for each family of sets gives them.
TEST(Registry, DefaultPairings) {
    initcsets();
    for (int f = 0; f < NFCS; f++) {
        int want;
        // The alphabet alone decides for the non-Roman families. Within the Roman one, ASCII keeps
        // to itself, the East European sets go to Latin-2, Latin-9 and CP858 to Latin-9, and what
        // remains to Latin-1.
        switch (fcsinfo[f].alphabet) {
        case AL_CYRILLIC: want = TC_CYRILLIC_ISO; break;
        case AL_JAPANESE: want = TC_EUC_JP; break;
        case AL_HEBREW: want = TC_HEBREW_ISO; break;
        case AL_GREEK: want = TC_GREEK_ISO; break;
        case AL_UNICODE: want = TC_UTF8; break;
        default:
            want = f == FC_ASCII ? TC_ASCII
                 : (f == FC_HUNGARIAN || f == FC_LATIN2_ISO || f == FC_CP852 || f == FC_CP1250 ||
                    f == FC_MAZOVIA_PC)
                     ? TC_LATIN2_ISO
                 : (f == FC_LATIN9_ISO || f == FC_CP858) ? TC_LATIN9_ISO
                                                         : TC_LATIN1_ISO;
        }
        EXPECT_EQ(afcset[f], want) << fcsinfo[f].keyword;
    }
    // axcset gives the file set to use with a transfer set, cseqtab the file set that is identical
    // to it. They differ in two places: the transparent set has 254 against -1, having no
    // identical file set, and UCS-2 has 46 (UTF-8) against 45 (UCS-2 itself).
    const int ax[NTCS] = {254, 0, 14, 15, 24, 30, 33, 36, 38, 46, 46};
    for (int t = 0; t < NTCS; t++) EXPECT_EQ(axcset[t], ax[t]) << t;
    const int eq[NTCS] = {-1, 0, 14, 15, 24, 30, 33, 36, 38, 45, 46};
    for (int t = 0; t < NTCS; t++) EXPECT_EQ(cseqtab[t], eq[t]) << t;
    // ASSOCIATE changes only the copies; initcsets puts the defaults back.
    afcset[FC_CP858] = TC_LATIN1_ISO;
    initcsets();
    EXPECT_EQ(afcset[FC_CP858], TC_LATIN9_ISO);
}

TEST(Registry, InitcsetsByteOrders) {
    // An order of -1 is unset and gets filled in, while one already set is kept. ucsorder takes
    // byteorder, or 0 if that is -1 too, and fileorder then takes ucsorder, not byteorder: in the
    // last case byteorder is 1 and ucsorder 0, and fileorder becomes 0.
    const struct {
        int byteorder, ucsorder, fileorder, want_ucs, want_file;
    } cases[] = {
        {1, -1, -1, 1, 1}, {0, -1, -1, 0, 0}, {-1, -1, -1, 0, 0}, {1, -1, 0, 1, 0}, {1, 0, -1, 0, 0},
    };
    int b = byteorder;
    for (const auto &k : cases) {
        byteorder = k.byteorder;
        ucsorder = k.ucsorder;
        fileorder = k.fileorder;
        // Starts from another value, so that XLATYPE_NONE below can only come from initcsets.
        xlatype = XLATYPE_BYTE;
        initcsets();
        EXPECT_EQ(ucsorder, k.want_ucs);
        EXPECT_EQ(fileorder, k.want_file);
        EXPECT_EQ(xlatype, XLATYPE_NONE);
    }
    byteorder = b;
}

// The matrices: which cells take the byte path, and the cells the choice tests name.
TEST(Registry, MatrixShape) {
    // One cell for each pair of the 11 transfer sets and 50 file sets. In both matrices the
    // transfer set is the first index and the file set the second.
    EXPECT_EQ(nxls, 550);
    EXPECT_EQ(nxlr, 550);
    // Pairs that byte functions do not serve: those with a Japanese or Unicode set on either side,
    // and those with the transparent transfer set.
    auto never = [](int t, int f) {
        return t == TC_TRANSPARENT || t == TC_EUC_JP || t == TC_UCS2 || t == TC_UTF8 ||
               fcsinfo[f].alphabet == AL_JAPANESE || fcsinfo[f].alphabet == AL_UNICODE;
    };
    int nulls = 0;
    for (int t = 0; t < NTCS; t++)
        for (int f = 0; f < NFCS; f++) {
            // A set paired with itself needs no function, so it is empty in both directions just
            // like the pairs above.
            if (never(t, f) || cseqtab[t] == f) {
                EXPECT_EQ(xls[t][f], nullptr) << t << "," << f;
                EXPECT_EQ(xlr[t][f], nullptr) << t << "," << f;
            } else if (!xls[t][f] || !xlr[t][f]) {
                nulls++;
            }
        }
    // Besides those, only pairs that need nothing in one direction are empty: ASCII and
    // British into Latin-1 / Latin-9 and the like.
    EXPECT_EQ(xls[TC_ASCII][FC_ASCII], nullptr);
    EXPECT_EQ(xlr[TC_ASCII][FC_BRITISH], nullptr);
    EXPECT_EQ(xls[TC_LATIN9_ISO][FC_LATIN1_ISO], nullptr);
    EXPECT_EQ(xlr[TC_LATIN1_ISO][FC_LATIN9_ISO], nullptr);
    // The same function stands in both matrices with the sets swapped: under xls ASCII is the file
    // set, under xlr it is the transfer set.
    EXPECT_EQ(xls[TC_CYRILLIC_ISO][FC_ASCII], xaslc);
    EXPECT_EQ(xlr[TC_ASCII][FC_CYRILLIC_ISO], xaslc);
    EXPECT_EQ(xlr[TC_ASCII][FC_KOI8R], nullptr);
    EXPECT_EQ(xls[TC_ASCII][FC_DEC_MULTINATIONAL], xdmas);
    EXPECT_EQ(xlr[TC_LATIN2_ISO][FC_DEC_MULTINATIONAL], xl2dm);
    EXPECT_EQ(xls[TC_LATIN2_ISO][FC_DEC_MULTINATIONAL], xdml2);
    EXPECT_GT(nulls, 0);
}

TEST(Registry, UnicodeTables) {
    for (int f = 0; f < NFCS; f++) {
        // Japanese and Unicode sets have no byte map in either direction, so the table entry must
        // be tested before it is called.
        bool none = fcsinfo[f].alphabet == AL_JAPANESE || fcsinfo[f].alphabet == AL_UNICODE;
        EXPECT_EQ(xl_fcu[f] == nullptr, none) << f;
        EXPECT_EQ(xl_ufc[f] == nullptr, none) << f;
    }
    // A transfer set converts as the file set that is the same set.
    for (int t = 0; t < NTCS; t++) {
        int f = cseqtab[t];
        // The test for -1 comes first because the transparent set has no row in fcsinfo to look
        // at.
        bool none = f < 0 || fcsinfo[f].alphabet == AL_JAPANESE || fcsinfo[f].alphabet == AL_UNICODE;
        EXPECT_EQ(xl_tcu[t], none ? nullptr : xl_fcu[f]) << t;
        EXPECT_EQ(xl_utc[t], none ? nullptr : xl_ufc[f]) << t;
    }
    // Norwegian/Danish uses the Danish map and Macintosh the QuickDraw map.
    EXPECT_EQ(xl_fcu[FC_NORWEGIAN_DANISH]('\\'), 0xD8);
    EXPECT_EQ(xl_fcu[FC_MACINTOSH_LATIN](0xDB), 0xA4);
    // DEC y-diaeresis survives the Unicode path too.
    EXPECT_EQ(xl_fcu[FC_DEC_MULTINATIONAL](0xFD), 0xFF);
    EXPECT_EQ(xl_ufc[FC_DEC_MULTINATIONAL](0xFF), 0xFD);
}

// One pair of sets with the state setxlatype must leave behind: the kind of translation, the two
// byte functions, and which side goes through Unicode.
struct choice {
    int tcs, fcs, xlatype;
    xlate_fn sx, rx;
    bool unicode_file, unicode_transfer;   // xfu/xuf and xtu/xut set
};

TEST(Registry, SetxlatypeChoosesThePath) {
    // The kind alone does not promise a function. UTF-8 with UTF-8 is XLATYPE_UNICODE with all the
    // pointers null, and ASCII with set 1 is XLATYPE_BYTE with both byte functions null. With a
    // Unicode transfer set and a byte file set only xfu and xuf are filled; the other way round
    // only xtu and xut.
    const choice cases[] = {
        {2, 14, XLATYPE_NONE, nullptr, nullptr, false, false},
        {10, 46, XLATYPE_UNICODE, nullptr, nullptr, false, false},
        {9, 45, XLATYPE_UNICODE, nullptr, nullptr, false, false},
        {10, 14, XLATYPE_UNICODE, nullptr, nullptr, true, false},
        {2, 46, XLATYPE_UNICODE, nullptr, nullptr, false, true},
        {9, 30, XLATYPE_UNICODE, nullptr, nullptr, false, false},
        {0, 24, XLATYPE_NONE, nullptr, nullptr, false, false},
        {5, 14, XLATYPE_JAPANESE, nullptr, nullptr, false, false},
        {2, 29, XLATYPE_JAPANESE, nullptr, nullptr, false, false},
        {5, 30, XLATYPE_NONE, nullptr, nullptr, false, false},
        {4, 26, XLATYPE_BYTE, xskcy, xlcsk, false, false},
        {2, 7, XLATYPE_BYTE, xhul1, xl1hu, false, false},
        {2, 8, XLATYPE_BYTE, xitl1, xl1it, false, false},
        {8, 37, XLATYPE_BYTE, x69l1, xl169, false, false},
        {8, 47, XLATYPE_BYTE, xk8as, zl1as, false, false},
        {6, 35, XLATYPE_BYTE, xegas, xaseg, false, false},
        {1, 0, XLATYPE_NONE, nullptr, nullptr, false, false},
        {1, 1, XLATYPE_BYTE, nullptr, nullptr, false, false},
        {1, 14, XLATYPE_BYTE, xl1as, nullptr, false, false},
        {3, 44, XLATYPE_BYTE, xmzl2, xl2mz, false, false},
    };
    // The switch must be on for setxlatype to choose anything; the case with it off comes further
    // down.
    xfrxla = 1;
    for (const auto &k : cases) {
        // No case expects -5, so a call that leaves xlatype untouched is noticed.
        xlatype = -5;
        setxlatype(k.tcs, k.fcs);
        EXPECT_EQ(xlatype, k.xlatype) << k.tcs << "," << k.fcs;
        EXPECT_EQ(sx, k.sx) << k.tcs << "," << k.fcs;
        EXPECT_EQ(rx, k.rx) << k.tcs << "," << k.fcs;
        // The null cases matter as much as the others: the cases run one after another, so a
        // pointer left from the pair before would show here, such as xfu from 10,14 when 2,46
        // follows.
        EXPECT_EQ(xfu, k.unicode_file ? xl_fcu[k.fcs] : nullptr);
        EXPECT_EQ(xuf, k.unicode_file ? xl_ufc[k.fcs] : nullptr);
        EXPECT_EQ(xtu, k.unicode_transfer ? xl_tcu[k.tcs] : nullptr);
        EXPECT_EQ(xut, k.unicode_transfer ? xl_utc[k.tcs] : nullptr);
    }

    // Translation off: nothing, whatever the sets.
    xfrxla = 0;
    setxlatype(4, 26);
    EXPECT_EQ(xlatype, XLATYPE_NONE);
    EXPECT_EQ(sx, nullptr);
    xfrxla = 1;

    // Out of range: every pointer cleared, xlatype kept.
    const std::pair<int, int> bads[] = {{11, 0}, {1, 50}, {-1, 0}, {1, -1}};
    for (auto bad : bads) {
        // A valid byte choice goes first, so that there are functions to clear and a kind to keep.
        setxlatype(4, 26);
        ASSERT_EQ(xlatype, XLATYPE_BYTE);
        setxlatype(bad.first, bad.second);
        EXPECT_EQ(xlatype, XLATYPE_BYTE);
        EXPECT_EQ(sx, nullptr);
        EXPECT_EQ(rx, nullptr);
    }
    // The same from a Unicode choice, where xfu holds a function before the bad call.
    setxlatype(10, 14);
    setxlatype(11, 14);
    EXPECT_EQ(xlatype, XLATYPE_UNICODE);
    EXPECT_EQ(xfu, nullptr);
    EXPECT_EQ(xut, nullptr);
}

TEST(Registry, InitxlateChoosesLocalConversion) {
    // Both numbers are file sets here, as no transfer takes part. A set converted to itself needs
    // nothing, except UCS-2 (45), which still takes the Unicode path.
    const struct {
        int in, out, xlatype;
    } cases[] = {
        {45, 45, XLATYPE_UNICODE}, {46, 46, XLATYPE_NONE}, {14, 14, XLATYPE_NONE},
        {14, 46, XLATYPE_UNICODE}, {25, 47, XLATYPE_UNICODE},
    };
    for (const auto &k : cases) {
        xlatype = -5;
        initxlate(k.in, k.out);
        EXPECT_EQ(xlatype, k.xlatype) << k.in << "," << k.out;
        if (k.xlatype == XLATYPE_UNICODE) {
            EXPECT_EQ(xfu, xl_fcu[k.in]);
            // This may rightly be null: for 14 to 46 the output is UTF-8, which has no byte map.
            EXPECT_EQ(xuf, xl_ufc[k.out]);
        }
        EXPECT_EQ(xtu, nullptr);
        EXPECT_EQ(xut, nullptr);
    }
    // sx and rx are left alone; a bad set changes nothing but the cleared pointers.
    setxlatype(4, 26);
    // The order of these calls matters. This one leaves sx as setxlatype set it but changes
    // xlatype from byte to Unicode, and that is the value the bad call after it must keep.
    initxlate(14, 49);
    EXPECT_EQ(sx, xskcy);
    initxlate(50, 14);
    EXPECT_EQ(xlatype, XLATYPE_UNICODE);
    EXPECT_EQ(xfu, nullptr);
    EXPECT_EQ(xuf, nullptr);
}

// A conversion left in the middle of a character does not hand its lead
// byte to the next one.
TEST(Registry, InitxlateStartsTheConversionStreamAfresh) {
    initxlate(FC_UTF8, FC_LATIN1_ISO);
    // 0xC3 opens a two-byte character, so the answer is -1, meaning more bytes are needed, and the
    // stream remembers it.
    EXPECT_EQ(u_to_b(utf8_conv, 0xC3), -1);
    initxlate(FC_UTF8, FC_LATIN1_ISO);
    EXPECT_EQ(u_to_b(utf8_conv, 0xA9), '?');    // a stray byte, not the rest of U+00E9
    EXPECT_EQ(u_to_b(utf8_conv, 0xC3), -1);
    // The lead gives 3 shifted left by 6, or 0xC0, and the second byte adds its low six bits,
    // 0x29, making 0xE9.
    EXPECT_EQ(u_to_b(utf8_conv, 0xA9), 0xE9);
    // A three-byte lead leaves two bytes outstanding, so the zero count below shows that the reset
    // really happened.
    EXPECT_EQ(u_to_b(utf8_conv, 0xE2), -1);
    initxlate(FC_UTF8, FC_UTF8);                // nothing to convert: still a fresh stream
    EXPECT_EQ(utf8_conv.utfcount, 0);
}

TEST(Registry, RemoteTerminalSet) {
    int saved = tcsr;
    setremcharset(FC_KOI8R);
    EXPECT_EQ(tcsr, FC_KOI8R);
    // The transparent value is no row of the file table, yet it must be stored as it is.
    setremcharset(CS_TRANSPARENT);
    EXPECT_EQ(tcsr, CS_TRANSPARENT);
    tcsr = saved;
}

} // namespace
