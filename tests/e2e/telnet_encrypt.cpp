// Telnet encryption end to end after Kerberos 5: our client against the service daemon
// under xinetd.  Every type both ways, typed text and files byte-identical through it,
// the telnet personality's -x, encryption switched off around a transfer and back on,
// and the refusals when one side requires what the other refuses.
#include "k5daemon.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using k5d::Client;
using k5d::K5Daemon;

// The daemon's default (automatic) never offers the 40-bit types: a service of its own
// names each of them.  "required" insists on encryption, "refused" will not have it.
K5Daemon &daemon() {
    return k5d::setup({{"tvxc40c", "set telnet encryption type cast5_40_cfb64\n"},
                       {"tvxc40o", "set telnet encryption type cast5_40_ofb64\n"},
                       {"tvxencreq", "set telnet encryption required\n"},
                       {"tvxencref", "set telnet encryption refused\n"}});
}

std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (auto &c : s) c = static_cast<char>(g());
    return s;
}

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

size_t count(const std::string &hay, const std::string &needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) n++;
    return n;
}

// Gets a ticket and opens the connection with the words given; the terminal then waits
// for the daemon's prompt.
void open_session(Client &c, K5Daemon &s, const std::string &words, int port) {
    auto &p = *c.p;
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("authenticate kerberos5 initialize /password:" + s.pw + " " + s.user);
    ASSERT_TRUE(p.expect("Result from realm TEST.LOCAL: OK")) << p.output();
    p.sendline("telnet /auth:k5 " + words + " /userid:" + s.user + " localhost " + std::to_string(port));
}

// Back at the client's prompt, a command and its outcome.  Nothing is typed while it
// runs: a transfer takes keys as its own commands.
void command(e2e::PtyProcess &p, const std::string &cmd, const std::string &want) {
    static int n = 0;
    const std::string tag = "DONE" + std::to_string(++n) + "=";
    p.sendline(cmd);
    ASSERT_TRUE(p.expect(cmd, 10000)) << p.output();   // its own prompt is before it
    ASSERT_TRUE(p.expect("Tolvex>", 30000)) << cmd << "\n" << p.output();
    p.sendline("echo " + tag + "\\v(status)");
    ASSERT_TRUE(p.expect(tag + want, 30000)) << cmd << "\n" << p.output();
}

// From the client's prompt, back into the session: the daemon reads a command and its
// answer comes back, so both streams are in step.
void answers(e2e::PtyProcess &p, const std::string &tag) {
    p.sendline("connect");
    p.send("echo <" + tag + "-\\v(authstate)>\r");
    EXPECT_TRUE(p.expect("<" + tag + "-valid>", 10000)) << p.output();
    p.send("\x1c" "c");
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
}

void leave(e2e::PtyProcess &p) {
    p.sendline("set exit warning off");
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

struct TypeCase {
    const char *word, *name, *service;   // service "": the daemon's defaults
};

class EachType : public ::testing::TestWithParam<TypeCase> {};

// Both ends say so for both directions, CONNECT calls the session secure, the daemon
// reads what was typed and its answer comes back, and files go both ways unchanged.
TEST_P(EachType, BothWaysTypedTextAndFiles) {
    std::string why = ztvd::Ztvd::skip_reason();
    if (!why.empty()) GTEST_SKIP() << why;
    K5Daemon &s = daemon();
    ASSERT_TRUE(s.why.empty()) << s.why;
    const TypeCase &t = GetParam();
    const int port = *t.service ? s.ports.at(t.service) : s.port;
    const ztvd::Account &u = s.env->users["user"];
    const std::string down = random_bytes(150000, 11);
    {
        std::ofstream(u.home + "/down.bin", std::ios::binary) << down;
        chmod((u.home + "/down.bin").c_str(), 0644);
    }
    Client c(s);
    auto &p = *c.p;
    const std::string up = random_bytes(200000, 12);
    std::ofstream(c.d.file("up.bin"), std::ios::binary) << up;
    open_session(c, s, std::string("/encrypt:") + t.word, port);
    ASSERT_TRUE(p.expect("SECURE connection to host localhost", 15000)) << p.output();
    ASSERT_TRUE(p.expect("ZTVD>", 15000)) << p.output();
    const std::string out = p.output();
    // The client's own lines and the daemon's, which come through the session.
    EXPECT_EQ(count(out, std::string("Output is now encrypted with type ") + t.name), 2u) << out;
    EXPECT_EQ(count(out, std::string("Input is now decrypted with type ") + t.name), 2u) << out;
    EXPECT_NE(out.find(std::string("Warning: Telnet encryption with ") + t.name +
                       " is weak by today's standards and detects no tampering"),
              std::string::npos)
        << out;
    p.send("echo <\\v(authstate)|\\v(secure)>\r");
    EXPECT_TRUE(p.expect("<valid|1>", 10000)) << p.output();
    p.send("\x1c" "c");
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    command(p, "send up.bin", "0");
    command(p, "get down.bin", "0");
    EXPECT_TRUE(slurp(u.home + "/up.bin") == up) << "sent through " << t.name;
    EXPECT_TRUE(slurp(c.d.file("down.bin")) == down) << "got through " << t.name;
    p.sendline("show telnet");
    EXPECT_TRUE(p.expect(std::string("in use: ") + t.word + " output, " + t.word + " input", 10000))
        << p.output();
    EXPECT_TRUE(p.expect(std::string(t.name) + " is weak by today's standards", 10000)) << p.output();
    answers(p, "after");   // still in step after the transfers
    leave(p);
}

INSTANTIATE_TEST_SUITE_P(Types, EachType,
                         ::testing::Values(TypeCase{"des3_cfb64", "DES3_CFB64", ""},
                                           TypeCase{"des3_ofb64", "DES3_OFB64", ""},
                                           TypeCase{"des_cfb64", "DES_CFB64", ""},
                                           TypeCase{"des_ofb64", "DES_OFB64", ""},
                                           TypeCase{"cast128_cfb64", "CAST128_CFB64", ""},
                                           TypeCase{"cast128_ofb64", "CAST128_OFB64", ""},
                                           TypeCase{"cast5_40_cfb64", "CAST5_40_CFB64", "tvxc40c"},
                                           TypeCase{"cast5_40_ofb64", "CAST5_40_OFB64", "tvxc40o"}),
                         [](const auto &i) { return std::string(i.param.word); });

}  // namespace

