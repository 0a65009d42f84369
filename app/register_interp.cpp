// The interpreter's tables get the higher floors' functions: running a command, the
// secret-line checks, IF AVAILABLE, and the built-in variables and functions that read
// connection, security, command and FTP state.
#include "app/register.h"

#include "commands/cmdvars.h"
#include "commands/docmd.h"
#include "commands/files/files.h"
#include "commands/http.h"
#include "commands/set/setcmd.h"
#include "commands/transfer/transfer.h"
#include "commands/transfer/xfersave.h"
#include "connect/connvars.h"
#include "connect/dialdir.h"
#include "connect/netlookup.h"
#include "connect/telnet.h"
#include "core/keywords.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpvars.h"
#include "interp/builtins.h"
#include "interp/cmdcodes.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/conditions.h"
#include "security/encrypt.h"
#include "security/kerberos.h"
#include "security/secvars.h"
#include "security/telauth.h"
#include "security/tls.h"

namespace {

// Each command family judges the rest of its own line, since only some of its forms carry a
// secret. The result is brought to exactly 1 or 0, and a command not listed here counts as holding
// none. A new command that takes a password needs its own case.
int secretfields(int cx, const char *rest) {
    switch (cx) {
    case XXSET: return prmnorecall(rest) ? 1 : 0;
    case XXFTP: return ftpnorecall(rest) ? 1 : 0;
    case XXHTTP: return httpnorecall(rest) ? 1 : 0;
    case XXAUTHENTICATE: return authnorecall(rest) ? 1 : 0;
    default: return 0;
    }
}

int remotesecret(const char *word) {
    int k = -1;
    // The whole chain of tests is the condition of the final choice. The index k is used only
    // after lookup has succeeded and set it, so an unknown word gives 0 without touching remcmd.
    return lookup(remcmd, word, nrmt, &k) >= 0 && k >= 0 && (remcmd[k].flags & KW_NORECALL) ? 1 : 0;
}

// A server of this program's own Telnet option stops its transfer server between commands.
void ztvstop() {
    // Both conditions are needed: the option must be in effect on this side and its server must
    // have been started, or no stop message is sent.
    const telopt_state &ztv = telopt_states[TELOPT_TOLVEX];
    if (ztv.me && ztv.me_start) tn_sztv(ZTV_STOP);
}

void commandloop() {
    cmd_ops cmd{};
    cmd.run = docmd;
    cmd.xferreset = ftreset;
    cmd.ztvstop = ztvstop;
    cmd_register(cmd);

    cmdfile_ops files{};
    files.secret = secretfields;
    files.remotesecret = remotesecret;
    // Only the path, the paging choice and tcs come from the caller; the remaining arguments of
    // dotype are fixed here, so a command file cannot reach its other features through this step.
    files.typefile = [](const char *path, int page, int tcs) {
        return dotype(path, page, 0, 0, nullptr, 0, nullptr, tcs, -1, nullptr, 0);
    };
    // A service asks no certificate of its peers unless its configuration file says so.
    files.serviceinit = [] { ssl_verify_flag = 0; };
    cmdfile_register(files);

    // The functions themselves are registered, not their answers, so IF AVAILABLE gets the state
    // at the time of the test.
    cond_availops avail{};
    avail.krb4 = vx_krb4_is_installed;
    avail.krb5 = vx_krb5_is_installed;
    avail.ntlm = vx_ntlm_is_installed;
    avail.srp = vx_srp_is_installed;
    avail.ssl = vx_ssleay_is_installed;
    avail.crypt = vx_crypt_is_installed;
    avail.ssh = vx_ssh_is_installed;
    cond_availregister(avail);
}

void variables() {
    // One lookup function is given for each floor that owns variables. A new variable belongs in
    // its floor's function and needs no change here.
    nv_floorops nv{};
    nv.connect = connvar;
    nv.security = secvar;
    nv.commands = cmdvar;
    nv.ftp = ftpvar;
    nv_register(nv);

    fn_floorops fn{};
    fn.name2addr = vxname2addr;
    fn.addr2name = vxaddr2name;
    fn.dialconvert = pncvt;
    // krb5_d_cc is read at each call, so a change of the default cache made after registration is
    // picked up.
    fn.krb5cache = []() -> const char * { return krb5_d_cc; };
    fn.krb5tickets = vx_krb5_get_tkts;
    fn.krb4tickets = vx_krb4_get_tkts;
    fn.krb5nexttkt = vx_krb5_get_next_tkt;
    fn.krb4nexttkt = vx_krb4_get_next_tkt;
    fn.krb5isvalid = vx_krb5_tkt_isvalid;
    fn.krb4isvalid = vx_krb4_tkt_isvalid;
    fn.krb5time = vx_krb5_tkt_time;
    fn.krb4time = vx_krb4_tkt_time;
    fn.krb5flags = vx_krb5_tkt_flags;
    fn_register(fn);
}

}  // namespace

void vxregister_interp() {
    commandloop();
    variables();
}
