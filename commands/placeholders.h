// Placeholders for parts of the command set nobody is building yet: the
// least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

#include "commands/locus.h"          // autolocus, setlocus: built
#include "commands/show/showcmd.h"    // gfmode: built

// Interrupts and exit: what they reset and record of the command set.
#include <cstdio>
#include "commands/transfer/xfersave.h"   // ftreset: built
extern int cmdstats[256];    // uses per command code; [0] is -1 before the first command
#include "commands/learn.h"   // learning, learnfp, learncmd: built

// Least behaviour until the FILE commands are built: the file fields' refusal code.
extern int z_error;

#include "commands/prompted.h"   // readtext, readpass: built

// Start-up: the banner file and directory messages.
// Shows a text file on the console; 1 when shown, 0 when it cannot be, -2 for no name.
int dotype(const char *path, int page, int used, int count, const char *pattern, int width,
           const char *prefix, int incs, int outcs, const char *outfile, int number);

// Dispatcher: what it uses of parts of the command set not built yet.
#include "commands/set/setline.h"   // hupok: built
#include "commands/transfer/transfer.h"   // dormt, setgen, the send list: built

#include "commands/show/showscript.h"   // showarray: built
// Attribute packets: the mail and print dispositions of SEND /MAIL and /PRINT (rprintf,
// rmailf, optbuf) are in commands/transfer/transfer.h.

// Connections: the Telnet encryption type of the connection switches, the SSH command.
#include "connect/telnet.h"   // cx_type: built
#include "commands/set/setkrb.h"   // sshcmd: built
// The server's GET of several names: splits a list of names separated by blanks into
// msfiles and cmlist (commands/filelist.h).
#include "commands/filelist.h"
#include "commands/set/setscript.h"   // debses, sexpecho: built
// REMOTE DIRECTORY and DIRECTORY: the default options.
extern int dir_head;         // a heading and a summary (0)
extern int dir_back;         // backup files listed (1)
extern int dir_dots;         // dot files listed: -1 as SET MATCH DOTFILE says

// HELP, until it is built: hands HELP FTP and HELP SET FTP on, refuses the rest.
int dohlp(int cx);
// Confirms the command and prints the lines (ended by an empty one), paged; 0.
int hmsga(const char *const *lines);
// Built-in variables and functions and SHOW: the settings and reports of commands not
// built yet.
#include "commands/set/setenv.h"   // editor, browser, tempdir and their options: built
extern char editfile[4097];  // the last file edited, "" none
extern char browsurl[4096];  // the last URL browsed, "" none
#include "core/console.h"   // prmbuf: built
extern int typ_lines, typ_mtchs;   // lines shown and lines matched by the last TYPE

// Least behaviour until the FILE channels are built: no channel is ever open.
extern int z_maxchan;        // channels, -2 until the first FILE OPEN
extern int z_filcount;       // the result of the last FILE COUNT
const char *vxferror(int code);                 // the message of a FILE error code
int z_getmode(int channel);  // open-mode bits (0x40 at end of file), 0 not open, -4 range
int z_getpos(int channel);
int z_getline(int channel);
int z_getfnum(int channel);
int z_in(int channel, char *buf, int size, int count, int mode);   // count, -2 eof, or error
int z_out(int channel, const char *text, int count, int mode);     // count or error
#include "commands/show/showcmd.h"   // showooa
#include "commands/show/showscript.h"   // shokeycode: built
