// The FTP command channel: one command sent and its reply read (ftpcmd), one reply read
// (getreply), the TYPE memory (changetype), the tear-down when the server goes away
// (lostpeer) and the text translation of command arguments and reply text.
//
// Invariants:
// - Every reply buffer is filled only up to its size; the rest of a long line is dropped
//   and its line end still ends it.
// - `cpend` is 1 from a command's transmission until a final (non-1xx) reply has been read;
//   an interrupted wait leaves it, and the read buffer, as they were at the last byte read.
// - The SIGINT handler installed around a wait only records (cmdcancel); the wait returns
//   and the deferred work of the cancel runs in the reader.
#pragma once

#include "core/keywords.h"

#include <string>

constexpr int FTP_REPLYLEN = 10240;   // ftp_reply_str, reply_buf, the protected text
constexpr int FTP_CMDLEN = 4096;      // xcmdbuf, rfnbuf, the read buffer

// ---- Reply state others read ---------------------------------------------------------
extern int csocket;            // control socket, -1 none
extern int connected;          // a control connection is open
extern int cpend;              // a reply to a sent command is still owed
extern int ftp_hush;           // 1: a refusal's reply is expected and not shown (a probe)
extern int ftpcode;            // last reply code, or a negative local result (-1 .. -4)
extern char ftp_reply_str[FTP_REPLYLEN];   // the last reply line, code included

// Commands are sent and their replies read while it lives even when an interrupt is
// unwinding (the way back up a walk): the interrupt is set aside and put back after.
struct ftp_intrhold {
    int saved;
    ftp_intrhold();
    ~ftp_intrhold();
    ftp_intrhold(const ftp_intrhold &) = delete;
    ftp_intrhold &operator=(const ftp_intrhold &) = delete;
};
extern char *reply_parse;      // text to find in the next reply; then its value or NULL
extern char reply_buf[FTP_REPLYLEN];       // the whole text of the last reply
extern char pasv[64];          // the digits and commas of the last 227 reply
extern int sfttab[16];         // FEAT: [0] features counted, [k] feature k listed
extern const keyword_entry feattab[];      // FEAT words, nfeattab rows
extern const int nfeattab;
extern int printlines;         // show each reply line whole, without its code
extern int curtype;            // type the server has: 0 "A", 1 "I", 6 "L 8"
extern int typesent;           // changetype found the type current (since the open)
extern int havesigint;         // an interrupt arrived while waiting
extern int cancelfile;         // cancel the current file
extern int cancelgroup;        // cancel the rest of a group of files
extern char xcmdbuf[FTP_CMDLEN];           // the command line being sent
extern char rfnbuf[FTP_CMDLEN];            // a command argument after translation

// Feature indexes of sfttab (the feattab values).
enum : int {
    FEAT_AUTH = 1, FEAT_LANG = 2, FEAT_MDTM = 3, FEAT_MLST = 4, FEAT_PBSZ = 5,
    FEAT_PROT = 6, FEAT_REST = 7, FEAT_SIZE = 8, FEAT_TVFS = 9, FEAT_UTF8 = 10,
};

// ---- Commands and replies -------------------------------------------------------------
// vbm: -1 the setting, 0 silent, 1 verbose.  lcs, rcs: file character sets, -1 none.
int ftpcmd(const char *name, const char *arg, int lcs, int rcs, int vbm);
// fc: 0 normally, 1 the reply to AUTH, 2 the reply to FEAT.  The reply class 1..5; 0 at
// an expected end of connection; 4 when the connection was lost; -1 when interrupted or
// when translated output could not be written.
int getreply(int expecteof, int lcs, int rcs, int vbm, int fc);
int changetype(int type, int vbm);
void lostpeer();
void cmdcancel(int sig);       // SIGINT while waiting: records the interrupt
int mygetc();                  // next byte, -1 at the end or an error, -2 interrupted
// Translated console output of one reply byte (reset 1 starts afresh); -1 on overflow.
int xlatec(int reset, int ch, int rcs, int lcs);
void parsefeat(const char *line);
int strgetc();                 // next byte of the text at xgnbp, -1 at its end
int strputc(char c);           // appends to rfnbuf at rfnptr; -1 once 4095 are held
extern const char *xgnbp;
extern char *rfnptr;

// The verbosity a command runs with: vbm (-1 the setting), forced on by debugging and off
// when quiet or the transfer display is up.
int ftp_vbmode(int vbm);
// The text of file set `from` in file set `to` (through UCS-2); the text unchanged when
// either set cannot be converted.
std::string ftp_xlate(const char *text, int from, int to);
// 1 when replies are protected by GSSAPI (a mechanism in force and no TLS).
int ftp_gssprot();
// A command line as the logs and the screen may show it: the argument of PASS and ACCT
// (any case) is "XXXX" unless the log-in is anonymous.
std::string ftp_logline(const char *line);
// Resets the read buffer (a new or closed connection).
void ftp_rdreset();
