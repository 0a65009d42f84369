// Console-side services that several subsystems share: the "more?" pager,
// printable forms of bytes, the local host name, the time of day, the SHOW
// lines of the escape character and the modem signals, the CONNECT trigger
// matcher, the default device name and the text of the last system error.
//
// dbchr, vx_time and vx_errstr return static buffers valid until their next
// call.
#pragma once

#include <cstddef>

// Asks "more? "; 1 to go on, 0 to stop.  Never asks when paging is off, in
// the background, or while the service configuration file, the login hook or
// an APC string runs.  In service mode an idle timeout or lost input ends
// the program.
int askmore();
// What the pager and the host name need of the floors above, registered by start-up;
// a test may put its own reader in.  Until registered: no reader (the pager stops), no
// time limit, no APC string, no full host names.
extern int (*askmore_getc)(int timeout);     // the keyboard reader, the command parser's
struct conutil_ops {
    int (*idlelimit)();                      // the service's idle limit, seconds; 0 none
    int (*apcbusy)();                        // 1 an APC string runs, 2 an autodownload
    const char *(*fqhostname)(const char *host);   // the full name of a node, or NULL
};
void conutil_register(const conutil_ops &ops);

const char *dbchr(int c);             // "~" for the high bit, "^X" for controls
void vxhost(char *buf, size_t size);  // this computer's name, "" when unknown
const char *vx_time();                // "hh:mm:ss" now
int shoesc(int code);                 // the SHOW line of the escape character; 0
void shomdm();                        // the SHOW lines of the modem signals
int autoexitchk(int c);               // index of the trigger c completes, or -1
const char *ttgtpn();                 // the default communication device
const char *vx_errstr();              // the system's text for errno
