// Helpers the transfer handlers share (SEND, GET, REMOTE and their settings, and the FTP
// client's GET and PUT families).
#pragma once

#include <string>

#include "interp/lexer.h"

// The rest of a switch's value: help, default, evaluated (f) or literal (NULL).  Each
// returns the parser's code (0 or more on success) and leaves the field in *out.
int swfield(const char *help, const char *dflt, preprocessor_fn f, std::string &out);
// A count that no switch may make negative or too large for a long: 0, -9 after
// "?Out of range - ...", or the parser's negative code.  max < 0: no upper bound.
int swcount(const char *help, const char *dflt, long max, long &out);
struct switchset;
// A switch text that must be given: "required" (a message) when it is missing, else the
// text without one level of braces stored in slot v when not empty.  0, -9 or the
// parser's negative code.
int swtext(switchset &pv, int v, const char *help, preprocessor_fn f, const char *required);
// An /EXCEPT pattern (required, at most 256 characters) stored in slot v: 0, -9 or the
// parser's negative code.
int swexcept(switchset &pv, int v);
// A date-time switch (/AFTER and its kin) converted and stored in slot v: 0, -9 after
// "?Date-time required" or the date's message, or the parser's negative code.
int swdate(switchset &pv, int v);
// The array an /ARRAY value names ("a", "a[2:3]" or "\&a[...]"): its index with the
// bounds given (-1 when not), or -9 after "?Bad array" or "?No such array".
int swarrayref(const std::string &text, int &lo, int &hi);
// A /FILTER text (refused without shell access, and without a file-name variable) stored
// in slot v: 0, -9 or the parser's negative code.
int swfilter(switchset &pv, int v, const char *help);
// A copy of the text without one level of braces.
std::string unbrace(const std::string &text);
// True when evaluating the template changes it (it holds variables such as
// \v(filename)).
bool hasvariables(const std::string &text);
// True when the text holds a backslash followed by a lower-case v.
bool hasvref(const std::string &text);
// True when a command sent by the remote host must not do what this one asks (touch
// local files, start programs): it is then refused silently.
bool hostforbids();
// True while the service daemon's permission word forbids the action for this side.
bool srvdenied(int perm);

// Saves the transfer settings a SEND or GET may change in their save slots and takes
// g_proto (send: SEND's slots, else GET's).
void savexfer(bool send);
// Loads a ptab row into the live settings as SEND /PROTOCOL and GET /PROTOCOL do.
void loadproto(int p);
// Creates a missing directory with its parents ("/" appended when missing); false when
// it cannot be created.
bool makedir(const std::string &dir);
