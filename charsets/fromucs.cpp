// Conversions from UCS-2 to the one-byte character sets.
//
// Each set's conversion is the inverse of its byte-to-UCS-2 map
// (ucsmaps.cpp), where the lowest byte wins when a value occurs twice,
// plus the set's own exceptions and substitutes, then a fallback list
// (ucssubst.cpp), then the set's "not representable" answer: -1, 0x13 for
// the PC code pages, "?" for the Windows code pages.
//
// A substitute from the shared lists is taken only where its byte reads as
// the same or a look-alike character in the target set; elsewhere (a CP437
// position that holds another letter in CP866, a middle dot where the set
// has a caron at 0xB7) the set answers "not representable" instead.
//
// The inverse tables are built on first use from the maps and never change;
// a lookup is a binary search of at most 128 entries, without allocation.
#include <algorithm>

#include "charsets/ucs.h"

namespace {

constexpr int NOREP = -1, PCNOREP = 0x13, WINNOREP = 0x3F;

struct rev_entry {
    unsigned short u;
    unsigned char b;
};

// Inverse of the table part of a map; the bytes below `low` stand for
// themselves and are handled before the table is searched.
struct rev_table {
    rev_entry e[128];
    int n = 0;
    int low = 0;    // bytes below this are their own value
};

rev_table make_rev(const ucsmap &m, int low, int first) {
    rev_table t;
    t.low = low;
    for (int i = 0; i < m.size; i++) {
        unsigned short u = m.map[i];
        if (u == 0xFFFD || u < low) continue;   // undefined, or a lower byte already gives it
        t.e[t.n++] = {u, static_cast<unsigned char>(first + i)};
    }
    std::stable_sort(t.e, t.e + t.n, [](const rev_entry &a, const rev_entry &b) { return a.u < b.u; });
    // Keep the lowest byte of each value: the sort is stable over ascending bytes.
    int k = 0;
    for (int i = 0; i < t.n; i++)
        if (k == 0 || t.e[k - 1].u != t.e[i].u) t.e[k++] = t.e[i];
    t.n = k;
    return t;
}

rev_table rev_right(const ucsmap &m) { return make_rev(m, 0xA0, 0xA0); }
rev_table rev_upper(const ucsmap &m) { return make_rev(m, 0x80, 0x80); }

int lookup(const rev_table &t, int c) {
    if (c < t.low) return c;
    const rev_entry *end = t.e + t.n;
    const rev_entry *it = std::lower_bound(t.e, end, c, [](const rev_entry &e, int v) { return e.u < v; });
    return (it != end && it->u == c) ? it->b : NOREP;
}

#define REV(name, maker, map)                          \
    const rev_table &name() {                          \
        static const rev_table t = maker(map);         \
        return t;                                      \
    }
REV(rev_8859_2, rev_right, u_8859_2)
REV(rev_8859_5, rev_right, u_8859_5)
REV(rev_8859_7, rev_right, u_8859_7)
REV(rev_8859_8, rev_right, u_8859_8)
REV(rev_8859_15, rev_right, u_8859_15)
REV(rev_koi8, rev_right, u_koi8)
REV(rev_decmcs, rev_right, u_decmcs)
REV(rev_dgi, rev_right, u_dgi)
REV(rev_hproman8, rev_right, u_hproman8)
REV(rev_koi8r, rev_upper, u_koi8r)
REV(rev_koi8u, rev_upper, u_koi8u)
REV(rev_nextstep, rev_upper, u_nextstep)
REV(rev_quickdraw, rev_upper, u_quickdraw)
REV(rev_cp437, rev_upper, u_cp437)
REV(rev_cp850, rev_upper, u_cp850)
REV(rev_cp852, rev_upper, u_cp852)
REV(rev_cp855, rev_upper, u_cp855)
REV(rev_cp856, rev_upper, u_cp856)
REV(rev_cp858, rev_upper, u_cp858)
REV(rev_cp862, rev_upper, u_cp862)
REV(rev_cp866, rev_upper, u_cp866)
REV(rev_cp869, rev_upper, u_cp869)
REV(rev_cp1250, rev_upper, u_cp1250)
REV(rev_cp1251, rev_upper, u_cp1251)
REV(rev_cp1252, rev_upper, u_cp1252)
REV(rev_mazovia, rev_upper, u_mazovia)
#undef REV

// What byte b reads as in a set, given the set's byte-to-UCS-2 function
// (which covers bit-7 bytes only; the lower half is ASCII).
int reads_as(int (*to_ucs)(int), int b) { return b < 0x80 ? b : to_ucs(b); }

bool looks_alike(int want, int have) {
    // A bullet where a middle dot was meant reads the same.
    return want == have || (want == 0x00B7 && have == 0x2022);
}

// A substitute meant as the Latin-1 character b (the punctuation list and
// the Latin-1 conversion), checked against the target set.
int latin1_subst(int b, int (*to_ucs)(int), int norep) {
    if (b < 0) return norep;
    return looks_alike(b, reads_as(to_ucs, b)) ? b : norep;
}

int punc_for(int c, int (*to_ucs)(int)) { return latin1_subst(tx_punc(c), to_ucs, NOREP); }

// Latin-1 conversion for values above U+00FF, for sets whose table covers
// their own repertoire in U+0080-U+00FF.
int latin1_above_ff(int c, int (*to_ucs)(int)) {
    if (c < 0x100) return NOREP;
    return latin1_subst(tx_ident(c), to_ucs, NOREP);
}

// The PC list for a PC code page other than CP437: its bytes are CP437
// positions, good only where the code page holds the same character.
int pc_subst(int c, int (*to_ucs)(int)) {
    int p = tx_punc(c);
    if (p >= 0) return latin1_subst(p, to_ucs, PCNOREP);
    int b = tx_cpsub(c);
    if (b < 0x80) return b;
    return to_ucs(b) == cp437_u(b) ? b : PCNOREP;
}

int inverse_or_punc(const rev_table &t, int c, int (*to_ucs)(int)) {
    int b = lookup(t, c);
    return b >= 0 ? b : punc_for(c, to_ucs);
}

int inverse_or_latin1(const rev_table &t, int c, int (*to_ucs)(int)) {
    int b = lookup(t, c);
    return b >= 0 ? b : latin1_above_ff(c, to_ucs);
}

int inverse_or_pc(const rev_table &t, int c, int (*to_ucs)(int)) {
    int b = lookup(t, c);
    return b >= 0 ? b : pc_subst(c, to_ucs);
}

// National 7-bit sets: ASCII gives itself (Dutch puts "|" at 0x5D), the
// national characters their bytes, and nothing else is representable.
struct natpair {
    unsigned short u;
    unsigned char b;
};

template <std::size_t N>
int national(const natpair (&tab)[N], int c) {
    c &= 0xFFFF;
    for (const natpair &p : tab)
        if (p.u == c) return p.b;
    return c < 0x80 ? c : NOREP;
}

constexpr natpair nat_british[] = {{0xA3, 0x23}};
constexpr natpair nat_dutch[] = {{0xA3, 0x23}, {0xBE, 0x40}, {0xFF, 0x5B}, {0xBD, 0x5C}, {0x7C, 0x5D},
                                 {0xA8, 0x7B}, {0x192, 0x7C}, {0xBC, 0x7D}, {0xB4, 0x7E}};
constexpr natpair nat_finnish[] = {{0xC4, 0x5B}, {0xD6, 0x5C}, {0xC5, 0x5D}, {0xDC, 0x5E}, {0xE9, 0x60},
                                   {0xE4, 0x7B}, {0xF6, 0x7C}, {0xE5, 0x7D}, {0xFC, 0x7E}};
constexpr natpair nat_french[] = {{0xA3, 0x23}, {0xE0, 0x40}, {0xB0, 0x5B}, {0xE7, 0x5C}, {0xA7, 0x5D},
                                  {0xB5, 0x60}, {0xE9, 0x7B}, {0xF9, 0x7C}, {0xE8, 0x7D}, {0xA8, 0x7E}};
constexpr natpair nat_fr_canadian[] = {{0xE0, 0x40}, {0xE2, 0x5B}, {0xE7, 0x5C}, {0xEA, 0x5D}, {0xEE, 0x5E},
                                       {0xF4, 0x60}, {0xE9, 0x7B}, {0xF9, 0x7C}, {0xE8, 0x7D}, {0xFB, 0x7E}};
constexpr natpair nat_german[] = {{0xA7, 0x40}, {0xC4, 0x5B}, {0xD6, 0x5C}, {0xDC, 0x5D},
                                  {0xE4, 0x7B}, {0xF6, 0x7C}, {0xFC, 0x7D}, {0xDF, 0x7E}};
constexpr natpair nat_hungarian[] = {{0xA4, 0x24}, {0xC1, 0x40}, {0xC9, 0x5B}, {0xD6, 0x5C},
                                     {0xDC, 0x5D}, {0xE1, 0x60}, {0xE9, 0x7B}, {0xF6, 0x7C},
                                     {0xFC, 0x7D}, {0x2DD, 0x7E}, {0x2033, 0x7E}};
constexpr natpair nat_italian[] = {{0xA3, 0x23}, {0xA7, 0x40}, {0xB0, 0x5B}, {0xE7, 0x5C}, {0xE9, 0x5D},
                                   {0xF9, 0x60}, {0xE0, 0x7B}, {0xF2, 0x7C}, {0xE8, 0x7D}, {0xEC, 0x7E}};
constexpr natpair nat_danish[] = {{0xC6, 0x5B}, {0xD8, 0x5C}, {0xC5, 0x5D}, {0xE6, 0x7B},
                                  {0xF8, 0x7C}, {0xE5, 0x7D}, {0xAF, 0x7E}};
constexpr natpair nat_portuguese[] = {{0xC3, 0x5B}, {0xC7, 0x5C}, {0xD5, 0x5D},
                                      {0xE3, 0x7B}, {0xE7, 0x7C}, {0xF5, 0x7D}};
constexpr natpair nat_spanish[] = {{0xA3, 0x23}, {0xA7, 0x40}, {0xA1, 0x5B}, {0xD1, 0x5C},
                                   {0xBF, 0x5D}, {0xB0, 0x7B}, {0xF1, 0x7C}, {0xE7, 0x7D}};
constexpr natpair nat_swedish[] = {{0xC9, 0x40}, {0xC4, 0x5B}, {0xD6, 0x5C}, {0xC5, 0x5D}, {0xDC, 0x5E},
                                   {0xE9, 0x60}, {0xE4, 0x7B}, {0xF6, 0x7C}, {0xE5, 0x7D}, {0xFC, 0x7E}};
constexpr natpair nat_swiss[] = {{0xF9, 0x23}, {0xE0, 0x40}, {0xE9, 0x5B}, {0xE7, 0x5C},
                                 {0xEA, 0x5D}, {0xEE, 0x5E}, {0xE8, 0x5F}, {0xF4, 0x60},
                                 {0xE4, 0x7B}, {0xF6, 0x7C}, {0xFC, 0x7D}, {0xFB, 0x7E}};

// The Cyrillic capitals of Short KOI from 0x60 on.
constexpr unsigned short koi7_caps[31] = {
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419,
    0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0416, 0x0412, 0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427};

// Windows code pages 1250 and 1252: dashes and the per mille sign their
// tables read otherwise.
int windows_subst(int c) {
    switch (c) {
    case 0x2010: case 0x2011: return 0x2D;
    case 0x2013: return 0x96;
    case 0x2015: return 0x97;
    case 0x2030: return 0x89;
    default: return WINNOREP;
    }
}

// CP437's own look-alikes for Latin-1 characters it lacks; 0x13 marks the
// ones the PC list would otherwise place on another letter.
int cp437_own(int c) {
    switch (c) {
    case 0xA4: return 0x0F;
    case 0xA6: return 0x7C;
    case 0xA7: return 0x15;
    case 0xA8: return 0x22;
    case 0xA9: return 0x43;
    case 0xAD: return 0x2D;
    case 0xAE: return 0x54;
    case 0xAF: return 0x16;
    case 0xB4: return 0x27;
    case 0xB8: return 0x2C;
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: return 0x41;
    case 0xC8: case 0xCA: case 0xCB: return 0x45;
    case 0xCC: case 0xCD: case 0xCE: case 0xCF: return 0x49;
    case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD8: return 0x4F;
    case 0xD9: case 0xDA: case 0xDB: return 0x55;
    case 0xDD: return 0x59;
    case 0xE3: return 0x61;
    case 0xF5: case 0xF8: return 0x6F;
    case 0xFD: return 0x79;
    case 0xD0: case 0xDE: case 0xF0: case 0xFE: return PCNOREP;
    default: return NOREP;
    }
}

}  // namespace

