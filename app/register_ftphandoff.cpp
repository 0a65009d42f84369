// The FTP client's side of the commands handed over to it (commands/ftphandoff.h).
#include "app/register.h"

#include "commands/ftphandoff.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpfile.h"
#include "ftp/ftpopen.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"

void vxregister_ftphandoff() {
    ftp_handoffops ops{};
    // The pairs of setting and result are 1 to 1, and 2 to 2 while a session is open; everything
    // else, including 2 without a session, gives 0.
    ops.locus = [] { return ftpget == 1 ? 1 : ftpget == 2 && ftpisopen() ? 2 : 0; };
    ops.isopen = ftpisopen;
    ops.ftp = doxftp;
    ops.user = doftpusr;
    ops.account = doftpacct;
    ops.logout = doftpres;
    ops.site = doftpsite;
    ops.passive = dosetftppsv;
    ops.type = doftptyp;
    ops.get = [](int cx) { return doftpget(cx, 0); };
    ops.put = [](int cx) { return doftpput(cx, 0); };
    ops.remote = [](int rcode) { return doftprmt(rcode, 0); };
    ops.bye = ftpbye;
    // Three outcomes: -1 when ftp_cmdlin is clear, else 1 after a failure and 0 without one.
    ops.endstatus = [] { return ftp_cmdlin ? (ftp_fai ? 1 : 0) : -1; };
    ftp_handoffregister(ops);
}
