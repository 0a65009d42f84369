// Byte translations whose source or target is a Cyrillic, Hebrew or Greek set, Short KOI,
// Hebrew-7 or ELOT 927, with the Russian language rules.  Same contract and naming as
// charsets/latin.h, with lc Latin/Cyrillic (cy in xskcy and xascy), ac CP866, sk Short KOI,
// k8 old KOI-8, kr KOI8-R, ku KOI8-U, 55 CP855, 1251 CP1251, bu Bulgarian PC, h7 Hebrew-7,
// lh Latin/Hebrew, 62 CP862, eg ELOT 927, lg Latin/Greek, 69 CP869.
#pragma once

#include "charsets/csets.h"

int xlhas(int c, xlsink *push);
int xlgas(int c, xlsink *push);
int xskas(int c, xlsink *push);
int xh7as(int c, xlsink *push);
int xegas(int c, xlsink *push);

// Short KOI.
int xl2sk(int c, xlsink *push);
int xskl2(int c, xlsink *push);
int xassk(int c, xlsink *push);
int xl1sk(int c, xlsink *push);
int xskcy(int c, xlsink *push);

// Latin/Cyrillic and the other Cyrillic sets.  Into KOI8-R and KOI8-U only the C1
// controls are lost; the capitals at 0xB0-0xBF are letters like the rest.
int xlcac(int c, xlsink *push);
int xlc55(int c, xlsink *push);
int xlc1251(int c, xlsink *push);
int xlcbu(int c, xlsink *push);
int xlck8(int c, xlsink *push);
int xlcsk(int c, xlsink *push);
int xaclc(int c, xlsink *push);
int x55lc(int c, xlsink *push);
int x1251lc(int c, xlsink *push);
int xbulc(int c, xlsink *push);
int xk8lc(int c, xlsink *push);
int xlckr(int c, xlsink *push);
int xlcku(int c, xlsink *push);
int xkrlc(int c, xlsink *push);
int xkulc(int c, xlsink *push);
int xlcas(int c, xlsink *push);
int xacas(int c, xlsink *push);
int x55as(int c, xlsink *push);
int x1251as(int c, xlsink *push);
int xk8as(int c, xlsink *push);

// ASCII to Cyrillic: read as Short KOI under the Russian rules.
int xaslc(int c, xlsink *push);
int xascy(int c, xlsink *push);
int xasac(int c, xlsink *push);
int xas55(int c, xlsink *push);
int xas1251(int c, xlsink *push);
int xask8(int c, xlsink *push);
int xw1lc(int c, xlsink *push);

// Hebrew.
int xl1lh(int c, xlsink *push);
int xw1lh(int c, xlsink *push);
int xlhl1(int c, xlsink *push);
int xlhw1(int c, xlsink *push);
int xlh62(int c, xlsink *push);
int x62lh(int c, xlsink *push);
int xlhh7(int c, xlsink *push);
int xh7lh(int c, xlsink *push);
int xl162(int c, xlsink *push);
int x62as(int c, xlsink *push);
int x62l1(int c, xlsink *push);
int xash7(int c, xlsink *push);
int xl1h7(int c, xlsink *push);
int xl2h7(int c, xlsink *push);
int xlch7(int c, xlsink *push);

// Greek.  Latin-1 and Latin/Greek share the controls, the space and a few signs.
int xl1lg(int c, xlsink *push);
int xlgl1(int c, xlsink *push);
int xl2lg(int c, xlsink *push);
int xw1lg(int c, xlsink *push);
int xlgw1(int c, xlsink *push);
int xlg69(int c, xlsink *push);
int x69lg(int c, xlsink *push);
int xlgeg(int c, xlsink *push);
int xeglg(int c, xlsink *push);
int xl169(int c, xlsink *push);
int x69as(int c, xlsink *push);
int x69l1(int c, xlsink *push);
int xaseg(int c, xlsink *push);
int xl1eg(int c, xlsink *push);
int xl2eg(int c, xlsink *push);
int xlceg(int c, xlsink *push);

// DEC Multinational with Latin/Greek and Latin/Hebrew, by the DEC meaning of each byte.
int xdmlg(int c, xlsink *push);
int xlhdm(int c, xlsink *push);
