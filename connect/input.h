// INPUT, MINPUT and REINPUT: waiting for text from the line (or the console in remote
// mode), the circular INPUT buffer and the results the \v(in...) variables report.
//
// The matcher never rescans what has arrived: a literal target keeps the length of its
// prefix that ends the text so far and falls back through a table made once per target;
// a pattern is tried only when the text ends with the literal run that ends the pattern.
// `matchbuf` keeps the latest 8191 bytes of the current INPUT; when full its older half
// goes, so a match longer than 4095 bytes may be missed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr int MATCHBUFSIZ = 8192;
constexpr int INTARGETS = 96;    // the most targets one INPUT tries

// One literal text and its fallback table.
struct inlit {
    std::string text;
    std::vector<int> back;       // back[k]: the longest proper border of text[0..k)
    int have = 0;                // length of the prefix that ends the text so far
};
void inlit_set(inlit &m, std::string_view text);
bool inlit_step(inlit &m, unsigned char c);   // true when the whole text has arrived

// The targets of one INPUT (or the one of a REINPUT) and the text they are tried on.
class inmatcher {
  public:
    // Targets as given (already folded when case is ignored); patterns[i] nonzero for a
    // wildcard pattern (patterns may be NULL).  Empty targets after the first are skipped.
    void start(char *const *targets, const int *patterns, bool nocase);
    bool anybyte() const { return any_; }
    // The byte as received (for the text) and as tried (folded when case is ignored):
    // the 1-based number of the first target it completes, or 0.
    int step(unsigned char raw, unsigned char folded);
    // A run of bytes with no NUL, as step() would take them one by one (raw bytes, case
    // folded by the table given to start when case is ignored): the number of the target
    // matched, with *used the bytes taken up to and including the matching one, or 0 with
    // all taken.  Only when scannable(): no target is an ungated pattern.
    int scan(const unsigned char *p, int n, int *used);
    bool scannable() const { return scan_; }
    std::string_view matched() const;   // the text from where the match begins
    std::string_view text() const { return {buf_, static_cast<size_t>(len_)}; }

  private:
    struct target {
        int number;              // 1-based, as listed
        bool pattern;
        std::string pat;         // the pattern text
        inlit lit;               // the literal, or the pattern's literal tail
        bool gated;              // a pattern with a literal tail
    };
    void keep(const unsigned char *p, int n);   // step()'s window, a run at a time
    std::vector<target> t_;
    bool scan_ = false;
    bool first_[256] = {};       // bytes that may begin a target's literal, either case
    bool any_ = false;
    bool nocase_ = false;
    char buf_[MATCHBUFSIZ] = {};
    int len_ = 0;
    int index_ = 0;              // `matchindex`
    std::string lithit_;         // the literal that matched
    bool litmatch_ = false;
};

extern char inchar[2];       // the last byte INPUT read
extern int incount;          // bytes INPUT read
extern char *inpmatch;       // the text that matched, heap text or NULL
extern int instatus;         // how the last INPUT ended, -1 before the first
extern int inetime;          // milliseconds the last INPUT took, -1 unknown
extern int inwait;           // its timeout
extern int m_found;          // the MINPUT target that matched, 0 none
extern int i_active;         // an INPUT or MINPUT is waiting
extern int inecho;           // INPUT echoes what arrives (1)
extern int inintr;           // INPUT can be interrupted from the keyboard (1)
extern int insilence;        // seconds of silence after which INPUT fails, 0 none

// timeout > 0 seconds, 0 only what is waiting, < 0 no limit; 1 matched, else 0.
int doinput(int timeout, char **targets, int *patterns);
int doreinp(int timeout, const char *target, int pattern);
int myflsh();

// Searches the bytes of a circular buffer (oldest first) as REINPUT does: the matched
// text in *found; true when found.  Exposed for the tests of the matcher.
bool inpsearch(std::string_view text, const char *target, int pattern, bool nocase,
               std::string *found);
