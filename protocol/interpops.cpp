// The interpreter's functions the engine calls (see interpops.h).
#include "protocol/interpops.h"

proto_interpops protointerp = {
    .cmdsource = [] { return 0; },
    .quoting = [] { return 0; },
    .evaluate = [](const char *, char **, int *) { return -1; },
    .arraydim = [](int) { return -1; },
    .fnword = [](const char *) -> const char * { return nullptr; },
    .fncall = [](const char *, char **, int, const char *) -> const char * { return nullptr; },
    .macrovalue = [](const char *, const char **) { return 0; },
    .varvalue = [](const char *, const char **) { return 0; },
    .assign = [](const char *, const char *) { return -1; },
    .yesno = [](const char *, int) { return 0; },
    .askfile = [](const char *, const char *, int, const char **, const char *, char *, int) { return -1; },
    .queuecmd = [](const char *) { return 0; },
};

// Replaces the whole table by copy, so ops need not outlive the call, but a member left null there
// overwrites its default here.
void proto_interpregister(const proto_interpops &ops) { protointerp = ops; }
