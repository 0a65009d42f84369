// Byte translations among ASCII, the national 7-bit Latin sets and the 8-bit Latin sets.
// Each is an xlate_fn (charsets/csets.h): one byte in the low 8 bits in, one byte 0-255
// out, the second character of a transliteration such as "ae" left in the caller's sink.
// A name is x + the abbreviations of source and target set: as ASCII, uk British, du Dutch,
// fi Finnish, fr French, fc Canadian-French, ge German, hu Hungarian, it Italian, no
// Norwegian/Danish, po Portuguese, sp Spanish, sw Swedish, ch Swiss, l1 Latin-1, l2 Latin-2,
// l9 Latin-9, dm DEC Multinational, ne NeXT, 43 CP437, 85 CP850, 52 CP852, 58 CP858, aq
// Macintosh Latin, dg DG International, r8 HP Roman8, w1 CP1252, 1250 CP1250, mz Mazovia.
// xl1as and zl1as are the Latin-1 transliteration with the language rules of the sending
// and of the receiving side.
#pragma once

#include "charsets/csets.h"

int xleft128(int c, xlsink *push);
int xleft160(int c, xlsink *push);
int xl1as(int c, xlsink *push);
int zl1as(int c, xlsink *push);
int xl9as(int c, xlsink *push);
int zl9as(int c, xlsink *push);
int xw1as(int c, xlsink *push);
int x85as(int c, xlsink *push);
int x43as(int c, xlsink *push);
int x58as(int c, xlsink *push);
int xaqas(int c, xlsink *push);
int xneas(int c, xlsink *push);
int xdmas(int c, xlsink *push);
int xdgas(int c, xlsink *push);
int xr8as(int c, xlsink *push);
int xl2as(int c, xlsink *push);
int x52as(int c, xlsink *push);
int x1250as(int c, xlsink *push);
int xmzas(int c, xlsink *push);

// National 7-bit sets to ASCII.
int xduas(int c, xlsink *push);
int xfias(int c, xlsink *push);
int xswas(int c, xlsink *push);
int xnoas(int c, xlsink *push);
int xgeas(int c, xlsink *push);
int xchas(int c, xlsink *push);
int xfras(int c, xlsink *push);
int xfcas(int c, xlsink *push);
int xitas(int c, xlsink *push);
int xpoas(int c, xlsink *push);
int xspas(int c, xlsink *push);
int xhuas(int c, xlsink *push);

// Latin-1 to the national sets and back.
int xl1du(int c, xlsink *push);
int xl1fi(int c, xlsink *push);
int xl1fr(int c, xlsink *push);
int xl1fc(int c, xlsink *push);
int xl1ge(int c, xlsink *push);
int xl1hu(int c, xlsink *push);
int xl1it(int c, xlsink *push);
int xl1no(int c, xlsink *push);
int xl1po(int c, xlsink *push);
int xl1sp(int c, xlsink *push);
int xl1sw(int c, xlsink *push);
int xl1ch(int c, xlsink *push);
int xdul1(int c, xlsink *push);
int xfil1(int c, xlsink *push);
int xfrl1(int c, xlsink *push);
int xfcl1(int c, xlsink *push);
int xgel1(int c, xlsink *push);
int xitl1(int c, xlsink *push);
int xnol1(int c, xlsink *push);
int xpol1(int c, xlsink *push);
int xspl1(int c, xlsink *push);
int xswl1(int c, xlsink *push);
int xchl1(int c, xlsink *push);
int xhul1(int c, xlsink *push);
int xukl1(int c, xlsink *push);
int xl1uk(int c, xlsink *push);

// Latin-1 and the 8-bit Latin sets.
int xl185(int c, xlsink *push);
int x85l1(int c, xlsink *push);
int xl143(int c, xlsink *push);
int x43l1(int c, xlsink *push);
int xl1aq(int c, xlsink *push);
int xl1dg(int c, xlsink *push);
int xl1r8(int c, xlsink *push);
int xr8l1(int c, xlsink *push);
int xl1ne(int c, xlsink *push);
int xl1dm(int c, xlsink *push);
int xaql1(int c, xlsink *push);
int xnel1(int c, xlsink *push);
int xdml1(int c, xlsink *push);
int xdgl1(int c, xlsink *push);

// CP1252 and Latin-1 / Latin-9.
int xw1l1(int c, xlsink *push);
int xl1w1(int c, xlsink *push);
int xl9w1(int c, xlsink *push);
int xw1l9(int c, xlsink *push);

// Latin-9 with NeXT and DEC: the Latin-1 tables, the OE ligatures on their own codes.
int xl9ne(int c, xlsink *push);
int xnel9(int c, xlsink *push);
int xl9dm(int c, xlsink *push);
int xdml9(int c, xlsink *push);

// CP858 is CP850 with the euro sign at 0xD5 (where CP850 has the dotless i).
int xl958(int c, xlsink *push);
int x58l1(int c, xlsink *push);
int x58l9(int c, xlsink *push);
int x58l2(int c, xlsink *push);
int xl258(int c, xlsink *push);

// Latin-2 and Latin-9.
int xl2l9(int c, xlsink *push);
int xl9l2(int c, xlsink *push);
int x1250l9(int c, xlsink *push);
int xl91250(int c, xlsink *push);
int xl9mz(int c, xlsink *push);
int xmzl9(int c, xlsink *push);

// Latin-1, Latin-2 and the Latin-2 code pages.
int xl2l1(int c, xlsink *push);
int xl1l2(int c, xlsink *push);
int xl252(int c, xlsink *push);
int x52l2(int c, xlsink *push);
int xl21250(int c, xlsink *push);
int x1250l2(int c, xlsink *push);
int xl2mz(int c, xlsink *push);
int xmzl2(int c, xlsink *push);
int xl2w1(int c, xlsink *push);
int xw1l2(int c, xlsink *push);
int xl1mz(int c, xlsink *push);
int xmzl1(int c, xlsink *push);
int x52l1(int c, xlsink *push);
int x1250l1(int c, xlsink *push);
int xl152(int c, xlsink *push);
int xl11250(int c, xlsink *push);
int x43l2(int c, xlsink *push);
int x85l2(int c, xlsink *push);
int xdgl2(int c, xlsink *push);
int xl243(int c, xlsink *push);
int xl285(int c, xlsink *push);
int xl2dg(int c, xlsink *push);
int xaql2(int c, xlsink *push);
int xl2aq(int c, xlsink *push);
int xr8l2(int c, xlsink *push);
int xl2r8(int c, xlsink *push);
int xnel2(int c, xlsink *push);
int xl2ne(int c, xlsink *push);

// DEC Multinational and Latin-2.
int xdml2(int c, xlsink *push);
int xl2dm(int c, xlsink *push);
int xgel2(int c, xlsink *push);
int xhul2(int c, xlsink *push);
int xl2ge(int c, xlsink *push);
int xl2hu(int c, xlsink *push);
