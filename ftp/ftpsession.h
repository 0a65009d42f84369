// The FTP session: the control connection made (directly or through the HTTP proxy,
// optionally in TLS from its start), security negotiated, the log-in (automatic, prompted,
// anonymous or by FTP USER), the server's type and features learnt, and the connection
// reset or closed.  It also answers the questions other subsystems ask about the session.
//
// Passwords given for a log-in are overwritten with NULs once sent; none is ever shown or
// logged (the command channel logs PASS as "PASS XXXX").
#pragma once

#include <string>
#include <sys/socket.h>

extern char *ftp_host;               // the host as connected (canonical name, address text)
extern char ftp_user_host[976];      // the host as the user gave it
extern int ftp_port;                 // the port of the connection
extern char ftp_srvtyp[32];          // the server's system type from SYST, "" none
extern int servertype;               // 1 UNIX, 2 WIN32/OS-2, 3 VMS, 5 DOS, 6 TOPS10, 7 TOPS20
extern int alike;                    // the server's type is this system's
extern sockaddr_storage myctladdr, hisctladdr;
extern int anonymous;                // logged in (or to log in) anonymously
extern int loggedin;
extern char *ftp_logname;            // user name of the current or last log-in
extern char *ftp_tmp;                // one-time password for the next log-in
extern char *ftp_acc;                // account
extern char *ftp_rdir;               // directory to change to after the automatic log-in
extern int mdtmok, sizeok, featok, mlstok, stouarg;   // protocol commands in use
extern int passivemode, sendport;    // of this connection (from ftp_psv, ftp_spc)
extern int ssl_ftp_proxy;            // the connection was TLS from its start
extern int okrestart;                // the server accepted "REST 0"
extern int ftp_noinit;               // FTP OPEN /NOINIT: no REST, MODE, STRU at start

// 1 connected (logged in or not), 0 failed with ftpcode -1.  service: a port number, a
// service name, or empty ("ftps" with tls, else "ftp").
int ftpopen(const char *host, const char *service, int tls);
const char *ftp_hookup(const char *host, int port, int tls);   // ftp_host, or NULL
// A new stream socket connected to host (a name, an address, "[address]") and port, each
// address of the lookup in turn; -1 (reported).  peer: the address connected to; canon:
// the host's canonical name.
int ftp_tcpconnect(const char *host, int port, sockaddr_storage *peer, std::string *canon);
// A socket through the HTTP proxy to target ("host:port"); -1 (reported).
int ftp_proxyconnect(const char *target, sockaddr_storage *peer);
// connect() that an unrelated signal does not break: 0, or -1 with errno (EINTR when an
// interrupt came).
int ftp_connectwait(int s, const sockaddr *sa, socklen_t len);
void ftp_init();
// The system type in a SYST reply line: the first word after the code, a full stop at its
// end dropped.
std::string ftp_systword(const char *reply);
int ftp_login(const char *host);     // 1 logged in, 0 failed
int ftp_user(const char *user, char *password, const char *account);
int ftpclose();                      // QUIT and close; 0
int ftp_reset();                     // REIN after draining replies; 1 accepted
int ftp_rename(const char *from, const char *to);   // 1 renamed
int ftp_umask(const char *mask);     // 1 on success
int ftpisopen();
const char *ftp_authtype();          // the mechanism in force, "NULL" none
const char *ftp_cpl_mode();
const char *ftp_dpl_mode();
// The character sets for a file-name argument: -1 both when translation is off.
void ftp_namecs(int *lcs, int *rcs);

extern const char *vxftpv;   // this module's version text (SHOW VERSIONS)