int tx_usascii(int c) {
    c &= 0xFFFF;
    return c < 0x80 ? c : punc_for(c, ascii_u);
}

int tx_british(int c) { return national(nat_british, c); }
int tx_dutch(int c) { return national(nat_dutch, c); }
int tx_finnish(int c) { return national(nat_finnish, c); }
int tx_french(int c) { return national(nat_french, c); }
int tx_fr_canadian(int c) { return national(nat_fr_canadian, c); }
int tx_german(int c) { return national(nat_german, c); }
int tx_hungarian(int c) { return national(nat_hungarian, c); }
int tx_italian(int c) { return national(nat_italian, c); }
int tx_danish(int c) { return national(nat_danish, c); }
int tx_portuguese(int c) { return national(nat_portuguese, c); }
int tx_spanish(int c) { return national(nat_spanish, c); }
int tx_swedish(int c) { return national(nat_swedish, c); }
int tx_swiss(int c) { return national(nat_swiss, c); }

int tx_ident(int c) {
    c &= 0xFFFF;
    if (c < 0x100) return c;
    if (c == 0x203E) return 0xAF;   // overline: the macron
    return tx_punc(c);
}

int tx_8859_2(int c) { return inverse_or_punc(rev_8859_2(), c & 0xFFFF, iso_8859_2_u); }
int tx_decmcs(int c) { return inverse_or_latin1(rev_decmcs(), c & 0xFFFF, decmcs_u); }
int tx_nextstep(int c) { return inverse_or_punc(rev_nextstep(), c & 0xFFFF, nextstep_u); }
int tx_quickdraw(int c) { return inverse_or_punc(rev_quickdraw(), c & 0xFFFF, quickdraw_u); }
int tx_dgi(int c) { return inverse_or_punc(rev_dgi(), c & 0xFFFF, dgi_u); }
int tx_hproman8(int c) { return inverse_or_punc(rev_hproman8(), c & 0xFFFF, hproman8_u); }
int tx_8859_5(int c) { return inverse_or_punc(rev_8859_5(), c & 0xFFFF, iso_8859_5_u); }
int tx_8859_8(int c) { return inverse_or_punc(rev_8859_8(), c & 0xFFFF, iso_8859_8_u); }

