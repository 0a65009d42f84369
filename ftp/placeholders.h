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

#include "ftp/ftpopen.h"      // openftp, doftparg, ftp_cmdlin, ftp_action: built

