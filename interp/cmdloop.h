// The command loop and the command-source stack: `parser` reads one command at a time
// from the current source (the prompt, a command file or a macro), hands its keyword to
// the dispatcher and repeats; levels are pushed by TAKE, DO, macro calls and PROMPT and
// popped when used up, on RETURN/END/STOP, on errors as SET TAKE/MACRO ERROR say, and
// after an interrupt.  Also the interpreter's one-time initialisation (`cmdini`) with
// the buffers and tables it allocates.
//
// Invariants: level 0 is the prompt and is never popped; valid levels are 0..CMDSTKL-1.
// Every per-level resource (TAKE files, macro texts and return values, LOCAL lists,
// LOCAL arrays) is reachable from globals, so dostop can release it from anywhere.
// A keyboard interrupt only sets sig_int_pending: the loop sees it at the top of every
// pass and returns 0; the start-up guard then calls fixcmd, which runs "on_ctrlc" once
// and unwinds every level.
#pragma once

#include "core/keywords.h"

constexpr int CMDSTKL = 184;      // command levels, the prompt included
constexpr int MAXTAKE = 54;       // open command files
constexpr int LINBUFSIZ = 32774;  // `line` and `tmpbuf`
constexpr int INPBUFSIZ = 4097;   // `inpbuf` and `apcbuf`
constexpr int TOLVRCL = 4096;     // longest init-file name

// Sources of a level.
enum : int { SRC_PROMPT = 0, SRC_TAKE = 1, SRC_MACRO = 2 };
// Flag bits of a level: commands from an APC string; the command-line actions; and, only
// as an instruction to dodo, keep the level's return value (the control macros).
enum : int { CF_APC = 1, CF_CMDLINE = 4, CF_KEEPRV = 16 };

struct cmdstk_entry {
    int source;   // SRC_*
    int level;    // TAKE-file index or macro level at push time; 0 for the prompt
    int flags;    // CF_APC, CF_CMDLINE
};

extern cmdstk_entry *cmdstk;      // CMDSTKL entries
extern int cmdlvl;                // current level, 0 the prompt
extern int maclvl;                // current macro level, -1 none
extern int xcmdsrc;               // source of the command being run: 0, 1 TAKE, 2 macro
// Per-level settings, CMDSTKL entries each, indexed by cmdlvl.  A push gives the new
// level ifcmd 0 and iftest 0, copies count, intime, inpcas, takerr and merror from the
// level below, and keeps the current `quiet` in xquiet.
extern int *ifcmd, *iftest, *count, *intime, *inpcas, *takerr, *merror, *xquiet;
extern char *prstring[CMDSTKL];   // prompt to restore when the level is current again
extern int lastcmd[128];          // per macro level: code of its last command
extern int nulcmd;                // the loop runs in mode 2 (every command a comment)
extern int repars;                // the dispatcher asks for the command to be parsed again
extern int xxdot;                 // the command began with the "." token (DEFINE)
// 1 while a command that may go on into a terminal session runs (set by the dispatcher):
// the connection openers print no "connected" line then.
extern int fnsuccess;             // cleared by a built-in function that failed
extern int fnerror;               // SET FUNCTION ERROR: such a failure fails the command
extern int getcmd, sndcmd;        // the last command was GET-class / SEND-class
extern int doconx;
extern int cmdstats[256];         // uses per command code; [0] is -1 before the first command
extern char lblbuf[50];           // the label of the last GOTO or FORWARD
// Settings of the loop.
extern int cm_retry;              // SET COMMAND RETRY: re-offer a bad command for editing
extern int mecho;                 // SET MACRO ECHO
extern int tra_cmd;               // SET TRACE COMMAND-LEVEL
extern int hints;                 // SET HINTS
// 0 sends every command through the parser, as the shortcuts must match it (tests).
extern int quickcmds;

// Buffers and tables made by cmdini.
extern char *line, *tmpbuf;       // LINBUFSIZ scratch buffers
extern char *inpbuf, *inpbp;      // the INPUT buffer and its start
extern int inbufsize;             // INPBUFSIZ - 1
extern char *apcbuf;              // APC command text, INPBUFSIZ
extern keyword_entry *spdtab;     // SET SPEED keywords
extern int nspd;
extern char *t_info_dir;          // documentation directory, ending in "/", or NULL
extern const char vxprompt[];     // the default prompt "(\v(dir)) Tolvex>"

void cmdini();                    // once per run; out of memory is fatal

// What the loop hands to the command set above it, registered by start-up.  Until then
// every command is invalid, no transfer settings are kept from one command to the next,
// and no Telnet transfer server runs to be stopped.
struct cmd_ops {
    int (*run)(int cx);           // runs a parsed command (its results: commands/docmd.h)
    void (*xferreset)();          // puts back what a transfer command changed for itself
    void (*ztvstop)();            // stops this side's Telnet transfer server if it runs
};
extern cmd_ops cmdops;
void cmd_register(const cmd_ops &ops);

// Mode 0: interactive, returns only with a start letter (or 0 after an unwinding).
// Mode 1: runs until the level current at entry is gone, or a start letter.
// Mode 2: every command read is a comment.  Returns sstate.
int parser(int mode);
int cmdsrc();                     // 0 prompt, 1 TAKE, 2 macro, -1 other
int getncm(char *buf, int max);   // next command of the current macro: 0, -1 exhausted
// Pushes a level with the per-level values; the new cmdlvl, or -1 when it would reach
// CMDSTKL (nothing changed).  Callers print their own refusal.
int pushclvl(int source, int level, int flags);
int popclvl();                    // the new cmdlvl
int iseom(const char *text);      // 1 when only blanks, controls and commas are left
int prepop();                     // pops used-up levels; the new cmdlvl
int dostop();                     // pops every level and parser state; 0
void fixcmd();                    // recovery after an interrupt
void shostack();                  // the "Command stack:" lines, without the heading

extern const char *userv;   // this module's version text (SHOW VERSIONS)
