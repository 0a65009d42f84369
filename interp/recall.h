// Command recall (the ring of commands typed at the keyboard, brought back with Ctrl-P and
// Ctrl-N, listed, saved and re-run by pattern) and the parser-state stack that lets code in
// the middle of parsing a command run a whole nested command and then go on.
#pragma once

#include <string>
#include <vector>

// Recall ring, oldest first, rlast + 1 entries; `rlast` the newest index (-1 empty), `current`
// the cursor.
extern std::vector<std::string> recall;   // at most cm_recall entries
extern int cm_recall;      // capacity (SET COMMAND RECALL-BUFFER-SIZE), default 10
extern int on_recall;      // recall is on for the current prompt
extern int in_recall;      // the ring exists
extern int rlast;
extern int current;
extern int last_recall;    // 1 back, 2 forward, 0 after a command was recorded
extern int no_recall;      // the command being parsed must not be recorded or logged
extern int force_add;      // record the next command whatever its source

int cmrini(int n);                 // 0, or 1 for a negative size (nothing changed); history is lost
void addcmd(const char *text);     // offer a finished command (NULL: cmdbuf)
const char *cmgetcmd(const char *pattern);
void cmaddnext();
void cmhistory();
int savhistory(const char *name, int append);   // 1, or 0 on failure

// Recall keys, called by the lexer: -1 when the line was replaced (the caller reparses),
// 0 when there was nothing to recall (the caller beeps and reads on).
int cmrecall_back();
int cmrecall_forward();

// Parser-state stack.
constexpr int CMDDEP = 64;
extern int cmddep;          // top index, -1 empty
int cmpush();               // 0, or -1 when full or out of memory
int cmpop();                // the new depth, or -1 when empty
