// Kerberos 5 tickets at the prompt against a test realm of our own: AUTHENTICATE
// INITIALIZE, LIST-CREDENTIALS and DESTROY, the ticket built-ins, and the library's own
// klist reading what we stored.
#include "krb5realm.h"
#include "ptydriver.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

// The realm is shared by the tests. When it cannot be had, the reason is recorded as a failure,
// but the test goes on, so each caller must assert the pointer before using it.
krbtest::Realm *realm() {
    std::string why;
    krbtest::Realm *r = krbtest::shared_realm(why);
    if (!r) ADD_FAILURE() << why;
    return r;
}

// Home, working directory and ticket cache all lie in d. Runs given the same d therefore see each
// other's tickets, while a new TempDir starts without any.
e2e::RunOptions opts(const krbtest::Realm &r, e2e::TempDir &d) {
    e2e::RunOptions o;
    o.home = d.path();
    o.cwd = d.path();
    o.env = r.env();
    o.env.push_back("KRB5CCNAME=FILE:" + d.file("cc"));
    return o;
}

// Runs a script and returns the program's output; the script ends with EXIT.
e2e::RunResult script(const krbtest::Realm &r, e2e::TempDir &d, const std::string &text,
                      std::vector<std::string> extra_env = {}) {
    // The plain EXIT is reached only when no numbered EXIT in the text was taken. Status 0 thus
    // means that each checked step went as expected, and another status tells which one did not.
    d.write("t.tv", text + "\nexit\n");
    auto o = opts(r, d);
    for (auto &e : extra_env) o.env.push_back(e);
    return e2e::run({e2e::build_path(), "-Y", "+", d.file("t.tv")}, "", o);
}

TEST(Krb5Credentials, InitializeListDestroy) {
    auto *r = realm();
    ASSERT_TRUE(r);
    e2e::TempDir d;
    // The order matters: the built-ins and the listing need the ticket that INITIALIZE stored, and
    // the second DESTROY must fail because the first has removed the cache.
    auto res = script(*r, d,
                      "authenticate kerberos5 initialize /password:alice_pw alice\n"
                      "if fail exit 3\n"
                      "echo TKTS=\\fkrbtickets(5)\n"
                      "echo NEXT=\\fkrbnextticket(5)\n"
                      "echo VALID=\\fkrbisvalid(5,krbtgt/TEST.LOCAL@TEST.LOCAL)\n"
                      "echo FLAGS=\\fkrbflags(5,krbtgt/TEST.LOCAL@TEST.LOCAL)\n"
                      "echo ERR=\\v(krb5errno)/\\v(krb5errmsg)\n"
                      "echo PRINC=\\v(krb5principal)\n"
                      "authenticate kerberos5 list-credentials /flags\n"
                      "if fail exit 4\n"
                      "authenticate kerberos5 destroy\n"
                      "if fail exit 5\n"
                      "authenticate kerberos5 destroy\n"
                      "if success exit 6\n"
                      "echo ERR2=\\v(krb5errno)");
    EXPECT_EQ(res.status, 0) << res.output;
    // Set SHOWOUT in the environment to see the program's output even when the test passes.
    if (getenv("SHOWOUT")) puts(res.output.c_str());
    const std::string &o = res.output;
    EXPECT_NE(o.find("Result from realm TEST.LOCAL: OK"), std::string::npos) << o;
    EXPECT_NE(o.find("TKTS=1"), std::string::npos) << o;
    EXPECT_NE(o.find("NEXT=krbtgt/TEST.LOCAL@TEST.LOCAL"), std::string::npos) << o;
    EXPECT_NE(o.find("VALID=1"), std::string::npos) << o;
    EXPECT_NE(o.find("FLAGS="), std::string::npos) << o;
    EXPECT_NE(o.find("ERR=0/OK"), std::string::npos) << o;
    EXPECT_NE(o.find("Default principal: alice@TEST.LOCAL"), std::string::npos) << o;
    // The carriage return ties this match to the credentials listing: the NEXT= line above holds
    // the same name, but ECHO ends its line with a bare newline.
    EXPECT_NE(o.find("krbtgt/TEST.LOCAL@TEST.LOCAL\r\n"), std::string::npos) << o;
    EXPECT_NE(o.find("Tickets destroyed."), std::string::npos) << o;
    EXPECT_NE(o.find("No ticket cache to destroy."), std::string::npos) << o;
    // The failed second DESTROY must leave an error number behind, where the earlier successful
    // commands left 0.
    EXPECT_EQ(o.find("ERR2=0"), std::string::npos) << o;
    EXPECT_EQ(o.find("alice_pw"), std::string::npos) << "the password was shown";
}

}  // namespace

