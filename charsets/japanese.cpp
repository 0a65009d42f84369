// Japanese conversions: the EUC-JP wire form to and from the file
// encodings JIS7, Shift-JIS, EUC-JP and DEC Kanji, and the code
// conversions EUC-JP <-> Shift-JIS <-> UCS-2.
//
// Receiving state (xkanji) lives from xkanjf to xkanjend; sending state
// (zkanji, getj7) from zkanjf or j7init to the end of the file.  Both are
// module-level: one file is received or sent at a time.
//
// A JIS X 0212 character (EUC-JP 0x8F and two bytes) has no place in the
// other encodings: it is written as one GETA MARK (or "?" in a
// non-Japanese file) so that it neither leaks a stray byte nor turns into
// another kanji.  The Shift-JIS user-defined area maps to U+E000-U+E757,
// 188 codes per lead byte (trail bytes 0x40-0xFC less 0x7F).
#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "charsets/csets.h"
#include "charsets/jistables.h"
#include "charsets/ucs.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/zfile.h"

namespace {

constexpr int ESC = 0x1B, SO = 0x0E, SI = 0x0F, SS2 = 0x8E, SS3 = 0x8F;
constexpr int GETA = 0x222E;   // GETA MARK in JIS X 0208

enum { J_SINGLE = 0, J_KANA = 1, J_KANJI = 2 };

// Receiving.
int jpnlst = J_SINGLE;     // class of the last character written
int jpncnt = 0;            // bytes of the current EUC-JP character held
int jpnx0212 = 0;          // the held character began with 0x8F
unsigned char jpnhold[2];

// Sending.
int jpnstz = J_SINGLE;     // JIS7 shift state of the file being read
int jpnpbf[4];             // pending output
int jpnpnd = 0, jpnpnt = 0;

bool is_sj_lead(int c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

int put(int (*out)(char), int c) { return out(static_cast<char>(c)) < 0 ? -1 : 0; }

int put_all(int (*out)(char), std::initializer_list<int> bytes) {
    for (int b : bytes)
        if (put(out, b) < 0) return -1;
    return 0;
}

// The JIS7 shift into a class from the class last written.
int jis7_shift(int (*out)(char), int to) {
    if (to == jpnlst) return 0;
    switch (to) {
    case J_SINGLE: return jpnlst == J_KANA ? put(out, SI) : put_all(out, {ESC, '(', 'J'});
    case J_KANA: return jpnlst == J_SINGLE ? put(out, SO) : put_all(out, {ESC, '(', 'J', SO});
    default: return jpnlst == J_SINGLE ? put_all(out, {ESC, '$', 'B'}) : put_all(out, {SI, ESC, '$', 'B'});
    }
}

// One kanji given as its JIS X 0208 pair (7-bit bytes).
int write_kanji(int (*out)(char), int j1, int j2) {
    switch (fcharset) {
    case FC_JIS7_KANJI:
        if (jis7_shift(out, J_KANJI) < 0) return -1;
        return put_all(out, {j1, j2});
    case FC_SHIFT_JIS_KANJI: {
        unsigned short sj = eu_to_sj(static_cast<unsigned short>(((j1 | 0x80) << 8) | j2 | 0x80));
        return put_all(out, {sj >> 8, sj & 0xFF});
    }
    default:
        return put_all(out, {j1 | 0x80, j2 | 0x80});
    }
}

int write_single(int (*out)(char), int c) {
    if (fcharset == FC_JIS7_KANJI && jis7_shift(out, J_SINGLE) < 0) return -1;
    return put(out, c);
}

int write_kana(int (*out)(char), int k) {
    switch (fcharset) {
    case FC_JIS7_KANJI:
        if (jis7_shift(out, J_KANA) < 0) return -1;
        return put(out, k & 0x7F);
    case FC_EUC_JP: return put_all(out, {SS2, k});
    default: return put(out, k);
    }
}

// A JIS X 0212 character: kept as it is in an EUC-JP file, else one substitute.
int write_x0212(int (*out)(char)) {
    switch (fcharset) {
    case FC_EUC_JP: return put_all(out, {SS3, jpnhold[0], jpnhold[1]});
    case FC_JIS7_KANJI: case FC_SHIFT_JIS_KANJI: case FC_DEC_KANJI:
        return write_kanji(out, GETA >> 8, GETA & 0xFF);
    default: return put(out, '?');
    }
}

// The JIS7 reader: bytes of `in` to EUC-JP in jpnpbf.
int jis7_next(int (*in)()) {
    while (jpnpnt >= jpnpnd) {
        jpnpnd = jpnpnt = 0;
        int c = in();
        if (c < 0) return c;
        if (c >= 0x21 && c <= 0x7E) {
            if (jpnstz == J_SINGLE) {
                jpnpbf[jpnpnd++] = c;
            } else if (jpnstz == J_KANA) {
                jpnpbf[jpnpnd++] = SS2;
                jpnpbf[jpnpnd++] = c | 0x80;
            } else {
                int c2 = in();
                if (c2 < 0) return c2;
                jpnpbf[jpnpnd++] = c | 0x80;
                jpnpbf[jpnpnd++] = c2 | 0x80;
            }
        } else if (c == SO) {
            jpnstz = J_KANA;
        } else if (c == SI) {
            jpnstz = J_SINGLE;
        } else if (c == ESC) {
            int b = in();
            if (b < 0) return b;
            if (b == '$' || b == '(') {
                int f = in();
                if (f < 0) return f;
                if (b == '$' && (f == '@' || f == 'B')) jpnstz = J_KANJI;
                else if (b == '(' && (f == 'B' || f == 'J')) jpnstz = J_SINGLE;
                else jpnpbf[jpnpnd++] = ESC, jpnpbf[jpnpnd++] = b, jpnpbf[jpnpnd++] = f;
            } else if (b != ESC) {
                jpnpbf[jpnpnd++] = ESC;
                jpnpbf[jpnpnd++] = b;
            }
        } else {
            jpnpbf[jpnpnd++] = c;
        }
    }
    return jpnpbf[jpnpnt++];
}

// Source of getj7: the array being sent, else the input-file buffer.
int getj7_src() { return sndarray ? zarraybyte() : zgetbyte(); }

}  // namespace

void xkanjf() {
    jpncnt = 0;
    jpnx0212 = 0;
    jpnlst = J_SINGLE;
}

int xkanji(int c, int (*out)(char)) {
    c &= 0xFF;
    if (jpncnt == 0) {
        if (c == SS3) {
            jpnx0212 = 1;
            jpncnt = 1;
            return 0;
        }
        int low = c & 0x7F;
        if (!(c & 0x80) || ((low < 0x21 || low > 0x7E) && low != 0x0E)) {
            if (write_single(out, c) < 0) return -1;
            jpnlst = J_SINGLE;
            return 0;
        }
        jpnhold[0] = static_cast<unsigned char>(c);
        jpncnt = 1;
        return 0;
    }
    if (jpnx0212) {
        if (jpncnt == 1) {
            jpnhold[0] = static_cast<unsigned char>(c);
            jpncnt = 2;
            return 0;
        }
        jpnhold[1] = static_cast<unsigned char>(c);
        jpncnt = 0;
        jpnx0212 = 0;
        if (write_x0212(out) < 0) return -1;
        if (fcharset == FC_JIS7_KANJI) jpnlst = J_KANJI;
        return 0;
    }
    jpncnt = 0;
    if (jpnhold[0] == SS2) {
        if (write_kana(out, c) < 0) return -1;
        jpnlst = J_KANA;
    } else {
        if (write_kanji(out, jpnhold[0] & 0x7F, c & 0x7F) < 0) return -1;
        jpnlst = J_KANJI;
    }
    return 0;
}

int xkanjend(int (*out)(char)) {
    int r = 0;
    if (fcharset == FC_JIS7_KANJI) r = jis7_shift(out, J_SINGLE);
    jpnlst = J_SINGLE;
    return r;
}

void zkanjf() {
    jpnpnt = jpnpnd = 0;
    jpnstz = J_SINGLE;
}

void j7init() { zkanjf(); }

int zkanji(int (*in)()) {
    if (jpnpnt < jpnpnd) return jpnpbf[jpnpnt++];
    if (fcharset == FC_JIS7_KANJI) return jis7_next(in);
    int c = in();
    if (c < 0 || fcharset != FC_SHIFT_JIS_KANJI) return c;
    jpnpnd = jpnpnt = 0;
    if (is_sj_lead(c)) {
        int c2 = in();
        if (c2 < 0) {               // keep the end for the next call
            jpnpbf[jpnpnd++] = c2;
            return c;
        }
        unsigned short e = sj_to_eu(static_cast<unsigned short>((c << 8) | (c2 & 0xFF)));
        jpnpbf[jpnpnd++] = e & 0xFF;
        return e >> 8;
    }
    if (c >= 0xA1 && c <= 0xDF) {
        jpnpbf[jpnpnd++] = c;
        return SS2;
    }
    return c;
}

int getj7() { return jis7_next(getj7_src); }

int getj7from(int (*in)()) { return jis7_next(in); }

unsigned short eu_to_sj(unsigned short c) {
    int j1 = (c >> 8) & 0x7F, j2 = c & 0x7F;
    int r = (j1 - 0x21) >> 1;
    int s1 = r + (r <= 30 ? 0x81 : 0xC1);
    int s2 = j2 + ((j1 & 1) ? 0x1F : 0x7D);
    if (s2 > 0x7E) s2++;
    return static_cast<unsigned short>(((s1 & 0xFF) << 8) | (s2 & 0xFF));
}

unsigned short sj_to_eu(unsigned short c) {
    int s1 = c >> 8, s2 = c & 0xFF;
    if (is_sj_lead(s1)) {
        int t = s2 > 0x7F ? s2 - 1 : s2;
        int e2 = (t < 0x9E ? t - 0x1F : t - 0x7D) | 0x80;
        int e1 = (((s1 < 0xA0 ? 2 * s1 - 0xE2 : 2 * s1 - 0x162) & 0xFF) + (t < 0x9E ? 1 : 2)) | 0x80;
        return static_cast<unsigned short>(((e1 & 0xFF) << 8) | (e2 & 0xFF));
    }
    if (s1 == 0) return static_cast<unsigned short>((s2 >= 0xA1 && s2 <= 0xDF) ? (SS2 << 8) | s2 : s2);
    dodebug(DEB_HEX, "sj_to_eu bad sj", nullptr, c);
    return 0xFFFF;
}

unsigned short sj_to_un(unsigned short c) {
    if (c < 0xA0) {
        if (c == 0x5C) return 0x00A5;   // JIS X 0201 Roman: yen sign
        if (c == 0x7E) return 0x203E;   // and overline
        return c;
    }
    if (c >= 0xA1 && c <= 0xDF) return static_cast<unsigned short>(c + 0xFEC0);   // half-width katakana
    if (c >= 0x8140 && c <= 0x9FFC) return sju_8140[c - 0x8140];
    if (c >= 0xE040 && c <= 0xEAA4) return sju_e040[c - 0xE040];
    int s1 = c >> 8, s2 = c & 0xFF;
    if (s1 >= 0xF0 && s1 <= 0xF9 && s2 >= 0x40 && s2 <= 0xFC && s2 != 0x7F)
        return static_cast<unsigned short>(0xE000 + (s1 - 0xF0) * 188 + (s2 - 0x40) - (s2 > 0x7F));
    return 0xFFFD;
}

unsigned short un_to_sj(unsigned short u) {
    if (u < 0xA0) {
        if (u == 0x5C) return 0x815F;   // the yen sign holds 0x5C
        if (u == 0x7E) return 0xFFFD;   // the overline holds 0x7E
        return u;
    }
    if (u >= 0x0391 && u <= 0x03C9) return usj_0391[u - 0x0391];
    if (u >= 0x0401 && u <= 0x0451) return usj_0401[u - 0x0401];
    if (u >= 0x3000 && u <= 0x30FF) return usj_3000[u - 0x3000];
    if (u >= 0x4E00 && u < 0x4E00 + std::size(usj_4e00)) return usj_4e00[u - 0x4E00];
    if (u >= 0xFF00 && u <= 0xFF9F) return usj_ff00[u - 0xFF00];
    if (u >= 0xE000 && u <= 0xE757) {
        int r = (u - 0xE000) / 188, t = 0x40 + (u - 0xE000) % 188;
        if (t >= 0x7F) t++;
        return static_cast<unsigned short>(((0xF0 + r) << 8) | t);
    }
    auto it = std::lower_bound(std::begin(usj_misc), std::end(usj_misc), u,
                               [](const usj_pair &p, unsigned short v) { return p.u < v; });
    return (it != std::end(usj_misc) && it->u == u) ? it->sj : 0xFFFD;
}
