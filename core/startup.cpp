// Program start-up and the main loop.
// For now the least the program needs: the banner and a prompt that leaves on EXIT, QUIT
// or end of input.
#include "core/startup.h"
#include "core/globals.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int vxmain(int argc, char **argv) {
    xargc = xargs = argc;
    xargv = argv;
    xarg0 = argv[0];
    static char vbuf[128];
    std::snprintf(vbuf, sizeof vbuf, "%s %s, %s", vx_s_name, vx_s_ver, vx_s_date);
    versio = vbuf;
    std::printf("%s, for%s\n\r", versio, vxxsys);
    std::printf("Type ? or HELP for help.\n");
    char line[4096];
    for (;;) {
        std::printf("Tolvex>");
        std::fflush(stdout);
        if (!std::fgets(line, sizeof line, stdin)) break;
        std::string w(line);
        while (!w.empty() && (w.back() == '\n' || w.back() == '\r' || w.back() == ' ')) w.pop_back();
        for (auto &c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (w == "exit" || w == "quit" || w == "ex" || w == "q") break;
    }
    return xitsta;
}
