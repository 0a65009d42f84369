// The words the reports print for settings: on/off, off/on/automatic, the path forms and
// the transfer file modes.  Each returns a constant string.
#pragma once

const char *showoff(int flag);         // "on" / "off"
const char *showooa(int v);            // "off", "on", "automatic", or "(unknown)"
const char *showstring(const char *s); // s, or "(null)"
const char *pathval(int v);            // "off", "relative", "absolute", "auto", "unknown"
const char *gfmode(int mode, int upper);   // "text", "binary", "tenex" (upper case), or ""
