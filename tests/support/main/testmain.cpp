// The main of every test program: the lower floors get the higher floors' functions
// registered as the program's start-up registers them, so that what a test runs in its
// own process (the way out, the interrupt trap, opening a network line) does what the
// program does.
#include <gtest/gtest.h>

#include "app/register.h"

int main(int argc, char **argv) {
    vxregister();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
