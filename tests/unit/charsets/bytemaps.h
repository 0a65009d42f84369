// Reference meanings of the bytes of the byte character sets, and a checker that runs a
// byte translation over all 256 bytes against them.
//
// A set that Python's codecs know takes its meaning from fixtures/bytemaps.inc with the
// registry's deliberate redefinitions applied (below); the others take it from the set's
// own map to UCS-2 (xl_fcu).  A translation must give the byte that holds the same
// character in the target set; where the target lacks the character, "?" or a look-alike
// (a printable ASCII character in the target; for a letter with marks, its base letter);
// and exactly the departures its row lists.
#pragma once

#include "charsets/csets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace bytemaps {

struct refmap {
    const char *codec;
    int fcs;
    int map[256];
};
inline const refmap refmaps[] = {
#include "tests/unit/charsets/fixtures/bytemaps.inc"
};

struct redef {
    int fcs, byte, ucs;   // -1: undefined
};
// Where the registry defines a set apart from the codec.
inline const redef redefs[] = {
    {FC_MACINTOSH_LATIN, 0xDB, 0x00A4},
    {FC_HP_ROMAN8, 0xA9, 0x00A6}, {FC_HP_ROMAN8, 0xAA, 0x00A9}, {FC_HP_ROMAN8, 0xAC, 0x00AC},
    {FC_HP_ROMAN8, 0xEE, 0x00B8}, {FC_HP_ROMAN8, 0xF6, 0x2015}, {FC_HP_ROMAN8, 0xFC, 0x2588},
    {FC_HP_ROMAN8, 0xFF, -1},
    {FC_HEBREW_ISO, 0xAF, 0x203E}, {FC_HEBREW_ISO, 0xFD, -1}, {FC_HEBREW_ISO, 0xFE, -1},
    {FC_GREEK_ISO, 0xA4, -1}, {FC_GREEK_ISO, 0xA5, -1}, {FC_GREEK_ISO, 0xAA, -1},
    {FC_CP855_CYRILLIC, 0xF0, 0x002D}, {FC_CP855_CYRILLIC, 0xFF, 0x0020},
    {FC_CP1251_CYRILLIC, 0x98, 0x007E},
    {FC_CP1250, 0x83, 0x0192}, {FC_CP1250, 0x88, 0x005E}, {FC_CP1250, 0xAD, 0x002D},
    {FC_CP1252, 0x88, 0x005E}, {FC_CP1252, 0x98, 0x007E},
};
// The Windows code pages share four more.
inline const redef windows[] = {{0, 0x89, 0x2031}, {0, 0x8B, 0x003C}, {0, 0x96, 0x2012},
                                {0, 0x9B, 0x003E}};

inline const refmap *codecmap(int fcs) {
    for (const auto &r : refmaps)
        if (r.fcs == fcs) return &r;
    return nullptr;
}

// The character of byte b of file set fcs, -1 undefined.
inline int meaning(int fcs, int b) {
    if (const refmap *r = codecmap(fcs)) {
        int u = r->map[b];
        for (const auto &d : redefs)
            if (d.fcs == fcs && d.byte == b) u = d.ucs;
        if (fcs == FC_CP1250 || fcs == FC_CP1251_CYRILLIC || fcs == FC_CP1252)
            for (const auto &d : windows)
                if (d.byte == b) u = d.ucs;
        return u;
    }
    if (fcsinfo[fcs].size == 128 && b >= 0x80) return -1;
    if (fcsinfo[fcs].size == 256 && b < 0x80) return b;
    int u = xl_fcu[fcs](b);
    return u == 0xFFFD ? -1 : u;
}

// The byte of set fcs that holds character u, -1 none.
inline int place(int fcs, int u) {
    if (u < 0) return -1;
    for (int b = 0; b < 256; b++)
        if (meaning(fcs, b) == u) return b;
    return -1;
}

