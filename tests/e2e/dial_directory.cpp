// The dialing directory and number conversion as a user meets them: DIAL of a directory
// name with a local and an international number, LOOKUP of unique and ambiguous names,
// converting an old-format directory, \fdialconvert, SET DIAL TEST and RESTRICT, and the
// defaults taken from the environment.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include "modempeer.h"
#include "ptydriver.h"

namespace {

// Runs the program on small generated scripts and checks what it prints, its exit status and the
// files it leaves. A test writes a dialing directory into its temporary directory, and script()
// puts the commands in main.tv beside it and runs them to the end. The first test has a scripted
// modem, whose command log shows the numbers as dialed; the others work without one and read the
// conversions from the output.
bool has(const std::string &s, const std::string &t) { return s.find(t) != std::string::npos; }

// The repeated name gives office two numbers, one inside area code 212 and one abroad. "bob" is
// also the beginning of "bobby", so the full name must pick one entry, while "bo" fits both.
const char *directory =
    "; the office and two people\n"
    "office +1 (212) 555-1234\n"
    "office +44 (020) 7946 0000\n"
    "bob 5551111\n"
    "bobby 5552222\n";

e2e::RunResult script(e2e::TempDir &dir, const std::string &text,
                      const std::vector<std::string> &env = {}) {
    // Overwrites the script of an earlier call but leaves other files alone, so a second run in
    // the same test sees what the first one left on disk.
    dir.write("main.tv", text);
    e2e::RunOptions o;
    o.env = env;
    return e2e::run({e2e::build_path(), "-Y", "+", dir.file("main.tv")}, "", o, 30000);
}

}  // namespace

TEST(DialDirectory, DialsEachNumberOfAnEntryConverted) {
    std::signal(SIGPIPE, SIG_IGN);
    e2e::TempDir dir;
    dir.write("dial.dir", directory);
    e2e::ModemOptions o;
    // One answer for each of the two numbers. As the first is busy and retries is 1, the program
    // has to move on to the second.
    o.dial = "BUSY,BUSY";
    e2e::ModemPeer modem(dir.path(), o);
    auto r = script(dir, "set exit warning off\nset exit hangup off\nset hints off\n"
                         "set dial directory " + dir.file("dial.dir") + "\n"
                         "set dial country-code 1\nset dial area-code 212\nset dial retries 1\n"
                         "set line " + modem.device() + "\nset speed 9600\nset dial hangup off\n"
                         "dial office\nexit \\v(dialstatus)\n");
    EXPECT_EQ(r.status, 22) << r.output;
    std::vector<std::string> dials;
    // Keeps the commands that begin with ATD; the modem's log holds its other commands too.
    for (const auto &c : modem.commands())
        if (c.rfind("ATD", 0) == 0) dials.push_back(c);
    // With country code 1 and area code 212 the first number is local and loses its +1 (212). The
    // second is international: prefix 011, then 44, then 20 without the leading zero of (020),
    // then 7946 0000.
    EXPECT_EQ(dials, (std::vector<std::string>{"ATDT555-1234\r", "ATDT01144207946 0000\r"}))
        << r.output;
}

TEST(DialDirectory, LookupUniqueAndAmbiguousNames) {
    e2e::TempDir dir;
    dir.write("dial.dir", directory);
    auto r = script(dir, "set dial directory " + dir.file("dial.dir") + "\n"
                         "set dial country-code 1\nset dial area-code 212\n"
                         "lookup bob\nlookup bo\nif fail echo AMBIGUOUS\nlookup office\n"
                         "lookup nobody\nif fail echo NOTFOUND\n"
                         "lookup +1 (415) 555-1212\n"
                         "echo [\\fdialconvert(+1 (800) 555-1212)]\nexit\n");
    EXPECT_TRUE(has(r.output, " 1 telephone number found for \"bob\":")) << r.output;
    EXPECT_TRUE(has(r.output, "5551111")) << r.output;
    EXPECT_FALSE(has(r.output, "5552222")) << "bobby is not bob: " << r.output;
    EXPECT_TRUE(has(r.output, " Lookup: \"bo\" - ambiguous\n")) << r.output;
    // The capitals come from the script's own IF FAIL line, so this checks that LOOKUP set a
    // failure status as well as printing its lower-case message.
    EXPECT_TRUE(has(r.output, "AMBIGUOUS")) << r.output;
    EXPECT_TRUE(has(r.output, " Lookup: \"nobody\" - not found\n")) << r.output;
    EXPECT_TRUE(has(r.output, "NOTFOUND")) << r.output;
    EXPECT_TRUE(has(r.output, " 2 telephone numbers found for \"office\":")) << r.output;
    EXPECT_TRUE(has(r.output, "=>  555-1234")) << r.output;
    EXPECT_TRUE(has(r.output, "=>  01144207946 0000")) << r.output;
    // Another area in the same country: the long-distance prefix 1, then 415, then the local part
    // as written.
    EXPECT_TRUE(has(r.output, "+1 (415) 555-1212  => 1415555-1212")) << r.output;
    EXPECT_TRUE(has(r.output, "[1800555-1212]")) << r.output;
}

