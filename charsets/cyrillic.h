// Byte translations whose source or target is a Cyrillic, Hebrew or Greek set, Short KOI,
// Hebrew-7 or ELOT 927, with the Russian language rules.  Same contract and naming as
// charsets/latin.h.
#pragma once

#include "charsets/csets.h"
