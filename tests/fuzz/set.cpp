// Feeds one SET or REMOTE SET line to the SET dispatcher, as a service user or a host's
// APC string could send it.  The first byte chooses: bit 1 REMOTE SET, bit 2 service mode.
// SET BUFFERS is left out: it allocates whatever size it is given; so are SET LINE, PORT and
// HOST, which open devices and connections and run commands as the line.
#include "commands/set/setcmd.h"
#include "core/globals.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/placeholders.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool quiet_output = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet_output;
    if (size < 1) return 0;
    const int how = data[0];
    std::string text;
    for (std::size_t i = 1; i < size && text.size() < CMDBUFL - 2; i++)
        if (data[i] && data[i] != '\n' && data[i] != '\r') text += static_cast<char>(data[i]);
    inserver = (how & 2) ? 1 : 0;
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", text.c_str());
    cmres();
    if (how & 1) {
        dormtset();
    } else {
        int x = cmkey(prmtab, nprm, "Parameter", "", xxstring);
        if (x >= 0 && x != XYBUFFERS && x != XYLINE && x != XYHOST) doprm(x, 0);
    }
    sstate = 0;
    inserver = 0;
    return 0;
}