namespace {

// -x asks for encryption with the automatic choice, which is triple DES; the daemon's
// SHOW ENCRYPTION names it for both directions and calls it weak.
TEST(TelnetEncrypt, PersonalityXAndTheDaemonsReport) {
    std::string why = ztvd::Ztvd::skip_reason();
    if (!why.empty()) GTEST_SKIP() << why;
    K5Daemon &s = daemon();
    ASSERT_TRUE(s.why.empty()) << s.why;
    e2e::TempDir d;
    e2e::RunOptions o;
    ASSERT_TRUE(k5d::kinit(s, d, o));
    e2e::PtyProcess p({e2e::build_path("telnet"), "-x", "-a", "-l", s.user, "-k", "TEST.LOCAL", "localhost",
                       std::to_string(s.port)},
                      o);
    ASSERT_TRUE(p.expect("Output is now encrypted with type DES3_CFB64", 15000)) << p.output();
    ASSERT_TRUE(p.expect("Input is now decrypted with type DES3_CFB64", 15000)) << p.output();
    ASSERT_TRUE(p.expect("ZTVD>", 15000)) << p.output();
    p.send("show encryption\r");
    EXPECT_TRUE(p.expect("in use: des3_cfb64 output, des3_cfb64 input", 10000)) << p.output();
    EXPECT_TRUE(p.expect("Warning: Telnet encryption with DES3_CFB64 is weak by today's standards and "
                         "detects no tampering",
                         10000))
        << p.output();
    p.send("exit\r");
    EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
}

// Under NO-ENCRYPT-DURING-XFER both directions go clear for the transfer and come back
// on the same streams: the session still answers afterwards.
TEST(TelnetEncrypt, ClearDuringATransferThenResumed) {
    std::string why = ztvd::Ztvd::skip_reason();
    if (!why.empty()) GTEST_SKIP() << why;
    K5Daemon &s = daemon();
    ASSERT_TRUE(s.why.empty()) << s.why;
    const ztvd::Account &u = s.env->users["user"];
    Client c(s);
    auto &p = *c.p;
    const std::string up = random_bytes(300000, 21);
    std::ofstream(c.d.file("clear.bin"), std::ios::binary) << up;
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("set telnet no-encrypt-during-xfer on");
    open_session(c, s, "", s.port);
    ASSERT_TRUE(p.expect("ZTVD>", 15000)) << p.output();
    p.send("\x1c" "c");
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    const size_t before = p.output().size();
    command(p, "send clear.bin", "0");
    const std::string during = p.output().substr(before);
    EXPECT_NE(during.find("Output is now clear text"), std::string::npos) << during;
    EXPECT_NE(during.find("Input is now clear text"), std::string::npos) << during;
    EXPECT_NE(during.find("Output is now encrypted with type DES3_CFB64"), std::string::npos) << during;
    EXPECT_TRUE(slurp(u.home + "/clear.bin") == up);
    p.sendline("show encryption");
    EXPECT_TRUE(p.expect("in use: des3_cfb64 output, des3_cfb64 input", 10000)) << p.output();
    answers(p, "resumed");
    leave(p);
}

// What one side requires and the other refuses: no authentication pair both accept, so
// no connection; what neither requires goes on in clear.
TEST(TelnetEncrypt, RequiredAgainstRefused) {
    std::string why = ztvd::Ztvd::skip_reason();
    if (!why.empty()) GTEST_SKIP() << why;
    K5Daemon &s = daemon();
    ASSERT_TRUE(s.why.empty()) << s.why;
    struct Case {
        const char *words, *service;
        bool session;        // the daemon's prompt is reached
        const char *said;    // on the client's screen
    } const cases[] = {
        {"/encrypt:none", "", true, "plain text in both directions"},
        {"", "tvxencref", true, "plain text in both directions"},
        {"/encrypt:des_cfb64", "tvxencref", false, "KERBEROS_V5 could not be negotiated"},
        {"/encrypt:none", "tvxencreq", false, "KERBEROS_V5 could not be negotiated"},
        // The daemon's default never offers the 40-bit types.
        {"/encrypt:cast5_40_cfb64", "", false, "?Encryption type CAST5_40_CFB64 not offered by the host"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.words) + " to " + (*k.service ? k.service : "the defaults"));
        Client c(s);
        auto &p = *c.p;
        open_session(c, s, k.words, *k.service ? s.ports.at(k.service) : s.port);
        if (k.session) {
            ASSERT_TRUE(p.expect("ZTVD>", 15000)) << p.output();
            p.send("\x1c" "c");
            ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
            p.sendline("show encryption");
            EXPECT_TRUE(p.expect(k.said, 10000)) << p.output();
            EXPECT_EQ(p.output().find("is now encrypted"), std::string::npos) << p.output();
        } else {
            EXPECT_TRUE(p.expect(k.said, 15000)) << p.output();
            EXPECT_TRUE(p.expect("Can't open connection to localhost", 15000)) << p.output();
            ASSERT_TRUE(p.expect("Tolvex>", 15000)) << p.output();
            EXPECT_EQ(p.output().find("ZTVD>"), std::string::npos) << p.output();
        }
        leave(p);
    }
}

}  // namespace

