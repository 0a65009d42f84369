// Feeds arbitrary text to the S-expression evaluator.  Inputs that could assign a
// variable are left out, and the built-in macros are deleted: with no macros defined, no
// evaluation can reach the command loop, so every path stays inside the evaluator (tokens, operators, nesting, formats).
#include "interp/cmdloop.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interp/sexpr.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <cctype>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool ready = [] {
        std::freopen("/dev/null", "w", stdout);
        cmdini();
        initmac();
        initfloat();
        // The built-in macros run commands; none may be reachable from here.
        while (nmac > 0) xdelmac(0);
        return true;
    }();
    (void)ready;
    std::string text;
    for (std::size_t i = 0; i < size && text.size() < 20000; i++)
        if (data[i]) text += static_cast<char>(data[i]);
    std::string lower = text;
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A backslash could spell an assignment only after expansion.
    if (lower.find('\\') != std::string::npos) return 0;
    for (const char *assigning : {"setq", "let", "++", "--"})
        if (lower.find(assigning) != std::string::npos) return 0;
    std::snprintf(cmdbuf, CMDBUFL, "%.*s", 200, text.c_str());
    sexprc = 0;
    dosexp(text.data());
    return 0;
}
