// The protocol engine's tables get the interpreter's and the service login's functions:
// what a server hands out for REMOTE QUERY, sets for REMOTE ASSIGN, and how it logs a
// client in and out.
#include "app/register.h"

#include "app/ztvlogin.h"
#include "core/keywords.h"
#include "core/vxstring.h"
#include "interp/builtins.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interp/queries.h"
#include "interp/variables.h"
#include "protocol/interpops.h"
#include "protocol/server.h"

void vxregister_engine() {
    proto_interpops in{};
    in.cmdsource = [] { return xcmdsrc; };
    in.quoting = [] { return cmd_quoting; };
    in.evaluate = zzstring;
    // The range test comes before the access, so an index outside 0 to ARRAYSLOTS - 1 gives -1 and
    // never reads beyond a_dim.
    in.arraydim = [](int index) { return (index >= 0 && index < ARRAYSLOTS) ? a_dim[index] : -1; };
    // Returns the table's own spelling of the name, not the caller's text, or null when lookup
    // finds no entry.
    in.fnword = [](const char *name) -> const char * {
        int x = -1;
        int y = lookup(fnctab, name, nfuncs, &x);
        return (y < 0 || x < 0) ? nullptr : fnctab[x].word;
    };
    // Diagnostics are switched off while a function is evaluated for a client, then put back to
    // their earlier value rather than simply on, so a setting of 0 stays 0.
    in.fncall = [](const char *name, char **args, int argc, const char *rawtext) {
        int savediags = fndiags;
        fndiags = 0;
        const char *v = fneval(name, args, argc, rawtext);
        fndiags = savediags;
        return v;
    };
    in.macrovalue = [](const char *name, const char **value) {
        int x = mxlook(mactab, name, nmac);
        if (x < 0) return 0;
        *value = mactab[x].definition;
        return 1;
    };
    // nvlook is given the word from the table, not the name as received. *value is written only
    // when the result is 1.
    in.varvalue = [](const char *name, const char **value) {
        int x = -1;
        if (lookup(vartab, name, nvars, &x) < 0) return 0;
        *value = nvlook(vartab[x].word);
        return 1;
    };
    in.assign = addmac;
    in.yesno = getyesno;
    in.askfile = uq_file;
    // With no buffer the command is refused with 0. Otherwise it replaces whatever apcbuf held,
    // within INPBUFSIZ, so a command queued earlier and not yet taken is lost.
    in.queuecmd = [](const char *cmd) {
        if (!apcbuf) return 0;
        vxstrncpy(apcbuf, cmd, INPBUFSIZ);
        return 1;
    };
    proto_interpregister(in);

    srv_loginops login{};
    login.login = [](const char *user, const char *pass) { return vxxlogin(user, pass, nullptr, 0); };
    login.logout = [] { vxxlogout(); };
    srv_loginregister(login);
}
