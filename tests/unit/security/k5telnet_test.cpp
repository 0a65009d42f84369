// The Kerberos 5 type in both roles in one process, against the test realm: an AP-REQ
// built by the client side is given to the server side as a peer would send it.  The
// server admits it once, refuses it replayed, refuses it under another modifier than the
// one its checksum binds, and gives level 4 only to a principal entitled to the account.
#include "capture.h"
#include "krb5realm.h"

#include "connect/telnet.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "security/authstate.h"
#include "security/k5telnet.h"
#include "security/kerberos.h"
#include "security/telauth.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <string>

namespace {

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

std::string receive(const std::string &body) {
    std::string b = body + "\xff\xf0";
    testsupport::Capture out;
    vx_tn_sb_auth(reinterpret_cast<const unsigned char *>(b.data()), static_cast<int>(b.size()));
    std::string said = out.text();
    std::erase(said, '\r');
    return said;
}

struct K5Both : testing::Test {
    static krbtest::Realm *realm;
    static void SetUpTestSuite() {
        std::string why;
        realm = krbtest::shared_realm(why);
        ASSERT_TRUE(realm) << why;
        realm->apply();
        // A principal named after an account that exists here, for the entitled case.
        realm->addprinc("root", "root_pw_test");
        krb5_init_settings in {};
        in.lifetime = 60;
        in.principal = const_cast<char *>("root");
        in.realm = const_cast<char *>("TEST.LOCAL");
        char pw[] = "root_pw_test";
        in.password = pw;
        testsupport::Capture out;
        ASSERT_EQ(vx_krb5_initTGT(nullptr, &in, nullptr), 0) << out.text();
    }
    void TearDown() override {
        sstelnet = 0;
        makestr(&k5_keytab, nullptr);
        vx_auth_init("", "", "", -1);
    }
    // The AP-REQ of the client side for the modifier.
    std::string apreq(int mode) {
        sstelnet = 0;
        vx_auth_init("localhost", "127.0.0.1", "root", -1);
        testsupport::Capture out;
        EXPECT_EQ(k5_auth_send(mode & 2, mode & 20, mode & 8), 1) << out.text();
        return k5_apreq();
    }
    // The server side, a fresh connection that offered its list.
    void server() {
        sstelnet = 1;
        makestr(&k5_keytab, realm->keytab().c_str());
        vx_auth_init("localhost", "127.0.0.1", "", -1);
        authentication_version = 99;
        vx_tn_auth_request();
    }
};
krbtest::Realm *K5Both::realm = nullptr;

TEST_F(K5Both, AdmittedOnceRefusedReplayed) {
    std::string req = apreq(0);
    ASSERT_FALSE(req.empty());
    server();
    receive(bytes({3}) + "root");
    std::string said = receive(bytes({0, 2, 0, 0}) + req);
    EXPECT_NE(said.find("Kerberos5 identifies him as ``root''"), std::string::npos) << said;
    EXPECT_EQ(vx_tn_auth_valid(), AUTH_VALID);
    EXPECT_STREQ(uidbuf, "root");
    receive(bytes({3}) + "daemon");
    EXPECT_STREQ(szUserNameRequested, "root") << "the account is fixed once accepted";

    server();
    receive(bytes({3}) + "root");
    said = receive(bytes({0, 2, 0, 0}) + req);
    EXPECT_NE(said.find("krb5_rd_req failed: "), std::string::npos) << said;
    EXPECT_EQ(vx_tn_auth_valid(), AUTH_REJECT);
    EXPECT_STREQ(uidbuf, "");
}

TEST_F(K5Both, TheChecksumBindsTheModifier) {
    std::string req = apreq(0);   // made for ONE_WAY, sent as MUTUAL
    server();
    std::string said = receive(bytes({0, 2, 2, 0}) + req);
    EXPECT_NE(said.find("checksum verification failed: "), std::string::npos) << said;
    EXPECT_EQ(vx_tn_auth_valid(), AUTH_REJECT);
}

TEST_F(K5Both, AnotherAccountIsOnlyAUser) {
    std::string req = apreq(0);
    server();
    receive(bytes({3}) + "daemon");   // an account the principal root is not entitled to
    std::string said = receive(bytes({0, 2, 0, 0}) + req);
    EXPECT_NE(said.find("Kerberos5 identifies him as ``root''"), std::string::npos) << said;
    EXPECT_EQ(vx_tn_auth_valid(), AUTH_USER);
}

TEST_F(K5Both, GarbageIsRefused) {
    server();
    std::string said = receive(bytes({0, 2, 0, 0}) + std::string(40, '\x5a'));
    EXPECT_NE(said.find("krb5_rd_req failed: "), std::string::npos) << said;
    EXPECT_EQ(vx_tn_auth_valid(), AUTH_REJECT);
}

}  // namespace
