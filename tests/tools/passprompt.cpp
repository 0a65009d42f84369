// Asks for a name and passwords through the prompted readers, for the end-to-end tests of
// password input.  Arguments: the debug log to keep, and the password expected (it is
// never printed: only whether the answer matched).
#include "app/register.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "interp/lexer.h"
#include "interp/prompted.h"

#include <cstring>

int main(int argc, char **argv) {
    vxregister();   // the floors' wiring, as the program's start-up does it
    if (argc < 3) return 2;
    sysinit();
    if (!debopn(argv[1], 0)) return 3;
    cmsetp("Main> ");
    char name[16], pass[64], shortpass[8];
    readtext("Name: ", name, sizeof name);
    vxxprintf("name=[%s]\n", name);
    dodebug(DEB_TEXT, "passprompt", "before the password");
    readpass("Password: ", pass, sizeof pass);
    dodebug(DEB_TEXT, "passprompt", "after the password");
    vxxprintf("password %s\n", std::strcmp(pass, argv[2]) ? "differs" : "matches");
    readpass(nullptr, shortpass, sizeof shortpass);
    vxxprintf("kept=[%zu]\n", std::strlen(shortpass));
    readtext("Again: ", name, sizeof name);
    vxxprintf("again=[%s] prompt=[%s]\n", name, cmgetp());
    readtext("Last: ", name, sizeof name);
    vxxprintf("last=[%s]\n", name);
    conres();
    return 0;
}
