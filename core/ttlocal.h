// State shared by the files of the line layer only (ttline.cpp, ttmodes.cpp,
// ttio.cpp, ttpty.cpp); nothing outside them includes this.
#pragma once

#include <termios.h>

// The line's modes: as found at open, the packet-mode copy, the terminal-mode
// copy, scratch.  Every speed change is made in all four.
extern struct termios ttold, ttraw, tttvt, ttcur;
extern char ttnmsv[4097];    // name of the open line as given to ttopen
extern int nodelay_sav;      // TCP no-delay setting to restore on reset, -1 none
extern int gotsigs;          // modem signals were read since the last open or close
extern int curcarr;          // carrier state last applied, -2 unknown after open
extern int fdin, fdout;      // a command on pipes: read side (ttyfd), write side

int tt_wfd();                // the descriptor writes go to
bool tt_network();           // a network connection (not a command line)
bool tt_tcp();               // a TCP/IP network connection
// A serial device or console that has termios modes: not network, not a
// command line, not an inherited descriptor that is no terminal.
bool tt_serial();
