// The program's entry point; everything it does lives in the library.
#include "core/startup.h"

int main(int argc, char **argv) { return vxmain(argc, argv); }
