// DIAL, PDIAL, REDIAL, ANSWER and HANGUP against the scripted modem on a pty pair: what
// each modem type is sent, how each answer ends the call, speed matching, redialing,
// partial dials, V.25bis, and a file sent through the call.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "modempeer.h"
#include "ptydriver.h"

using e2e::ModemOptions;
using e2e::ModemPeer;

namespace {

// Runs the program's dialing commands against a scripted modem and compares both sides: what the
// user sees and what the modem was sent. dials() lists the modem's answers, and DialRun keeps one
// modem with its directory, runs one script per call of run() and returns the exit status, which
// is the dial status unless the script exits earlier. Tests that must type or interrupt in the
// middle of a call write their own script and drive a PtyProcess directly. The modem logs from
// another process, so late entries are waited for with last_command_becomes() or wait_event().
ModemOptions dials(const std::string &outcomes) {
    ModemOptions o;
    o.dial = outcomes;
    return o;
}

bool has(const std::string &s, const std::string &t) { return s.find(t) != std::string::npos; }

// For failure messages: a CR is written as \r, so that it cannot send the terminal back to the
// start of the line. The list {"+++", "ATD1<CR>"} prints as "+++ | ATD1\r | ".
std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const auto &x : v) {
        for (char c : x) s += c == '\r' ? std::string("\\r") : std::string(1, c);
        s += " | ";
    }
    return s;
}

// The modem logs what it reads in a process of its own, so what the program wrote last
// before it exited may not be in the log yet: polls until the last command is `want`.
bool last_command_becomes(const ModemPeer &modem, const std::string &want, int ms = 20000) {
    // Looks at the log every 20 ms, about 1000 times with the default limit. Only the last entry
    // is compared, so a command sent after the wanted one makes this fail.
    for (int waited = 0; waited < ms; waited += 20) {
        auto got = modem.commands();
        if (!got.empty() && got.back() == want) return true;
        usleep(20000);
    }
    return false;
}

// One modem and one run of the program on a terminal: the commands after SET LINE, then
// EXIT with the dial status.
struct DialRun {
    // Declared before modem, which works in this directory, so the modem is destroyed first.
    e2e::TempDir dir;
    std::unique_ptr<ModemPeer> modem;
    std::string out;
    explicit DialRun(const ModemOptions &o) {
        std::signal(SIGPIPE, SIG_IGN);
        modem = std::make_unique<ModemPeer>(dir.path(), o);
    }
    int run(const std::string &before, const std::string &cmds, int timeout = 40000) {
        // The text in before runs ahead of SET LINE and cmds after it. Exit warnings are off
        // because EXIT would otherwise ask about the open line and the script would hang. An EXIT
        // inside cmds wins over the one added at the end.
        dir.write("main.tv", "set exit warning off\nset exit hangup off\n" + before + "set line " +
                                 modem->device() + "\n" + cmds + "\nexit \\v(dialstatus)\n");
        e2e::PtyProcess p({e2e::build_path(), "-Y", "+", dir.file("main.tv")});
        // The output is taken after the program has ended, so that out holds all of it.
        int st = p.wait_exit(timeout);
        out = p.output();
        return st;
    }
};

struct SeqCase {
    const char *type;
    const char *setup;
    std::vector<std::string> sent;
};

void expect_sequence(const SeqCase &c) {
    DialRun r(dials("CONNECT 9600"));
    ASSERT_TRUE(r.modem->ready());
    // SET DIAL HANGUP is left at its default here, which is why the expected lists begin with
    // "+++" and ATQ0H0. Tests that turn it off do not see those two before the dial.
    EXPECT_EQ(r.run(std::string("set modem type ") + c.type + "\n", std::string(c.setup) +
                                                                        "set speed 9600\ndial 5551212\n"),
              0)
        << c.type << "\n" << r.out;
    auto got = r.modem->commands();
    // The whole list is compared, so an extra, missing or reordered command fails. It also
    // guarantees that an escape was sent, without which the loop below would check nothing.
    EXPECT_EQ(got, c.sent) << c.type << ": " << joined(got) << "\n" << r.out;
    for (auto [before, after] : r.modem->escapes()) {
        EXPECT_GE(before, 1000) << c.type;   // the guard time around "+++"
        EXPECT_GE(after, 1000) << c.type;
    }
    EXPECT_TRUE(has(r.out, " Call complete: \"CONNECT 9600\".")) << r.out;
}

}  // namespace

