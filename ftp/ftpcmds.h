// The FTP command (`doxftp`) and its simple subcommands, REMOTE over FTP, the state
// queries other subsystems use, and the two helpers every FTP transfer uses (the transfer
// display call and the millisecond clock).
//
// Every subcommand first puts back the session's default transfer type and recomputes its
// verbosity (ftp_cmdprep), so a switch's effect lasts one command.  A subcommand that needs
// a connection and finds none prints "?No FTP control connection" and returns -9.
#pragma once

#include "core/keywords.h"

#include <cstdio>

extern int dpyactive;        // the transfer display has been started for this command
extern FILE *fp_nml;         // the open GET /NAMELIST list, NULL none
extern char *ftp_nml;        // its name
extern int ftp_fai;          // an FTP transfer failed (the ftp personality's exit status)
extern const char *nocx;     // "?No FTP control connection\n"

extern const keyword_entry ftpcmdtab[];   // FTP subcommands, nftpcmd rows
extern const int nftpcmd;
extern const keyword_entry ftprmt[];      // REMOTE over FTP, by REMOTE code
extern const int nftprmt;
extern const keyword_entry ftpenatab[];   // FTP ENABLE and DISABLE
extern const int nftpena;

// Subcommand values of ftpcmdtab.
enum : int {
    FTP_ACC = 1, FTP_APP = 2, FTP_CWD = 3, FTP_CHM = 4, FTP_CLS = 5, FTP_DIR = 7,
    FTP_GET = 8, FTP_IDL = 9, FTP_MDE = 10, FTP_MGE = 12, FTP_MKD = 13, FTP_MOD = 14,
    FTP_MPU = 15, FTP_OPN = 16, FTP_PUT = 17, FTP_PWD = 18, FTP_RGE = 19, FTP_REN = 20,
    FTP_RES = 21, FTP_HLP = 22, FTP_RMD = 23, FTP_STA = 24, FTP_SIT = 25, FTP_SIZ = 26,
    FTP_SYS = 27, FTP_UMA = 28, FTP_CDU = 29, FTP_USR = 30, FTP_QUO = 31, FTP_TYP = 32,
    FTP_FEA = 33, FTP_OPT = 34, FTP_CHK = 35, FTP_VDI = 36, FTP_ENA = 37, FTP_DIS = 38,
};

void ftp_cmdprep();          // the default type back, the verbosity recomputed
int doxftp();                // FTP; -2 in the service daemon
int doftpacct();             // ACCOUNT
int doftpusr();              // USER, LOGIN
int doftpres();              // RESET, LOGOUT
int doftpsite();             // SITE
int doftptyp(int type);      // ASCII, TEXT (0), BINARY (1)
int doftpcwd(const char *dir, int vbm);    // CWD, else XCWD; 1 on a 2xx reply
int doftpcdup();             // CDUP, else XCUP
int doftpxmkd(const char *dir, int vbm);   // MKD, else XMKD
int doftpmkd();
int doftprmd();
int doftpren();
int doftpxhlp();
int doftppwd();
int doftprmt(int code, int flag);          // REMOTE over FTP; code 0: parse the subcommand
int doftpdir(int cx);        // DIRECTORY (FTP_DIR), VDIRECTORY (FTP_VDI)
int ftpcheck();              // CHECK: 1 when the remote list has a name
int ftpbye();                // closes an open connection; 1, 0 when the close failed
int ftpisconnected();
int ftpisloggedin();
int ftpissecure();
// Passes a transfer-display call on, starting the display the first time in a command;
// nothing while the display is off, in the background, when quiet or for the screen.
void ftscreen(int object, int code, long number, const char *text);
unsigned long gmstimer();    // milliseconds on a monotonic clock
// The time in an MDTM reply line: the digits after its first blank as year (4), month,
// day, hour, minute and second (2 each); false unless all six are there.
bool ftp_mdtmtime(const char *reply, int t[6]);
// 1 when an FTP command line carries a secret (USER, LOGIN, ACCOUNT) and must stay out
// of recall, LEARN and the logs; rest is the text after the word FTP.
int ftpnorecall(const char *rest);
