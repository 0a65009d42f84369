// The usage texts of the personalities and the option listing `usage` prints from the
// per-letter help tables that iniopthlp fills (app/cmdlin.cpp).
#include "app/cmdlin.h"

#include <cstdio>

#include "core/console.h"
#include "core/globals.h"

// The text continues the line "Usage: name", which usage prints without a line end, so the first
// string starts with a blank. conola gets the array with no count, so the empty string at the end
// has to mark where it stops; a blank line in the text is therefore written as "\n" and never as
// "". The same holds for the two tables below.
const char *const hlp1[] = {
    " [filename] [-x arg [-x arg]...[-yyy]..] [ = text ] ]\n",
    "\n",
    "  -x is an option requiring an argument, -y an option with no argument.\n",
    "  If the first command-line argument is the name of a file, interactive-\n",
    "  mode commands are executed from the file.  The '=' argument tells Tolvex\n",
    "  not to parse the remainder of the command line, but to make the words\n",
    "  following '=' available as \\%1, \\%2, ... \\%9.  The command file (if any)\n",
    "  is executed before the command-line options.\n",
    "\n",
    "If no action command is included, or -S is, then after the command line is\n",
    "executed, Tolvex issues its prompt and waits for you to type commands.\n",
    "",
};

// The Telnet personality gets no listing from the per-letter tables, so an option it takes shows
// up in its help only if it is written here by hand.
const char *const hlp2[] = {
    "  [option-list] host[:port] [port]\n",
    "  The option-list consists of zero, one, or more of:\n",
    "  -8                Negotiate Telnet Binary in both directions\n",
    "  -a                Require use of Telnet authentication\n",
    "  -d                Turn on debug mode\n",
    "  -E                No escape character\n",
    "  -K                Refuse use of authentication; do not send username\n",
    "  -l user           Set username and request Telnet authentication\n",
    "  -L                Negotiate Telnet Binary Output only\n",
    "  -x                Require Encryption\n",
    "  -D                Disable forward-X\n",
    "  -T cert=file      Use certificate in file\n",
    "  -T key=file       Use private key in file\n",
    "  -T crlfile=file   Use CRL in file\n",
    "  -T crldir=dir     Use CRLs in directory\n",
    "  -T cipher=string  Use only ciphers in string\n",
    "  -f                Forward credentials to host\n",
    "  -k realm          Set default Kerberos realm\n",
    "",
};

// Printed by http_usage in app/cmdlin.cpp and not by usage. The letters are parsed by the switches
// in http_cmdlin, which don't read this table, so a new letter has to be added in both places.
const char *const http_hlp[] = {
    " -h             This message.\n",
    " -d             Debug to debug.log.\n",
    " -S             Stay (issue command prompt when done).\n",
    " -Y             Do not execute Tolvex initialization file.\n",
    " -q             Quiet (suppress most messages).\n",
    " -u name        Username.\n",
    " -P password    Password.\n",
    " -g pathname    Get remote pathname.\n",
    " -p pathname    Put remote pathname.\n",
    " -H pathname    Head remote pathname.\n",
    " -l pathname    Local path for -g, -p, and -H.\n",
    " -z opt[=value] Security options...\n",
    "    cert=file   Client certificate file\n",
    "    certsok     Accept all certificates\n",
    "    key=file    Client private key file\n",
    "    secure      Use SSL\n",
    "    verify=n    0 = none, 1 = peer , 2 = certificate required\n",
    "",
};

// Relies on iniopthlp having filled opthlp, arghlp and optact. It only prints and returns; whether
// the program then ends is up to the caller, such as o_help.
void usage() {
    const char *prog = xarg0 ? xarg0 : "tolvex";
    vxxprintf("Usage: %s", prog);
    std::fflush(stdout);   // conola writes past the stdio buffer
    switch (howcalled) {
    case I_AM_TOLVEX:
    case I_AM_ZTVD:
    case I_AM_SSHSUB:
    case I_AM_SSH: conola(hlp1); break;
    case I_AM_TELNET: conola(hlp2); break;
    default: vxxprintf("\n"); break;
    }
    std::fflush(stdout);
    // I_AM_SSH shares hlp1 above but is left out here, so it gets the short text without the
    // listing.
    if (howcalled == I_AM_TOLVEX || howcalled == I_AM_ZTVD || howcalled == I_AM_SSHSUB) {
        vxxprintf("\nComplete listing of command-line options:\n\n");
        // The bound of 128 matches the entries iniopthlp clears and fills. A letter with no help
        // text is passed over, which is how an option can be accepted and yet stay unlisted.
        for (int c = 31; c < 128; c++) {
            if (!opthlp[c]) continue;
            const char *act = optact[c] ? " (action option)" : "";
            // The argument text picks the layout: 'e' prints " -e <arg>" with its help on the next
            // line, while 'q' has none and prints letter and help on one line.
            if (arghlp[c]) {
                vxxprintf(" -%c <arg>%s\n", c, act);
                vxxprintf("     %s\n", opthlp[c]);
                vxxprintf("     Argument: %s\n\n", arghlp[c]);
            } else {
                vxxprintf(" -%c  %s%s\n", c, opthlp[c], act);
                vxxprintf("     Argument: (none)\n\n");
            }
        }
    }
    vxxprintf("To prevent this message from scrolling, use '%s -h | more'.\n", prog);
    vxxprintf("For a list of extended options use '%s --help'.\n", prog);
}
