// The command floor's tables get the FTP client's and the top floor's functions: the
// commands handed over to FTP, SET/SHOW/HELP FTP, and the command-line and service options.
#include "app/register.h"

#include "app/cmdlin.h"
#include "app/xopts.h"
#include "app/ztvlogin.h"
#include "commands/ftphandoff.h"
#include "commands/ftpsetops.h"
#include "commands/optops.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpfile.h"
#include "ftp/ftpopen.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"

namespace {

void handoff() {
    ftp_handoffops ops{};
    // An ftpget of 1 gives 1 with or without a connection. A value of 2 gives 2 only while an FTP
    // session is open, so 2 with no session gives 0, as any other setting does.
    ops.locus = [] { return ftpget == 1 ? 1 : ftpget == 2 && ftpisopen() ? 2 : 0; };
    ops.isopen = ftpisopen;
    ops.ftp = doxftp;
    ops.user = doftpusr;
    ops.account = doftpacct;
    ops.logout = doftpres;
    ops.site = doftpsite;
    ops.passive = dosetftppsv;
    ops.type = doftptyp;
    // The handed-over command supplies only its code; the second argument is fixed at 0 here, as
    // it is for put and remote.
    ops.get = [](int cx) { return doftpget(cx, 0); };
    ops.put = [](int cx) { return doftpput(cx, 0); };
    ops.remote = [](int rcode) { return doftprmt(rcode, 0); };
    ops.bye = ftpbye;
    // -1 means the FTP client was not started from the command line and has no status to offer.
    // Otherwise the result is 1 if ftp_fai is set and 0 if not.
    ops.endstatus = [] { return ftp_cmdlin ? (ftp_fai ? 1 : 0) : -1; };
    ftp_handoffregister(ops);
}

void settings() {
    ftpset_ops ftp{};
    ftp.set = setftp;
    ftp.show = shoftp;
    ftp.help = doftphlp;
    ftp.sethelp = dosetftphlp;
    ftp.connected = ftpisconnected;
    ftp.srvtype = []() -> const char * { return ftp_srvtyp; };
    ftp.version = [] { return vxftpv; };
    ftpset_register(ftp);

    opt_ops opt{};
    opt.cmdlin = cmdlin;
    opt.setztv = setztv;
    opt.showztv = sho_ztv;
    opt_register(opt);
}

}  // namespace

void vxregister_commands() {
    handoff();
    settings();
}
