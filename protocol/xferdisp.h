// The transfer display: vxscreen, the one entry point through which the protocol engine
// and the FTP client report every event of a transfer, rendered in the chosen style
// (serial dots and packet letters, one self-overwriting CRT line, a brief line per file,
// or the full-screen form of protocol/fullscreen.h); the keys a user may press during a
// transfer (chkint) with their help line (intmsg); the per-file header, the progress
// update and the protocol-error report; the reasons for skipping a file.
//
// Invariants:
// - Text from the peer (names, messages, error texts) reaches the terminal with its
//   control characters made visible ("^[" for ESC): a peer never writes escape sequences
//   to the user's terminal.
// - Sizes, positions, percentages and rates are 64-bit (long).
// - Called only from the one thread, between packets; chkint waits for a key only when one
//   is already waiting.
#pragma once

#include <cstddef>

// Screen objects: the first argument of vxscreen.
constexpr int SCR_FILENAME = 1;   // the file's name
constexpr int SCR_ASNAME = 2;     // the name it is stored or sent under
constexpr int SCR_FILESIZE = 3;   // its size (the number)
constexpr int SCR_XHEADER = 4;    // the header of a transfer shown as text
constexpr int SCR_ST = 5;         // status: the character is a SCRST_ code, the text a message
constexpr int SCR_PT = 7;         // a packet: the character its type, the number its sequence
constexpr int SCR_DONE = 8;       // the end of the transaction
constexpr int SCR_ERROR = 9;      // an error text
constexpr int SCR_WARN = 10;      // a warning text
constexpr int SCR_TEXT = 11;      // text, no line end
constexpr int SCR_NEWLINE = 12;   // text starting on a new line
constexpr int SCR_ENDLINE = 13;   // text followed by a line end
constexpr int SCR_NUMBER = 14;    // a number and its label
constexpr int SCR_CLOSE = 15;     // close the full-screen display
constexpr int SCR_CWD = 16;       // the current directory

// Status codes: the character of SCR_ST.
constexpr int SCRST_OK = 0, SCRST_DISCARDED = 1, SCRST_INTERRUPTED = 2, SCRST_SKIPPED = 3;
constexpr int SCRST_ERROR = 4, SCRST_REFUSED = 5, SCRST_INCOMPLETE = 6, SCRST_MESSAGE = 7;
constexpr int SCRST_SIMULATED = 8;

// Display styles, the values of fdispla.
constexpr int XYFD_N = 0, XYFD_S = 1, XYFD_C = 2, XYFD_R = 3, XYFD_B = 4;

extern int fdispla;          // the display style (2, full screen)
extern long cps, oldcps;     // rate of the current file, and at its last update
extern long peakcps;         // highest rate of the transaction
extern int repaint;          // the full-screen form is to be drawn again
extern int hpos;             // output column the serial and CRT styles (and SHOW's word
                             // lists) count
extern int newdpy;           // the per-file header is still to be printed

// Skip reasons, the number of SCR_ST with SCRST_SKIPPED and SCRST_SIMULATED.
extern const char *const skreason[];
extern const int nskreason;  // 15
const char *gskreason(int n);   // the text of reason 1..14, "" otherwise

void vxscreen(int f, char c, long n, const char *s);   // shows one event (NULL text: empty)
int chkint();                // 0, or -1 when the user asked to stop the transaction at once
void intmsg(long n);         // the help line of the keys: n 1 (the server -1); other n a blank
void dpyinit();              // the per-file header of the serial and CRT styles
void showpkt(char c);        // progress: 0 on each data packet, 'Z' the file's final update
void ermsg(const char *text);   // reports a protocol error

// The text with its control characters made visible ("^[", "^?"; a C1 control "M-^[")
// in buf, at most n - 1 characters; buf.
char *vxvisible(const char *s, char *buf, std::size_t n);

// What the displays show of the session beside the transfer: the FTP client's and the
// network's state.  The floors above fill it at start-up; until then each entry answers
// as if there were no FTP client and no network.
struct xferdisp_ops {
    int (*ftpdebug)();                   // SET FTP DEBUG
    const char *(*ftphost)();            // the FTP server's name, NULL unknown
    const char *(*ftpsystem)();          // the FTP server's system type, "" unknown
    void (*ftpcharsets)(int *local, int *remote);   // FTP's file and server sets, -1 none
    int (*ftpsecure)();                  // 1 while the FTP connection is protected
    const char *(*localaddr)();          // this side's address (looked up once), ""
};
extern xferdisp_ops xdispops;
void xferdisp_register(const xferdisp_ops &ops);
