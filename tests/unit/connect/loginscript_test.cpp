// SCRIPT: the piece parser, then whole scripts against a host at the far end of a socket
// pair.
#include "session.h"

#include <atomic>
#include <thread>

#include "commands/set/setscript.h"
#include "connect/loginscript.h"

using session::Screen;
using session::Session;

TEST(ScriptParser, EscapesAndPieceEnds) {
    // A wait of -1 means the piece had no ~w; a bare ~w gives 15. Digits are taken up to a limit:
    // "~1234" is octal 123, an "S", then a plain "4", and "p~w123" waits 12 and keeps the "3" as
    // text. "ab~dcd" stops at 4 with more set, so "cd" is left for the next parse.
    const struct {
        const char *in;
        std::string text;
        bool no_cr, more;
        int wait;
        size_t end;   // where the parse stopped
    } cases[] = {
        {"abc def", "abc", false, false, -1, 3},
        {"ab-cd", "ab", false, false, -1, 2},
        {"a~sb~tc", "a b\tc", false, false, -1, 7},
        {"~b~n~r~q~x", "\b\n\r?\x11", false, false, -1, 10},
        {"~\"~'~~~-", "\"'~-", false, false, -1, 8},
        {"x~c", "x", true, false, -1, 3},
        {"ab~dcd", "ab", true, true, -1, 4},
        {"~101~0~7x", std::string("A\0\7x", 4), false, false, -1, 9},
        {"~1234", "S4", false, false, -1, 5},
        {"~9", "\1", false, false, -1, 2},
        {"p~w", "p", false, false, 15, 3},
        {"p~w5q", "pq", false, false, 5, 5},
        {"p~w123", "p3", false, false, 12, 6},
        {"end~", "end", false, false, -1, 4},
    };
    for (const auto &c : cases) {
        std::string_view in(c.in);
        if (in == "~101~0~7x") in = std::string_view("~101~0~7x", 9);
        size_t pos = 0;
        seqpiece p;
        // pos goes in as the start and comes out where the parse stopped, on the separator if
        // there was one.
        seqparse(in, pos, p);
        EXPECT_EQ(p.text, c.text) << c.in;
        EXPECT_EQ(p.no_cr, c.no_cr) << c.in;
        EXPECT_EQ(p.more, c.more) << c.in;
        EXPECT_EQ(p.wait, c.wait) << c.in;
        EXPECT_EQ(pos, c.end) << c.in;
    }
    // An oversized piece is cut at SEQMAX and flagged, not returned whole.
    std::string big(600, 'a');
    size_t pos = 0;
    seqpiece p;
    seqparse(big, pos, p);
    EXPECT_TRUE(p.toolong);
    EXPECT_EQ(p.text.size(), static_cast<size_t>(SEQMAX));
}

namespace {

class Script : public Session {
  protected:
    void SetUp() override {
        Session::SetUp();
        secho = 1;
        quiet = 0;
        backgrd = 0;
        // A ~w in a script changes this for later scripts too, so it is set both before and after
        // each test.
        exp_alrm = 15;
    }
    void TearDown() override {
        exp_alrm = 15;
        Session::TearDown();
    }
    // The host shows each prompt again every 50 ms until something comes back (the
    // script drops what is waiting when it starts), then goes on to the next; what it
    // got in *got.
    int run(const char *script, std::vector<std::string> prompts, std::string *got,
            std::string *screen = nullptr) {
        std::atomic<bool> done{false};
        // The thread has its own copy of the prompts but writes to the caller's got, which the
        // main thread therefore leaves alone until the join.
        std::thread peer([this, prompts, got, &done] {
            for (const std::string &p : prompts) {
                for (;;) {
                    // Lets the host stop when the script has ended without answering; otherwise
                    // the join below would wait forever.
                    if (done) return;
                    (void)!write(far, p.data(), p.size());
                    pollfd f{far, POLLIN, 0};
                    if (poll(&f, 1, 50) > 0) break;
                }
                char buf[256];
                ssize_t n = read(far, buf, sizeof buf);
                if (n <= 0) return;
                got->append(buf, static_cast<size_t>(n));
            }
        });
        Screen s;
        int r = dologin(script);
        if (screen) *screen = s.text();
        done = true;
        peer.join();
        // Picks up what the script sent after the host's last read.
        got->append(hostgot());
        return r;
    }
};

}  // namespace

TEST_F(Script, LoginWithTwoPrompts) {
    std::string got, screen;
    EXPECT_EQ(run("login: alice Password: se~scret", {"login: ", "Password: ", "$ "}, &got,
                  &screen),
              1);
    // ~s became a space, and each send got a carriage return.
    EXPECT_EQ(got, "alice\rse cret\r");
    EXPECT_NE(screen.find("login: "), std::string::npos);
    EXPECT_NE(screen.find("Script successful."), std::string::npos);
}

TEST_F(Script, SpecialSendsAndPauses) {
    std::string got;
    EXPECT_EQ(run("> EOT > ab~dcd > x~c", {">", ">", ">", "$"}, &got), 1);
    // EOT goes out as the single byte 4 with no carriage return, ~d splits a send without adding
    // one, and ~c leaves it off.
    EXPECT_EQ(got, "\x04" "abcd\rx");
}

TEST_F(Script, LongExpectsMatchTheirLastSevenAndEmptyExpectsPass) {
    std::string got;
    // Only "defghij" of the first expect is compared, so the host's different opening "xx" does
    // not matter. The ~c in an expect's place is empty and passes at once.
    EXPECT_EQ(run("abcdefghij ok ~c again", {"xxdefghij", "$", "$"}, &got), 1);
    EXPECT_EQ(got, "ok\ragain\r");
}

TEST_F(Script, FallbackSendsWhenThePromptDoesNotCome) {
    // The host shows its prompt only after it has had a carriage return.
    std::thread peer([this] {
        char c = 0;
        // Throws away everything up to the first carriage return, so only "bob" is left for
        // hostgot.
        while (read(far, &c, 1) == 1 && c != '\r') {}
        (void)!write(far, "login: ", 7);
    });
    Screen s;
    // After one second without "ogin:", the empty piece between the dashes is sent as a bare
    // carriage return, and the second "ogin:" is then waited for.
    EXPECT_EQ(dologin("ogin:~w1--ogin: bob"), 1);
    peer.join();
    EXPECT_EQ(hostgot(), "bob\r");
    EXPECT_EQ(exp_alrm, 1);   // ~w holds for later expects and scripts
}

TEST_F(Script, FailuresSayScriptFailed) {
    // Shortens the wait for a prompt that never comes from 15 seconds to one.
    exp_alrm = 1;
    std::string got, screen;
    EXPECT_EQ(run("never here", {}, &got, &screen), 0);
    EXPECT_NE(screen.find("Sorry, script failed"), std::string::npos);
    EXPECT_EQ(got, "");
    EXPECT_EQ(run(("x " + std::string(600, 'p')).c_str(), {}, &got, &screen), 0);
    EXPECT_NE(screen.find("?Script piece longer than 512 characters"), std::string::npos);
    // The same got serves both runs, so neither script sent a byte.
    EXPECT_EQ(got, "");
}
