// Feeds the generic request builder and the REMOTE redirection splitter any texts.  The
// first byte is the request letter; the rest, split at NUL bytes, gives up to three
// fields.  A built request must read back as the letter and the fields up to the first
// empty one, each behind its length character (a blank for the last one when it is
// longer than 94); a refused one leaves cmarg as it was.  The same bytes as one text go
// through remtxt, whose result must lie inside the text it was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/transfer/transfer.h"
#include "core/globals.h"
#include "interp/cmdloop.h"

namespace {

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "setgen: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        bool q = std::freopen("/dev/null", "w", stdout) != nullptr;
        local = 1;
        nopush = 1;   // a '|' is refused, never run
        return q;
    }();
    (void)once;
    if (size < 1) return 0;
    const char letter = static_cast<char>(in[0] ? in[0] : 'G');
    std::vector<std::string> f(3);
    size_t k = 0;
    for (size_t i = 1; i < size; i++) {
        if (in[i] == 0) {
            if (++k == 3) break;
            continue;
        }
        f[k] += static_cast<char>(in[i]);
    }
    static char sentinel[] = "unchanged";
    cmarg = sentinel;
    int r = setgen(letter, f[0].c_str(), f[1].c_str(), f[2].c_str());
    check(r == 'g' || r == 'E', "a start letter other than g or E");
    if (r == 'E') {
        check(cmarg == sentinel && !std::strcmp(sentinel, "unchanged"), "cmarg changed");
    } else {
        const std::string got = cmarg;
        check(got.size() < GENBUFL, "request longer than its buffer");
        check(!got.empty() && got[0] == letter, "letter lost");
        size_t p = 1;
        for (int i = 0; i < 3 && !f[i].empty(); i++) {
            check(p < got.size(), "field missing");
            const unsigned char len = static_cast<unsigned char>(got[p]);
            const size_t n = f[i].size();
            check(n <= 94 ? len == n + 32 : len == 32, "wrong length character");
            check(n <= 94 || i == 2 || f[i + 1].empty(), "long field not last");
            check(got.compare(p + 1, n, f[i]) == 0, "field text differs");
            p += 1 + n;
        }
        check(p == got.size(), "bytes after the last field");
    }

    std::string text(reinterpret_cast<const char *>(in), size);
    text.resize(std::strlen(text.c_str()));
    std::string copy = text;
    char *t = copy.data();
    if (remtxt(&t) == 1) {
        check(t != nullptr && std::strlen(t) <= text.size(), "remtxt grew the text");
        check(!remdest || std::strlen(remdest) <= text.size(), "remtxt invented a target");
    }
    return 0;
}
