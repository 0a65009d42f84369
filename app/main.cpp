// The program's entry point; everything it does lives in the library.
#include "app/startup.h"

int main(int argc, char **argv) { return vxmain(argc, argv); }
