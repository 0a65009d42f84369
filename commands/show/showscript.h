// SHOW reports on the command language: macros, variables, arguments and arrays, the
// built-in variables and functions, the script, command, INPUT and OUTPUT settings, a
// key's mapping, the status and the count (commands/show/showscript.cpp).
#pragma once

// vxxprintf for texts of any length: written in pieces, since in service mode a single
// text of more than 4095 characters would end the program.
int shoprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
constexpr int SHOPIECE = 2048;

extern int slc;              // lines the definition printer has written since a pause

// Prints "name = definition", one top-level command a line (ended by ",-"), broken at
// the screen width; pauses as the paging rules say.  0, or -1 when the user stopped.
int shomac(const char *name, const char *definition);
int showarray();             // SHOW ARRAYS and ARRAY SHOW: parses its own fields
void shokeycode(int c);      // what key code c is mapped to
void shoinput();             // the INPUT settings lines
void shooutput();            // the OUTPUT settings lines

// The reports of the SHOW table.
int shomacros();             // parses its own fields
int shoglobals();
int shoargs();
int shovariables();          // parses its own fields
int shofunctions();
int shoscripts();
int shocommand();
int shoinputrep();
int shooutputrep();
int shokey();                // parses its own fields
int shostatus();             // 0: the status is left as it was
int shocount();
