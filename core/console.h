// The console half of the system layer: start-up of the process (`sysinit`),
// console modes, console reads and writes, foreground/background and job
// control, the line and console signal handlers, window size, the set-uid
// and set-gid bracket (`priv_*`), and the printf family `vxxprintf`,
// `vxxfprintf` and `vxxperror` that the whole program uses.
//
// Invariants:
// - Signal handlers here only record the signal in the sig_*_pending flags of
//   core/globals.h; the work the signal asks for runs later, outside the
//   handler, through chkintr() (core/interrupts.h).  Handlers are installed
//   without SA_RESTART, so a blocked read, write, open or connect returns EINTR.
// - In service mode (`inserver`) the console is the connection on descriptor
//   0/1: output is Telnet text (CR LF, CR NUL, IAC doubled), converted in
//   chunks of at most CONTN_CHUNK bytes; one formatted text of more than 4095
//   characters ends the program (doexit(1, 1)).
// - Privileges are off except between priv_on() and priv_off(); every child
//   process calls priv_can() before it runs anything.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <sys/types.h>

// What the console asks of the session layers (in service mode, and when the window
// changes), registered by start-up; the stream's encryption is the line's (core/ttio.h).
// Until then nothing goes to a peer.
struct con_sessionops {
    void (*winsize)();                   // the new window size goes to the peer
    void (*envdefaults)();               // the Telnet environment values from the process's
    int (*binary)();                     // this side sends Telnet BINARY
};
extern con_sessionops consession;
void con_register(const con_sessionops &ops);

using sig_handler = void (*)(int);

// ---- State other modules read (defined in console.cpp) ---------------------

extern int vxxech;            // 1 while the program echoes console input itself
extern volatile sig_atomic_t cc_int;   // set by cctrap() while a line is being opened
extern int iniflags;          // file-status flags of descriptor 0 at start, -1 unknown
extern char cttnam[4097];     // name of the controlling terminal
extern char startupdir[4097]; // directory at start, always ending in "/"
extern int vxmaxfiles;        // sysconf(_SC_OPEN_MAX)
extern char unm_mch[66], unm_nam[66], unm_rel[66], unm_ver[66];   // uname()
extern char uidbuf[256];      // the local user name, also SET LOGIN USERID
extern char pwbuf[256];       // SET LOGIN PASSWORD
extern int pwflg;             // a password was given
extern int pwcrypt;           // the password is kept encoded
extern char prmbuf[256];      // SET LOGIN PROMPT
extern int tt_rows, tt_cols;  // screen size, -1 unknown
extern int tt_xpixel, tt_ypixel;
extern int cmd_rows, cmd_cols;   // command-screen size (24, 80), updated on window change
extern int pty_fork_pid;      // command running on a pseudo-terminal, -1 none
extern int ttpid;             // child serving a pipe connection, 0 none
extern char *xpacket;         // growable scratch buffer for encrypting output
extern int nxpacket;          // its size
extern int jc;                // job control available
// While the protocol engine serves on the line the console writes to, every printing call
// here writes nothing: between the packets the client must see nothing but packets.
extern int conmute;

// ---- Start and end ---------------------------------------------------------

int sysinit();                // 0; exits with status 1 on a privilege failure
void syscleanup();            // restores descriptor 0's flags, kills the pipe child

// ---- Console modes ---------------------------------------------------------

int congm();                  // save the modes once: 1 now, 0 earlier, -1 not possible
int concb(char esc);          // character (cbreak) mode; tcsetattr() result or 0
int conbin(char esc);         // binary (raw) mode
int conres();                 // the original modes
// While a transfer takes its keys (on 1), character mode passes Ctrl-C and the quit
// character as data instead of raising signals; on 0 puts character mode back as it was.
int conkeys(int on);
int conbgt(int flag);         // decides `backgrd` and `jc`
void conint(sig_handler onint, sig_handler onstop);   // catch SIGINT/SIGTSTP/SIGTERM
void connoi();                // ignore interrupts
int psuspend(int flag);       // stop the process group; -1 when disabled or failed

// ---- Console output: the count written or a negative value ----------------

