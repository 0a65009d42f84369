// Placeholders for parts of the FTP client nobody is building yet.
#include "ftp/placeholders.h"

// Least behaviour until the FTP client is built: never connected.
int ftpisconnected() { return 0; }
// Least behaviour until the FTP client is built: no connection record.
char ftplogbuf[1024] = "";
int ftplogactive = 0;
int ftplogprev = 0;
// Least behaviour until the FTP client is built: no connection to close.
int ftpbye() { return 0; }

#include "commands/docmd.h"
// Least behaviour until the FTP client is built: the own protocol, never connected, and
// every FTP command refused.
int ftpget = 0;
int ftpisopen() { return 0; }
int doxftp() { return notyet(XXFTP); }
int doftprmt(int, int) { return notyet(XXREMOTE); }
int doftpusr() { return notyet(XXUSER); }
int doftpacct() { return notyet(XXACCOUNT); }
int doftpres() { return notyet(XXLOGOUT); }
int doftpput(int code, int) { return notyet(code); }
int doftpget(int code, int) { return notyet(code); }
int ftp_fai = 0;
int ftp_dis = 2;
int doftptyp(int type) { return notyet(type ? XXBINARY : XXASCII); }
int doftpsite() { return notyet(XXSITE); }
int dosetftppsv() { return notyet(XXPASSIVE); }

// Least behaviour until the FTP client is built: no host, no options acted on.
char *ftp_host = nullptr;
int ftp_cmdlin = 0;
char *ftp_logname = nullptr;
int ftp_action = 0;
int doftparg(char) { return 0; }

#include "core/console.h"
// Least behaviour until the FTP client is built: no FTP connection can be made.
int ftpopen(const char *host, const char *, int) {
    vxxprintf("?FTP connections are not available: %s\n", host ? host : "");
    return 0;
}
int cmdlinget(int) { return -1; }
int cmdlinput(int) { return -1; }
// Least behaviour until the FTP client is built: never connected.
int ftpcode = 0;
char ftp_reply_str[1024] = "";
char ftp_srvtyp[32] = "";
int ftpisloggedin() { return 0; }
const char *ftp_authtype() { return "NULL"; }
const char *ftp_cpl_mode() { return "clear"; }
const char *ftp_dpl_mode() { return "clear"; }