TEST(DialModem, GenericTypeSequence) {
    expect_sequence({"generic", "", {"+++", "ATQ0H0\r", "ATQ0V1\r", "ATD5551212\r"}});
}

TEST(DialModem, Hayes2400SequenceTimeoutAndSpeedHint) {
    DialRun r(dials("CONNECT 9600"));
    // In ATS2=43S7=70, 43 is the code of "+", the escape character, and 70 is the number of
    // seconds the modem waits for the call, the same figure the program announces as its dial
    // timeout.
    expect_sequence({"hayes-2400", "",
                     {"+++", "ATQ0H0\r", "ATQ0\r", "ATQ0\r", "ATM1L2\r", "ATS2=43S7=70\r",
                      "ATD5551212\r"}});
}

TEST(DialModem, V250SequenceWithHardwareFlow) {
    // AT+IFC=2,2 is the V.250 command for RTS/CTS flow control in both directions, and follows
    // from the flow setting given here.
    expect_sequence({"itu-t-v250", "set flow rts/cts\n",
                     {"+++", "ATQ0H0\r", "ATQ0\r", "AT+IFC=2,2\r", "ATQ0E1V1X4&C1&D2\r",
                      "AT+ES=3,0,2;+EB=1,0,30\r", "AT+DS=3,0\r", "ATM1L2\r", "ATS2=43S7=70\r",
                      "ATD5551212\r"}});
}

TEST(DialModem, TimeoutHintAndFlowOnThePty) {
    DialRun r(dials("CONNECT 9600"));
    EXPECT_EQ(r.run("set modem type itu-t-v250\nset flow rts/cts\n",
                    "set speed 9600\nset dial hangup off\ndial 5551212\n"), 0) << r.out;
    // The program's own end of the line must use hardware flow too, not just ask the modem for it.
    EXPECT_TRUE(r.modem->wait_event("CRTSCTS 1", 10000)) << joined(r.modem->events());
    EXPECT_TRUE(has(r.out, " Dial timeout: 70 seconds")) << r.out;
    DialRun h(dials("CONNECT 9600"));
    EXPECT_EQ(h.run("set modem type hayes-2400\n", "set speed 9600\nset dial hangup off\ndial 5551212\n"), 0);
    EXPECT_TRUE(has(h.out, "Interface speed 9600 might be too high for this modem type.")) << h.out;
}

// Each answer to the dial command and the status it leaves.
TEST(DialModem, OutcomesAndTheirStatus) {
    struct Case {
        const char *outcome;
        int status;
        const char *said;
    } cases[] = {
        {"BUSY", 22, "DIAL Failure:  \"BUSY\""},
        {"NO CARRIER", 23, "DIAL Failure:  \"NO CARRIER\""},
        {"NO DIALTONE", 24, "DIAL Failure:  \"NO DIALTONE\""},
    };
    for (const auto &c : cases) {
        DialRun r(dials(c.outcome));
        // The status is checked twice: printed by ECHO in the script, and as the exit status that
        // run() adds.
        EXPECT_EQ(r.run("", "set speed 9600\nset dial hangup off\nset hints off\ndial 5551212\n"
                            "echo STATUS \\v(dialstatus)\n"),
                  c.status)
            << c.outcome << "\n" << r.out;
        EXPECT_TRUE(has(r.out, c.said)) << r.out;
        EXPECT_TRUE(has(r.out, "STATUS " + std::to_string(c.status))) << r.out;
    }
}

