// Unicode side of the character sets: byte-to-UCS-2 maps, conversions from
// UCS-2 to the byte sets with their substitution lists, the UTF-8 stream
// decoder and encoder, and the Japanese conversions.
//
// Unicode inside the program is UCS-2: every value here is 16 bits, and a
// function given an int looks only at its low 16 bits.  Nothing allocates;
// every per-byte call is a table lookup, so the functions may be used from
// any loop.  The registry (charsets/csets.h) points at these functions from
// its tables xl_fcu, xl_ufc, xl_tcu and xl_utc.
#pragma once

#include <cstring>

#include "charsets/csets.h"
#include "core/debuglog.h"

// ---------------------------------------------------------------------------
// Byte-to-UCS-2 maps.
//
// One record per byte set.  map[i] is the character of code offset + i
// (for a right-half set, of the byte with bit 7 cleared); undefined codes
// hold U+FFFD.  Only size, offset and map are read by the conversions.
struct ucsmap {
    int size;
    int offset;
    int flags;              // UCSMAP_* bits
    int family;             // UCSFAM_*
    const char *name;
    const char *keyword;
    int isoreg;             // ISO registration number, 0 none
    const char *final_chars;
    unsigned short map[256];
};

enum : int {                // ucsmap.flags
    UCSMAP_STD = 1,         // standard graphic set of 94 or 96 characters
    UCSMAP_ISO = 2,         // registered with ISO
    UCSMAP_PC = 8,          // PC or Windows code page
    UCSMAP_DEC = 16,        // DEC set
    UCSMAP_CTRLGRAPH = 32   // graphic characters in the control ranges
};
enum : int {                // ucsmap.family
    UCSFAM_NONE = 0, UCSFAM_ROMAN = 1, UCSFAM_CYRILLIC = 2, UCSFAM_ARABIC = 3,
    UCSFAM_GREEK = 4, UCSFAM_HEBREW = 5, UCSFAM_KATAKANA = 6
};

extern const ucsmap u_ascii, u_british, u_dutch, u_finnish, u_french, u_fr_canadian,
    u_german, u_hungarian, u_italian, u_danish, u_portuguese, u_spanish, u_swedish,
    u_swiss, u_koi7, u_hebrew7, u_elot927;
extern const ucsmap u_8859_1, u_8859_2, u_8859_5, u_8859_7, u_8859_8, u_8859_15,
    u_koi8, u_decmcs, u_dgi, u_hproman8;
extern const ucsmap u_koi8r, u_koi8u, u_nextstep, u_quickdraw, u_cp437, u_cp850,
    u_cp852, u_cp855, u_cp856, u_cp858, u_cp862, u_cp866, u_cp869, u_cp1250,
    u_cp1251, u_cp1252, u_mazovia;

// Byte to UCS-2 (the to_ucs2_fn of the registry).  A 256-code set is given
// only bytes 0x80-0xFF (its lower half is ASCII and the caller takes it
// unchanged); a 128-code set is given every byte.
//   7-bit, strict: a byte with bit 7 set gives "?" (0x3F).
int ascii_u(int c);
int british_u(int c);
int dutch_u(int c);
int finnish_u(int c);
int french_u(int c);
int fr_canadian_u(int c);
int german_u(int c);
int hungarian_u(int c);
int italian_u(int c);
int danish_u(int c);
int portuguese_u(int c);
int spanish_u(int c);
int swedish_u(int c);
int swiss_u(int c);
int koi7_u(int c);
//   7-bit, bit 7 ignored.
int hebrew7_u(int c);
int elot927_u(int c);
//   Right half: 0x80-0x9F are C1 controls and give themselves.
int iso_8859_1_u(int c);
int iso_8859_2_u(int c);
int iso_8859_5_u(int c);
int iso_8859_7_u(int c);
int iso_8859_8_u(int c);
int iso_8859_15_u(int c);
int koi8_u(int c);
int decmcs_u(int c);
int dgi_u(int c);
int hproman8_u(int c);
//   Full upper half: 0x80-0xFF are all graphic.
int koi8r_u(int c);
int koi8u_u(int c);
int nextstep_u(int c);
int quickdraw_u(int c);
int cp437_u(int c);
int cp850_u(int c);
int cp852_u(int c);
int cp855_u(int c);
int cp856_u(int c);
int cp858_u(int c);
int cp862_u(int c);
int cp866_u(int c);
int cp869_u(int c);
int cp1250_u(int c);
int cp1251_u(int c);
int cp1252_u(int c);
int mazovia_u(int c);

