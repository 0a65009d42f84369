// The program's wiring: the functions of the higher floors that the lower floors call
// through the tables they own.  `vxregister` runs first in vxmain, before anything can
// exit or be interrupted; the test programs and fuzz targets run it too.  It fills the
// core floor's tables itself and calls one function per higher floor, each in
// app/register_<floor>.cpp.
#pragma once

void vxregister();
void vxregister_protocol();   // the engine's and the transfer displays' tables
void vxregister_interp();     // the command loop's, IF AVAILABLE's and the variables' tables
void vxregister_connect();    // the Telnet option engine's and line openers' security, CLOSE
void vxregister_commands();   // the FTP hand-over, SET/SHOW/HELP FTP, the options
