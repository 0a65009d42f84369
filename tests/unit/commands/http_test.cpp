// The HTTP command's parsing: switches and operands with their messages (nothing is
// connected: every port here is closed), the service daemon's refusal, and which lines
// are kept out of recall and the logs.
#include "closedport.h"
#include "cmdrun.h"
#include "commands/http.h"
#include "connect/http.h"
#include "core/globals.h"
#include "interp/recall.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using cmdrun::dispatch;
using cmdrun::Outcome;

// Fixture for tests that go through the dispatcher: the command tables are set up by cmdini, and
// the globals the tests alter are handed to keep_ before the first of them is changed, so that one
// test's inserver or success does not reach the next.
class HttpCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        cmdini();
        keep_(inserver)(quiet)(success);
        quiet = 1;
    }
    cmdrun::Keep keep_;
};

TEST_F(HttpCommand, TablesAreSorted) {
    cmdrun::expect_sorted(httptab, nhttptab, "httptab");
    cmdrun::expect_sorted(httpswtab, nhttpswtab, "httpswtab");
}

TEST_F(HttpCommand, MissingAndBadOperands) {
    e2e::ClosedPort closed(false, true);
    const std::string url = "http://127.0.0.1:" + std::to_string(closed.number());
    // The members are std::string because one row joins url and a path at run time; a const char *
    // taken from that temporary would dangle once the table is built.
    struct Case {
        std::string cmd, said;
    } cases[] = {
        {"http get", "?Get what?\n"},
        {"http index", "?Get what?\n"},
        {"http head", "?Head of what?\n"},
        {"http delete", "?Delete what?\n"},
        {"http connect", "?Remote host[:port] is required\n"},
        {"http open", "?Open what?\n"},
        {"http open /tls", "?Open what?\n"},
        {"http /array:ab get /", "?Bad array name - \"ab\"\n"},
        {"http /array:&1 get /", "?Bad array name - \"&1\"\n"},
        {"http /array get /", "?Array name required\n"},
        {"http /toscreen:yes get /", "?This switch does not take an argument\n"},
        {"http open ftp://127.0.0.1/", "?Non-HTTP URL\n"},
        {"http open " + url + "/dir/x.txt", "?Directory/file path not allowed in HTTP OPEN URL\n"},
        {"http get ftp://127.0.0.1/x", "?Non-HTTP URL\n"},
        {"http delete telnet://127.0.0.1/x", "?Non-HTTP URL\n"},
    };
    for (const auto &c : cases) {
        // Raised before the call so that the 0 checked below must come from this command and not
        // from the row before it.
        success = 1;
        Outcome o = dispatch(c.cmd);
        EXPECT_EQ(o.said, c.said) << c.cmd;
        EXPECT_EQ(success, 0) << c.cmd;
    }
    EXPECT_EQ(http_isconnected(), 0);
    // Neither an IPv6 address nor a path with a colon is taken for a URL.
    for (const std::string &cmd : std::vector<std::string>{"http open [::1] " + closed.port(), "http get /a:b.txt",
                            "http open 127.0.0.1:" + closed.port()}) {
        Outcome o = dispatch(cmd);
        // Other text may well be printed, such as a failed connection's message; the test looks
        // just for the absence of the URL complaint.
        EXPECT_EQ(o.said.find("Non-HTTP"), std::string::npos) << cmd << ": " << o.said;
    }
}

TEST_F(HttpCommand, TheServiceDaemonRefusesEverySubcommand) {
    inserver = 1;
    // Lines with and without a URL, and CLOSE with no operand, must get the same refusal, so the
    // answer may not depend on what follows the subcommand.
    for (const char *cmd : {"http open 127.0.0.1 80", "http get /x", "http get http://127.0.0.1/x",
                            "http close", "http connect h:443"}) {
        success = 1;
        Outcome o = dispatch(cmd);
        EXPECT_EQ(o.said, "?The HTTP command may not be used from the ZTV\n") << cmd;
        EXPECT_EQ(success, 0) << cmd;
    }
}

TEST_F(HttpCommand, LinesWithCredentialsAreNotRecorded) {
    // rest is the line after the word HTTP; norecall is 1 when the line must be kept out.
    struct Case {
        const char *rest;
        int norecall;
    } cases[] = {
        {"get /index.html", 0},
        {"/user:alice open h", 1},
        {"/us:alice open h", 1},
        {"/agent:x /password:pw get /", 1},
        {"/pass open h", 1},
        {"get http://alice:pw@h/x", 1},
        {"get http://alice@h/x", 0},
        {"get http://h/a@b:c", 0},
        {"open https://alice:pw@h:443", 1},
        {"put /tmp/a /b@c:d", 0},
        {"get /x\n", 0},
        {"/user:a open h\r\n", 1},
        {"", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(httpnorecall(c.rest), c.norecall) << c.rest;
}

}  // namespace
