// Feeds any words after HELP to `dohlp`: every topic, sub-topic and function-name form,
// with shell access on or off (the first byte).
#include "commands/help.h"
#include "core/globals.h"
#include "interp/cmdloop.h"
#include "interp/fields.h"
#include "interp/lexer.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool quiet_output = std::freopen("/dev/null", "w", stdout) != nullptr;
    static bool ready = (cmdini(), true);
    (void)quiet_output;
    (void)ready;
    if (size < 1) return 0;
    nopush = data[0] & 1;
    xaskmore = 0;
    std::string text;
    for (std::size_t i = 1; i < size && text.size() < CMDBUFL - 2; i++)
        if (data[i] && data[i] != '\n' && data[i] != '\r') text += static_cast<char>(data[i]);
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", text.c_str());
    cmres();
    dohlp(0);
    nopush = 0;
    return 0;
}
