// The word splitter vxsplit and its word store.
//
// Words live in a store of 4097 slots (index 0 unused) whose texts only grow,
// so that repeated splits do not reallocate; vx_sval.words points at the
// slots.  Callers copy the words they keep: the next split reuses them.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/vxstring.h"

// Shared result of vxsplit, overwritten by the next call. A count of 0 or more is the number of
// words stored from words[1] on; -1 means the working copy could not be allocated, -2 that there
// were too many words or that groups nested too deep.
split_result vx_sval = {nullptr, 0};

namespace {

constexpr int kMaxDepth = 63;

// setword sizes this once and does not resize it later: wordptr holds addresses inside these
// strings, and moving them would leave those pointers dangling.
std::vector<std::string> wordstore;   // 4097 slots, allocated at first use
char *wordptr[VXSPLIT_MAXWORDS + 1];
std::string splitbuf;                 // working copy of the text being split

// Plain ranges keep the answer independent of the C locale; bytes above 127 do not count as
// alphanumeric.
inline bool ascii_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Closing character of an enabled grouping pair that c opens, or 0.
char closer_of(unsigned char c, int mask) {
    static const struct { char open, close; int bit; } pairs[] = {
        {'"', '"', SPLIT_DQUOTE}, {'{', '}', SPLIT_BRACE},   {'\'', '\'', SPLIT_APOS},
        {'(', ')', SPLIT_PAREN},  {'[', ']', SPLIT_BRACKET}, {'<', '>', SPLIT_ANGLE}};
    for (const auto &p : pairs)
        if (p.open == static_cast<char>(c) && (mask & p.bit)) return p.close;
    return 0;
}

// State machine for one split: run walks the text and hands finished words to emit, which stores
// or counts them and says whether to go on.
struct Splitter {
    int all, n;
    const char *breaks, *includes;
    int mask, prefix, keepempty;
    int wordno = 0;   // words seen (all 0)
    bool done = false;

    // The includes list wins over breaks. With breaks given, a byte from 32 up that is not listed
    // belongs to a word, bytes above 127 included; with none given, just ASCII letters and digits
    // do.
    bool isword(unsigned char c) const {
        // strchr finds the terminator when asked for 0, so without this test the end of the text
        // would pass as a word character.
        if (!c) return false;
        if (std::strchr(includes, c)) return true;
        if (*breaks) return c >= 32 && !std::strchr(breaks, c);
        return ascii_alnum(c);
    }

    // Stores one finished word; false when splitting must stop.
    bool emit(const std::string &w) {
        if (all) {
            if (vx_sval.count >= VXSPLIT_MAXWORDS) {
                vx_sval.count = -2;
                return false;
            }
            setword(++vx_sval.count, w.data(), static_cast<int>(w.size()));
            return true;
        }
        // Single-word mode counts words without storing them until number n, which goes to slot 1;
        // returning false then ends the scan early.
        if (++wordno == n) {
            setword(1, w.data(), static_cast<int>(w.size()));
            vx_sval.count = 1;
            done = true;
            return false;
        }
        return true;
    }

