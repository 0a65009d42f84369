// Kerberos 5 credentials without a KDC: cache names, the realm of a host from a private
// configuration, ticket flag letters and encryption type names.
#include "security/kerberos.h"

#include "ptydriver.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

TEST(Krb5Names, CacheNames) {
    struct {
        const char *given, *full;
    } cases[] = {
        {"/tmp/cc1", "FILE:/tmp/cc1"}, {"FILE:/tmp/cc2", "FILE:/tmp/cc2"}, {"MEMORY:x", "MEMORY:x"},
        {"API:y", "API:y"},            {"STDIO:z", "STDIO:z"},             {"KEYRING:k", "FILE:KEYRING:k"},
        {"relative", "FILE:relative"},
    };
    for (const auto &c : cases) EXPECT_EQ(k5_cc_fullname(c.given), c.full) << c.given;
}

TEST(Krb5Names, DefaultCacheNameFromTheEnvironment) {
    const char *old = std::getenv("KRB5CCNAME");
    std::string saved = old ? old : "";
    setenv("KRB5CCNAME", "FILE:C:\\tmp\\cc", 1);
    EXPECT_STREQ(vx_krb5_get_cc_name(), "FILE:C:/tmp/cc");
    setenv("KRB5CCNAME", "MEMORY:a\\b", 1);
    EXPECT_STREQ(vx_krb5_get_cc_name(), "MEMORY:a\\b");
    if (old) setenv("KRB5CCNAME", saved.c_str(), 1);
    else unsetenv("KRB5CCNAME");
}

TEST(Krb5Names, RealmOfHost) {
    e2e::TempDir d;
    d.write("krb5.conf", "[libdefaults]\n default_realm = TEST.LOCAL\n dns_lookup_realm = false\n"
                         "[domain_realm]\n .dotted.example = DOTTED.REALM\n .plain.example = PLAIN\n");
    const char *old = std::getenv("KRB5_CONFIG");
    std::string saved = old ? old : "";
    setenv("KRB5_CONFIG", d.file("krb5.conf").c_str(), 1);
    struct {
        const char *host, *realm;   // nullptr: none
    } cases[] = {
        {"a.dotted.example", "DOTTED.REALM"},   // the configured realm has a dot
        {"plain.example", "PLAIN.EXAMPLE"},     // one dot: the host name in upper case
        {"a.plain.example", nullptr},           // two dots and a realm without one
        {"nodots", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const char *r = vx_krb5_realmofhost(c.host);
        if (c.realm) EXPECT_STREQ(r, c.realm) << c.host;
        else EXPECT_EQ(r, nullptr) << c.host << " gave " << r;
    }
    EXPECT_EQ(vx_krb5_realmofhost(nullptr), nullptr);
    if (old) setenv("KRB5_CONFIG", saved.c_str(), 1);
    else unsetenv("KRB5_CONFIG");
}

TEST(Krb5Names, FlagLettersAndEncryptionTypes) {
    EXPECT_STREQ(k5_flag_letters(0), "");
    EXPECT_STREQ(k5_flag_letters((1 << 30) | (1 << 22) | (1 << 21)), "FIA");
    EXPECT_STREQ(k5_flag_letters(-1), "FfPpDdiRIHA");
    EXPECT_STREQ(k5_etype_name(16), "DES3-CBC-SHA1");
    EXPECT_STREQ(k5_etype_name(28679), "LOCAL-DES3-HMAC-SHA1");
    EXPECT_STREQ(k5_etype_name(18), "etype 18");
}

// Kerberos IV answers as an empty cache.
TEST(Krb5Names, KerberosFourIsAbsent) {
    EXPECT_EQ(vx_krb4_is_installed(), 0);
    EXPECT_EQ(vx_krb4_get_tkts(), 0);
    EXPECT_EQ(vx_krb4_get_next_tkt(), nullptr);
    EXPECT_EQ(vx_krb4_tkt_isvalid("x"), -1);
    EXPECT_STREQ(vx_krb4_getrealm(), "");
}

}  // namespace
