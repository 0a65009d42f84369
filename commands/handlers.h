// The command handlers that live beside the dispatcher, by family.  Each takes the
// command code, parses the rest of the command itself and returns an int with the
// meanings of docmd (commands/docmd.h).
#pragma once

// commands/macro.cpp: DO, macro invocation by name, blocks, labels, GOTO, S-expressions.
int domacro(int cx);         // DO (50), "{" (202), and unknown words
int dolabel(int cx);         // ":" (46)
int dogotocmd(int cx);       // GOTO (47), FORWARD (105), _FORWARD (129)
int dosexpcmd(int cx);       // "(" (230)

// commands/basic.cpp: printing, leaving, command files and the script-control words.
int doechocmd(int cx);       // ECHO, XECHO, VOID
int docomment(int cx);       // COMMENT, "#", ";"
int doexitcmd(int cx);       // EXIT, QUIT
int dotakecmd(int cx);       // TAKE
int doreturncmd(int cx);     // RETURN
int doendcmd(int cx);        // END, POP, STOP
int docontinue(int cx);      // CONTINUE, FAST, CAUTIOUS, ROBUST
int doshiftcmd(int cx);      // SHIFT
int dostatus(int cx);        // STATUS, SUCCEED, FAIL
void doend(int status);      // ends the current macro for END and POP

// commands/script.cpp: writing, evaluating, the recursive prompt, arrays, dates, APC and
// the command-line command.
int dowrite(int cx);         // WRITE (65), WRITELN (97)
int doeval(int cx);          // EVALUATE (104), _EVALUATE (207)
int doprompt();              // PROMPT (227)
int doarraycmd(int cx);      // ARRAY (208)
int dodate(int cx);          // DATE (127)
int doapc(int cx);           // APC (95)
int docmdline(int cx);       // the command-line command (126)
struct keyword_entry;
extern const keyword_entry writab[];    // WRITE destinations, sorted
extern const int nwritab;
extern const keyword_entry arraytab[];  // ARRAY operations, sorted
extern const int narraytab;

// Runs the command loop until the macro level drops back to `level`, with the protocol
// engine whenever the loop hands over a start state.
void runtolevel(int level);

// commands/srvcmds.cpp: server control, transfer mode, ADD and REMOVE.
int dobye(int cx);           // BYE (0)
int dofinish(int cx);        // FINISH (12)
int dologin(int cx);         // LOGIN (163)
int dologout(int cx);        // LOGOUT (164)
int doremote(int cx);        // REMOTE (26)
int doserver(int cx);        // SERVER (29)
int doepacket(int cx);       // E-PACKET (79)
int dopsend(int cx);         // PSEND (102)
int domode(int cx);          // ASCII, TEXT (115), BINARY (116)
int doeightbit(int cx);      // EIGHTBIT (135)
int doaddrem(int cx);        // ADD (124), REMOVE (151)