int tx_8859_7(int c) {
    c &= 0xFFFF;
    if (c == 0x02BC) return 0xA2;   // modifier apostrophes at the quotation marks
    if (c == 0x02BD) return 0xA1;
    return inverse_or_punc(rev_8859_7(), c, iso_8859_7_u);
}

int tx_koi8(int c) { return inverse_or_latin1(rev_koi8(), c & 0xFFFF, koi8_u); }
int tx_8859_15(int c) { return inverse_or_latin1(rev_8859_15(), c & 0xFFFF, iso_8859_15_u); }
int tx_koi8r(int c) { return inverse_or_latin1(rev_koi8r(), c & 0xFFFF, koi8r_u); }
int tx_koi8u(int c) { return inverse_or_latin1(rev_koi8u(), c & 0xFFFF, koi8u_u); }

int tx_cp437(int c) {
    c &= 0xFFFF;
    int b = lookup(rev_cp437(), c);
    if (b >= 0) return b;
    b = cp437_own(c);
    if (b >= 0) return b;
    int p = tx_punc(c);
    if (p >= 0) return latin1_subst(p, cp437_u, PCNOREP);
    return tx_cpsub(c);
}

int tx_cp850(int c) { return inverse_or_pc(rev_cp850(), c & 0xFFFF, cp850_u); }
int tx_cp852(int c) { return inverse_or_pc(rev_cp852(), c & 0xFFFF, cp852_u); }
int tx_cp855(int c) { return inverse_or_pc(rev_cp855(), c & 0xFFFF, cp855_u); }
int tx_cp856(int c) { return inverse_or_pc(rev_cp856(), c & 0xFFFF, cp856_u); }
int tx_cp858(int c) { return inverse_or_pc(rev_cp858(), c & 0xFFFF, cp858_u); }
int tx_cp862(int c) { return inverse_or_pc(rev_cp862(), c & 0xFFFF, cp862_u); }
int tx_cp866(int c) { return inverse_or_pc(rev_cp866(), c & 0xFFFF, cp866_u); }
int tx_cp869(int c) { return inverse_or_pc(rev_cp869(), c & 0xFFFF, cp869_u); }

