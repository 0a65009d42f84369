// The protocol floor's tables get the higher floors' functions: the interpreter's values,
// questions and command queue, the service login, the Telnet steps around a transfer, and
// the FTP and network state the transfer displays show.
#include "app/register.h"

#include "app/ztvlogin.h"
#include "connect/conect.h"
#include "connect/netlookup.h"
#include "connect/telnet.h"
#include "core/keywords.h"
#include "core/vxstring.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "interp/builtins.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interp/queries.h"
#include "interp/variables.h"
#include "protocol/interpops.h"
#include "protocol/proto.h"
#include "protocol/server.h"
#include "protocol/xferdisp.h"
#include "security/encrypt.h"

namespace {

void interpreterandlogin() {
    proto_interpops in{};
    in.cmdsource = [] { return xcmdsrc; };
    in.quoting = [] { return cmd_quoting; };
    in.evaluate = zzstring;
    // -1 marks an index outside the table, checked before a_dim is read; for a valid index the
    // stored dimension is returned.
    in.arraydim = [](int index) { return (index >= 0 && index < ARRAYSLOTS) ? a_dim[index] : -1; };
    // Gives the function's name as the table spells it, or null if there is no match, so the
    // caller can test a name before evaluating it.
    in.fnword = [](const char *name) -> const char * {
        int x = -1;
        int y = lookup(fnctab, name, nfuncs, &x);
        return (y < 0 || x < 0) ? nullptr : fnctab[x].word;
    };
    // fndiags is held at 0 during the evaluation and then restored from savediags, so the
    // interpreter's own setting survives a call made by the protocol engine.
    in.fncall = [](const char *name, char **args, int argc, const char *rawtext) {
        int savediags = fndiags;
        fndiags = 0;
        const char *v = fneval(name, args, argc, rawtext);
        fndiags = savediags;
        return v;
    };
    // A result of 0 leaves *value unwritten. On 1 it points at the macro table's own text, which
    // is not copied here.
    in.macrovalue = [](const char *name, const char **value) {
        int x = mxlook(mactab, name, nmac);
        if (x < 0) return 0;
        *value = mactab[x].definition;
        return 1;
    };
    // The lookup yields the table's word, and that word, not the caller's text, is what nvlook
    // evaluates.
    in.varvalue = [](const char *name, const char **value) {
        int x = -1;
        if (lookup(vartab, name, nvars, &x) < 0) return 0;
        *value = nvlook(vartab[x].word);
        return 1;
    };
    in.assign = addmac;
    in.yesno = getyesno;
    in.askfile = uq_file;
    // There is room for one command: a later one overwrites it, and 0 is returned if the buffer
    // does not exist.
    in.queuecmd = [](const char *cmd) {
        if (!apcbuf) return 0;
        vxstrncpy(apcbuf, cmd, INPBUFSIZ);
        return 1;
    };
    proto_interpregister(in);

    srv_loginops login{};
    // The protocol engine has just a user and a password to give, so the last two arguments of
    // vxxlogin are fixed at null and 0.
    login.login = [](const char *user, const char *pass) { return vxxlogin(user, pass, nullptr, 0); };
    login.logout = [] { vxxlogout(); };
    srv_loginregister(login);
}

void telnetanddisplays() {
    proto_sessionops p{};
    p.tnstart = tn_xferstart;
    p.tnend = tn_xferend;
    p.encpause = vx_tn_enc_stop;
    p.encresume = vx_tn_enc_start;
    p.tnbinary = [] { return telopt_states[TELOPT_BINARY].me; };
    // Binary mode has its own newline setting, so a nonzero argument picks tn_b_nlm and zero picks
    // tn_nlm.
    p.tnnewline = [](int binary) { return binary ? tn_b_nlm : tn_nlm; };
    // This side's start flag answers serving and the other side's answers peerserving; swapping
    // them would reverse the roles seen by the engine.
    p.serving = [] { return telopt_states[TELOPT_TOLVEX].me_start; };
    p.peerserving = [] { return telopt_states[TELOPT_TOLVEX].u_start; };
    proto_register(p);

    xferdisp_ops d{};
    d.ftpdebug = [] { return ftp_deb; };
    d.ftphost = []() -> const char * { return ftp_host; };
    d.ftpsystem = []() -> const char * { return ftp_srvtyp; };
    // Both character sets are returned through the pointers, which must not be null.
    d.ftpcharsets = [](int *local, int *remote) {
        *local = ftp_csl;
        *remote = ftp_csx;
    };
    d.ftpsecure = ftpissecure;
    // The address is looked up only while myipaddr is empty and is reused after that. The lookup's
    // result is not tested, so the returned string can still be empty.
    d.localaddr = []() -> const char * {
        if (!myipaddr[0]) getlocalipaddr();
        return myipaddr;
    };
    xferdisp_register(d);
}

}  // namespace

void vxregister_protocol() {
    interpreterandlogin();
    telnetanddisplays();
}
