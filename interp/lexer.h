// The command lexer: the command buffers, the prompt, and the reading of one word (field)
// at a time, first from text already in `cmdbuf` and then from the console, with echo,
// editing keys, "?" help and Esc/Tab completion, continuation lines, brace blocks,
// comments and backslash quoting.
//
// Invariants: a command holds at most CMDBL characters; an atom at most ATMBL.  Characters
// taken from the buffer are never echoed and never act as editing keys.  When the user
// edits text that was already parsed, the lexer answers -1 and the caller parses the
// command again from its start (`cmres`).
//
// Field-end codes of `gtword`: 0 blank, 1 end of command, 2 Esc, 3 "?", 4 switch ended by
// ':' or '=', -1 reparse, -3 start packet seen, -4 end of input, -9 too long (reported),
// -10 timeout.  A keyboard interrupt (sig_int_pending) makes it return -9 at once with
// nothing printed; the guard that runs the command loop reports it.
#pragma once

constexpr int CMDBL = 32763;      // longest command
constexpr int CMDBUFL = 32767;    // size of the command-sized buffers
constexpr int ATMBL = 10238;      // longest atom
constexpr int ATMBUFL = 10242;    // size of the atom-sized buffers
constexpr int PROMPTL = 1024;     // longest prompt
constexpr int PROMPTBUFL = 1028;

// Buffers, allocated once by cmsetup (cmini calls it).
extern char *cmdbuf;   // the command being typed or parsed
extern char *savbuf;   // a command pushed back to be read next (pushcmd)
extern char *atmbuf;   // the atom: the word just read
extern char *atxbuf;   // the evaluated atom
extern char *atybuf;   // scratch copy when the atom is copied onto itself
extern char *filbuf;   // file-name completion
extern char *cmprom;   // the prompt as shown (evaluated)
extern char *cmprxx;   // the prompt as set

// Lexer state.
extern char *bp;       // where the next character goes in cmdbuf
extern char *pp;       // start of the word being read
extern char *np;       // start of the next word to parse
extern char *cmbptr;   // copy of np for other modules
extern int cc;         // length of the atom copied last
extern int inword;     // a word has begun
extern int cmflgs;     // how the last word ended: 0 blank, 1 eol, 2 Esc, 3 "?", -1 reparse, -2 error, -5 after cmres
extern char brkchar;   // the character that ended the last word
extern int crflag, qmflag, esflag;   // last word ended by eol, "?", Esc
extern int swarg;      // the next word is the value of a switch (continues the same word)
extern int ungw, cmfsav;             // a word pushed back by ungword, with the saved cmflgs
extern int pushc;      // one pushed-back input character (0 none)
extern int chsrc;      // the current character came from the console
extern int dpx;        // the lexer echoes typed characters
extern int blocklvl;   // brace blocks left open at line ends
extern int linebegin;  // nothing typed on the current line yet
extern int newcmd;     // the command has not been offered to the recall ring yet
extern int cmnocon;    // the command came from a macro or file: its end is a line end, never the console
extern int psetf;      // a prompt was set
extern const char *dfprom;   // "Command? "

// Settings.
extern int quoting;    // backslash quoting, comments and "?" help (cmdsquo)
extern int cmdmsk;     // mask applied to console characters (255 or 127)
extern int timelimit;  // seconds to wait for input; 0 forever
extern int cmdadl;     // autodownload detection at the prompt
extern int cmfldflgs;  // flags of the current field: 1 = '(' ')' group instead of '{' '}'
extern int askflag;    // an ASK-type question is being answered
extern int cmd_quoting;   // SET COMMAND QUOTING
extern int lexfast;       // text already in the buffer is read in one scan where that gives
                          // the same as the character loop (tests turn it off to compare)

// The preprocessor every field parser takes (normally the backslash evaluator): evaluates
// `src` at *out with *room characters of room; 0 or -1.
using preprocessor_fn = int (*)(const char *src, char **out, int *room);

int cmsetup();                 // 0, or -1 when a buffer can't be allocated
void cmini(int echo);          // start a new command
void cmres();                  // rewind parsing to the start of cmdbuf
void cmsetp(const char *text); // set the unevaluated prompt
void cmsavp(char *buf, int size);
const char *cmgetp();
void prompt(preprocessor_fn f);
void pushcmd(const char *text);
void pushqcmd(const char *text);

int gtword(int swmode);
// The rest of a command already in the buffer, read in one scan where that ends as reading
// it word by word would: gtword's line-end code (1, or -9 reported) with *start at its
// first word; -1, nothing read, when it must be read word by word.
int gtrest(char **start);
int setatm(const char *text, int mode);   // 0 one word, 1 whole text, 2 switch name
int addbuf(const char *text);
int ungword();
void unungw();
const char *cmpeek();
char cmgbrk();
int cmdsquo(int value);
int cmdgquo();
int cmdgetc(int timeout);
void untab(char *text);

// Echo helpers shared by the field parsers.
void cmdecho(char c, int erase);
void cmdnewl(char c);
void cmdchardel();
void bleep();                  // BEL when tt_bell is set
int cmdconchk();
void cmdrepaint();             // the prompt and the command so far, after help output