namespace {

// A loopback port is listening (without connecting, which would use up a one-shot peer).
bool listens(int port) {
    std::ifstream f("/proc/net/tcp");
    char want[8];
    std::snprintf(want, sizeof want, ":%04X", port);
    for (std::string line; std::getline(f, line);) {
        std::istringstream in(line);
        std::string sl, local, remote, state;
        in >> sl >> local >> remote >> state;
        if (local.size() > 5 && local.substr(local.size() - 5) == want && state == "0A") return true;
    }
    return false;
}

// What crosses the wire: socat between client and daemon records each direction raw.
// Clear, the typed command and the daemon's answer are there to read; encrypted, neither.
TEST(TelnetEncrypt, TheWireCarriesNoClearText) {
    std::string why = ztvd::Ztvd::skip_reason();
    if (!why.empty()) GTEST_SKIP() << why;
    if (access("/usr/bin/socat", X_OK) != 0) E2E_MISSING_PEER("socat is not installed");
    K5Daemon &s = daemon();
    ASSERT_TRUE(s.why.empty()) << s.why;
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "clear");
        Client c(s);
        auto &p = *c.p;
        const int port = ztvd::free_port();
        const std::string up = c.d.file("up.raw"), down = c.d.file("down.raw");
        e2e::PtyProcess relay({"/usr/bin/socat", "-r", up, "-R", down,
                               "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                               "TCP:127.0.0.1:" + std::to_string(s.port)},
                              e2e::RunOptions{});
        for (int i = 0; i < 500 && !listens(port); i++) usleep(10000);
        ASSERT_TRUE(listens(port));
        open_session(c, s, encrypted ? "" : "/encrypt:none", port);
        ASSERT_TRUE(p.expect("ZTVD>", 15000)) << p.output();
        p.send("echo WIRE-\\v(authstate)-MARK\r");
        ASSERT_TRUE(p.expect("WIRE-valid-MARK", 10000)) << p.output();
        p.send("\x1c" "c");
        ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
        leave(p);
        EXPECT_GE(relay.wait_exit(10000), 0);
        const std::string sent = slurp(up), got = slurp(down);
        ASSERT_GT(sent.size(), 500u);   // the authentication went this way, so it was recorded
        ASSERT_GT(got.size(), 500u);
        EXPECT_EQ(sent.find("echo WIRE-") != std::string::npos, !encrypted) << sent.size() << " bytes up";
        EXPECT_EQ(got.find("WIRE-valid-MARK") != std::string::npos, !encrypted) << got.size() << " bytes down";
    }
}

}  // namespace

