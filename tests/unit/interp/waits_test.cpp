/*
 * Runs tod2sec over clock strings: a lone number counts as hours, 60 is still accepted for minutes
 * and seconds (10:60:60 gives 36000 + 3600 + 60), and empty or null text yields -3, not -1.
 */
#include "interp/waits.h"

#include <gtest/gtest.h>

namespace {

TEST(Waits, TimesOfDay) {
    const struct {
        const char *text;
        int secs;
    } cases[] = {
        {"0", 0},          {"7", 25200},       {"23", 82800},       {"12:30", 45000},
        {"1:2", 3720},     {"1:2:3", 3723},    {"23:59:59", 86399}, {"10:60:60", 39660},
        {"10:30:00 x", 37800}, {"", -3},       {"x", -1},           {"123", -1},
        {"1:", -1},        {"1:61", -1},       {"1:2:61", -1},      {"1:2:3x", -1},
        {"12:345", -1},    {"-1", -1},         {"1 ", -1},
    };
    for (const auto &c : cases) EXPECT_EQ(tod2sec(c.text), c.secs) << c.text;
    EXPECT_EQ(tod2sec(nullptr), -3);
}

}  // namespace