namespace {

TEST(Krb5Credentials, WrongPasswordLifetimeRealmAndKlist) {
    auto *r = realm();
    ASSERT_TRUE(r);
    e2e::TempDir d;
    // The wrong password comes first, while the cache is still empty. The lifetime is given in
    // minutes and \fkrbtimeleft answers in seconds, so 60 becomes at most 3600.
    auto res = script(*r, d,
                      "authenticate kerberos5 initialize /password:wrong alice\n"
                      "if success exit 3\n"
                      "authenticate kerberos5 initialize /lifetime:60 /password:alice_pw alice@TEST.LOCAL\n"
                      "if fail exit 4\n"
                      "echo LEFT=\\fkrbtimeleft(5,krbtgt/TEST.LOCAL@TEST.LOCAL)\n"
                      "authenticate kerberos4 initialize /password:x alice\n"
                      "if success exit 5\n");
    EXPECT_EQ(res.status, 0) << res.output;
    EXPECT_NE(res.output.find("Password incorrect"), std::string::npos) << res.output;
    EXPECT_NE(res.output.find("?Kerberos 4 is not installed"), std::string::npos) << res.output;
    size_t at = res.output.find("LEFT=");
    // This has to stop the test, since the offset below is meaningless when the text was not
    // found.
    ASSERT_NE(at, std::string::npos) << res.output;
    // Skips the five characters of "LEFT="; atoi stops at the line end.
    int left = std::atoi(res.output.c_str() + at + 5);
    // The lower bound leaves ten minutes for a slow run between getting the ticket and asking for
    // its remaining time.
    EXPECT_GT(left, 3000);
    EXPECT_LE(left, 3600) << "a 60-minute ticket";
    // The library's own tool reads what we stored.
    auto o = opts(*r, d);
    // The same d means the same KRB5CCNAME, so klist opens the cache our program wrote.
    auto k = e2e::run({"/usr/bin/klist"}, "", o);
    EXPECT_EQ(k.status, 0) << k.output;
    EXPECT_NE(k.output.find("Default principal: alice@TEST.LOCAL"), std::string::npos) << k.output;
    EXPECT_NE(k.output.find("krbtgt/TEST.LOCAL@TEST.LOCAL"), std::string::npos) << k.output;
}

// A ticket got with the library's kinit, read by us a day later.
TEST(Krb5Credentials, ExpiredTicketsListedAsExpired) {
    auto *r = realm();
    ASSERT_TRUE(r);
    e2e::TempDir d;
    auto o = opts(*r, d);
    // kinit must run before the clock is shifted below: the one-hour ticket is issued at the real
    // time and is then some 23 hours past its end for our program.
    auto k = e2e::run({"/usr/bin/kinit", "-l", "1h", "alice"}, std::string(krbtest::Realm::password) + "\n", o);
    ASSERT_EQ(k.status, 0) << k.output;
    d.write("t.tv", "authenticate kerberos5 list-credentials\n"
                    "echo VALID=\\fkrbisvalid(5,krbtgt/TEST.LOCAL@TEST.LOCAL)\nexit\n");
    o.env.push_back("FAKETIME=+1d");
    o.env.push_back("LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    // The clock comes from a preloaded library; a sanitizer build must let it load first.
    const char *asan = std::getenv("ASAN_OPTIONS");
    // Options already set are kept and ours is added after a colon: "a=1" becomes
    // "a=1:verify_asan_link_order=0". With none set there is no leading colon.
    o.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan && *asan ? ":" : "") +
                    "verify_asan_link_order=0");
    auto res = e2e::run({e2e::build_path(), "-Y", "+", d.file("t.tv")}, "", o);
    EXPECT_EQ(res.status, 0) << res.output;
    EXPECT_NE(res.output.find("** expired ** "), std::string::npos) << res.output;
    EXPECT_NE(res.output.find("VALID=0"), std::string::npos) << res.output;
}