int tx_mazovia(int c) {
    c &= 0xFFFF;
    int b = lookup(rev_mazovia(), c);
    if (b >= 0) return b;
    if (lookup(rev_cp437(), c) >= 0) return PCNOREP;   // a CP437 letter Mazovia replaced
    b = tx_cp437(c);
    if (b >= 0x80 && mazovia_u(b) != cp437_u(b)) return PCNOREP;
    return b;
}

int tx_cp1251(int c) {
    int b = lookup(rev_cp1251(), c & 0xFFFF);
    return b >= 0 ? b : WINNOREP;
}

int tx_cp1250(int c) {
    c &= 0xFFFF;
    if (c == 0x0192 || c == 0x2031) return WINNOREP;
    int b = lookup(rev_cp1250(), c);
    return b >= 0 ? b : windows_subst(c);
}

int tx_cp1252(int c) {
    c &= 0xFFFF;
    if (c == 0x2031) return WINNOREP;
    int b = lookup(rev_cp1252(), c);
    return b >= 0 ? b : windows_subst(c);
}

int tx_koi7(int c) {
    c &= 0xFFFF;
    if (c < 0x60 || c == 0x7F) return c;
    for (int i = 0; i < 31; i++)
        if (koi7_caps[i] == c) return 0x60 + i;
    return NOREP;
}

