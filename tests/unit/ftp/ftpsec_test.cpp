// FTP security's pure pieces: the base64 coder both ways with its error codes, the PBSZ
// answer reader, and the refusals of protection levels without a mechanism.
#include "ftp/ftpsec.h"
#include "ftp/ftpset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string enc(const std::string &in, int cap = 100, int *rc = nullptr) {
    unsigned char out[1024];
    int n = cap;
    int r = radix_encode(reinterpret_cast<const unsigned char *>(in.data()), out,
                         static_cast<int>(in.size()), &n, 0);
    if (rc) *rc = r;
    return r ? "" : std::string(reinterpret_cast<char *>(out), static_cast<size_t>(n));
}

int dec(const std::string &in, std::string &out, int cap = 100) {
    unsigned char buf[1024];
    int n = cap;
    int r = radix_encode(reinterpret_cast<const unsigned char *>(in.data()), buf,
                         static_cast<int>(in.size()), &n, 1);
    out.assign(reinterpret_cast<char *>(buf), static_cast<size_t>(n));
    return r;
}

TEST(FtpSec, Base64Encodes) {
    EXPECT_EQ(enc("abc"), "YWJj");
    EXPECT_EQ(enc("ab"), "YWI=");
    EXPECT_EQ(enc("a"), "YQ==");
    EXPECT_EQ(enc(""), "");
    EXPECT_EQ(enc(std::string("\0\xff\x10", 3)), "AP8Q");
    int rc = 0;
    enc("abcdef", 8, &rc);   // eight characters and no room for the NUL
    EXPECT_EQ(rc, 4);
    EXPECT_EQ(enc("abcdef", 9), "YWJjZGVm");
}

TEST(FtpSec, Base64DecodesAndNamesItsErrors) {
    struct Case {
        const char *in;
        int rc;
        const char *out;
    } cases[] = {
        {"YWJj", 0, "abc"},  {"YWI=", 0, "ab"},   {"YQ==", 0, "a"},  {"", 0, ""},
        {"YQ=", 2, nullptr},  // one pad where two are needed
        {"YWI", 2, nullptr},  // no pad at all
        {"YQ==x", 2, nullptr}, // text after the padding
        {"YR==", 3, nullptr}, // low bits set in the last character
        {"Y", 3, nullptr},    // six bits
        {"YW*j", 1, nullptr},
        {"YW\nj", 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        std::string out;
        EXPECT_EQ(dec(c.in, out), c.rc);
        if (c.out) {
            EXPECT_EQ(out, c.out);
        }
    }
    std::string out;
    EXPECT_EQ(dec("YWJjZGVm", out, 5), 4);   // six bytes into five
    EXPECT_STREQ(radix_error(2), "Encoding not properly padded");
    EXPECT_STREQ(radix_error(4), "Output buffer too small");
    EXPECT_STREQ(radix_error(9), "Unknown error");
}

TEST(FtpSec, Base64RoundTripsEveryLength) {
    std::string data;
    for (int i = 0; i < 200; i++) {
        std::string e = enc(data, 400), back;
        ASSERT_EQ(dec(e, back, 300), 0) << i;
        EXPECT_EQ(back, data) << i;
        data += static_cast<char>(i * 37);
    }
}

TEST(FtpSec, PbszAnswers) {
    struct Case {
        const char *value;
        int tls, want;
    } cases[] = {
        {"4096", 0, 4096}, {"99999", 0, 8192}, {nullptr, 0, 8192}, {"224", 0, 224},
        {"223", 0, -1},    {"0", 0, -1},       {"12x", 0, -1},     {"", 0, -1},
        {"-5000", 0, -1},  {"99999999999999999999", 0, -1},
        {"0", 1, 8192},    {"junk", 1, 8192}, // under TLS the answer changes nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        EXPECT_EQ(ftp_pbszvalue(c.value, 8192, c.tls), c.want);
    }
}

TEST(FtpSec, LevelsWithoutAMechanism) {
    auth_type = nullptr;
    EXPECT_EQ(fts_dpl(2), 0);
    EXPECT_EQ(fts_dpl(3), 0);
    EXPECT_EQ(fts_cpl(3), 0);
    EXPECT_EQ(fts_dpl(4), 1);
    EXPECT_EQ(ftp_dpl, 4);
    EXPECT_EQ(fts_dpl(1), 1);
    EXPECT_EQ(ftp_dpl, 1);
    EXPECT_EQ(ftp_dplok(), 1);
    // Asked-for privacy that is not in force stops transfers.
    ftp_dpl_want = 3;
    EXPECT_EQ(ftp_dplok(), 0);
    ftp_dpl_want = 1;
}

}  // namespace
