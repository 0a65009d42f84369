// Placeholders for parts of the command set nobody is building yet: the
// least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

// Automatic switching of the file-management locus (SET LOCUS AUTO).
extern int autolocus;
// Sets the command locus (1 local, 0 remote), announcing it when asked.
void setlocus(int locus, int announce);
// The name of a transfer mode: 0 "text", 1 "binary", 6 "tenex" (upper case when upper).
const char *gfmode(int mode, int upper);

// Interrupts and exit: what they reset and record of the command set.
#include <cstdio>
void ftreset();              // restores the settings one transfer command changed
extern int learning;         // a LEARN script is being recorded
extern FILE *learnfp;        // the LEARN script, NULL when none
extern int cmdstats[256];    // uses per command code; [0] is -1 before the first command

// Least behaviour until LEARN is built: the command is not recorded.
void learncmd(const char *text);

// Least behaviour until the FILE commands are built: the file fields' refusal code.
extern int z_error;

#include "commands/prompted.h"   // readtext, readpass: built

// Start-up: the banner file and directory messages.
// Shows a text file on the console; 1 when shown, 0 when it cannot be, -2 for no name.
int dotype(const char *path, int page, int used, int count, const char *pattern, int width,
           const char *prefix, int incs, int outcs, const char *outfile, int number);

// Dispatcher: what it uses of parts of the command set not built yet.
extern int locus;            // where file-management commands act: 1 local, 0 remote
extern int sexpecho;         // SET SEXPRESSION ECHO: 0 off, 1 on, 2 automatic
int hupok(int x);            // 1 when it is all right to leave a connection that may be open
int dormt(int rcode);        // sends the REMOTE request of that REMOTE code

// Command-line options: the generic server request of -f.  Builds the request letter and
// each non-empty field (a length character, then the text) into its own buffer, points
// cmarg at it and returns the start letter 'g', or 'E' when the fields do not fit.
int setgen(char type, const char *arg1, const char *arg2, const char *arg3);

// The send list of ADD SEND-LIST, read by the file sender: one node per entry.
struct sendlist_node {
    char *name;                // file specification (may be a wildcard)
    int type;                  // transfer mode, copied into binary
    char *as;                  // as-name, NULL none
    sendlist_node *next;
};
extern sendlist_node *filehead;   // the list, NULL while empty
extern sendlist_node *filenext;   // the next node to send

// Least behaviour until SHOW ARRAYS is built: ARRAY SHOW is refused.
int showarray();

// Connections: the Telnet encryption type of the connection switches, the SSH command.
extern int cx_type;          // 0 automatic, 999 none, else a cipher type
extern char *sshcmd;         // SET SSH COMMAND, NULL for the built-in one