    void run(const char *t);
};

void Splitter::run(const char *t) {
    enum { BETWEEN, WORD, GROUP } state = BETWEEN;
    std::string cur;
    char expect[kMaxDepth];
    int depth = 0;
    bool prefixed = false, pending_prefix = false, after_break = false;
    const bool use_prefix = prefix && mask;
    for (size_t i = 0;;) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        bool escaped = false;
        // A lone backslash at the very end has nothing to quote and stays an ordinary character.
        if (c == '\\' && t[i + 1]) {
            // "\\" is one backslash classified as usual; "\x" is a plain x.
            if (t[i + 1] != '\\') escaped = true;
            c = static_cast<unsigned char>(t[i + 1]);
            i += 2;
        } else {
            i++;
        }
        switch (state) {
            case BETWEEN: {
                char close = escaped ? 0 : closer_of(c, mask);
                // With # as prefix and parentheses enabled, #(a b) comes out as #(a b), marks
                // included, while (a b) comes out as a b.
                if (!escaped && use_prefix && c == prefix && !pending_prefix) {
                    pending_prefix = true;
                } else if (close) {
                    cur.clear();
                    prefixed = pending_prefix;
                    if (prefixed) cur += static_cast<char>(prefix), cur += static_cast<char>(c);
                    pending_prefix = false;
                    expect[0] = close;
                    depth = 1;
                    state = GROUP;
                } else if (escaped || isword(c)) {
                    cur.clear();
                    if (pending_prefix) cur += static_cast<char>(prefix);
                    pending_prefix = false;
                    cur += static_cast<char>(c);
                    state = WORD;
                } else if (pending_prefix) {
                    // A prefix with nothing after it stands as a word.
                    pending_prefix = false;
                    if (!emit(std::string(1, static_cast<char>(prefix)))) return;
                } else {
                    // A separator; the end of the text only counts after one.
                    if (keepempty && (c || after_break) && !emit(std::string())) return;
                    after_break = true;
                }
                break;
            }
            case WORD:
                if (!escaped && !isword(c)) {
                    if (!emit(cur)) return;
                    state = BETWEEN;
                    // With keepempty and a comma as break, a,,b gives a, an empty word and b, and
                    // a text ending in that comma gives a final empty word.
                    after_break = true;
                } else {
                    cur += static_cast<char>(c);
                }
                break;
            case GROUP:
                if (!c) {
                    if (!emit(cur)) return;   // still open: the rest is the word
                    break;
                }
                // Inner closers stay in the word, and the outermost is dropped unless the group is
                // prefixed: {a {b} c} gives a {b} c.
                if (!escaped && static_cast<char>(c) == expect[depth - 1]) {
                    if (--depth == 0) {
                        if (prefixed) {
                            cur += static_cast<char>(c);
                            if (t[i]) i++;   // the separator after it
                        }
                        if (!emit(cur)) return;
                        state = BETWEEN;
                        // The end of the text straight after a closed group must not add an empty
                        // word under keepempty.
                        after_break = false;
                        break;
                    }
                } else if (!escaped && c != '"' && c != '\'' && closer_of(c, mask)) {
                    // expect has room for 63 closers, so opening a 64th level would write past its
                    // end.
                    if (depth >= kMaxDepth) {
                        vx_sval.count = -2;
                        return;
                    }
                    expect[depth++] = closer_of(c, mask);
                }
                cur += static_cast<char>(c);
                break;
        }
        // Tested after the switch so that the NUL first finishes the word or group in hand.
        if (!c) return;
    }
}

}  // namespace

int setword(int n, const char *s, int len) {
    if (n < 1 || n > VXSPLIT_MAXWORDS) return 0;
    if (!s) s = "";
    // strnlen also stops at a NUL, so len is an upper limit; a negative len takes the whole
    // string.
    size_t need = len < 0 ? std::strlen(s) : strnlen(s, static_cast<size_t>(len));
    try {
        if (wordstore.empty()) wordstore.resize(VXSPLIT_MAXWORDS + 1);
        std::string &w = wordstore[n];
        // The spare quarter saves later reallocations: a word of 100 characters reserves 125.
        if (w.capacity() < need) w.reserve(need < 16 ? 16 : need + need / 4);
        w.assign(s, need);
        wordptr[n] = w.data();
    } catch (const std::bad_alloc &) {
        wordptr[n] = nullptr;
        return 0;
    }
    return 1;
}

split_result *vxsplit(int all, int n, const char *text, const char *breaks,
                      const char *includes, int grouping, int prefix, int keepempty) {
    vx_sval.words = wordptr;
    vx_sval.count = 0;
    // Makes slot 1 an empty string for the early returns below and for a word n that is not found.
    setword(1, "", 0);
    if (!text || !*text) return &vx_sval;
    if (!all && n <= 0) return &vx_sval;
    try {
        size_t len = std::strlen(text);
        if (splitbuf.capacity() < len) splitbuf.reserve(len < 255 ? 255 : len + len / 4);
        // run reads this copy, so storing words cannot change the text being scanned.
        splitbuf.assign(text, len);
    } catch (const std::bad_alloc &) {
        vx_sval.count = -1;
        return &vx_sval;
    }
    Splitter sp{all, n, breaks ? breaks : "", includes ? includes : "",
                grouping < 0 ? 63 : grouping, prefix, keepempty};
    sp.run(splitbuf.c_str());
    if (all) {
        // An empty string after the last word lets a walk over words stop there; a full store has
        // no slot left for it.
        if (vx_sval.count >= 0 && vx_sval.count < VXSPLIT_MAXWORDS)
            setword(vx_sval.count + 1, "", 0);
    } else if (!sp.done && vx_sval.count >= 0) {
        vx_sval.count = 0;
    }
    return &vx_sval;
}
