// The program's wiring: the functions of the higher floors that the lower floors call
// through the tables they own (the way out, the interrupt trap).  `vxregister` runs
// first in vxmain, before anything can exit or be interrupted; test programs that reach
// those paths run it too.
#pragma once

void vxregister();
void vxregister_vars();   // the built-in variables' and functions' floors; vxregister calls it

// The FTP client takes over the commands routed to it (app/register_ftphandoff.cpp).
void vxregister_ftphandoff();
// The parts of SET, SHOW, HELP and the command-line command owned by ftp/ and app/;
// called by vxregister.
void vxregister_settings();
// The parts of vxregister kept in files of their own.
void vxregister_connect();  // the security and FTP steps connections start
void vxregister_engine();   // the protocol engine's tables (app/register_engine.cpp)
void vxregister_linesec();   // the security steps of the network line openers
// The protocol engine's and the transfer display's part (register_xfer.cpp).
void vxregister_xfer();
// The interpreter's tables (app/register_interp.cpp); called by vxregister.
void vxregister_interp();