TEST(DialModem, SpeedMatchingFollowsTheConnectSpeed) {
    // The same speed is reported once in words and once as the numeric result code 12, which the
    // program has to translate to 9600 itself.
    for (const char *answer : {"CONNECT 9600", "NUM:12"}) {
        DialRun r(dials(answer));
        // V0 makes the modem answer with numbers, so this init string goes with the NUM answer;
        // the answer in words needs none.
        std::string setup = std::string(answer[0] == 'N' ? "set dial init-string ATQ0V0\\13\n" : "");
        EXPECT_EQ(r.run("set modem type hayes-2400\n",
                        setup + "set speed 2400\nset dial hangup off\ndial 5551212\nshow comm\n"),
                  0)
            << answer << "\n" << r.out;
        EXPECT_TRUE(has(r.out, " Speed changed to 9600")) << r.out;
        // The line starts at 2400. The change must reach the device and not merely the message, so
        // the modem's own view of the speed is awaited.
        EXPECT_TRUE(r.modem->wait_event("SPEED 9600", 10000)) << joined(r.modem->events());
        EXPECT_TRUE(has(r.out, "speed: 9600")) << r.out;
    }
}

TEST(DialModem, RedialSendsOnlyTheDialToAnInitialisedModem) {
    DialRun r(dials("BUSY,CONNECT 9600"));
    EXPECT_EQ(r.run("", "set speed 9600\nset dial hangup off\nset dial retries 2\n"
                        "set dial interval 1\ndial 5551212\n"),
              0)
        << r.out;
    EXPECT_TRUE(has(r.out, "Dial attempt 2 of 2...")) << r.out;
    auto got = r.modem->commands();
    ASSERT_GE(got.size(), 3u) << joined(got);
    // The size check above keeps end() - 3 inside the vector. Between the two dials there is just
    // a bare CR: the init string is not sent again for the second attempt.
    std::vector<std::string> tail(got.end() - 3, got.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ATD5551212\r", "\r", "ATD5551212\r"})) << joined(got);
}

TEST(DialModem, DialTimeoutExpires) {
    DialRun r(dials("SILENT"));
    EXPECT_EQ(r.run("", "set speed 9600\nset dial hangup off\nset hints off\n"
                        "set dial timeout 3 0\ndial 5551212\n"),
              8)
        << r.out;
    EXPECT_TRUE(has(r.out, "DIAL TIMEOUT interval expired.")) << r.out;
    // After giving up, the program sends a CR, which makes a modem that is still dialing abandon
    // the call. It may be logged after the program has exited, hence the wait.
    EXPECT_TRUE(last_command_becomes(*r.modem, "\r")) << "the dial is cancelled: " << joined(r.modem->commands());
    EXPECT_TRUE(has(r.out, " Dial timeout: 3 seconds")) << r.out;
}

TEST(DialModem, PartialDialThenDial) {
    DialRun r(dials("CONNECT 9600"));
    EXPECT_EQ(r.run("", "set speed 9600\nset dial hangup off\npdial 5551212\n"
                        "echo PSTATUS \\v(dialstatus)\ndial 5551212\n"),
              0)
        << r.out;
    EXPECT_TRUE(has(r.out, " Partial call complete: \"OK\".")) << r.out;
    EXPECT_TRUE(has(r.out, "PSTATUS 11")) << r.out;
    auto got = r.modem->commands();
    ASSERT_GE(got.size(), 2u);
    // The semicolon keeps the modem in command mode after dialing, so it answers OK instead of
    // CONNECT and the status is 11. The full DIAL then follows directly on the same call.
    EXPECT_EQ(got[got.size() - 2], "ATD5551212;\r") << joined(got);
    EXPECT_EQ(got.back(), "ATD5551212\r") << "no hangup and no init: " << joined(got);
}

TEST(DialModem, InitStringErrorFailsTheDial) {
    DialRun r(dials("CONNECT 9600"));
    EXPECT_EQ(r.run("", "set speed 9600\nset dial hangup off\nset hints off\n"
                        "set dial init-string ATX9\\13\ndial 5551212\n"),
              21)
        << r.out;
    EXPECT_TRUE(has(r.out, "Error initializing modem.")) << r.out;
    int tries = 0;
    for (const auto &c : r.modem->commands()) tries += c == "ATX9\r";
    // The modem rejects ATX9, and the program offers it four times before it gives up with status
    // 21. The loop above counts by adding the result of each comparison, 0 or 1.
    EXPECT_EQ(tries, 4);
}

TEST(DialModem, SilentModemWithDisplay) {
    ModemOptions o;
    o.silent = true;
    DialRun r(o);
    // Hints stay on in this script, unlike in the other failure tests, because the last check
    // looks for one. With no answer at all the status is 19.
    EXPECT_EQ(r.run("", "set speed 9600\nset dial hangup off\nset modem hangup-method rs232\n"
                        "set dial display on\ndial 5551212\n"),
              19)
        << r.out;
    EXPECT_TRUE(has(r.out, " No response from modem, retrying...")) << r.out;
    EXPECT_TRUE(has(r.out, " No response from modem, retrying again...")) << r.out;
    EXPECT_TRUE(has(r.out, "Is the modem turned on?")) << "the hints: " << r.out;
}

TEST(DialModem, AnswerWaitsThroughRingsAndCallerId) {
    DialRun r(dials("CONNECT 9600"));
    EXPECT_EQ(r.run("", "set speed 9600\nset dial hangup off\nanswer 30\n"), 0) << r.out;
    auto got = r.modem->commands();
    // S0=1 makes the modem pick up on the first ring. It is the last command, so the rings and
    // caller information that follow draw no further commands from the program.
    EXPECT_EQ(got.back(), "ATS0=1\r") << joined(got);
    EXPECT_TRUE(has(r.out, " Waiting for phone call...")) << r.out;
    EXPECT_TRUE(has(r.out, "Call complete: \"CONNECT 9600\".")) << r.out;
}

TEST(DialModem, HangupByCommandAndByDtr) {
    DialRun r(dials("CONNECT 9600"));
    EXPECT_EQ(r.run("", "set speed 9600\nset dial hangup off\ndial 5551212\nhangup\nexit 0\n"), 0)
        << r.out;
    EXPECT_TRUE(last_command_becomes(*r.modem, "ATQ0H0\r")) << joined(r.modem->commands());
    auto got = r.modem->commands();
    ASSERT_GE(got.size(), 2u);
    // The escape has to come before the hangup command: a modem in a call passes ATQ0H0 on as data
    // until "+++" returns it to command mode.
    EXPECT_EQ(got[got.size() - 2], "+++") << joined(got);
    DialRun d(dials("CONNECT 9600"));
    EXPECT_EQ(d.run("", "set speed 9600\nset dial hangup off\ndial 5551212\n"
                        "set modem hangup-method rs232-signal\nhangup\nexit 0\n"),
              0)
        << d.out;
    // The other method drops the DTR signal and raises it again, so that the line can be used for
    // another call.
    EXPECT_TRUE(d.modem->wait_event("DTR 0", 10000)) << joined(d.modem->events());
    EXPECT_TRUE(d.modem->wait_event("DTR 1", 10000)) << joined(d.modem->events());
}

TEST(DialModem, V25bisDialer) {
    ModemOptions o;
    o.v25bis = true;
    // A V.25bis call failure with reason ET. The program must translate it to "Busy" and give the
    // same status, 22, as for a Hayes BUSY.
    o.dial = "CFI ET";
    DialRun r(o);
    EXPECT_EQ(r.run("set modem type itu-t-v25bis\n",
                    "set speed 9600\nset hints off\ndial 5551212\n"),
              22)
        << r.out;
    EXPECT_TRUE(has(r.out, "DIAL Failure:  \"ET: Busy\"")) << r.out;
    auto ev = r.modem->events();
    EXPECT_TRUE(r.modem->wait_event("DTR 0", 10000)) << joined(ev);
    auto got = r.modem->commands();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "CRN5551212\r") << joined(got);
    // V.25bis has no "+++" escape, so hanging up before the dial goes through DTR, as the event
    // above shows.
    for (const auto &c : got) EXPECT_NE(c, "+++");
    // Paced at 200 ms a character: eleven characters take two seconds at least.
    bool paced = false;
    // The event ends in the time the command took, read from behind its last space. CRN, seven
    // digits and the CR have ten gaps between them, 2000 ms at 200 ms each; 1900 leaves a little
    // room.
    for (const auto &e : ev)
        if (has(e, "CRN5551212")) paced = std::stoi(e.substr(e.rfind(' ') + 1)) >= 1900;
    EXPECT_TRUE(paced) << joined(ev);
}

