// The FTP client's settings (SET FTP, SET GET-PUT-REMOTE), SHOW FTP and the FTP help
// texts.  The settings are module-level variables read by the FTP commands and the engine;
// each keeps its default here and only SET FTP (or a switch for one command) changes it.
#pragma once

#include "commands/set/setcmd.h"     // ftp_dis
#include "core/keywords.h"
#include "protocol/xfersettings.h"   // ftpget

extern int ftp_aut;          // negotiate security at FTP OPEN; also FTP ENABLE AUTH (1)
extern int ftp_cry;          // make both channels private after negotiating (1)
extern int ftp_log;          // log in automatically at FTP OPEN (1)
extern int ftp_cfw;          // forward credentials (0)
extern int ftp_cpl, ftp_dpl; // command and data protection level: 1 clear .. 4 confidential
extern int ftp_deb;          // show every command and reply (0)
extern int ftp_psv;          // passive data connections (1)
extern int ftp_spc;          // a PORT command for each data connection (1)
extern int ftp_typ, g_ftp_typ, tenex;   // transfer type, its session default, TENEX (0)
extern int ftp_usn;          // unique server names (STOU) on upload (0)
extern int ftp_vbx;          // SET FTP VERBOSE-MODE (0)
extern int ftp_vbm;          // the verbosity of the command in progress
extern int ftp_auth_type[8]; // mechanisms to try, ended by 0: 2 GSSAPI, 4 SSL, 5 TLS
extern int ftp_cnv;          // file names: 0 literal, 1 converted, 2 automatic
extern int ftp_testing;          // progress messages (0)
extern int ftp_prm;          // permissions on upload: 0 off, 1 on, 2 automatic
extern int ftp_xla;          // character-set translation (0)
extern int ftp_csr;          // the server's character set (UTF-8)
extern int ftp_csl, ftp_csx; // the pair a transfer records, -1 otherwise
extern int ftp_err;          // error action for groups: 0 proceed, 1 quit
extern int ftp_fnc;          // collision action for downloads, -1 SET FILE COLLISION
extern int get_auto;         // text or binary per downloaded file (1)
extern int ftp_dates;        // bit 1 set dates of downloads; bit 2 per command
extern char *fts_sto;        // server time offset "[+-]hh[:mm[:ss]]", NULL none
extern char *ftp_apw;        // password of anonymous log-ins, NULL the built-in choice

extern const keyword_entry ftpset[];   // SET FTP parameters, nftpset rows
extern const int nftpset;
extern const keyword_entry ftpauth[];  // mechanisms of AUTHTYPE
extern const int nftpauth;
extern const keyword_entry ftppro[];   // protection levels
extern const int nftppro;
extern const keyword_entry ftptyp[];   // transfer types
extern const int nftptyp;
extern const keyword_entry ftpcolxtab[];   // collision actions of downloads
extern const int nftpcolx;

int dosetftp();              // SET FTP: 1, a parse result, or -9
int dosetftppsv();           // SET FTP PASSIVE-MODE and PASSIVE
int shoftp(int brief);       // SHOW FTP; with brief the connection lines only
const char *shopl(int level);
int doftphlp();              // HELP FTP [subcommand]
int dosetftphlp();           // HELP SET FTP [parameter]
int setftp(int cx, int remote);   // the SET dispatcher's row of SET FTP
