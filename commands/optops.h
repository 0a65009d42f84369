// What the command-line command, SET ZTV and SHOW ZTV ask of the program's top, which
// owns the option parser and the service login.  Filled at start-up (opt_register); until
// then every member answers as if neither were there: no action, nothing set or shown.
#pragma once

struct opt_ops {
    int (*cmdlin)();    // the options at xargv: the action letter for the engine, 0 none
    int (*setztv)();    // SET ZTV: 1, or the parse result
    int (*showztv)();   // SHOW ZTV: 1, 0 for guests
};
extern opt_ops optops;
void opt_register(const opt_ops &ops);
