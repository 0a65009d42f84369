/*
 * Turns setting values into words by plain comparison, with no state kept, and values outside the
 * known ones get a fallback text. The texts are literals, except that showstring hands back the
 * caller's own pointer when it is not null.
 */
#include "core/showtext.h"

const char *showoff(int flag) { return flag ? "on" : "off"; }

const char *showooa(int v) {
    switch (v) {
    case 0: return "off";
    case 1: return "on";
    case 2: return "automatic";
    default: return "(unknown)";
    }
}

const char *showstring(const char *s) { return s ? s : "(null)"; }

const char *pathval(int v) {
    switch (v) {
    case 0: return "off";
    case 1: return "relative";
    case 2: return "absolute";
    case 4: return "auto";
    default: return "unknown";
    }
}

const char *gfmode(int mode, int upper) {
    switch (mode) {
    case 0: return upper ? "TEXT" : "text";
    case 1: return upper ? "BINARY" : "binary";
    case 6: return upper ? "TENEX" : "tenex";
    default: return "";
    }
}