TEST(DialDirectory, OldFormatDirectoryIsConvertedAndKept) {
    e2e::TempDir dir;
    dir.write("old.dir", "work 5551212 2400 even the office\nhome 5553434 9600 none\n");
    auto r = script(dir, "set dial directory " + dir.file("old.dir") + "\n"
                         "set dial convert-directory on\nlookup work\nlookup home\nexit\n");
    EXPECT_TRUE(has(r.output, "Saving old directory as")) << r.output;
    EXPECT_TRUE(has(r.output, "5551212")) << r.output;
    EXPECT_TRUE(has(r.output, "5553434")) << r.output;
    std::string now = dir.read("old.dir");
    EXPECT_TRUE(has(now, "; Name")) << now;
    // An old entry is name, number, speed, parity and comment. The new format has no place for
    // speed and parity, so they move behind the semicolon with the comment.
    EXPECT_TRUE(has(now, "work             5551212              ;  2400 even   the office")) << now;
    // The original is kept unchanged under the backup name, byte for byte.
    EXPECT_EQ(dir.read("old.dir.~1~"), "work 5551212 2400 even the office\nhome 5553434 9600 none\n");
    // Once converted, the file reads as the current format: no second conversion.
    auto again = script(dir, "set dial directory " + dir.file("old.dir") + "\n"
                             "set dial convert-directory on\nlookup work\nexit\n");
    EXPECT_FALSE(has(again.output, "Saving old directory")) << again.output;
    EXPECT_TRUE(has(again.output, "5551212")) << again.output;
}

TEST(DialDirectory, TestModeRestrictionsAndEnvironmentDefaults) {
    e2e::TempDir dir;
    dir.write("dial.dir", directory);
    // No modem and no line are set, because test mode shows the number without dialing. The
    // directory, country code and area code come from the environment alone. The macro puts 9
    // before its argument, turning 555-1234 into 9555-1234, and the restriction drops the number
    // abroad.
    auto r = script(dir,
                    "define outside return 9\\%1\nset dial macro outside\n"
                    "set dial test on\nset dial restrict long-distance\ndial office\n"
                    "echo STATUS \\v(dialstatus)\n"
                    "echo [\\v(d$cc)] [\\v(d$ac)] [\\v(d$ip)] [\\v(d$lp)]\nexit\n",
                    {"T_DIAL_DIRECTORY=" + dir.file("dial.dir"), "T_COUNTRYCODE=1",
                     "T_AREACODE=212"});
    EXPECT_TRUE(has(r.output, "Restricted: +44 (020) 7946 0000, skipping...")) << r.output;
    EXPECT_TRUE(has(r.output, "TESTING...")) << r.output;
    EXPECT_TRUE(has(r.output, " Number: \"555-1234\" => \"9555-1234\"")) << "the dial macro: "
                                                                         << r.output;
    EXPECT_TRUE(has(r.output, "STATUS 22")) << r.output;
    EXPECT_TRUE(has(r.output, "[1] [212] [011] [1]")) << r.output;
}

TEST(DialDirectory, RefusalsBeforeDialing) {
    e2e::TempDir dir;
    // Each refused step leaves its own mark: status 1 without a modem type, 2 with a type but no
    // line. The two refused DIALs do not count as dialed numbers, so REDIAL has nothing to repeat
    // even with test mode on.
    auto r = script(dir, "set modem type none\ndial 5551212\necho S1 \\v(dialstatus)\n"
                         "set modem type generic\ndial 5551212\necho S2 \\v(dialstatus)\n"
                         "set dial test on\nredial\nset dial country-code +1\nset dial area-code (212)\n"
                         "set dial dial-command ATDT\nexit\n");
    EXPECT_TRUE(has(r.output, "Sorry, you must SET MODEM TYPE first")) << r.output;
    EXPECT_TRUE(has(r.output, "S1 1")) << r.output;
    EXPECT_TRUE(has(r.output, "Sorry, you must SET LINE or SET HOST first")) << r.output;
    EXPECT_TRUE(has(r.output, "S2 2")) << r.output;
    EXPECT_TRUE(has(r.output, "?No DIAL command given yet")) << r.output;
    EXPECT_TRUE(has(r.output, "?Sorry, country code must be numeric\n(please omit the plus sign)"))
        << r.output;
    EXPECT_TRUE(has(r.output, "?Sorry, area code must be numeric\n(please omit the parentheses)"))
        << r.output;
    EXPECT_TRUE(has(r.output, "?Dial-command must contain \"%s\" for phone number.")) << r.output;
}
