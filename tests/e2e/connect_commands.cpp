// The connection commands at the prompt, without a terminal: switch errors, refusals, the
// not-yet answers of what is still to come, and the status each leaves.
#include <gtest/gtest.h>

#include "ptydriver.h"

using e2e::build_path;

namespace {

TEST(ConnectionCommands, MessagesAndStatus) {
    const struct {
        const char *cmd;
        const char *message;   // "" when the command says nothing
        const char *status;    // \v(status) after it, "" when the command itself fails
    } cases[] = {
        {"connect", "Sorry, you must SET LINE or SET HOST first", "1"},
        {"cq", "Sorry, you must SET LINE or SET HOST first", "1"},
        {"connect /quietly:yes", "?This switch does not take arguments", ""},
        {"connect /trigger", "?This switch requires an argument", ""},
        {"connect /nosuch", "?No switches match - \"/nosuch\"", ""},
        {"close nosuch", "?No keywords match - nosuch", ""},
        {"close session-log", "?Session log wasn't open", "1"},
        {"input xyz abc", "?Number, expression, or time of day required", ""},
        {"input 1 login:", "", "1"},        // remote mode: standard input is empty
        {"minput 1 a b", "", "1"},
        {"reinput 1 x", "", "1"},
        {"script {login: alice}", "", "1"},  // no line: nothing to expect on
        {"transmit /command", "?Sorry, a command to send from is required", ""},
        {"transmit /binary:x file", "?This switch does not take an argument", ""},
        {"output hello", "hello", "0"},     // remote mode: to the console
        {"telopt forward", "?No Kerberos 5 Telnet authentication to forward credentials over", "1"},
        {"ssh", "?SSH to where?", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        e2e::RunResult r = e2e::run(
            {build_path(), "-Y", "-C", std::string(c.cmd) + ", echo [status=\\v(status)], exit 0"});
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        if (*c.status)
            EXPECT_NE(r.output.find(std::string("[status=") + c.status + "]"), std::string::npos)
                << r.output;
        else
            EXPECT_NE(r.status, 0) << "a command error ends a background run: " << r.output;
    }
}

TEST(TerminalSettings, RangesAndRefusals) {
    const struct {
        const char *cmd;
        const char *message;
        const char *status;   // "" when the command itself fails
    } cases[] = {
        {"set terminal width 0", "?Sorry, 1 is the minimum", ""},
        {"set terminal width 1025", "?Sorry, 1024 is the maximum", ""},
        {"set terminal width 1024", "", "0"},
        {"set terminal height 0", "?Sorry, 1 is the minimum", ""},
        {"set terminal bytesize 6", "?The choices are 7 and 8", "1"},
        {"set terminal bytesize 7", "", "0"},
        {"set terminal type vt100", "does not support the SET TERMINAL TYPE", "1"},
        {"set terminal character-set latin1-iso utf8",
         "?UTF8 may not be used as a local character set.", ""},
        {"set terminal character-set utf8 latin1-iso", "", "0"},
        {"set terminal apc sideways", "?No keywords match - sideways", ""},
        {"set terminal idle-action output {keep alive}", "", "0"},
        {"set key 256 a", "?key code must be between 0 and 255", ""},
        {"set key 97 {\\{98}cd}", "", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        e2e::RunResult r = e2e::run(
            {build_path(), "-Y", "-C", std::string(c.cmd) + ", echo [status=\\v(status)], exit 0"});
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        if (*c.status)
            EXPECT_NE(r.output.find(std::string("[status=") + c.status + "]"), std::string::npos)
                << r.output;
        else
            EXPECT_NE(r.status, 0) << r.output;
    }
}

TEST(ConnectionCommands, TeloptIsForAnOpenTelnetConnection) {
    // In remote mode the command is shown, not sent; on a line that is not Telnet it fails.
    e2e::RunResult r = e2e::run({build_path(), "-Y", "-C", "telopt will echo, exit"});
    EXPECT_NE(r.output.find("fffb01"), std::string::npos) << r.output;
    r = e2e::run({build_path(), "-Y", "-C",
                  "set host /pipe cat, telopt ayt, echo [status=\\v(status)], exit 0"});
    EXPECT_NE(r.output.find("[status=1]"), std::string::npos) << r.output;
}

}  // namespace
