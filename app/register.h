// The program's wiring: the functions of the higher floors that the lower floors call
// through the tables they own (the way out, the interrupt trap).  `vxregister` runs
// first in vxmain, before anything can exit or be interrupted; test programs that reach
// those paths run it too.
#pragma once

void vxregister();
// The interpreter's tables (app/register_interp.cpp); called by vxregister.
void vxregister_interp();