// ---------------------------------------------------------------------------
// UCS-2 to byte (the from_ucs2_fn of the registry).  The result is the
// byte 0-255 or the set's "not representable" answer: -1 for most sets,
// 0x13 for the PC code pages, 0x3F ("?") for the Windows code pages.
// Callers write "?" for a negative result.
int tx_usascii(int c);
int tx_british(int c);
int tx_dutch(int c);
int tx_finnish(int c);
int tx_french(int c);
int tx_fr_canadian(int c);
int tx_german(int c);
int tx_hungarian(int c);
int tx_italian(int c);
int tx_danish(int c);
int tx_portuguese(int c);
int tx_spanish(int c);
int tx_swedish(int c);
int tx_swiss(int c);
int tx_ident(int c);        // Latin-1
int tx_8859_2(int c);
int tx_decmcs(int c);
int tx_nextstep(int c);
int tx_cp437(int c);
int tx_cp850(int c);
int tx_cp852(int c);
int tx_quickdraw(int c);
int tx_dgi(int c);
int tx_hproman8(int c);
int tx_8859_5(int c);
int tx_cp866(int c);
int tx_koi7(int c);
int tx_koi8(int c);
int tx_hebrew7(int c);
int tx_8859_8(int c);
int tx_cp862(int c);
int tx_elot927(int c);
int tx_8859_7(int c);
int tx_cp869(int c);
int tx_8859_15(int c);
int tx_cp858(int c);
int tx_cp855(int c);
int tx_cp1251(int c);
int tx_cp856(int c);
int tx_cp1250(int c);
int tx_mazovia(int c);
int tx_koi8r(int c);
int tx_koi8u(int c);
int tx_cp1252(int c);

// Substitution lists for characters a set lacks.
// Punctuation look-alikes (plain ASCII or the Latin-1 middle dot), -1 none.
int tx_punc(int c);
// PC look-alikes: a byte at its CP437 position, 0x13 when there is none.
int tx_cpsub(int c);

// ---------------------------------------------------------------------------
// UTF-8.
//
// The decoder keeps its state in a utf8_state, one per stream, so that a
// transfer, a local conversion and a terminal session never see each
// other's half-decoded characters.  Each stream resets its state with
// utf8_reset when it starts (a file transfer, a TRANSLATE/TYPE/FTP
// conversion, a CONNECT or TRANSMIT session).  A module with a stream of
// its own may keep its own utf8_state.
//
// utf8_to_ucs2, u_to_b and b_to_u are defined inline below: they run once
// per byte of every converted text.  b_to_u and u_to_b answer from a table
// per selected set, built whole the first time they meet an xfu (with its
// set size) or xuf they have no table for; the conversion functions are
// pure, so the set may be changed at any time, also by storing xfu or xuf.
struct utf8_state {
    int utfcount = 0;             // >0 continuation bytes expected, <0 skipping a rejected sequence
    int utflen = 0;               // continuation bytes of the sequence being assembled
    // The value being assembled while utfcount > 0, and the character just
    // delivered by utf8_to_ucs2 (u_to_b does not keep it there).
    unsigned short ucs2return = 0;
};
extern utf8_state utf8_xfer;      // file transfer byte pipes
extern utf8_state utf8_conv;      // TRANSLATE, TYPE, FTP conversions
extern utf8_state utf8_term;      // CONNECT and TRANSMIT

void utf8_reset(utf8_state &st);

// Feeds one byte.  0: a character is complete and *ucs2 points at it;
// >0: that many bytes are still expected; <0: malformed, use U+FFFD.
// Overlong forms, surrogates and values beyond U+FFFF complete as U+FFFD.
inline int utf8_to_ucs2(utf8_state &st, int c, unsigned short **ucs2);

// Encodes the low 16 bits of c; *utf8 points at a static buffer of the
// bytes followed by a NUL, valid until the next call.  Returns 1 to 3.
int ucs2_to_utf8(int c, unsigned char **utf8);

// One UTF-8 byte to a byte of the set that xuf converts to: the byte
// (0-255) for a completed character, "?" when the set cannot hold it,
// -1 while incomplete, -2 for U+2028 or U+2029 (the caller's line end).
// With xuf NULL the byte is returned unchanged.
inline int u_to_b(utf8_state &st, int c);
int u_to_b2();                    // the second byte of a two-byte result (always 0)

// One byte of the set that xfu converts from (its size as in fcsinfo) to
// UTF-8 in buf, NUL-terminated.  Returns the byte count (at most
// buflen - 1), or -1 when xfu is NULL.
inline int b_to_u(int c, char *buf, int buflen, int setsize);

// ---------------------------------------------------------------------------
// Japanese conversions.  On the wire Japanese text is EUC-JP; files may be
// JIS7, Shift-JIS, EUC-JP or DEC Kanji (chosen by fcharset).

// Receiving: EUC-JP bytes in, the file's encoding out through the output
// function (which returns a negative value on failure).
void xkanjf();                              // reset before a file is received
int xkanji(int c, int (*out)(char));        // 0, or -1 when out failed
int xkanjend(int (*out)(char));             // end of file: a JIS7 file is shifted back
                                            // to the single-byte state; 0 or -1

// Sending: the file's encoding in through the input function, EUC-JP
// bytes out.  A negative value from the input is returned unchanged.
void zkanjf();                              // reset before a file is sent
int zkanji(int (*in)());
void j7init();                              // reset the JIS7 reader
int getj7();                                // next EUC-JP byte of a JIS7 source
                                            // (the array being sent or the input file)
