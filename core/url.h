// URLs given as the first command-line argument: the parse into url_info and the service
// table (what they do is app/urlopen.h's).
//
// A URL's user, password and path are data: they never become command text, and the
// password reaches no log, macro or recall.
#pragma once

#include "core/keywords.h"

struct url_info {
    char *saved;       // the whole URL
    char *service;     // the scheme before the first ":"
    char *usr, *psw;   // user and password, NULL when not given
    char *hos, *port;  // host and port or service name
    char *path;        // beginning with "/"
};
extern url_info g_url;                        // the command-line URL

extern const keyword_entry urltab[];          // ftp 1, http 2, https 3, ztvd/tolvex 4, telnet 5
extern const int nurltab;

int urlparse(const char *text, url_info *u);  // 1 when the text is a URL, else 0