int conoc(char c);
// One byte of a stream of text (a reply from the far end): buffered with what vxxprintf
// writes, so that a reply costs no system call per byte and keeps its place among the
// messages.  1, or -1.
int conputc(char c);
int conxo(int n, const char *buf);
int conol(const char *s);     // NULL or "" writes nothing and returns 0
int conoll(const char *s);    // the text and CR LF
int conola(const char *const *list);   // up to a NULL or empty entry; 0, or -1

// ---- Console input ---------------------------------------------------------

int conchk();                 // bytes waiting at the keyboard
// One byte (0-255) from the console, waiting at most timo seconds (timo < 1:
// no limit).  -1 read error or end of file; -2 its own timeout, and also when
// an interrupt or a guard's timeout is pending (sig_int_pending or
// sig_alrm_pending then stays set for the guard: a caller tells the cases
// apart by these flags).  Leaves no alarm or handler behind.
int coninc(int timo);

// ---- Window size ------------------------------------------------------------

int ttgwsiz();                // 1 known, 0 or -1 not; sets tt_rows, tt_cols, pixels
int xttgwsiz();               // the same from LINES and COLUMNS only

// ---- Signals ----------------------------------------------------------------

// Install `h` for `sig` without SA_RESTART (so blocking calls see EINTR) and
// return the handler that was in force.  Every handler of the program goes
// in through here or conint().
sig_handler vxsignal(int sig, sig_handler h);
extern int sigchanges;        // counts the changes of a signal's handler made here
void timerh(int sig);         // SIGALRM: records sig_alrm_pending
void xtimerh(int sig);        // the same (kept for the line-close stages)
void cctrap(int sig);         // SIGINT while opening a line: only sets cc_int
void sighup(int sig);         // records sig_hup_pending; chkintr() then exits (xferend() in a transfer)
void termtrap(int sig);       // SIGTERM in a transfer: records it and interrupts the transfer
// After a transfer: ends the program when a SIGTERM or a hang-up came while it ran (the
// transfer has unwound as for an interrupt, its files closed).
void xferend();
void winchh(int sig);         // records sig_winch_pending; chkintr() then resizes
void conwinch();              // the deferred work of a window change
void sighupexit();            // the deferred work of a hang-up: doexit(1, -1)
void ignorsigs();             // ignore SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, saving them
void restorsigs();            // put the saved ones back (children, before exec)

// Timed sections of the line layer: ttimon(secs) arms a timeout of secs
// seconds for the blocking call that follows (an earlier alarm is kept and
// re-armed with what is left of it); ttimoff() ends the innermost section
// that ttimon() opened and returns 1 when that section's time ran out (its
// SIGALRM is then consumed: sig_alrm_pending cleared), else 0.  ttimoff()
// without an open section only returns 0.
int ttimon(int secs);
int ttimoff();

// ---- Privileges ---------------------------------------------------------------

int priv_ini();               // bits of priv_off, plus 4 when set-uid to root
int priv_on();                // 0; 2 setgid failed; 1 setuid failed
int priv_off();               // bit 1 setuid failed, bit 2 setgid failed
// Gives every privileged id up for good (setresgid, then setresuid: real,
// effective and saved) and checks that none can be regained; 0 or the
// failure bits of priv_off.  Every child calls it before running anything.
int priv_can();
int priv_chk();               // priv_off, and priv_can when something is left
int priv_opn(const char *path, int flags);   // open() with privileges on
int real_uid();

// ---- Printing -----------------------------------------------------------------

int vxxprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int vxxfprintf(FILE *fp, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int vxxvfprintf(FILE *fp, const char *fmt, va_list ap);
void vxxperror(const char *text);

// Service-mode text conversion, as vxxprintf uses it: turns n bytes into
// Telnet text (LF -> CR LF unless after CR, CR x -> CR NUL x unless x is LF
// or `binary`, a final CR -> CR NUL unless `binary`, IAC doubled) and hands
// it to `out` in chunks of at most CONTN_CHUNK bytes.  Returns the total
// handed on, or the first negative result of `out`.
constexpr int CONTN_CHUNK = 4094;
using contn_sink = int (*)(const char *buf, int n, void *ctx);
long contntext(const char *s, long n, int binary, contn_sink out, void *ctx);

int is_a_tty(int fd);          // isatty, but always 1 in service mode
