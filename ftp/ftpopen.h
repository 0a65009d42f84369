// FTP OPEN (`openftp`) and the option letters of the "ftp" personality (`doftparg`), with
// the URL given to that personality.
//
// Secrets: the one-time password (`ftp_tmp`) taken from /PASSWORD, -P or a URL is wiped
// at the end of every OPEN or command-line connection; the argument word that held it is
// overwritten once read, and no debug record, recall entry or log line carries it.
#pragma once

#include "core/keywords.h"

extern int ftp_cmdlin;       // FTP from the command line: 1, 2 with files to transfer
extern int ftp_action;       // the command line's FTP action letter ('g', 'p', 's'), 0 none
extern int sav_psv;          // ftp_psv before an OPEN's /ACTIVE or /PASSIVE, -1 none saved

extern const keyword_entry ftpswitab[];   // FTP OPEN switches
extern const int nftpswi;
extern const keyword_entry ftpztab[];     // the personality's -z security options
extern const int nftpztab;

// FTP OPEN after its host name; tls 1 after /SSL or /TLS.  1 connected, 0 not, a parse
// result (-2 no host).  Sets success.
int openftp(const char *host, int tls);

// One argument word of the ftp personality at xargv (xargc words left), its first option
// letter c; 'U' handles the URL in g_url.  Moves xargv and xargc past the words it takes.
// 0, or -1 after an error (fatal unless options are read at the prompt).
int doftparg(char c);

// Takes mechanism m (2 GSSAPI, 4 SSL, 5 TLS) out of ftp_auth_type, keeping the order.
void ftp_authremove(int m);

// 1 when a first argument of the personality is to be read as a URL: not an IPv6 address
// (bare or in brackets), which holds colons too.
int ftp_urlword(const char *word);
