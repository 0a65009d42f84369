// The AUTHENTICATION option without a peer: the server's SEND list under each policy, the
// checks an IS or REPLY must pass before its type sees it, NAME, and the client's answer
// to a list it cannot use.  With no line open nothing is written.
#include "capture.h"
#include "ptydriver.h"

#include "connect/telnet.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "security/authstate.h"
#include "security/k5telnet.h"
#include "security/kerberos.h"
#include "security/telauth.h"
#include "security/tls.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

// Runs one received subnegotiation body (from the sub-command) and returns what was said.
std::string receive(const std::string &body, int *rc = nullptr) {
    std::string b = body + "\xff\xf0";
    testsupport::Capture out;
    int r = vx_tn_sb_auth(reinterpret_cast<const unsigned char *>(b.data()), static_cast<int>(b.size()));
    if (rc) *rc = r;
    std::string said = out.text();
    std::erase(said, '\r');
    return said;
}

struct AuthTest : testing::Test {
    e2e::TempDir d;
    void SetUp() override {
        d.write("keytab", "x");   // a readable keytab is all the list needs
        makestr(&k5_keytab, d.file("keytab").c_str());
        vx_auth_init("localhost", "127.0.0.1", "", -1);
    }
    void TearDown() override {
        makestr(&k5_keytab, nullptr);
        tn_auth_how = tn_auth_enc = forward_flag = 0;
        auth_type_user[0] = 99;
        sstelnet = 0;
        telopt_state &e = telopt_states[TELOPT_ENCRYPTION];
        e.me_mode = e.u_mode = TN_NG_RF;
        vx_auth_init("", "", "", -1);
    }
};

TEST_F(AuthTest, SendListFollowsThePolicy) {
    struct {
        int enc_mode, how, enc, fwd;
        std::string pairs;
    } cases[] = {
        {TN_NG_RF, 0, 0, 0, bytes({2, 2, 2, 0})},
        {TN_NG_AC, 0, 0, 0, bytes({2, 6, 2, 2, 2, 0})},
        {TN_NG_AC, 0, 0, 1, bytes({2, 14, 2, 6, 2, 2, 2, 0})},
        {TN_NG_MU, 0, 0, 0, bytes({2, 6})},   // required encryption: encrypting pairs only
        {TN_NG_AC, 1, 0, 0, bytes({2, 0})},
        {TN_NG_AC, 2, 2, 0, bytes({2, 6})},
        {TN_NG_RF, 2, 4, 0, ""},              // TLS binding asked, no TLS session
    };
    for (const auto &c : cases) {
        telopt_state &e = telopt_states[TELOPT_ENCRYPTION];
        e.me_mode = e.u_mode = c.enc_mode;
        tn_auth_how = c.how;
        tn_auth_enc = c.enc;
        forward_flag = c.fwd;
        EXPECT_EQ(tn_auth_pairs(), c.pairs) << c.enc_mode << " " << c.how << " " << c.enc << " " << c.fwd;
    }
    makestr(&k5_keytab, d.file("absent").c_str());
    EXPECT_EQ(tn_auth_pairs(), "") << "no keytab, no Kerberos 5 pairs";
    sstelnet = 1;
    EXPECT_EQ(vx_tn_auth_available(), 0) << "a server with nothing to offer does not negotiate";
}

// The SSL pair follows the Kerberos 5 pairs when TLS could start on the connection;
// an explicit list is walked in its own order.
TEST_F(AuthTest, SendListOffersSslWhereTlsCanStart) {
    struct {
        int enc_mode, how, enc;
        std::initializer_list<int> types;
        std::string pairs;
    } cases[] = {
        {TN_NG_AC, 0, 0, {99}, bytes({2, 6, 2, 2, 2, 0, 7, 0})},
        {TN_NG_RF, 1, 1, {99}, bytes({2, 0, 7, 0})},
        {TN_NG_MU, 0, 0, {99}, bytes({2, 6})},   // TLS encrypts nothing Telnet asked for
        {TN_NG_RF, 2, 0, {99}, bytes({2, 2})},   // SSL proves nothing of the server here
        {TN_NG_RF, 0, 2, {99}, ""},
        {TN_NG_RF, 0, 0, {7, 2, 0}, bytes({7, 0, 2, 2, 2, 0})},
        {TN_NG_RF, 0, 0, {7, 0}, bytes({7, 0})},
    };
    ssl_initialized = 1;
    for (const auto &c : cases) {
        telopt_state &e = telopt_states[TELOPT_ENCRYPTION];
        e.me_mode = e.u_mode = c.enc_mode;
        tn_auth_how = c.how;
        tn_auth_enc = c.enc;
        int i = 0;
        for (int t : c.types) auth_type_user[i++] = t;
        EXPECT_EQ(tn_auth_pairs(), c.pairs) << c.enc_mode << " " << c.how << " " << c.enc << " " << *c.types.begin();
    }
    tls_active_flag = 1;   // TLS running: nothing to start
    auth_type_user[0] = 7;
    EXPECT_EQ(tn_auth_pairs(), "");
    tls_active_flag = 0;
    ssl_initialized = 0;
    EXPECT_EQ(tn_auth_pairs(), "") << "no TLS set up, no SSL pair";
}

