// HELP and its texts: the topic of a command, SET parameter, REMOTE subcommand, FILE
// operation, built-in function or command-line option; INTRO and NEWS; the pager that
// every long text goes through.
#pragma once

#include "core/keywords.h"

// A help text by the word it answers; the text's lines are separated by line feeds.
struct helptopic {
    const char *word;
    const char *text;
};
extern const helptopic cmdhlp[];     // commands, by their cmdtab word
extern const int ncmdhlp;
extern const helptopic sethlp[];     // SET parameters, by their prmtab word
extern const int nsethlp;
extern const helptopic rmthlp[];     // REMOTE subcommands, by their remcmd word
extern const int nrmthlp;
extern const helptopic filhlp[];     // FILE operations, by their fctab word
extern const int nfilhlp;
extern const helptopic fnchlp[];     // built-in functions, by their fnctab word
extern const int nfnchlp;
// Texts with behaviour of their own.
extern const char *const tophlp, *const hmxxcon, *const hxxdef, *const hxxdot,
    *const hxxshe, *const hmhset, *const hmhrmt, *const hxxfile, *const hrset,
    *const hmfword, *const introtxt, *const newstxt;
extern const char *const cmdlhlp[];  // the command-line overview, a line array
// Words of the tables that have no help (commands and parameters).
extern const char *const nohlpcmd[], *const nohlpset[];
extern const int nnohlpcmd, nnohlpset;

// Confirms the command and prints the text between empty lines; 0 or the parse result.
int hmsg(const char *text);
// Confirms the command and prints the lines (ended by an empty one), paged: an element
// counts one line plus its inner line feeds.  0, or the parse result.
int hmsga(const char *const *lines);
int dohlp(int cx);                   // HELP, from its topic on
int dointro();                       // INTRO
int donews();                        // NEWS
