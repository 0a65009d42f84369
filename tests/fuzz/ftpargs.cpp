// Feeds the ftp personality's option reader an argument vector: the input split at NULs
// into words, the first made an option word, or (first byte odd) a URL parsed as the
// start-up parses it and handed over as 'U'.  Options are read as at the prompt, so an
// error comes back instead of ending the run; the letters that end the program (-h) or
// open files (-d, -z debug: the log counts as open) are kept from doing so.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "core/debuglog.h"
#include "core/globals.h"
#include "core/url.h"
#include "ftp/ftpopen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    // Wildcards of -p are expanded in a directory of nothing; the fuzzer's own directory
    // is given back after each input, as it reads its corpus by relative names.
    static int home = -1, empty = -1;
    static bool once = [] {
        bool q = std::freopen("/dev/null", "w", stdout) != nullptr;
        char tpl[] = "/tmp/fuzzftpargsXXXXXX";
        home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (!mkdtemp(tpl) || home < 0) std::abort();
        empty = open(tpl, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (empty < 0) std::abort();
        return q;
    }();
    (void)once;
    if (size < 2 || size > 4096) return 0;
    struct inside {
        inside() {
            if (fchdir(empty) != 0) std::abort();
        }
        ~inside() {
            if (fchdir(home) != 0) std::abort();
        }
    } in_empty;
    const bool url = in[0] & 1;
    std::vector<std::string> words;
    std::string w;
    for (std::size_t i = 1; i < size && words.size() < 32; i++) {
        char c = static_cast<char>(in[i]);
        if (c == '\0') {
            words.push_back(w);
            w.clear();
        } else {
            w += c == '/' ? '_' : c;   // nothing outside the empty directory
        }
    }
    words.push_back(w);
    if (!url && (words[0].empty() || words[0][0] != '-')) words[0].insert(0, "-");
    for (auto &x : words) {
        if (x.empty() || x[0] != '-') continue;
        for (char &c : x)
            if (c == 'h') c = 'v';
    }
    std::vector<char *> argv;
    for (auto &x : words) argv.push_back(x.data());
    argv.push_back(nullptr);
    what = 32;
    deblog = 1;
    debok = 0;
    ftp_action = 0;
    stayflg = 0;
    xargv = argv.data();
    xargc = static_cast<int>(words.size());
    int r;
    if (url) {
        if (!urlparse(words[0].c_str(), &g_url)) return 0;
        r = doftparg('U');
    } else {
        r = doftparg(words[0][1]);
    }
    if (r != 0 && r != -1) std::abort();
    if (xargc < 1 || xargv < argv.data() || xargv >= argv.data() + words.size()) std::abort();
    if (ftp_action && (nfils < 1 || !cmlist || cmlist[nfils])) std::abort();
    deblog = 0;
    return 0;
}
