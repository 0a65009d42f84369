// Feeds one SET or REMOTE SET line to the SET dispatcher, as a service user or a host's
// APC string could send it.  The first byte chooses: bit 1 REMOTE SET, bit 2 service mode,
// bit 4 a host's APC string, bit 8 a guest, bit 16 the service configuration has run.
// Each line runs in a scratch directory (SET DEFAULT may leave it; the next line starts
// there again); what a line changes that would steer the next one (quoting, the debug
// log, the background) is put back.  SET BUFFERS and SET INPUT BUFFER-LENGTH are left
// out: they allocate whatever size they are given; so are SET LINE, PORT and HOST, which
// open devices and connections and run commands as the line.  SET TELNET, TELOPT and
// LOGIN run as any other parameter, in and out of service mode.
#include "commands/set/setcmd.h"
#include "commands/set/setscript.h"
#include "connect/conect.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string scratch() {
    static char tmpl[] = "/tmp/tolvex-fuzz-set-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    std::atexit([] {
        std::error_code e;
        std::filesystem::remove_all(tmpl, e);
    });
    return tmpl;
}

// SET INPUT with anything that could spell BUFFER-LENGTH after evaluation.
bool bufferlength(const std::string &rest) {
    size_t b = rest.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    std::string w = rest.substr(b, rest.find_first_of(" \t", b) - b);
    return w.find_first_of("bB\\") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool quiet_output = std::freopen("/dev/null", "w", stdout) != nullptr;
    static const std::string dir = scratch();
    static bool ready = (cmdini(), true);
    (void)quiet_output;
    (void)ready;
    if (size < 1) return 0;
    // libFuzzer reads its corpus relative to where it started.
    const int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(dir.c_str()) != 0) std::abort();
    const int how = data[0];
    std::string text;
    for (std::size_t i = 1; i < size && text.size() < CMDBUFL - 2; i++)
        if (data[i] && data[i] != '\n' && data[i] != '\r') text += static_cast<char>(data[i]);
    inserver = (how & 2) ? 1 : 0;
    apcactive = (how & 4) ? 2 : 0;
    isguest = (how & 8) ? 1 : 0;
    ztvdcf = (how & 16) ? 1 : 0;
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", text.c_str());
    cmres();
    if (how & 1) {
        dormtset();
    } else {
        int x = cmkey(prmtab, nprm, "Parameter", "", xxstring);
        if (x >= 0 && x != XYBUFFERS && x != XYLINE && x != XYHOST &&
            !(x == XYINPUT && bufferlength(cmpeek() ? cmpeek() : "")))
            doprm(x, 0);
    }
    sstate = 0;
    inserver = apcactive = isguest = ztvdcf = 0;
    if (deblog) doclslog(0);
    xxstring = zzstring;
    cmdsquo(1);
    bgset = -1;
    backgrd = 0;
    if (fchdir(home) != 0) std::abort();
    close(home);
    return 0;
}
