// Commands at the other end of the line: a command on a pseudo-terminal as
// the line itself (ttopen with NET_PTY calls do_pty), and REDIRECT, a local
// command run with its standard input and output on the open line.
//
// Pseudo-terminals come from posix_openpt (then /dev/ptmx; older master
// names only as fallbacks).  The child gives up privileges (priv_can), makes
// the slave its controlling terminal and signals the parent through a pipe
// before it runs the command, so that the command's first output is never
// lost.  `pty_fork_pid` (core/console.h) is the child; end_pty forgets it.
#pragma once

// Error numbers of the pseudo-terminal functions (0 is success).
constexpr int PTY_ERR_FSTAT = 44806913;     // the master's status could not be read
constexpr int PTY_ERR_NOPTY = 44806914;     // no free pseudo-terminal
constexpr int PTY_ERR_NAME = 44806915;      // the slave's name does not fit
constexpr int PTY_ERR_SLAVE = 44806916;     // the slave could not be opened
constexpr int PTY_ERR_CTTY = 44806918;      // no controlling terminal after opening the slave
constexpr int PTY_ERR_NONAME = 44806924;    // no slave name given

extern char *ptyver;         // the module's version text

int do_pty(const char *command);   // 0 with ttyfd the master, or -1
int end_pty();                     // forgets the pseudo-terminal; 0
// Opens a free master into *fd and puts the slave's name into name (size
// bytes); 0 or a PTY_ERR_ number.
int pty_getpty(int *fd, char *name, int size);
// REDIRECT: runs the command through "/bin/sh -c" with the line as its
// standard input and output; 1 when it exited with status 0, else 0.  Its
// status goes to pexitstat (-4 while it runs).
int ttruncmd(const char *command);