// Autoget at a terminal: the password question uses the template and echoes nothing.
TEST(Krb5Credentials, AutogetAsksWithoutEcho) {
    auto *r = realm();
    ASSERT_TRUE(r);
    e2e::TempDir d;
    // The braces keep the space at the end of the template. The two %s take the principal and the
    // realm, in that order, which gives the question expected below.
    d.write("t.tv", "set authentication kerberos5 prompt password {Secret for %s in %s: }\n"
                    "set authentication kerberos5 principal alice\n"
                    "echo GOT=\\fkrbisvalid(5,krbtgt/TEST.LOCAL@TEST.LOCAL)\n");
    auto o = opts(*r, d);
    e2e::PtyProcess p({e2e::build_path(), "-Y"}, o);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("take " + d.file("t.tv"));
    // Shows that the cache is empty and that asking \fkrbisvalid does not itself start Autoget.
    ASSERT_TRUE(p.expect("GOT=0")) << p.output();
    // Autoget runs before a Kerberized connection; SET HOST /K5LOGIN asks it.
    p.sendline("set host localhost 1 /k5login");
    ASSERT_TRUE(p.expect("Secret for alice in TEST.LOCAL: ")) << p.output();
    p.sendline(krbtest::Realm::password);
    ASSERT_TRUE(p.expect("Result from realm TEST.LOCAL: OK")) << p.output();
    // Checked after the realm's answer has arrived, so an echo of the typed password would already
    // be in the output.
    EXPECT_EQ(p.output().find(krbtest::Realm::password), std::string::npos) << "the password was echoed";
    p.sendline("echo GOT=\\fkrbisvalid(5,krbtgt/TEST.LOCAL@TEST.LOCAL)");
    // The terminal also echoes the typed command, but there GOT= is followed by a backslash, so
    // only the evaluated result matches.
    EXPECT_TRUE(p.expect("GOT=1")) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace

namespace {

// /POSTDATE takes an interval as well as a date: the ticket starts two hours from now
// (postdated, not valid yet).  A value it refuses fails the whole command at the prompt:
// the rest of the typed line is not run without it.
TEST(Krb5Credentials, PostdateIntervalAndRefusedValue) {
    auto *r = realm();
    ASSERT_TRUE(r);
    e2e::TempDir d;
    // The first command must be accepted and give a ticket that has the postdated flag yet is not
    // valid. The second must fail although its password is right, so only the bad switch value can
    // be the cause.
    auto res = script(*r, d,
                      "authenticate kerberos5 initialize /postdate:2h /password:alice_pw alice\n"
                      "if fail exit 3\n"
                      "echo FLAGS=\\fkrbflags(5,krbtgt/TEST.LOCAL@TEST.LOCAL)\n"
                      "echo VALID=\\fkrbisvalid(5,krbtgt/TEST.LOCAL@TEST.LOCAL)\n"
                      "set take error off\n"
                      "authenticate kerberos5 initialize /postdate:zzz /password:alice_pw alice\n"
                      "if success exit 4\n");
    EXPECT_EQ(res.status, 0) << res.output;
    EXPECT_NE(res.output.find("Result from realm TEST.LOCAL: OK"), std::string::npos) << res.output;
    EXPECT_EQ(res.output.find("Bad postdate start time value 2h"), std::string::npos) << res.output;
    EXPECT_NE(res.output.find("?Bad postdate start time value zzz"), std::string::npos) << res.output;
    size_t f = res.output.find("FLAGS=");
    ASSERT_NE(f, std::string::npos) << res.output;
    // Cuts out the flag letters alone, because a "d" occurs elsewhere in the output. With FLAGS=
    // at 10 and the newline at 20, it takes 4 characters from 16.
    const std::string flags = res.output.substr(f + 6, res.output.find('\n', f) - f - 6);
    EXPECT_NE(flags.find('d'), std::string::npos) << "postdated: " << flags;
    EXPECT_NE(res.output.find("VALID=0"), std::string::npos) << res.output;

    // A second directory gives the terminal run an empty cache, apart from the ticket the script
    // got.
    e2e::TempDir d2;
    e2e::PtyProcess p({e2e::build_path(), "-Y"}, opts(*r, d2));
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    // The whole line is sent at once, so the password switch and the user name are already waiting
    // when the date is refused.
    p.send("authenticate kerberos5 initialize /postdate:zzz /password:alice_pw alice\r");
    ASSERT_TRUE(p.expect("?Bad postdate start time value zzz")) << p.output();
    // Ctrl-U is a literal of its own because a hex escape takes in every hex digit that follows,
    // and the "ec" of "echo" would become part of it.
    p.send("\x15" "echo STATUS=\\v(status)\r");   // the command offered again is cleared
    EXPECT_TRUE(p.expect("STATUS=1")) << p.output();
    // A request made with the remaining words would have reached the realm and printed this result
    // line.
    EXPECT_EQ(p.output().find("Result from realm"), std::string::npos) << "ran without the switch:\n" << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
