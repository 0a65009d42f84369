// Feeds arbitrary text to the expression evaluator and, as one command, through a chain
// of number, keyword and word fields.
#include "interp/expr.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/evaluate.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {
const keyword_entry words[] = {{"/sw", 1, KW_ARG}, {"alpha", 2, 0}, {"beta", 3, 0}};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool quiet_output = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet_output;
    std::string text;
    // NULs are dropped because the text is passed on as a C string. Stopping at CMDBUFL - 2
    // characters leaves room for the newline and terminator added below, so the command is never
    // cut short.
    for (std::size_t i = 0; i < size && text.size() < CMDBUFL - 2; i++)
        if (data[i]) text += static_cast<char>(data[i]);
    evalx(text.c_str());
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", text.c_str());
    cmres();
    // The cap of 64 fields ends the run even if cmflgs never becomes 1.
    for (int i = 0; i < 64 && cmflgs != 1; i++) {
        fdb num, kw, fld;
        // Built from the tail, since each block takes the address of the next.
        cmfdbi(&fld, FDB_FIELD, "", "", "", 0, 0, zzstring, nullptr, nullptr);
        // The 3 is the entry count of words; change both together.
        cmfdbi(&kw, FDB_KEYWORD, "", "", "", 3, 0, nullptr, words, &fld);
        cmfdbi(&num, FDB_NUMBER, "", "", "", 10, 0, zzstring, nullptr, &kw);
        if (cmfdb(&num) < 0) break;
    }
    return 0;
}
