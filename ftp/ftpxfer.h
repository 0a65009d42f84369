// FTP transfer requests of one file: downloads with RETR (restarted with REST) and the
// listings' data into a file, a command or the screen (recvrequest); uploads with STOR,
// STOU or APPE, restarted by SIZE and APPE (sendrequest); the keyboard poll both use.
//
// Invariants:
// - Ctrl-C only records (cancelrecv, cancelsend); each stage returns on it and its guard
//   runs the stage's clean-up, which settles the owed reply (ABOR for a download).
// - An upload whose write, flush or source read failed fails whatever the server says,
//   and its source is never touched.
#pragma once

#include <string>

extern int out2screen;       // the file being downloaded goes to the screen
extern int ftprecvret, ftpsndret;
extern int ftp_syserr;       // the system error of the last transfer's local failure (0 none)

int recvrequest(const char *cmd, const char *local, const char *remote, const char *mode,
                int ignored, int restart, const char *pipename, int xlate, int lcs, int rcs);
int sendrequest(const char *cmd, const char *local, const char *remote, int xlate, int lcs,
                int rcs, int restart);
int iscanceled();            // 1 when the current file is to be cancelled (X, Z keys)
int xxout(char c);           // the upload's output function for translated text
int scrnout(char c);         // onto the console
int pipeout(char c);         // into the file layer's output buffer of an output pipe
int netgetc();               // the next byte of the download's data connection
void cancelrecv(int sig);
void cancelsend(int sig);

// Text-mode line ends.  A download turns CR LF into LF, drops CR before NUL and a CR
// before any other byte, and counts line feeds that came without a CR.
struct ftp_txtin {
    bool cr = false;
    long bare = 0;
    void feed(const char *p, int n, std::string &out);
};
// An upload puts a CR before every line feed.
void ftp_txtout(const char *p, int n, std::string &out);
// The size in a SIZE reply line ("213 digits", a CR may end it); 0 for anything else or
// a value that does not fit.
long ftp_sizereply(const char *line);