TEST(DialModem, ConnectionLogRecordOfADial) {
    DialRun r(dials("CONNECT 9600"));
    // The number is given with a blank, which becomes an underscore both in SHOW CONNECTION and in
    // the log, so it stays one word in the record.
    EXPECT_EQ(r.run("", "log connections " + r.dir.file("cx.log") +
                            "\nset speed 9600\nset dial hangup off\ndial 555 1212\n"
                            "show connection\nhangup\nclose connections\nexit 0\n"),
              0)
        << r.out;
    EXPECT_TRUE(has(r.out, " Type:         DIAL")) << r.out;
    EXPECT_TRUE(has(r.out, " To:           555_1212")) << r.out;
    std::string log = r.dir.read("cx.log");
    EXPECT_TRUE(has(log, "T=DIAL")) << log;
    EXPECT_TRUE(has(log, "N=555_1212")) << log;
}

TEST(DialModem, FileSentThroughTheCallArrivesIntact) {
    // The receiver needs a directory of its own: both sides use the name f.bin, and in a shared
    // one the comparison could read the source file.
    e2e::TempDir recv;
    ModemOptions o = dials("CONNECT 9600");
    // Once the call is up, the modem passes its data to this shell command, a second copy of the
    // program on a raw pty without echo, so that no byte is changed on the way.
    o.relay = "cd " + recv.path() + " && exec socat STDIO EXEC:'" + e2e::build_path() +
              " -Y -x',pty,setsid,ctty,raw,echo=0";
    DialRun r(o);
    std::string data;
    // The product alone would repeat every 256 bytes. Adding i / 13 breaks that pattern, so a lost
    // or doubled block shows up in the comparison.
    for (int i = 0; i < 30000; i++) data += static_cast<char>((i * 7919 + i / 13) & 0xff);
    r.dir.write("f.bin", data);
    // IF FAIL gives a failed SEND the status 3; without it the final EXIT 0 would report success.
    EXPECT_EQ(r.run("", "set speed 9600\nset dial hangup off\ndial 5551212\nsend " +
                            r.dir.file("f.bin") + "\nif fail exit 3\nhangup\nexit 0\n"),
              0)
        << r.out;
    EXPECT_EQ(recv.read("f.bin"), data);
}

