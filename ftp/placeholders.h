// Placeholders for parts of the FTP client nobody is building yet: the
// least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

#include "ftp/ftpchan.h"      // ftpcode, ftp_reply_str, the command channel: built
#include "ftp/ftpcmds.h"      // doxftp, doftprmt, doftpusr, ftpbye, ftpisconnected: built
#include "ftp/ftplog.h"       // ftplogbuf, ftplogactive, ftplogprev: built
#include "ftp/ftpsession.h"   // ftp_host, ftp_logname, ftpisopen, ftp_srvtyp: built
#include "ftp/ftpset.h"       // ftpget, dosetftppsv, SET and SHOW FTP: built
#include "ftp/ftpdata.h"      // ftpdata, globaldin, the data connections: built
#include "ftp/ftpprot.h"      // ucbuf, actualbuf, ucbufsiz, secure_getc: built
#include "ftp/ftpxfer.h"      // out2screen, the transfer requests: built
#include "ftp/ftpfile.h"      // doftpget, doftpput (one file): built
#include "ftp/ftplist.h"      // remote_files, mlsreset: built

#include "ftp/ftpopen.h"      // openftp, doftparg, ftp_cmdlin, ftp_action: built

// Security negotiation: least behaviour until it is built.  No mechanism is ever in
// force, commands go in the clear, and TLS from the start is refused.
struct ssl_st;
extern char *auth_type;          // "GSSAPI", "TLS", "SSL" or NULL
extern int ssl_ftp_active_flag;  // TLS runs on the control connection
extern ssl_st *ssl_ftp_con;      // its connection object
extern int maxbuf;               // protection buffer size in force, 0 none negotiated
int scommand(const char *line);  // sends a command line and CR LF: 1 sent, 0 not
int ftp_auth();                  // 1 when a mechanism is in force
int ssl_auth();                  // TLS handshake on the control connection: 1 done
int setpbsz(int size);           // 0 negotiated, -1 failed
int fts_cpl(int level);          // command protection level: 1 set, 0 refused
int fts_dpl(int level);          // data protection level: 1 set, 0 refused
// The plain text of a protected reply line (base64 text b64 of reply code) into out (at
// most size bytes): its length, or -1 when it cannot be read.
int sec_unseal_reply(int code, const char *b64, char *out, int size);

// TLS on the data connection: refused until it is built; the socket or -1.
int ssl_dataconn();

// Command line (a URL or the FTP personality): its file transfers.
int cmdlinget(int stay);     // downloads the files named on the command line
int cmdlinput(int stay);     // uploads them
