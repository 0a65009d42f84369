// SCRIPT: expect-send login scripts on the open line.  Fields alternate expect and send;
// an expect may carry "-send-expect" fallbacks; "~" escapes within a piece.
//
// Each expect waits under an alarm guard of `exp_alrm` seconds (set by ~w, kept for
// later scripts), each send under one of 15 seconds; the SIGALRM handler only records,
// and the one in force before the script is put back on every way out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr int SEQMAX = 512;          // the longest piece after its escapes

extern const char *loginv;           // the module's version text (SHOW VERSIONS)
extern int exp_alrm;                 // seconds an expect may wait (15; ~w changes it)
extern int secho;                // SET SCRIPT ECHO (1)

// One piece of a field parsed from text at pos (pos moves past it).
struct seqpiece {
    std::string text;
    bool no_cr = false;              // ~c, or the part before a ~d
    bool more = false;               // ended at ~d: another part follows
    int wait = -1;                   // a ~w gave this expect timeout, -1 none
    bool toolong = false;            // more than SEQMAX characters
};
// A piece ends at the end of the text, at "-", or at a blank or tab.
void seqparse(std::string_view text, size_t &pos, seqpiece &out);

int dologin(const char *script);     // 1 the script completed, 0 it failed
