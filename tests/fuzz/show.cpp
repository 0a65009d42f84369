// Feeds one SHOW MACROS, SHOW ARRAYS or SHOW VARIABLES line (names, abbreviations,
// patterns, ranges) to its report, over a few macros and arrays made once.  The first
// byte chooses: its low two bits the report, bit 4 service mode, and the bits above it
// the screen width the definitions are broken at.
#include "commands/show/showcmd.h"
#include "commands/show/showscript.h"
#include "core/console.h"
#include "core/globals.h"
#include "interp/arraycmds.h"
#include "interp/cmdloop.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interp/variables.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

bool setup() {
    cmdini();
    addmac("alpha", "echo one, if (a, b) { echo two }, echo three");
    addmac("alpine", "echo ((,)), echo x");
    addmac("beta", std::string(300, 'b').c_str());
    addmac(".dot", "echo ,  , ,");
    addmac("on_exit", "echo bye");
    dclarray('a', 5);
    dclarray('z', 300);
    for (const char *e : {"\\&a[0]", "\\&a[2]", "\\&a[5]", "\\&z[299]"}) addmac(e, e);
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "\\&b[] \\&a[]\n");
    cmres();
    linkarray();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool quiet_output = std::freopen("/dev/null", "w", stdout) != nullptr;
    static bool ready = setup();
    (void)quiet_output;
    (void)ready;
    if (size < 1) return 0;
    const int how = data[0];
    std::string text;
    for (std::size_t i = 1; i < size && text.size() < CMDBUFL - 2; i++)
        if (data[i] && data[i] != '\n' && data[i] != '\r') text += static_cast<char>(data[i]);
    static const int reports[] = {SHMACRO, SHARRAY, SHVAR, SHMACRO};
    xaskmore = 0;   // no pauses: nothing answers them
    cmd_cols = (how >> 3) + 1;
    cmd_rows = 24;
    inserver = (how & 4) ? 1 : 0;
    ztvdcf = inserver;
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", text.c_str());
    cmres();
    doshow(reports[how & 3]);
    inserver = ztvdcf = 0;
    cmd_cols = 80;
    return 0;
}
