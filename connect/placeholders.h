// Placeholders for the connections subsystem, each the least behaviour its
// callers need until that subsystem is built.  Append-only.
#pragma once

// The fully qualified form of a host name, or NULL; a static result.
const char *vxgetfqhostname(const char *name);

// Console, interrupts and exit: what they use of the connection layer.
extern int apcactive;        // commands come from an APC string
int mdmhup();                // hangs up a modem by command
int tn_snaws();              // sends the window size over Telnet (NAWS)
int rlog_naws();             // sends the window size over rlogin
extern char tn_env_job[64], tn_env_acct[64], tn_env_prnt[64], tn_env_disp[64];
extern char *tn_env_sys;     // "UNIX"
extern char *tn_loc;         // the LOCATION environment value, heap string

// Least behaviour until Telnet is built: an IAC sequence is taken as a doubled IAC (3).
int tn_doop(int c, int echo, int (*readfn)(int));