// The letter without its marks, for the Latin letters the sets hold; 0 none.
inline int baseletter(int u) {
    static const struct { int lo, hi; const char *bases; } runs[] = {
        {0xC0, 0xFF, "AAAAAA.CEEEEIIII.NOOOOO..UUUUY..aaaaaa.ceeeeiiii.nooooo..uuuuy.y"},
        {0x100, 0x17F, "AaAaAaCcCcCcCcDd..EeEeEeEeEeGgGgGgGgHh..IiIiIiIiI...JjKk.LlLlLl....NnNnNn...OoOoOo..RrRrRrSsSsSsSsTtTt..UuUuUuUuUuUuWwYyYZzZzZz."},
    };
    for (const auto &r : runs)
        if (u >= r.lo && u <= r.hi) {
            char c = r.bases[u - r.lo];
            return c == '.' ? 0 : c;
        }
    return 0;
}

constexpr int SAME = -1;           // a departure that leaves the byte as it is
inline constexpr int TWO(int a, int b) { return a | (b << 8); }   // a two-character result

// A departure: bytes lo..hi give value (SAME, a byte, or TWO(a, b)).
struct dep {
    int lo, hi, value;
};

// A departure by character: the source character from becomes the target's character to.
struct sub {
    int from, to;
};

struct xlrow {
    const char *name;
    xlate_fn fn;
    int src, dst;                  // file sets
    std::vector<dep> deps;
    std::vector<sub> subs = {};
    bool perm = false;             // leftover codes may pair with what the source lacks
    int via = -1;                  // a set the translation passes through, -1 none
    bool strip7 = false;           // bit 7 is ignored
};

// Runs fn over all 256 bytes; returns the differences as text, empty when there are none.
inline std::string check(const xlrow &row) {
    std::string bad;
    char buf[160];
    for (int b = 0; b < 256; b++) {
        xlsink push;
        int got = row.fn(b, &push);
        int got2 = push.c >= 0 ? TWO(got, push.c) : got;
        const dep *d = nullptr;
        for (const auto &x : row.deps)
            if (b >= x.lo && b <= x.hi) d = &x;
        int u = meaning(row.src, row.strip7 ? b & 0x7F : b);
        bool lost = row.via >= 0 && place(row.via, u) < 0;   // the set passed through lacks it
        bool dup = u >= 0 && place(row.src, u) != (row.strip7 ? b & 0x7F : b);
        int want = lost || (dup && row.perm) ? -1 : place(row.dst, u);
        for (const auto &x : row.subs)
            if (x.from == u) want = place(row.dst, x.to);
        bool ok;
        if (d) {
            ok = got2 == (d->value == SAME ? b : d->value);
        } else if (want >= 0) {
            ok = got2 == want;
        } else {
            // No equivalent: "?" or a look-alike, or with perm a code whose character the
            // source lacks.
            int m = meaning(row.dst, got);
            int base = baseletter(u);
            auto ascii = [](int x) { return x >= 0x20 && x < 0x7F; };
            ok = got == '?' || (ascii(m) && (!base || !isalpha(m) || tolower(m) == tolower(base)));
            if (push.c >= 0) ok = ok && ascii(meaning(row.dst, push.c));
            if (row.perm && !ok)
                ok = push.c < 0 && (place(row.src, m) < 0 || (row.via >= 0 && place(row.via, m) < 0));
        }
        if (!ok) {
            std::snprintf(buf, sizeof buf, " %02X>%X", b, got2);
            bad += buf;
        }
    }
    return bad;
}

// Checks every row of a table with language rules off.
inline void checkall(const std::vector<xlrow> &rows) {
    int saved = language;
    language = 0;
    for (const auto &r : rows) EXPECT_EQ(check(r), "") << r.name;
    language = saved;
}

// fwd and back are inverse permutations of the 256 codes.
inline std::string inverse(xlate_fn fwd, xlate_fn back) {
    std::string bad;
    for (int b = 0; b < 256; b++) {
        xlsink p1, p2;
        int there = fwd(b, &p1);
        if (back(there, &p2) != b || p1.c >= 0 || p2.c >= 0) bad += " " + std::to_string(b);
    }
    return bad;
}

} // namespace bytemaps
