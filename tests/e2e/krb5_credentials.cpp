// Kerberos 5 tickets at the prompt against a test realm of our own: AUTHENTICATE
// INITIALIZE, LIST-CREDENTIALS and DESTROY, the ticket built-ins, and the library's own
// klist reading what we stored.
#include "krb5realm.h"
#include "ptydriver.h"

#include <gtest/gtest.h>
#include <string>

namespace {

krbtest::Realm *realm() {
    std::string why;
    krbtest::Realm *r = krbtest::shared_realm(why);
    if (!r) ADD_FAILURE() << why;
    return r;
}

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
    d.write("t.tv", text + "\nexit\n");
    auto o = opts(r, d);
    for (auto &e : extra_env) o.env.push_back(e);
    return e2e::run({e2e::build_path(), "-Y", "+", d.file("t.tv")}, "", o);
}

TEST(Krb5Credentials, InitializeListDestroy) {
    auto *r = realm();
    ASSERT_TRUE(r);
    e2e::TempDir d;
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
    if (getenv("SHOWOUT")) puts(res.output.c_str());
    const std::string &o = res.output;
    EXPECT_NE(o.find("Result from realm TEST.LOCAL: OK"), std::string::npos) << o;
    EXPECT_NE(o.find("TKTS=1"), std::string::npos) << o;
    EXPECT_NE(o.find("NEXT=krbtgt/TEST.LOCAL@TEST.LOCAL"), std::string::npos) << o;
    EXPECT_NE(o.find("VALID=1"), std::string::npos) << o;
    EXPECT_NE(o.find("FLAGS="), std::string::npos) << o;
    EXPECT_NE(o.find("ERR=0/OK"), std::string::npos) << o;
    EXPECT_NE(o.find("Default principal: alice@TEST.LOCAL"), std::string::npos) << o;
    EXPECT_NE(o.find("krbtgt/TEST.LOCAL@TEST.LOCAL\r\n"), std::string::npos) << o;
    EXPECT_NE(o.find("Tickets destroyed."), std::string::npos) << o;
    EXPECT_NE(o.find("No ticket cache to destroy."), std::string::npos) << o;
    EXPECT_EQ(o.find("ERR2=0"), std::string::npos) << o;
    EXPECT_EQ(o.find("alice_pw"), std::string::npos) << "the password was shown";
}

}  // namespace