TEST(DialModem, DialConnectOnEntersConnect) {
    ModemOptions o = dials("CONNECT 9600");
    // cat returns whatever is typed, which stands for a remote host that echoes.
    o.relay = "cat";
    DialRun r(o);
    r.dir.write("main.tv", "set exit warning off\nset exit hangup off\nset line " +
                               r.modem->device() +
                               "\nset speed 9600\nset dial hangup off\nset dial connect on\n"
                               "dial 5551212\necho BACK \\v(dialstatus)\nexit 0\n");
    e2e::PtyProcess p({e2e::build_path(), "-Y", "+", r.dir.file("main.tv")});
    ASSERT_TRUE(p.expect("Call complete", 20000)) << p.output();
    ASSERT_TRUE(p.expect("Type the escape character", 20000)) << p.output();
    p.send("hello modem\r");
    EXPECT_TRUE(p.expect("hello modem", 20000)) << p.output();
    p.send("\x1c" "c");
    // Escaping back returns to the script after DIAL, and the dial status still says that the call
    // succeeded.
    EXPECT_TRUE(p.expect("BACK 0", 20000)) << p.output();
    EXPECT_EQ(p.wait_exit(20000), 0);
}

// EXIT with a line open asks first (a pty has no modem signals, so the line counts as
// live); "no" keeps the program, "yes" leaves.
TEST(DialModem, ExitAsksWhileALineIsOpen) {
    std::signal(SIGPIPE, SIG_IGN);
    e2e::TempDir dir;
    ModemPeer modem(dir.path(), dials("CONNECT 9600"));
    ASSERT_TRUE(modem.ready());
    e2e::PtyProcess p({e2e::build_path(), "-Y"});
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("set exit hangup on");
    p.sendline("set line " + modem.device());
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("exit");
    EXPECT_TRUE(p.expect(" A serial connection might still be active on " + modem.device() + "."))
        << p.output();
    EXPECT_TRUE(p.expect("OK to exit? ")) << p.output();
    p.sendline("n");
    EXPECT_TRUE(p.expect("Tolvex>")) << p.output();
    // A refused exit must not be remembered as an answer: the question has to come again.
    p.sendline("exit");
    EXPECT_TRUE(p.expect("OK to exit? ")) << p.output();
    p.sendline("y");
    EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
}

