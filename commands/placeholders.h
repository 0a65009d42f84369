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

#include "commands/filechan.h"   // z_error: built

#include "commands/prompted.h"   // readtext, readpass: built

#include "commands/files/files.h"   // dotype, dir_*, typ_lines, typ_mtchs: built

// Dispatcher: what it uses of parts of the command set not built yet.
#include "commands/set/setline.h"   // hupok: built
#include "commands/transfer/transfer.h"   // dormt, setgen, the send list: built

#include "commands/show/showscript.h"   // showarray: built
// Attribute packets: the mail and print dispositions of SEND /MAIL and /PRINT (rprintf,
// rmailf, optbuf) are in commands/transfer/transfer.h.

// The SSH command.
#include "commands/set/setkrb.h"   // sshcmd: built
// The server's GET of several names: splits a list of names separated by blanks into
// msfiles and cmlist (commands/filelist.h).
#include "commands/filelist.h"
#include "commands/set/setscript.h"   // debses, sexpecho: built

#include "commands/help.h"   // dohlp, hmsga: built
// Built-in variables and functions and SHOW: the settings and reports of commands not
// built yet.
#include "commands/set/setenv.h"   // editor, browser, tempdir and their options: built
#include "commands/syscmds.h"   // editfile, browsurl: built
#include "core/console.h"   // prmbuf: built

#include "commands/filechan.h"   // z_error, z_maxchan, z_filcount, z_... and vxferror: built
#include "commands/show/showcmd.h"   // showooa
#include "commands/show/showscript.h"   // shokeycode: built
