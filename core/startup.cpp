// Program start-up and the main loop.
// For now the least the program needs: the banner and a prompt that leaves on EXIT, QUIT
// or end of input.
#include "core/startup.h"
#include "core/globals.h"
#include "core/tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

int vxpersonality(const char *name) {
    static constexpr struct { const char *name; int who; } names[] = {
        {"telnet", I_AM_TELNET}, {"ttelnet", I_AM_TELNET}, {"ztvd", I_AM_ZTVD},
        {"ftp", I_AM_FTP},       {"http", I_AM_HTTP},      {"tolvex-sshsub", I_AM_SSHSUB},
    };
    if (!name) return I_AM_TOLVEX;
    // The comparison covers the whole name, so "TELNET" gives I_AM_TELNET while "telnet2" falls
    // through to I_AM_TOLVEX, as a null name does.
    for (const auto &n : names)
        if (strcasecmp(n.name, name) == 0) return n.who;
    return I_AM_TOLVEX;
}

void makever() {
    // Static because versio keeps pointing here after the return; a longer text is cut to 127
    // characters.
    static char vbuf[128];
    std::snprintf(vbuf, sizeof vbuf, "%s %s, %s", vx_s_name, vx_s_ver, vx_s_date);
    versio = vbuf;
    vernum = vx_l_ver;
    xvernum = vx_l_xver;
}

int isabsolute(const char *name) { return name && (name[0] == '/' || name[0] == '~'); }

int is_a_tty(int fd) { return inserver ? 1 : isatty(fd); }

void prescan() {}
void getexedir() {}
char *findinpath(const char *) { return nullptr; }
int getiobs() { return 0; }

void herald() {
    std::printf("%s, for%s\n\r", versio, vxxsys);
    std::printf("Type ? or HELP for help.\n");
}

int vxmain(int argc, char **argv) {
    xargc = xargs = argc;
    xargv = argv;
    xarg0 = argv[0];
    // Must come before herald(), which prints the versio text built here.
    makever();
    herald();
    char line[4096];
    for (;;) {
        std::printf("Tolvex>");
        // The prompt has no newline, so it is flushed by hand to appear before the read blocks.
        std::fflush(stdout);
        // A line of more than 4095 characters arrives in pieces, each compared as a command of its
        // own.
        if (!std::fgets(line, sizeof line, stdin)) break;
        // Only the tail is trimmed: "EXIT \r\n" becomes "exit" and matches, but a leading space
        // prevents a match.
        std::string w(line);
        while (!w.empty() && (w.back() == '\n' || w.back() == '\r' || w.back() == ' ')) w.pop_back();
        for (auto &c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (w == "exit" || w == "quit" || w == "ex" || w == "q") break;
    }
    return xitsta;
}
