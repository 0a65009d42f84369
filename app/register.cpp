// Each lower floor's table gets the higher floors' steps here, so that the lower floor
// names nothing above it.  The order of the steps is the lower floor's; this file only
// says who does each.
#include "app/register.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ztvlogin.h"
#include "charsets/csets.h"
#include "commands/docmd.h"
#include "connect/locus.h"
#include "commands/show/showcmd.h"
#include "commands/transfer/xfersave.h"
#include "connect/comport.h"
#include "connect/conect.h"
#include "connect/dial.h"
#include "connect/netdir.h"
#include "connect/netlookup.h"
#include "connect/rlogin.h"
#include "connect/tcpconn.h"
#include "connect/telnet.h"
#include "core/showtext.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ttio.h"
#include "core/translog.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "core/ztvdb.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftplog.h"
#include "ftp/ftpset.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/learn.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "protocol/bytepipe.h"
#include "protocol/fullscreen.h"
#include "protocol/proto.h"
#include "protocol/sendfile.h"
#include "protocol/xferdisp.h"
#include "protocol/xferfile.h"
#include "security/encrypt.h"
#include "security/k5stream.h"
#include "security/k5telnet.h"
#include "security/k5u2u.h"
#include "security/kerberos.h"
#include "security/tls.h"

namespace {

// An exit hook macro, run to its end; an interrupt ends the hook, not the exit.
void runmacro(const char *name, const char *arg, bool *started) {
    // A negative index means the table holds no macro of that name. *started is then left as the
    // caller set it, which lets the caller tell a hook that was begun from one that does not
    // exist.
    int x = mlook(mactab, name, nmac);
    if (x < 0) return;
    *started = true;
    // The depth is read before dodo starts the macro, because it is the mark the loop returns to.
    // With maclvl at 2 here, parsing goes on as long as maclvl is 3 or more and ends once it is
    // back at 2.
    int level = maclvl;
    if (dodo(x, arg, 0) < 1) return;
    while (maclvl > level) {
        // A nonzero result from parser is a start state for the protocol engine, so a transfer
        // asked for inside the hook is carried out by proto before the next command is parsed.
        sstate = static_cast<char>(parser(1));
        if (sstate) proto();
        if (sig_int_pending) break;
    }
}

// Element 0 doubles as a switch: -1 there silences the whole listing. Otherwise each nonzero
// counter is logged with its index as text, so a count of 3 in cmdstats[42] is written with the
// code "42" and the number 3.
void logstats() {
    for (int i = 0; i < 256; i++)
        if (cmdstats[0] != -1 && cmdstats[i]) {
            char code[16];
            std::snprintf(code, sizeof code, "%d", i);
            dodebug(DEB_TEXTNUM, "CMSTATS", code, cmdstats[i]);
        }
}

// An incompletely received file is discarded when so configured (an appended one only
// loses what this transfer added).
void dropreceived() {
    // Only a keep of exactly 0 discards the file; other values leave it in place. An empty filnam
    // means there is no name to give to dropinc.
    if (keep == 0 && filnam[0]) dropinc(filnam);
}

// At exit the credential cache named by krb5_d_cc is destroyed only when krb5_autodel is 2; the
// value 1 is acted on by krbclose when a line closes. Forwarded credentials are discarded whatever
// the setting.
void dropcredentials() {
    if (krb5_autodel == 2) {
        krb_op_settings op;
        op.version = 5;
        op.cache = krb5_d_cc;
        vx_krb5_destroy(&op);
    }
    k5_fwd_discard();
}

// timelimit is also what the idlelimit step registered in vxregister returns, so that step reports
// 0 once this has run.
void trapforget() {
    timelimit = 0;
    unkmacro = 0;
}

// Brings the command state back to rest after a trap. The transfer mode and name conversion return
// to the values held in b_save and f_save, and the quoting setting is applied again from
// cmd_quoting.
void trapcancel() {
    ftreset();
    binary = b_save;
    fncnv = f_save;
    bye_active = 0;
    cdactive = 0;
    cmdsquo(cmd_quoting);
    // The pointer is cleared along with the close, so a second trap finds nothing to close and the
    // stream is not closed twice.
    if (learnfp) {
        std::fclose(learnfp);
        learnfp = nullptr;
    }
    learning = 0;
    // The macro and the apcactive flag go together: the flag is what the apcbusy step reports, and
    // it must not stay set once the commands behind it are gone.
    delmac("_apc_commands", 1);
    apcactive = 0;
}

// The result reflects ft_win alone. It is 1 even when the close is skipped because the session is
// not local, runs in the background or has no file display.
int trapscreen() {
    if (!ft_win) return 0;
    if (local && !backgrd && fdispla) vxscreen(SCR_CLOSE, 0, 0L, "");
    return 1;
}

// Shuts down and frees an active SSL or TLS session.
void ssl_end(SSL *&con, int &active, const char *which) {
    // Both con and active refer to the caller's own variables. Clearing them after SSL_free makes
    // a repeated call return here instead of freeing the session twice. The name in which is used
    // only for the debug message.
    if (!active || !con) return;
    if (ssl_debug_flag) vxxprintf("calling SSL_shutdown(%s)\n", which);
    SSL_shutdown(con);
    SSL_free(con);
    con = nullptr;
    active = 0;
}

// The end of a service session's line: Telnet is wound down and an SSL/TLS session shut
// down.
void endservice() {
    // The Telnet steps come before the SSL and TLS ones because anything they send may still have
    // to travel through the session that ssl_end frees.
    tn_push();
    // 253 is Telnet's DO. The option is marked as having an unanswered DO only when tn_sopt
    // returns a positive value; otherwise no reply is expected.
    if (tn_sopt(253, TELOPT_LOGOUT) > 0) telopt_states[TELOPT_LOGOUT].unanswered_do = 1;
    tn_reset();
    ssl_end(ssl_con, ssl_active_flag, "ssl");
    ssl_end(tls_con, tls_active_flag, "tls");
}

// The Telnet environment values a session offers, from the process's environment.
void envdefaults() {
    struct envcopy {
        const char *name;
        char *dst;
    } const tnenv[] = {
        {"JOB", tn_env_job}, {"ACCT", tn_env_acct}, {"PRINTER", tn_env_prnt}, {"DISPLAY", tn_env_disp},
    };
    // Each destination must have room for 64 bytes. A longer value is cut to 63 characters plus
    // the terminator, and an unset variable gives an empty string rather than leaving the old
    // contents.
    for (const auto &e : tnenv) {
        const char *v = std::getenv(e.name);
        std::snprintf(e.dst, 64, "%s", v ? v : "");
    }
    makestr(&tn_env_sys, "UNIX");   // heap, as SET TELNET ENVIRONMENT SYSTEMTYPE replaces it
    // Unlike the values above, an unset LOCATION leaves tn_loc as it was.
    if (const char *loc = std::getenv("LOCATION")) makestr(&tn_loc, loc);
}

// After the prompt, the part of the command already entered, from cmdbuf up to bp, is written
// again: with bp five past cmdbuf, five characters reappear. Nothing is added when cmflgs is
// nonzero or when the buffer is absent or empty.
void reprompt() {
    prompt(xxstring);
    if (cmflgs == 0 && cmdbuf && bp > cmdbuf) conxo(static_cast<int>(bp - cmdbuf), cmdbuf);
}

}  // namespace

