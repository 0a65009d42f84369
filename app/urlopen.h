// What a command-line URL does once parsed (core/url.h): a "ztvd:" URL's requests and the
// FTP personality's connection.
//
// A URL's user, password and path are data: they never become command text, and the
// password reaches no log, macro or recall.
#pragma once

void dourl();                                 // acts on g_url after cmdlin
int xx_ftp(const char *host, const char *port);   // 1 connected, 0 no host, -1 failed