TEST_F(AuthTest, ServerChecksThePairAgainstItsList) {
    sstelnet = 1;
    authentication_version = 99;
    vx_tn_auth_request();   // no line: the list is kept all the same
    int rc = 0;
    EXPECT_EQ(receive(bytes({0, 2, 8, 0, 1, 2}), &rc),
              "Invalid authentication type pair (KERBEROS_V5,CLIENT_TO_SERVER|ONE_WAY|CRED_FWD)\n");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(authentication_version, 0);
    EXPECT_EQ(vx_tn_auth_valid(), AUTH_REJECT);

    // NAME keeps 63 bytes; a NULL type is a refusal.
    receive(bytes({3}) + std::string(100, 'n'));
    EXPECT_EQ(std::string(szUserNameRequested), std::string(63, 'n'));
    authentication_version = 99;
    receive(bytes({0, 0, 0}), &rc);
    EXPECT_EQ(rc, -1);
    // A sub-command the server never receives fails.
    authentication_version = 99;
    receive(bytes({1, 2, 0}), &rc);
    EXPECT_EQ(rc, -1);
}

TEST_F(AuthTest, ClientChecksRepliesAgainstTheAgreedPair) {
    authentication_version = 2;
    auth_how = 2;
    auth_crypt = 0;
    EXPECT_EQ(receive(bytes({2, 7, 2, 1})), "Authentication version mismatch (SSL [7] != KERBEROS_V5 [2])\n");
    authentication_version = 2;
    EXPECT_EQ(receive(bytes({2, 2, 0, 2})),
              "Authentication mode mismatch (CLIENT_TO_SERVER|ONE_WAY != CLIENT_TO_SERVER|MUTUAL)\n");
    // ACCEPT before RESPONSE on a mutual pair.
    authentication_version = 2;
    int rc = 0;
    std::string said = receive(bytes({2, 2, 2, 2}) + "user", &rc);
    EXPECT_NE(said.find("Kerberos V5 accepted you, but didn't provide mutual authentication"), std::string::npos)
        << said;
    EXPECT_EQ(rc, -1);
    // A REJECT's reason is shown.
    authentication_version = 2;
    said = receive(bytes({2, 2, 2, 1}) + "no way", &rc);
    EXPECT_NE(said.find("Kerberos V5 refuses authentication because\nno way"), std::string::npos) << said;
    EXPECT_EQ(rc, -1);
}

// A pair bound to TLS goes no further than the server's verifier of this TLS session:
// without one (or with no TLS session to verify) the client ends the session.
TEST_F(AuthTest, ClientNeedsTheTlsVerifierFirst) {
    struct {
        int mode;
        std::string reply;
    } cases[] = {
        {20, bytes({2, 2, 20, 2})},           // ACCEPT of the one-way pair
        {22, bytes({2, 2, 22, 3, 1, 2, 3})},  // RESPONSE of the mutual pair
        {22, bytes({2, 2, 22, 7, 1, 2, 3})},  // a verifier with no TLS session under it
        {2, bytes({2, 2, 2, 7, 1, 2, 3})},    // a verifier for a pair not bound to TLS
    };
    for (const auto &c : cases) {
        authentication_version = 2;
        auth_how = c.mode & 2;
        auth_crypt = c.mode & 20;
        int rc = 0;
        std::string said = receive(c.reply, &rc);
        EXPECT_NE(said.find("Man in the middle attack detected.  Session terminated."), std::string::npos)
            << c.mode << ": " << said;
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(vx_tn_auth_valid(), AUTH_REJECT);
    }
}

TEST_F(AuthTest, ClientWithNothingUsable) {
    struct {
        int first_type;   // auth_type_user[0]
        const char *user;
        const char *said;
    } cases[] = {
        {99, "ftp", "Authentication failed: No authentication method available"},
        {99, "anonymous", "Authentication failed: No authentication method available"},
        {0, "bob", "Authentication failed: User refused to accept any authentication method"},
        {7, "bob", "Authentication failed: SSL could not be negotiated"},
    };
    for (const auto &c : cases) {
        vx_auth_init("localhost", "127.0.0.1", c.user, -1);
        auth_type_user[0] = c.first_type;
        authentication_version = 99;
        int rc = 0;
        std::string said = receive(bytes({1, 2, 2, 2, 0}), &rc);
        EXPECT_NE(said.find(c.said), std::string::npos) << c.user << ": " << said;
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(authentication_version, 0);
    }
}

}  // namespace
