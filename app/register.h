// The program's wiring: the functions of the higher floors that the lower floors call
// through the tables they own (the way out, the interrupt trap).  `vxregister` runs
// first in vxmain, before anything can exit or be interrupted; test programs that reach
// those paths run it too.
#pragma once

void vxregister();
// The protocol engine's and the transfer display's part (register_xfer.cpp).
void vxregister_xfer();
