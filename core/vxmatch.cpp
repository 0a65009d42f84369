// The wildcard matcher vxmatch.
//
// "*" any run, "?" one character, "[...]" a set with ranges (no negation),
// "{a,b,...}" alternatives, a backslash quotes the next character.  Every
// "*" backtracks: when the rest of the pattern fails after one placement,
// the later ones are tried.  Failed (pattern position, subject position)
// pairs are remembered for patterns with more than one "*", so that a
// pattern such as "*a*a*a*b" takes time in proportion to the pattern's
// length times the subject's, not exponential time.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/globals.h"
#include "core/vxstring.h"

namespace {

inline int lc(int c) { return std::tolower(static_cast<unsigned char>(c)); }
inline int uc(char c) { return static_cast<unsigned char>(c); }

struct Subject {
    const char *s;
    size_t len;
    int cs;      // 0: fold letters to lower case
    bool path;   // "*" and "?" do not match "/"
};

class Pattern {
public:
    // implied: the leading "*" was put there by search mode, so the match
    // begins where the first element after it matches.
    explicit Pattern(std::string text, bool implied = false)
        : p_(std::move(text)), implied_(implied) {}
    bool match(const Subject &sub, size_t pi, size_t si, int first, int *pos);

private:
    bool failed(const Subject &sub, size_t pi, size_t si);
    void mark(const Subject &sub, size_t pi, size_t si);
    bool setmatch(const Subject &sub, size_t *pi, int sc) const;
    bool alternatives(const Subject &sub, size_t pi, size_t si, int first, int *pos) const;

