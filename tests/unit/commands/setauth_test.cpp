// SET AUTHENTICATION SSL and TLS: every parameter of the table, verification modes,
// cipher lists, and the refusals of the service and of host commands.
#include "cmdrun.h"

#include "commands/set/setauth.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "ptydriver.h"
#include "security/kerberos.h"
#include "security/tls.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <string>

using cmdrun::dispatch;
using cmdrun::Keep;

namespace {

// The comparison is strict and ignores case, so a duplicated keyword fails as well as a misplaced
// one.
TEST(SetAuthTables, Sorted) {
    struct Table {
        const keyword_entry *t;
        int n;
    };
    for (auto [t, n] : {Table{setauthtab, nsetauthtab}, Table{ssltab, nssltab}, Table{sslvertab, nsslvertab}})
        for (int i = 1; i < n; i++) EXPECT_LT(strcasecmp(t[i - 1].word, t[i].word), 0) << t[i].word;
    // Pins the size of the table, so adding or removing a keyword has to be matched here.
    EXPECT_EQ(nssltab, 20);
}

class SetAuth : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    Keep keep;
    // The one-letter contents are no PEM data, so the tests also show that naming a file does not
    // need a valid certificate in it.
    void SetUp() override {
        dir.write("a.pem", "x");
        dir.write("b.pem", "y");
        for (char **p : {&ssl_rsa_cert_file, &ssl_rsa_key_file, &ssl_rsa_cert_chain_file, &ssl_dsa_cert_file,
                         &ssl_dh_key_file, &ssl_dsa_cert_chain_file, &ssl_dh_param_file, &ssl_verify_file,
                         &ssl_verify_dir, &ssl_crl_file, &ssl_crl_dir, &ssl_cipher_list, &ssl_rnd_file}) {
            // The variable goes to keep before it is cleared, while it still holds the value from
            // before the test. Starting from null matters: a leftover key name would stop the
            // certificate commands from filling it in.
            keep(*p);
            *p = nullptr;
        }
        // These flags get no starting value here. A test that depends on one sets it first or
        // relies on the value found at start, as the service test does when it expects
        // ssl_verify_flag to be 1.
        keep(ssl_verify_flag)(ssl_certsok_flag)(ssl_debug_flag)(ssl_verbose_flag)(ssl_dummy_flag)(ssl_only_flag)(
            tls_only_flag)(inserver)(ztvdcf)(success);
    }
    std::string a() const { return dir.file("a.pem"); }
};

TEST_F(SetAuth, EveryFileAndDirectoryParameter) {
    struct Case {
        const char *word;
        // Holds the address of the global, not its value, so each check reads what the last
        // command left there. DSA-KEY-FILE and DH-KEY-FILE share one variable.
        char **setting;
    } cases[] = {
        {"rsa-cert-file", &ssl_rsa_cert_file},   {"rsa-key-file", &ssl_rsa_key_file},
        {"rsa-cert-chain-file", &ssl_rsa_cert_chain_file}, {"dsa-cert-file", &ssl_dsa_cert_file},
        {"dsa-key-file", &ssl_dh_key_file},      {"dh-key-file", &ssl_dh_key_file},
        {"dsa-cert-chain-file", &ssl_dsa_cert_chain_file}, {"dh-param-file", &ssl_dh_param_file},
        {"crl-file", &ssl_crl_file},             {"verify-file", &ssl_verify_file},
        {"random-file", &ssl_rnd_file},          {"crl-dir", &ssl_crl_dir},
        {"verify-dir", &ssl_verify_dir},
    };
    for (const Case &c : cases) {
        // The suffix picks the argument: crl-dir is given the temporary directory, crl-file is
        // given a.pem.
        bool isdir = std::string(c.word).ends_with("-dir");
        std::string value = isdir ? dir.path() : a();
        // SSL and TLS write the same variables. Each pass sets the value and then clears it, so
        // the TLS pass cannot succeed on what the SSL pass stored.
        for (const char *type : {"ssl", "tls"}) {
            auto o = dispatch(std::string("set authentication ") + type + " " + c.word + " " + value);
            EXPECT_EQ(o.rc, 1) << c.word << o.said;
            // Must be an ASSERT, because building a std::string from a null pointer in the next
            // check is undefined.
            ASSERT_NE(*c.setting, nullptr) << c.word;
            EXPECT_EQ(std::string(*c.setting), value);
            o = dispatch(std::string("set authentication ") + type + " " + c.word);
            EXPECT_EQ(o.rc, 1) << c.word << o.said;
            // VERIFY-DIR alone takes the certificate directory of the environment.
            const char *e = std::getenv("SSL_CERT_DIR");
            // An SSL_CERT_DIR that is set but empty counts as absent, and then even VERIFY-DIR is
            // expected to end up null.
            if (c.setting == &ssl_verify_dir && e && *e) EXPECT_STREQ(*c.setting, e);
            else EXPECT_EQ(*c.setting, nullptr) << c.word;
        }
    }
    // The pattern matches two existing files, so the refusal comes from the wildcard and not from
    // a missing file. The setting was null after the loop and has to stay so.
    auto o = dispatch("set auth tls rsa-cert-file " + dir.file("*.pem"));
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "?Wildcards not allowed\n");
    EXPECT_EQ(ssl_rsa_cert_file, nullptr);
}