int getj7from(int (*in)());                 // the same, the JIS7 bytes read through in

// Codes, lead byte in the high 8 bits.
unsigned short eu_to_sj(unsigned short c);  // EUC-JP pair to Shift-JIS
unsigned short sj_to_eu(unsigned short c);  // Shift-JIS to EUC-JP; 0xFFFF for a bad lead byte
unsigned short sj_to_un(unsigned short c);  // Shift-JIS to UCS-2; 0xFFFD unmapped
unsigned short un_to_sj(unsigned short u);  // UCS-2 to Shift-JIS; 0xFFFD unmapped

// ---------------------------------------------------------------------------
// Inline definitions of the per-byte UTF-8 calls.
namespace utf8_detail {
// The per-byte tables of the selected sets.  A table answers only while
// its key is the function currently selected; the keys start as functions
// no caller selects, so a NULL xfu or xuf never matches.
struct b2u_table {
    to_ucs2_fn fn;
    int setsize;                  // the size it was built for
    struct {
        unsigned char b[4];       // the encoding and its NUL
        int n;                    // its length
    } e[256];
};
extern b2u_table b2u_tab;
struct u2b_table {
    from_ucs2_fn fn;
    unsigned char b[0x800];       // u_to_b of U+0000-U+07FF, the one- and two-byte forms
    unsigned char bad;            // u_to_b of U+FFFD
};
extern u2b_table u2b_tab;
// The smallest value a sequence of n continuation bytes may carry.
inline constexpr unsigned minvalue[6] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
int b_to_u_slow(int c, char *buf, int buflen, int setsize);
int u_to_b_slow(utf8_state &st, int c);
}  // namespace utf8_detail

inline int utf8_to_ucs2(utf8_state &st, int c, unsigned short **ucs2) {
    c &= 0xFF;
    *ucs2 = &st.ucs2return;
    if (c < 0x80) [[likely]] {      // ASCII; an unfinished sequence is dropped
        st.ucs2return = static_cast<unsigned short>(c);
        st.utfcount = 0;
        return 0;
    }
    if (c < 0xC0) {                 // continuation byte
        if (st.utfcount <= 0) {     // stray, or inside a rejected sequence
            st.ucs2return = 0xFFFD;
            return st.utfcount;
        }
        if (st.ucs2return <= 0x3FF)
            st.ucs2return = static_cast<unsigned short>((st.ucs2return << 6) | (c & 0x3F));
        else
            st.ucs2return = 0xFFFD; // too long for 16 bits
        if (--st.utfcount > 0) return st.utfcount;
        unsigned v = st.ucs2return;
        if (st.utflen > 2 || v < utf8_detail::minvalue[st.utflen] || (v >= 0xD800 && v <= 0xDFFF))
            st.ucs2return = 0xFFFD;
        return 0;
    }
    if (c >= 0xFE) {
        st.ucs2return = 0xFFFD;
        st.utfcount = 0;
        return 0;
    }
    int k = c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : c < 0xFC ? 4 : 5;
    st.ucs2return = static_cast<unsigned short>(c & (0x3F >> k));
    st.utflen = k;
    if (st.utfcount > 0) {          // the previous sequence is unfinished: reject this one
        st.utfcount = -k;
        return -k;
    }
    st.utfcount = k;
    return k;
}

// ASCII and the two-byte forms are answered here, without a data-dependent
// result sign, so a caller's loop stays cheap; everything else, and the
// first byte after another xuf is selected, goes through the full decoder.
// The state is left as utf8_to_ucs2 would leave it (ucs2return aside).
inline int u_to_b(utf8_state &st, int c) {
    using namespace utf8_detail;
    c &= 0xFF;
    if (xuf == u2b_tab.fn) [[likely]] {
        if (c < 0x80) [[likely]] {
            st.utfcount = 0;        // an unfinished sequence is dropped
            return u2b_tab.b[c];
        }
        if (c < 0xC0) {
            // The last byte of a two-byte form: its lead left 5 bits in ucs2return.
            if (st.utfcount == 1 && st.utflen == 1) {
                st.utfcount = 0;
                unsigned v = (st.ucs2return << 6) | (c & 0x3F);
                return v >= 0x80 ? u2b_tab.b[v] : u2b_tab.bad;   // below 0x80: overlong
            }
        } else if (c < 0xE0 && st.utfcount <= 0) {
            st.ucs2return = static_cast<unsigned short>(c & 0x1F);
            st.utflen = 1;
            st.utfcount = 1;
            return -1;
        }
    }
    return u_to_b_slow(st, c);
}

inline int b_to_u(int c, char *buf, int buflen, int setsize) {
    using namespace utf8_detail;
    // Whenever the debug log is open the slow path runs, for its records.
    if (!deblog && xfu == b2u_tab.fn && setsize == b2u_tab.setsize && buflen > 3) [[likely]] {
        const auto &e = b2u_tab.e[c & 0xFF];
        std::memcpy(buf, e.b, 4);   // the bytes and the NUL in one copy
        return e.n;
    }
    return b_to_u_slow(c, buf, buflen, setsize);
}
