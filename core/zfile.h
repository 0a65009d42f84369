// File channels, command pipes and shell commands: the z family's channel layer.
//
// Every file, log and command pipe is reached through one of ZNCHANNELS numbered channels.
// The file being sent moves through zinbuffer (32768 bytes) and the file being received
// through zoutbuffer (zobufsize bytes); the protocol engine takes and puts bytes inline on
// the cursors below (zgetbyte / zputbyte), refilling with zinfill and flushing with zoutdump.
// Every child process started here gives up privileges (priv_can) before it runs anything,
// and a child whose exec fails exits 127.
#pragma once

#include <cstdio>
#include <ctime>

#include "core/globals.h"

// Channel numbers.
constexpr int ZCONSOLE   = 0;   // the console terminal
constexpr int ZSTDCHAN   = 1;   // standard input (reading) or standard output (writing)
constexpr int ZINFILE    = 2;   // file or command being sent, or read as transfer input
constexpr int ZOFILE     = 3;   // file being received
constexpr int ZDEBUGLOG  = 4;
constexpr int ZTRANSLOG  = 5;
constexpr int ZPACKETLOG = 6;
constexpr int ZSESSLOG   = 7;   // written with unbuffered writes
constexpr int ZSYSFN     = 8;   // never opened itself: the stream of the open input command pipe
constexpr int ZREADFILE  = 9;   // OPEN READ
constexpr int ZWRITEFILE = 10;  // OPEN WRITE / OPEN APPEND
constexpr int ZMISCFILE  = 11;
constexpr int ZCONNLOG   = 12;
constexpr int ZNCHANNELS = 13;

constexpr int ZINBUFSIZ = 32768;  // size of zinbuffer
constexpr int ZOBUFSIZ  = 32768;  // default of zobufsize

// The output-file block that the protocol engine fills before zopeno.
// Only disp changes what zopeno does; type and charset are traced.
struct fileinfo {
    int blksize;        // block size
    int charset;        // file character set
    int reclen;         // record length
    int org;            // file organisation
    int recfm;          // record format
    int cctrl;          // carriage control
    int type;           // 0 text, otherwise binary
    int disp;           // 1 append, 0 create or overwrite
    const char *os_specific;  // always ""
    int spare;                // always 0
};

struct fileattr;  // the attribute record of the protocol engine; passed through unused

// Channel state.
extern FILE *fp[ZNCHANNELS];      // NULL while closed
extern int ispipe[ZNCHANNELS];    // 1 while the channel is a command pipe
extern int pid;                   // child feeding the input command pipe, 0 none
extern int pexitstat;             // status of the last piped or shell command (-2 none yet)

// Transfer buffers (zinbuffer, zoutbuffer and zobufsize live in core/globals.h).
extern char *zinptr;              // next byte of zinbuffer
extern int zincnt;                // bytes left in zinbuffer
extern char *zoutptr;             // next free byte of zoutbuffer
extern int zoutcnt;               // bytes held in zoutbuffer
extern int zofbuffer;             // 1: the received file is written buffered
extern int zofblock;              // 1: the received file is written blocking

extern int zchkid;                // 1: zchki accepts directories
extern int zchkod;                // 1: zchko accepts directory names

extern long iflen;                // size of the file last accepted by zchki, -1 after close
extern char nambuf[4100];         // tilde-expanded name last accepted by zchki
extern char fullname[4097];       // full path of the file last opened, "(pipe)" for an output pipe

// Results of the last zgetfs.
extern char linkname[4097];
extern int zgfs_link;
extern int zgfs_dir;
extern time_t zgfs_mtime;
extern int zgfs_mode;

// Opening and closing.
int zopeni(int n, const char *name);                                  // 1 opened, 0 failed
int zopeno(int n, const char *name, fileattr *zz, fileinfo *fcb);     // 1 opened, 0 failed
int zclose(int n);                // 1 closed, 0 not open, -1 error
int zclosf(int n);                // closes a command pipe: 1, or -1 (status not 0)
int chkfn(int n);                 // 1 open, 0 closed, -1 out of range

// Reading.
int zchin(int n, int *c);                 // 0 and the byte (0..255) in *c, -1 end or error
int zsinl(int n, char *s, int size);      // one line: 0, or -1 at end before any byte
int zxin(int n, char *s, int size);       // a block: the count read
int zinfill();                            // first byte of a refilled zinbuffer, -1 eof, -2 error, -3 no data yet

// Writing.
int zsout(int n, const char *s);          // 0, -1 (session log: the write result)
int zsoutl(int n, const char *s);         // zsout and a line feed
int zsoutx(int n, const char *s, int x);  // x, or -1 when fewer were written
int zchout(int n, char c);                // 0, -1
int zoutdump();                           // 0, -1

// SEND /ARRAY's source: the next byte of the array being sent (sndarray), -1 at its end.
// The transfer's byte pipes register it; until then an array sends nothing.
extern int (*zarraybyte)();

// The inline buffer protocols of the transfer files.
inline int zgetbyte() {
    return (--zincnt < 0) ? zinfill() : static_cast<unsigned char>(*zinptr++);
}
inline void zungetbyte() {
    zinptr--;
    zincnt++;
}
inline int zputbyte(int c) {
    *zoutptr++ = static_cast<char>(c);
    return (++zoutcnt >= zobufsize) ? zoutdump() : 0;
}

// File checks.
long zgetfs(const char *name);            // size, -1; sets linkname and zgfs_*
long zchki(const char *name);             // size of a readable file, -1 absent, -2 not regular, -3 no access
int zchko(const char *name);              // 0 could be created, -1 not
int zdelet(const char *name);             // unlink result
void getfullname(const char *name);       // fills fullname

// Commands.
int zxcmd(int n, const char *cmd);        // 1 opened, 0 failed, -1 refused
int zsyscmd(const char *cmd);             // raw wait status, -1
int zshcmd(const char *cmd);              // 1 status 0, 0 otherwise, -1 refused or fork failed
void z_exec(const char *prog, char **argv, int useline);  // returns only when exec fails
int zkself();                             // ends the parent login session; exits
int zchkpid(unsigned long xpid);          // 1 the process exists

extern const char *vxzv;   // this module's version text (SHOW VERSIONS)
extern const char *vxzsys;  // " Linux": the system it was built for
