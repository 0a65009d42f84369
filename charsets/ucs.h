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
// u_to_b and b_to_u are defined inline below: they run once per byte of
// every converted text, and answer from tables of the results xfu and xuf
// gave before (those functions are pure).
struct utf8_state {
    int utfcount = 0;             // >0 continuation bytes expected, <0 skipping a rejected sequence
    int utflen = 0;               // continuation bytes of the sequence being assembled
    unsigned short ucs2return = 0;
};
extern utf8_state utf8_xfer;      // file transfer byte pipes
extern utf8_state utf8_conv;      // TRANSLATE, TYPE, FTP conversions
extern utf8_state utf8_term;      // CONNECT and TRANSMIT

void utf8_reset(utf8_state &st);

// Feeds one byte.  0: a character is complete and *ucs2 points at it;
// >0: that many bytes are still expected; <0: malformed, use U+FFFD.
// Overlong forms, surrogates and values beyond U+FFFF complete as U+FFFD.
int utf8_to_ucs2(utf8_state &st, int c, unsigned short **ucs2);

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

// Codes, lead byte in the high 8 bits.
unsigned short eu_to_sj(unsigned short c);  // EUC-JP pair to Shift-JIS
unsigned short sj_to_eu(unsigned short c);  // Shift-JIS to EUC-JP; 0xFFFF for a bad lead byte
unsigned short sj_to_un(unsigned short c);  // Shift-JIS to UCS-2; 0xFFFD unmapped
unsigned short un_to_sj(unsigned short u);  // UCS-2 to Shift-JIS; 0xFFFD unmapped

// ---------------------------------------------------------------------------
// Inline definitions of the per-byte UTF-8 calls.
namespace utf8_detail {
// The results b_to_u and u_to_b gave before, while xfu (with the size
// class) and xuf stay the functions they were computed with.  The keys
// start as functions no caller selects, so a NULL xfu or xuf never matches.
struct utf8_bytes {
    unsigned char b[4];           // the encoding and its NUL
    int n;                        // 0: not known yet
};
extern to_ucs2_fn b2u_fn;
extern bool b2u_small;
extern utf8_bytes b2u_tab[256];
extern from_ucs2_fn u2b_fn;
extern short u2b_tab[256];        // u_to_b of U+0000-U+00FF, -1 not known yet
int b_to_u_slow(int c, char *buf, int buflen, int setsize);
int u_to_b_slow(utf8_state &st, int c);
}  // namespace utf8_detail

inline int u_to_b(utf8_state &st, int c) {
    using namespace utf8_detail;
    c &= 0xFF;
    if (c < 0x80 && xuf == u2b_fn) [[likely]] {
        int b = u2b_tab[c];
        if (b >= 0) [[likely]] {
            st.utfcount = 0;        // as the decoder would; its value is not read back
            return b;
        }
    }
    return u_to_b_slow(st, c);
}

inline int b_to_u(int c, char *buf, int buflen, int setsize) {
    using namespace utf8_detail;
    c &= 0xFF;
    if (buflen > 3 && xfu == b2u_fn && (setsize <= 128) == b2u_small && !deblog) [[likely]] {
        const utf8_bytes &e = b2u_tab[c];
        if (e.n) [[likely]] {
            std::memcpy(buf, e.b, 4);   // the bytes and the NUL in one copy (buflen > 3)
            return e.n;
        }
    }
    return b_to_u_slow(c, buf, buflen, setsize);
}
