// The Shift-JIS <-> UCS-2 tables of the Japanese conversions (japanese.cpp),
// generated into jistables.cpp.  0xFFFD marks a code or value without mapping.
#pragma once

// UCS-2 by Shift-JIS code, every code of 0x8140-0x9FFC and 0xE040-0xEAA4.
extern const unsigned short sju_8140[7869];
extern const unsigned short sju_e040[2661];

// Shift-JIS code by UCS-2 value, from U+0391, U+0401, U+3000, U+FF00, U+4E00.
extern const unsigned short usj_0391[57];
extern const unsigned short usj_0401[81];
extern const unsigned short usj_3000[256];
extern const unsigned short usj_ff00[160];
extern const unsigned short usj_4e00[20904];

// The rest (Latin-1 symbols, yen sign, U+2010-U+2FFF), sorted by value.
struct usj_pair {
    unsigned short u;
    unsigned short sj;
};
extern const usj_pair usj_misc[120];
