// Program start-up: personalities, the pre-scan of the arguments, the banner, the main loop.
#pragma once

int vxmain(int argc, char **argv);   // the body of main; never returns normally