// The call is lost while in CONNECT: the modem closes its end, and with CLOSE-ON-DISCONNECT
// ON the line is closed and the script goes on.
TEST(DialModem, LostCallClosesTheLine) {
    ModemOptions o = dials("CONNECT 9600");
    // The far end finishes by itself after two seconds, which is the loss of the call. Nobody
    // types an escape here, so the script can go on only if CONNECT notices the loss.
    o.relay = "sleep 2";
    o.close_on_hangup = true;
    DialRun r(o);
    EXPECT_EQ(r.run("", "set speed 9600\nset dial hangup off\nset close-on-disconnect on\n"
                        "set dial connect on\ndial 5551212\nshow communications\nexit 0\n"),
              0)
        << r.out;
    EXPECT_TRUE(has(r.out, "Call complete")) << r.out;
    // The line's name and speed are gone, which shows that the program closed it rather than just
    // leaving CONNECT.
    EXPECT_TRUE(has(r.out, " (closed), speed: unknown")) << r.out;
}

// Ctrl-C during a dial ends it with "Interrupted." and status 9; the modem gets a CR to
// cancel the dial and the script goes on.
TEST(DialModem, CtrlCInterruptsTheDial) {
    DialRun r(dials("SILENT"));
    r.dir.write("main.tv", "set exit warning off\nset exit hangup off\nset line " +
                               r.modem->device() +
                               "\nset speed 9600\nset dial hangup off\nset hints off\n"
                               "dial 5551212\necho AFTER \\v(dialstatus)\nexit 0\n");
    e2e::PtyProcess p({e2e::build_path(), "-Y", "+", r.dir.file("main.tv")});
    ASSERT_TRUE(p.expect("To cancel", 20000)) << p.output();
    // Waits until the modem has really got the dial command. An interrupt during the
    // initialisation would test a different step.
    ASSERT_TRUE(r.modem->wait_event("DIAL 5551212", 20000));
    p.interrupt();
    EXPECT_TRUE(p.expect("DIAL Failure: Interrupted.", 10000)) << p.output();
    EXPECT_TRUE(p.expect("AFTER 9", 10000)) << p.output();
    EXPECT_EQ(p.wait_exit(20000), 0);
    EXPECT_TRUE(last_command_becomes(*r.modem, "\r")) << joined(r.modem->commands());
}

// SET DIAL CONFIRMATION ON: the user says the number is wrong and types another, which is
// the one dialed.
TEST(DialModem, ConfirmationCorrectsTheNumber) {
    DialRun r(dials("CONNECT 9600"));
    r.dir.write("main.tv", "set exit warning off\nset exit hangup off\nset line " +
                               r.modem->device() +
                               "\nset speed 9600\nset dial hangup off\nset dial confirmation on\n"
                               "dial 5551212\necho AFTER \\v(dialstatus)\nexit 0\n");
    e2e::PtyProcess p({e2e::build_path(), "-Y", "+", r.dir.file("main.tv")});
    ASSERT_TRUE(p.expect("Is this number correct? ", 20000)) << p.output();
    p.sendline("n");
    ASSERT_TRUE(p.expect("Corrected phone number: ", 10000)) << p.output();
    p.sendline("5553333");
    EXPECT_TRUE(p.expect("AFTER 0", 20000)) << p.output();
    EXPECT_EQ(p.wait_exit(20000), 0);
    // The last command carries the corrected number, so the first one, 5551212, was not what ended
    // up being dialed.
    EXPECT_EQ(r.modem->commands().back(), "ATD5553333\r") << joined(r.modem->commands());
}
