// The HTTP command (commands/http.cpp).
#pragma once

#include "core/keywords.h"

extern const keyword_entry httptab[];     // the subcommands
extern const int nhttptab;
extern const keyword_entry httpswtab[];   // the switches before them
extern const int nhttpswtab;


int dohttp();   // parses and runs one HTTP command; sets success
// 1 when the rest of an HTTP command line (after the word HTTP) carries a user name or a
// password (/USER, /PASSWORD, a URL with a password): such a line is never recorded.
int httpnorecall(const char *rest);
