// Feeds the text after the word AUTHENTICATE to its parser, as a script or a typed line
// could give it.  Only the parse runs (no ticket operation): it must fill the records or
// fail with a message, within its buffers, and leave no password behind a failure.
#include "core/console.h"
#include "core/globals.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "security/kerberos.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        quiet = 1;
        // No machine cache or configuration is read while the records are refreshed.
        setenv("KRB5CCNAME", "FILE:/nonexistent/tolvex-fuzz-cc", 1);
        setenv("KRB5_CONFIG", "/dev/null", 1);
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)once;
    if (size > 2048) return 0;
    std::string line(reinterpret_cast<const char *>(in), size);
    for (char &c : line)
        if (c == '\0' || c == '\n' || c == '\r') c = ' ';
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", line.c_str());
    cmres();
    int x = cp_auth();
    if (x < 0 && krb5_init.password) std::abort();   // a refused command stores nothing
    krb_wipe(&krb5_init.password);
    krb_wipe(&krb4_init.password);
    return 0;
}
