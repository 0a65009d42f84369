// Byte translations among ASCII, the national 7-bit Latin sets and the 8-bit Latin sets.
// Each is an xlate_fn (charsets/csets.h): one byte in, one byte out, a second character
// left in the caller's sink for a transliteration such as "ae".  The names are x + the
// abbreviations of source and target set (as ASCII, l1 Latin-1, 85 CP850, ...).
#pragma once

#include "charsets/csets.h"
