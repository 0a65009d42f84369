// Feeds one FILE command line to `dofile` in a scratch directory, as a script could give
// it.  The first byte chooses the one-word form (or FILE itself) and service mode; a failed
// command must leave the channels it did not name as they were.
#include "commands/docmd.h"
#include "commands/filecmd.h"
#include "interp/filechan.h"
#include "core/globals.h"
#include "interp/cmdloop.h"
#include "interp/cmdtab.h"
#include "interp/fields.h"
#include "interp/lexer.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string scratch() {
    static char tmpl[] = "/tmp/tolvex-fuzz-dofile-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    std::atexit([] {
        std::error_code e;
        std::filesystem::remove_all(tmpl, e);
    });
    return tmpl;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool quiet_output = std::freopen("/dev/null", "w", stdout) != nullptr;
    static const std::string dir = scratch();
    static bool ready = (cmdini(), true);
    (void)quiet_output;
    (void)ready;
    if (size < 1) return 0;
    const int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(dir.c_str()) != 0) std::abort();
    static const int codes[] = {XXFILE, XXFOPEN, XXFCLOSE, XXFREAD, XXFWRITE, XXFREWIND,
                                XXFLIST, XXFFLUSH, XXFSEEK, XXFSTATUS, XXFCOUNT};
    const int cx = codes[(data[0] & 0x7f) % std::size(codes)];
    inserver = (data[0] & 0x80) ? 1 : 0;
    std::string text;
    for (std::size_t i = 1; i < size && text.size() < CMDBUFL - 2; i++)
        if (data[i] && data[i] != '\n' && data[i] != '\r') text += static_cast<char>(data[i]);
    // Channel 0 stays open on a file of its own across runs: nothing but a command that
    // names it may touch it.
    static int keep = -1;
    if (keep < 0) {
        FILE *f = std::fopen("keep.txt", "w");
        if (f) std::fclose(f);
        keep = z_open("keep.txt", FM_READ);
    }
    // What may name channel 0: a digit 0, a sign, a variable, or a CLOSE (ALL in any
    // abbreviation and case).
    std::string low = text;
    for (char &ch : low) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool closing = cx == XXFCLOSE || (cx == XXFILE && low.find('c') != std::string::npos);
    const bool names0 = closing || low.find_first_of("0-\\") != std::string::npos;
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", text.c_str());
    cmres();
    int x = dofile(cx);
    (void)x;
    if (keep >= 0 && !names0 && !z_file[keep].stream) std::abort();
    if (keep >= 0 && !z_file[keep].stream) keep = -1;
    // Whatever else was opened is closed, so the table never fills.
    for (int i = 0; z_inited && i < z_maxchan; i++)
        if (i != keep && z_file[i].stream) z_close(i);
    inserver = 0;
    if (fchdir(home) != 0) std::abort();
    close(home);
    return 0;
}
