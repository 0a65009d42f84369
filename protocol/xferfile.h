// Transfer files: the protocol engine's only way to open and close the file being sent
// (openi, clsif) and the one being received (opena, openo, opent, openc, vxopenx, clsof),
// the outcome reports of each file to the display and the transaction log, and the
// statistics of a file (fcps, fstats) and of a transaction (tstats).
//
// Invariants:
// - An Error packet sent or received (epktsent, epktrcvd) has already told the user: the
//   closes then report nothing more to the display or the brief log.
// - clsof never deletes data that was in the file before this transfer: an incomplete
//   append or resend is cut back to the length the file had when it was opened.
// - rf_err, epktmsg and refused point at static or long-lived text; nobody frees them.
#pragma once

#include "core/zattr.h"   // fileattr
#include "core/zfile.h"   // fileinfo

#include <string>

// Open and outcome state.
extern int i_isopen, o_isopen;   // the transfer input / output is open
extern int keep;                 // incomplete received files: 0 discard, 1 keep, 2 auto
extern char *rf_err;             // why the output could not be opened or the file is refused
extern char *refused;            // why the peer refused the file being sent
extern int dest;                 // received files go to: 0 disk, 1 screen, 2 printer, 3 nowhere
extern int sendmode;             // 0 normal, 2 RESEND, 3 PSEND
extern long sendstart;           // position sending started at (RESEND, PSEND)
extern long rs_len;              // length of the local file being resumed
extern int fncsav;               // collision action saved while a resend appends, -1 none
extern int hcflg;                // the input is a host command's output
extern int remfile, remappd;     // REMOTE output goes to a file; appended to it

// Names of the file being received and sent; the kept copies of the last good ones.
extern char *prfspec, *prrfspec;   // full local path and announced name being received
extern char *rfspec, *rrfspec;     // the same for the last file received completely
extern char *psfspec, *sfspec;     // full path of the file being sent; of the last one sent
extern char *psrfspec, *srfspec;   // the peer's name of the file being sent; of the last one

// File settings that fill the output-file block (SET FILE ...).
extern int fblksiz, frecl, forg, frecfm, fcctrl;

// Statistics.
extern long tfc;                 // file characters of the transaction (ffc: of the file)
extern double fsecs, fpfsecs;    // timer readings at the start of the file (whole, floating)
extern double fptsecs;           // elapsed time of the transaction
extern int xfsecs, tsecs;        // the same two elapsed times, whole seconds
extern int filcps, tfcps;        // characters per second of the last file / the transaction
extern int filcnt, filrej;       // files in the transaction; files refused
extern long fsize;               // size of the current file, -1 unknown

// Opening.  openi: 1 opened, 0 failed (epktmsg says why).
int openi(const char *name);
// opena: openo's result, 0 failed (rf_err says why), -17 when a resend finds the local
// file already complete.
int opena(const char *name, fileattr *zz);
// openo: 1 opened (or pretended open for a cancelled or discarded file), 0 failed.
int openo(const char *name, fileattr *zz, fileinfo *fcb);
int opent(fileattr *zz);         // output to the screen: the file layer's result, 0 failure
int openc(int n, const char *cmd);   // output into a command on channel n: zxcmd's result
int vxopenx();                   // a calibration run's output (nowhere): 1

// Closing.  The close results of the file layer (1 closed, 0 not open, -1 error).
int clsif();
int clsof(int incomplete);

// Removes an incompletely received file: one that was opened for append or resend is cut
// back to the length it had, any other is deleted.  The zdelet or truncate result.
int dropinc(const char *name);

// 1 when the ACK data asks to cancel the file (X) or the batch (Z).
int canned(const char *ackdata);

// The transaction-log lines of the transfer mode and character sets of the file.
void logxmode(bool sending);

void fcps();                     // rate of the file just ended
void fstats();                   // adds the file to the transaction, logs its size
void tstats();                   // rate of the transaction, verbose log summary
extern int tstaken;              // tstats ran for the current transaction

// 1 when the name has no directory part; 0 otherwise or for NULL and empty names.
int hasnopath(const char *name);


// Output into the mail command for the mail disposition (address, subject: the file's
// name) and into the print command for the print disposition (options, may be empty).
// The peer's texts reach the command as quoted literal arguments after "--"; an address
// or option beginning with "-" is refused.  openc's result, 0 refused (rf_err says why).
extern char *MAILCMD;            // the mail command, "mail"
int openmail(const char *address, const char *subject);
int openprnt(const char *options);

// The shell-quoted form of one argument: 'text', a quote written as '\''.
std::string shquote(const char *s);

// Evaluates a command or name template (a send or receive filter, a rename-to template)
// through the backslash evaluator, every \v(filename) replaced by name itself, shell-quoted
// when quote is set, so that the name is never evaluated.  The result goes to out (size
// characters and a NUL); false when it does not fit.
bool evaltemplate(const char *tpl, const char *name, bool quote, char *out, int size);

extern const char *fnsv;   // this module's version text (SHOW VERSIONS)
