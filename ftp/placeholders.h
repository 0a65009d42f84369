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
#include "ftp/ftpsec.h"       // auth_type, scommand, ftp_auth, PBSZ and PROT, TLS: built

// Command-line options: the FTP personality's settings and options.
extern int ftp_cmdlin;       // FTP from the command line: 1, 2 with files to transfer
extern int ftp_action;       // the command line's FTP action letter, 0 none
int doftparg(char c);        // one FTP personality option ('U' the URL); negative on error

// FTP OPEN after its host name: the least form until the OPEN switches, the network
// directory and the ftp personality are built.  Parses an optional port or service name
// and the end of the command, connects; 1 connected, 0 not, or a parse result.
int openftp(const char *host, int tls);

// Command line (a URL or the FTP personality): its file transfers.
int cmdlinget(int stay);     // downloads the files named on the command line
int cmdlinput(int stay);     // uploads them