int tx_hebrew7(int c) {
    c &= 0xFFFF;
    if (c >= 0x05D0 && c <= 0x05EA) return 0x60 + (c - 0x05D0);
    if (c >= 0x60 && c <= 0x7A) return NOREP;   // their places hold the Hebrew letters
    return c < 0x80 ? c : NOREP;
}

int tx_elot927(int c) {
    c &= 0xFFFF;
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
    if (c >= 0x0391 && c <= 0x03A1) return 0x61 + (c - 0x0391);
    if (c >= 0x03A3 && c <= 0x03A9) return 0x72 + (c - 0x03A3);
    if (c >= 0x03B1 && c <= 0x03C1) return 0x61 + (c - 0x03B1);
    if (c >= 0x03C3 && c <= 0x03C9) return 0x72 + (c - 0x03C3);
    switch (c) {
    case 0x03C2: return 0x72;   // final sigma
    case 0x0386: case 0x03AC: return 0x61;
    case 0x0388: case 0x03AD: return 0x65;
    case 0x0389: case 0x03AE: return 0x67;
    case 0x038A: case 0x0390: case 0x03AA: case 0x03AF: case 0x03CA: return 0x69;
    case 0x038C: case 0x03CC: return 0x6F;
    case 0x038E: case 0x03AB: case 0x03B0: case 0x03CB: case 0x03CD: case 0x03D3: case 0x03D4: return 0x74;
    case 0x038F: case 0x03CE: return 0x78;
    case 0x03D0: return 0x62;
    case 0x03D1: return 0x68;
    case 0x03D5: return 0x75;
    case 0x03D6: return 0x70;
    default: return NOREP;
    }
}
