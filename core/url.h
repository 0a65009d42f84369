// URLs given as the first command-line argument: the parse into url_info, the service
// table, what a "ztvd:" URL does (`dourl`) and the start of an FTP personality's
// connection (`xx_ftp`).
//
// A URL's user, password and path are data: they never become command text, and the
// password reaches no log, macro or recall.
#pragma once

#include "interp/keywords.h"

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
void dourl();                                 // acts on g_url after cmdlin
int xx_ftp(const char *host, const char *port);   // 1 connected, 0 no host, -1 failed
