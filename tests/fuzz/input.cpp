// The INPUT matcher fed targets (literal and pattern, case on or off) and a stream, each
// result checked against a plain search of the whole text; then REINPUT's search over the
// same text.  Input: a flags byte (bit 0: ignore case), a target count, then per target a
// length byte (bit 7: a pattern; low 6 bits the length) and its text; the rest is the
// stream.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "connect/input.h"
#include "core/vxstring.h"

namespace {

unsigned char fold(unsigned char c, bool nocase) {
    return nocase ? static_cast<unsigned char>(std::tolower(c)) : c;
}

// Where target t is first complete in text: the count of bytes taken, 0 never.
size_t literal_end(const std::string &t, const std::string &text) {
    size_t at = text.find(t);
    return at == std::string::npos ? 0 : at + t.size();
}

size_t pattern_end(const std::string &p, const std::string &text, bool nocase) {
    for (size_t k = 1; k <= text.size(); k++)
        if (vxmatch(p.c_str(), text.substr(0, k).c_str(), nocase ? 0 : 1, VXM_DOTOK | VXM_SEARCH) > 0)
            return k;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    if (size < 2) return 0;
    const bool nocase = in[0] & 1;
    size_t n = in[1] % (INTARGETS + 1), i = 2;
    std::vector<std::string> targets;
    std::vector<int> pats;
    int npat = 0;
    for (size_t k = 0; k < n && i < size; k++) {
        size_t len = in[i] & 0x3F;
        bool pat = in[i] & 0x80;
        i++;
        std::string t;
        for (size_t j = 0; j < len && i < size; j++, i++)
            if (in[i]) t += static_cast<char>(fold(in[i], nocase));
        if (t.empty()) continue;
        if (pat && ++npat > 4) pat = false;   // the reference is slow for patterns
        targets.push_back(t);
        pats.push_back(pat);
    }
    if (targets.empty()) return 0;
    std::string raw;
    for (; i < size && raw.size() < 1024; i++)
        if (in[i]) raw += static_cast<char>(in[i]);   // INPUT never matches a NUL
    std::string folded;
    for (char c : raw) folded += static_cast<char>(fold(static_cast<unsigned char>(c), nocase));

    std::vector<char *> tp;
    for (std::string &t : targets) tp.push_back(t.data());
    tp.push_back(nullptr);
    pats.push_back(0);
    static inmatcher m;
    m.start(tp.data(), pats.data(), nocase);
    int got = 0;
    size_t at = 0;
    for (size_t k = 0; k < raw.size() && !got; k++) {
        got = m.step(static_cast<unsigned char>(raw[k]), static_cast<unsigned char>(folded[k]));
        at = k + 1;
    }

    // The reference: the target that completes first, the first listed on a tie.
    int want = 0;
    size_t wantat = 0;
    for (size_t k = 0; k < targets.size(); k++) {
        size_t e = pats[k] ? pattern_end(targets[k], raw, nocase) : literal_end(targets[k], folded);
        if (e && (!want || e < wantat)) {
            want = static_cast<int>(k) + 1;
            wantat = e;
        }
    }
    if (got != want) std::abort();
    if (got && at != wantat) std::abort();
    if (got && !pats[static_cast<size_t>(got) - 1] && m.matched() != targets[static_cast<size_t>(got) - 1])
        std::abort();

    // REINPUT of the first target over the whole text finds it exactly when it is there.
    std::string found;
    bool r = inpsearch(raw, targets[0].c_str(), pats[0], nocase, &found);
    size_t e0 = pats[0] ? pattern_end(targets[0], raw, nocase) : literal_end(targets[0], folded);
    if (r != (e0 != 0)) std::abort();
    if (r && found.size() > raw.size() + targets[0].size()) std::abort();
    return 0;
}
