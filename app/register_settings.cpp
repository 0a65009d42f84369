// The FTP client's and the top floor's parts of SET, SHOW, HELP and the command-line
// command, handed to the tables commands/ owns.
#include "app/register.h"

#include "app/cmdlin.h"
#include "app/xopts.h"
#include "app/ztvlogin.h"
#include "commands/ftpsetops.h"
#include "commands/optops.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"

void vxregister_settings() {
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
