// Debug and session logs, the LOG command, the openers and closers of the
// debug, packet, session and transaction logs, and the debug dumps of the
// Send-Init parameters.
//
// Every subsystem traces through dodebug(); the call tests deblog and debok
// inline, so a closed log costs one test and no call.  Callers whose
// arguments are costly to build test deblog themselves first.
//
// Nothing written to any log may carry a password: whoever logs text that
// holds one passes it through logmask() first.
#pragma once

#include <string>
#include <string_view>

// Record kinds of dodebug().
enum : int {
    DEB_CHAR = 0,    // label=character (control characters spelled ^X, ~^X)
    DEB_HEX = 1,     // label:text:0xNN
    DEB_STR = 2,     // label[text] dumped, at most debxlen characters
    DEB_NSTR = 3,    // label[text] dumped, exactly n characters (-n: always "..")
    DEB_LABEL = 4,   // the label alone
    DEB_NUM = 5,     // label=number
    DEB_TEXT = 6,    // label[text]
    DEB_TEXTNUM = 7  // label[text]=number
};

extern int deblog;        // debug logging on (a file may be closed when records go to syslog only)
extern int debses;        // SET DEBUG SESSION: the session's bytes and negotiations shown (0)
extern int debok;         // 0 suspends debug records while the log stays open (password entry)
extern int debxlen;       // characters shown by a DEB_STR dump (54)
extern char debfil[4097]; // names of the open logs, empty when closed
extern char pktfil[4097];
extern char sesfil[4097];
extern char trafil[4097];
extern int pktlog;        // packet log open
extern int seslog;        // session log open
extern int sessft;        // session-log format: 0 text, 1 binary, 99 debug
extern int slogts;        // text session log with time stamps
extern int tsstate;       // inside a session-log line that is already stamped

int dodebug_rec(int kind, const char *label, const char *text, long n);

// One debug record; always 0.
inline int dodebug(int kind, const char *label, const char *text = "", long n = 0) {
    if (!deblog || !debok) return 0;
    return dodebug_rec(kind, label, text, n);
}
// A hex dump of n bytes; 0.
int dohexdump(const char *label, const char *data, int n);

// Session log.
void logchar(char c);
void logstr(const char *s, int n);
void setseslog(int on);

// Openers: a name beginning with "|" is a pipe to the command that follows.
// Positive when open, 0 for an empty name or a failure.
int debopn(const char *name, int append);
int pktopn(const char *name, int append);
int sesopn(const char *name, int append);
int traopn(const char *name, int append);

// Opens a log channel on a file (appending or new) or, for a name beginning
// with "|", on a pipe to the command after it; keeps the name in namebuf.
// 1 open, 0 not (an empty name, or "?name - error" printed).
int logopen(int chan, const char *name, int append, char *namebuf);

// The CLOSE command's log cases: which 0 debug, 1 packet, 2 session,
// 3 transaction, 5 read file, 6 write file, 8 connection log.
int doclslog(int which);

// The text with every occurrence of the secret replaced by as many
// asterisks; the text unchanged when the secret is empty.
std::string logmask(std::string_view text, std::string_view secret);
