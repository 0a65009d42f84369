// The words of settings in the reports, including the answers for values out of range.
#include "core/showtext.h"

#include <gtest/gtest.h>

TEST(ShowHelpers, TextsOfSettings) {
    EXPECT_STREQ(showooa(0), "off");
    EXPECT_STREQ(showooa(2), "automatic");
    EXPECT_STREQ(showooa(3), "(unknown)");
    EXPECT_STREQ(showooa(-1), "(unknown)");
    EXPECT_STREQ(pathval(4), "auto");
    EXPECT_STREQ(pathval(3), "unknown");
    EXPECT_STREQ(gfmode(6, 1), "TENEX");
    EXPECT_STREQ(gfmode(1, 0), "binary");
    EXPECT_STREQ(gfmode(2, 0), "");
    EXPECT_STREQ(showstring(nullptr), "(null)");
    EXPECT_STREQ(showoff(5), "on");
}
