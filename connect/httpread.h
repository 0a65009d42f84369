// The HTTP reply reader: reply heads (status line, headers, interim 1xx heads), bodies
// framed by length, by chunks or by the close, and the proxy's reply to CONNECT, all read
// from a byte source so that the same code runs on the connection and on a buffer.
//
// A reply is trusted for nothing: a line over HTTP_LINEMAX bytes, a head or trailer over
// HTTP_HEADMAX bytes, a Content-Length that is not one 64-bit number, and a chunk size
// line that is not hexadecimal end the reading with a "?" message and a protocol error.
#pragma once

#include <ctime>
#include <string>
#include <vector>

constexpr int HTTP_LINEMAX = 1024;        // longest head line
constexpr int HTTP_HEADMAX = 64 * 1024;   // longest head or trailer
constexpr int HTTP_MAXLINES = 64;         // reply lines kept for an array

// Results of the readers.
enum : int {
    HR_OK = 0,
    HR_LOST = -1,    // the connection ended or failed (the bytes so far stand)
    HR_BAD = -3,     // the reply broke its framing (message shown)
    HR_INTR = -4,    // Ctrl-C
    HR_WRITE = -5,   // the sink refused bytes (message shown)
};

// Where reply bytes come from.  inc: a byte, -1 timeout, -2 closed, -4 interrupted;
// read: 1..n bytes, or those codes.
struct http_src {
    int (*inc)(void *ctx);
    int (*read)(void *ctx, char *buf, int n);
    void *ctx;
};
// The open HTTP connection as a byte source, with no time limit.
http_src http_connsrc();
// A byte source on a buffer (tests and fuzzing): the end of the buffer is the close.
struct http_bufsrc {
    const char *p;
    size_t n;
    size_t at = 0;
    http_src src();
};

struct http_reply {
    bool seen = false;        // a status line arrived
    std::string status;       // its text after the version ("404 Not Found")
    int code = 0;
    bool closeconn = false;   // "Connection: close"
    bool chunked = false;
    long long length = -1;    // Content-Length, -1 none
    time_t date = 0, lastmod = 0;
    std::vector<std::string> lines;   // the final head's lines, the empty last one included
};

// One line without its CR LF: HR_OK, HR_LOST (nothing or part of a line came), HR_BAD
// (too long), HR_INTR.  *count adds the bytes taken.
int http_readline(http_src &s, std::string &line, long *count);
// The head of the final reply, interim 1xx heads skipped; every header noted in r.
int http_readhead(http_src &s, http_reply &r);
// One header line noted in r; HR_BAD for a bad Content-Length.
int http_noteline(http_reply &r, const std::string &line);

// Where body bytes go: 0, or -1 when they cannot be taken.
struct http_sink {
    int (*put)(void *ctx, const char *buf, int n);
    void *ctx;
};
// The body of the reply r (whose head has been read); trailers of a chunked body are
// noted in r.  HR_OK only for a whole body; HR_LOST is a short body (message shown).
int http_readbody(http_src &s, http_reply &r, http_sink &out);
// Whether the reply r carries a body after a request of method.
bool http_hasbody(const http_reply &r, const char *method);
// The size line of a chunk: HR_OK with *size, HR_BAD (not hex, too long), HR_LOST, HR_INTR.
int http_chunksize(http_src &s, long long *size);

// The proxy's reply to CONNECT, read one byte at a time: 0 the tunnel stands (2xx), -1
// refused or no status, HR_INTR, HR_LOST, HR_BAD.  Lines kept in lines when given.
int http_proxyreply(http_src &s, std::vector<std::string> *lines);

// A server's text as it may be shown: control characters made visible.
std::string http_visible(const std::string &s);
// A path as it goes into a request line: blanks and controls as %XX.
std::string http_pathenc(const char *path);
// Whether a text may go into a request: no CR, LF or NUL.
bool http_clean(const char *s);