// Every local table starts out value-initialised, so a step added to one of the structs but not
// assigned here is not left with an indeterminate value. Whoever adds a step should still assign
// it before the matching register call.
void vxregister() {
    exit_steps ex{};
    ex.runmacro = runmacro;
    ex.logstats = logstats;
    ex.closescreen = fxdclose;
    ex.stopmacros = [] { dostop(); };
    ex.dropreceived = dropreceived;
    ex.hangup = [] { mdmhup(); };
    ex.closeftp = [] { ftpbye(); };
    ex.dropcredentials = dropcredentials;
    ex.logout = [] { zvlogout(); };
    exit_register(ex);

    trap_steps tr{};
    tr.forget = trapforget;
    tr.cancel = trapcancel;
    tr.closescreen = trapscreen;
    tr.reprompt = reprompt;
    // The lambda reads xcmdsrc when the step is called, not when it is registered, so later
    // changes are seen. The other small getters below work the same way.
    tr.cmdsource = [] { return xcmdsrc; };
    trap_register(tr);

    tt_netops net{};
    net.open = netopen;
    net.close = netclos;
    net.nopass = netnopass;
    net.brk = netbreak;
    net.nodelay = no_delay;
    net.nodelaysetting = [] { return tcp_nodelay; };
    net.endservice = endservice;
    net.encrypted = [] {
        return (ssl_active_flag || tls_active_flag || vx_tn_encrypting() || vx_tn_decrypting()) ? 1 : 0;
    };
    // Stricter than encrypted above for Telnet encryption, which can be on in one direction only.
    // With just the outgoing side encrypted, encrypted gives 1 and this gives 0. An SSL or TLS
    // session covers both directions and satisfies either test.
    net.bothways = [] {
        return ((vx_tn_encrypting() && vx_tn_decrypting()) || ssl_active_flag || tls_active_flag) ? 1 : 0;
    };
    net.comport = istncomport;
    net.setbaud = tnc_set_baud;
    net.getbaud = tnc_get_baud;
    net.setdatasize = tnc_set_datasize;
    net.setparity = tnc_set_parity;
    net.setstopsize = tnc_set_stopsize;
    net.setdtr = tnc_set_dtr_state;
    net.setflow = tnsetflow;
    net.modem = tngmdm;
    net.sendbreak = tnsndb;
    tt_netregister(net);

    tt_streamops stream{};
    // Flag and pointer must both be set before a session is handed out, and SSL is tried before
    // TLS. Null means the stream has neither.
    stream.tls = []() -> ssl_st * {
        if (ssl_active_flag && ssl_con) return ssl_con;
        if (tls_active_flag && tls_con) return tls_con;
        return nullptr;
    };
    stream.decrypting = vx_tn_decrypting;
    stream.decrypt = vx_tn_decrypt;
    stream.decrypt_to_iac = vx_tn_decrypt_to_iac;
    stream.encrypting = vx_tn_encrypting;
    stream.encrypt = vx_tn_encrypt;
    stream.des_avail = krb5_des_avail;
    stream.des_read = krb5_des_read;
    stream.des_write = krb5_des_write;
    stream.u2u_avail = krb5_u2u_avail;
    stream.u2u_read = krb5_u2u_read;
    stream.u2u_write = krb5_u2u_write;
    stream.tnflush = netflui;
    stream.tndoop = tn_doop;
    // In the server role only a clear me_start counts as stopped. Otherwise a set u_start is
    // enough as well: with both flags set, the result is 0 for a server and 1 for a client.
    stream.tnstopped = [] {
        const telopt_state &z = telopt_states[TELOPT_TOLVEX];
        return ((!inserver && z.u_start) || !z.me_start) ? 1 : 0;
    };
    tt_streamregister(stream);

    con_sessionops con{};
    // Both functions are called on every size change, with no test here of which kind of
    // connection is open.
    con.winsize = [] {
        tn_snaws();
        rlog_naws();
    };
    con.envdefaults = envdefaults;
    con.binary = [] { return telopt_states[TELOPT_BINARY].me; };
    con_register(con);

    askmore_getc = cmdgetc;
    conutil_ops util{};
    util.idlelimit = [] { return timelimit; };
    util.apcbusy = [] { return apcactive; };
    util.fqhostname = vxgetfqhostname;
    conutil_register(util);

    // The lookup has to succeed before myxipaddr is read. On failure *ip is not written, so the
    // caller must test the result before using it; the peer step follows the same rule.
    ztvdb_addrs.mine = [](long *ip) {
        if (getlocalipaddr() < 0) return false;
        *ip = static_cast<long>(myxipaddr);
        return true;
    };
    ztvdb_addrs.peer = [](long *ip) {
        if (!vxgetpeer()) return false;
        *ip = static_cast<long>(peerxipaddr);
        return true;
    };

    zarraybyte = agnbyte;
    // -1 is not a byte value, so this call brings no data and no output function; it serves only
    // to reset the writer.
    xlate_writerreset = [] { xpnbyte(-1, 0, 0, nullptr); };
    zname_toascii = xlatename;

    // The locus is switched only when autolocus is on and no FTP connection is up, so making
    // another connection does not take commands away from a running FTP session.
    cxlocus = [] {
        if (autolocus && !ftpisconnected()) setlocus(1, 1);
    };
    xlogmode = [](int mode) { return gfmode(mode, 0); };
    // Three values come back from one call: two through the pointers, which must not be null, and
    // the text as the result. The text is the log's own buffer, so it shows whatever the log holds
    // at that time.
    ftplogrec = [](long *prev, int *connected) -> const char * {
        *prev = ftplogprev;
        *connected = ftpisconnected();
        return ftplogbuf;
    };

    vxregister_protocol();
    vxregister_interp();
    vxregister_connect();
    vxregister_commands();
}