TEST_F(SetAuth, CertificateFilesNameTheKeyOnlyWhenNoneIsSet) {
    dispatch("set auth ssl rsa-cert-file " + a());
    EXPECT_STREQ(ssl_rsa_key_file, a().c_str());
    // With a.pem already named as the key, changing the certificate to b.pem leaves the key at
    // a.pem.
    dispatch("set auth ssl rsa-cert-file " + dir.file("b.pem"));
    EXPECT_STREQ(ssl_rsa_key_file, a().c_str());
    dispatch("set auth ssl rsa-cert-file");
    EXPECT_EQ(ssl_rsa_cert_file, nullptr);
    EXPECT_STREQ(ssl_rsa_key_file, a().c_str());   // clearing leaves the key alone
    // The DSA key lives in ssl_dh_key_file, which the RSA commands above did not touch, so it is
    // still null and takes the certificate's name.
    dispatch("set auth tls dsa-cert-file " + a());
    EXPECT_STREQ(ssl_dh_key_file, a().c_str());
}

TEST_F(SetAuth, FlagsVerifyModesAndOnly) {
    struct Flag {
        const char *word;
        int *v;
    } flags[] = {{"certs-ok", &ssl_certsok_flag}, {"debug", &ssl_debug_flag},
                 {"verbose", &ssl_verbose_flag},  {"dummy", &ssl_dummy_flag}};
    for (const Flag &f : flags) {
        // Switching on through SSL and off through TLS shows that both types act on one shared
        // flag.
        EXPECT_EQ(dispatch(std::string("set auth ssl ") + f.word + " on").rc, 1);
        EXPECT_EQ(*f.v, 1) << f.word;
        EXPECT_EQ(dispatch(std::string("set auth tls ") + f.word + " off").rc, 1);
        EXPECT_EQ(*f.v, 0) << f.word;
    }
    // ONLY is the exception to the shared flags: each type has its own, so setting it for TLS must
    // leave ssl_only_flag at 0.
    dispatch("set auth tls only on");
    EXPECT_EQ(tls_only_flag, 1);
    EXPECT_EQ(ssl_only_flag, 0);
    dispatch("set auth ssl only on");
    EXPECT_EQ(ssl_only_flag, 1);

    const std::pair<const char *, int> modes[] = {{"fail-if-no-peer-cert", 3}, {"no", 0}, {"none", 0},
                                                  {"off", 0}, {"on", 1}, {"peer-cert", 1}};
    for (auto [w, v] : modes) {
        // No mode yields 7, so a command that left the flag alone could not pass, not even for the
        // modes that expect 0.
        ssl_verify_flag = 7;
        EXPECT_EQ(dispatch(std::string("set auth tls verify ") + w).rc, 1) << w;
        EXPECT_EQ(ssl_verify_flag, v) << w;
    }
    // Starts from 0 so that the default of 1 shows up as a change.
    ssl_verify_flag = 0;
    dispatch("set auth tls verify");
    EXPECT_EQ(ssl_verify_flag, 1);   // default peer-cert
    // Only the sign of the return code is checked for an unknown mode; what matters is that the
    // flag keeps the 1 from the command before.
    auto o = dispatch("set auth tls verify sometimes");
    EXPECT_LT(o.rc, 0);
    EXPECT_EQ(ssl_verify_flag, 1);
}

TEST_F(SetAuth, CipherListsMustSelectSomething) {
    // A list from which no cipher can be selected is refused as a whole and nothing is stored.
    auto o = dispatch("set auth tls cipher-list NOSUCH:ALSONOT");
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "?No usable cipher in the list: NOSUCH:ALSONOT\n");
    EXPECT_EQ(ssl_cipher_list, nullptr);
    // HIGH selects the strong suites and !aNULL removes those without authentication. The text is
    // stored as typed, not expanded into suite names.
    EXPECT_EQ(dispatch("set auth tls cipher-list HIGH:!aNULL").rc, 1);
    EXPECT_STREQ(ssl_cipher_list, "HIGH:!aNULL");
}

TEST_F(SetAuth, LockedInTheServiceAndRefusedToHosts) {
    // With both inserver and ztvdcf set, the commands are refused and the settings keep their
    // values. Clearing ztvdcf below, with inserver still 1, opens them again except for DUMMY.
    inserver = 1;
    ztvdcf = 1;
    auto o = dispatch("set auth tls verify no");
    EXPECT_EQ(o.said, "?Sorry, command disabled.\n");
    EXPECT_EQ(ssl_verify_flag, 1);
    o = dispatch("set auth tls rsa-cert-file " + a());
    EXPECT_EQ(o.said, "?Sorry, command disabled.\n");
    EXPECT_EQ(ssl_rsa_cert_file, nullptr);
    ztvdcf = 0;
    // The service's own configuration may set most things, but no claimed handshake.
    o = dispatch("set auth tls dummy on");
    EXPECT_EQ(o.said, "?Sorry, command disabled.\n");
    EXPECT_EQ(ssl_dummy_flag, 0);
    EXPECT_EQ(dispatch("set auth tls verify fail-if-no-peer-cert").rc, 1);
    EXPECT_EQ(ssl_verify_flag, 3);
    inserver = 0;
    // The Kerberos types are the Kerberos settings' (tested with them).
    EXPECT_EQ(dispatch("set auth kerberos5 realm X").rc, 1);
    EXPECT_STREQ(krb5_d_realm, "X");
    // krb5_d_realm is not among the variables the fixture hands to keep, so the test clears it
    // itself.
    makestr(&krb5_d_realm, nullptr);
}

}  // namespace