    std::string p_;
    bool implied_;
    std::vector<bool> failed_;
    std::vector<int> row_;
    int memo_ = -1;   // -1 undecided, 0 not worth it, 1 in use
};

bool Pattern::failed(const Subject &sub, size_t pi, size_t si) {
    if (memo_ < 0) {
        // One row per run of stars, indexed by the position after it.
        int stars = 0;
        row_.assign(p_.size() + 1, -1);
        for (size_t i = 0; i < p_.size(); i++)
            if (p_[i] == '*' && (i + 1 == p_.size() || p_[i + 1] != '*')) row_[i + 1] = stars++;
        memo_ = stars > 1;
        if (memo_) failed_.assign(static_cast<size_t>(stars) * (sub.len + 1), false);
    }
    return memo_ && row_[pi] >= 0 && failed_[row_[pi] * (sub.len + 1) + si];
}

void Pattern::mark(const Subject &sub, size_t pi, size_t si) {
    if (memo_ == 1 && row_[pi] >= 0) failed_[row_[pi] * (sub.len + 1) + si] = true;
}

// Tests subject character sc against the set opening at p_[*pi] ("[");
// leaves *pi on the closing bracket.  A set without one never matches.
bool Pattern::setmatch(const Subject &sub, size_t *pi, int sc) const {
    if (!sub.cs) sc = lc(sc);
    bool hit = false;
    int prev = -1;
    size_t j = *pi + 1, n = p_.size();
    auto in_range = [&](int lo, int hi) {
        if (lo <= sc && sc <= hi) return true;
        return !sub.cs && lc(lo) <= sc && sc <= lc(hi);
    };
    while (j < n && p_[j] != ']') {
        int ch;
        bool quoted = false;
        if (p_[j] == '\\' && j + 1 < n) {
            ch = uc(p_[j + 1]);
            quoted = true;
            j += 2;
        } else if (p_[j] == '-') {
            // A range needs a character on each side; otherwise "-" adds nothing.
            if (prev >= 0 && j + 1 < n && p_[j + 1] != ']') {
                int hi;
                if (p_[j + 1] == '\\' && j + 2 < n) hi = uc(p_[j + 2]), j += 3;
                else hi = uc(p_[j + 1]), j += 2;
                if (in_range(prev, hi)) hit = true;
            } else {
                j++;
            }
            prev = -1;
            continue;
        } else {
            ch = uc(p_[j]);
            j++;
        }
        // A quoted character is taken exactly as written.
        if (quoted ? sc == ch : sc == (sub.cs ? ch : lc(ch))) hit = true;
        prev = ch;
    }
    if (j >= n) return false;
    *pi = j;
    return hit;
}

// p_[pi] is "{": try each non-empty alternative followed by the rest.
bool Pattern::alternatives(const Subject &sub, size_t pi, size_t si, int first, int *pos) const {
    size_t n = p_.size(), close = pi;
    int depth = 0;
    std::vector<std::string> alts(1);
    for (size_t j = pi; j < n; j++) {
        char c = p_[j];
        if (c == '\\' && j + 1 < n) {
            // Keep the quote unless it only protects a comma.
            if (p_[j + 1] != ',' || depth != 1) alts.back() += c;
            alts.back() += p_[++j];
            continue;
        }
        if (c == '{' && depth++ == 0) continue;
        if (c == '}' && --depth == 0) {
            close = j;
            break;
        }
        if (c == ',' && depth == 1) {
            alts.emplace_back();
            continue;
        }
        alts.back() += c;
    }
    if (depth != 0) return false;   // unbalanced braces never match
    std::string_view rest(p_.data() + close + 1, n - close - 1);
    for (const std::string &a : alts) {
        if (a.empty()) continue;
        Pattern sub_p(a + std::string(rest));
        if (sub_p.match(sub, 0, si, first, pos)) return true;
    }
    return false;
}

bool Pattern::match(const Subject &sub, size_t pi, size_t si, int first, int *pos) {
    const size_t n = p_.size();
    while (pi < n) {
        char c = p_[pi];
        if (c == '*') {
            bool only_implied = pi == 0 && implied_ && (n < 2 || p_[1] != '*');
            if (!first && !only_implied) first = static_cast<int>(si) + 1;
            while (pi < n && p_[pi] == '*') pi++;
            if (pi == n) {
                if (sub.path && std::memchr(sub.s + si, '/', sub.len - si)) return false;
                *pos = first ? first : 1;
                return true;
            }
            // The star fails at si when the rest fails at every k it may
            // reach, so the failures visited here hold for every such start.
            size_t k = si;
            for (;; k++) {
                if (failed(sub, pi, k)) break;
                if (match(sub, pi, k, first, pos)) return true;
                if (k == sub.len || (sub.path && sub.s[k] == '/')) break;
            }
            for (size_t j = si; j <= k && j <= sub.len; j++) mark(sub, pi, j);
            return false;
        }
        if (c == '{') return alternatives(sub, pi, si, first, pos);
        if (si >= sub.len) return false;
        int sc = uc(sub.s[si]);
        if (c == '?') {
            if (sub.path && sc == '/') return false;
        } else if (c == '[') {
            if (!setmatch(sub, &pi, sc)) return false;
        } else {
            int pc = uc(c);
            if (c == '\\' && pi + 1 < n) pc = uc(p_[++pi]);
            if (sub.cs ? pc != sc : lc(pc) != lc(sc)) return false;
        }
        if (!first) first = static_cast<int>(si) + 1;
        pi++;
        si++;
    }
    if (si != sub.len) return false;
    *pos = first ? first : 1;
    return true;
}

// True when the "$" that ends p is not quoted by a backslash.
bool anchored_end(const std::string &p) {
    if (p.empty() || p.back() != '$') return false;
    size_t bs = 0;
    for (size_t i = p.size() - 1; i > 0 && p[i - 1] == '\\'; i--) bs++;
    return bs % 2 == 0;
}

}  // namespace

int vxmatch(const char *pattern, const char *subject, int cs, int opts) {
    if (!pattern || !*pattern) return 1;
    if (!subject) subject = "";
    std::string p(pattern);
    bool implied = false;
    if (opts & VXM_SEARCH) {
        if (p[0] == '^') p.erase(0, 1);
        else p.insert(0, 1, '*'), implied = true;
        if (anchored_end(p)) p.pop_back();
        else p += '*';
    }
    if (subject[0] == '.' && !(opts & VXM_DOTOK) && !matchdot && !p.empty() &&
        p[0] != '.' && p[0] != '{' && p[0] != '[')
        return 0;
    Subject sub{subject, std::strlen(subject), cs, (opts & VXM_PATH) != 0};
    Pattern pat(std::move(p), implied);
    int pos = 0;
    return pat.match(sub, 0, 0, 0, &pos) ? pos : 0;
}
