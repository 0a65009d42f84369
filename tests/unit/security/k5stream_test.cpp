// The encrypted rlogin record stream with a fixed test key over a socket pair: the peer's
// side is made with the library directly, as a server would make it.
#include "capture.h"

#include "connect/rlogin.h"
#include "connect/tcpconn.h"
#include "core/globals.h"
#include "security/k5stream.h"

#include <krb5/krb5.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Stream : testing::Test {
    krb5_context c = nullptr;
    krb5_keyblock key {};
    int sv[2] = {-1, -1};
    std::string peer_in, peer_out;   // the peer's vectors: it writes with the client's input one
    void SetUp() override {
        ASSERT_EQ(krb5_init_context(&c), 0);
        char pw[] = "stream-test-password", sl[] = "TEST.LOCALhost";
        krb5_data pwd {KV5M_DATA, sizeof pw - 1, pw}, salt {KV5M_DATA, sizeof sl - 1, sl};
        ASSERT_EQ(krb5_c_string_to_key(c, ENCTYPE_AES256_CTS_HMAC_SHA1_96, &pwd, &salt, &key), 0);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        size_t bs = 0;
        krb5_c_block_size(c, key.enctype, &bs);
        peer_out.assign(bs, '\1');
        peer_in.assign(bs, '\0');
        ASSERT_EQ(k5_stream_setup(key.enctype, key.contents, static_cast<int>(key.length), 1), 0);
    }
    void TearDown() override {
        k5_stream_reset();
        krb5_free_keyblock_contents(c, &key);
        krb5_free_context(c);
        close(sv[0]);
        close(sv[1]);
    }
    // One V0.2 record as the peer sends it; inner is the length put inside.
    std::string record(const std::string &data, long inner = -1) {
        unsigned n = static_cast<unsigned>(data.size());
        unsigned in = inner < 0 ? n : static_cast<unsigned>(inner);
        std::string plain = {char(in >> 24), char(in >> 16), char(in >> 8), char(in)};
        plain += data;
        size_t clen = 0;
        krb5_c_encrypt_length(c, key.enctype, plain.size(), &clen);
        std::string rec = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        rec.resize(4 + clen);
        krb5_data p {KV5M_DATA, static_cast<unsigned>(plain.size()), plain.data()};
        krb5_enc_data e {};
        e.ciphertext.data = rec.data() + 4;
        e.ciphertext.length = static_cast<unsigned>(clen);
        krb5_data iv {KV5M_DATA, static_cast<unsigned>(peer_out.size()), peer_out.data()};
        EXPECT_EQ(krb5_c_encrypt(c, &key, 1026, &iv, &p, &e), 0);
        return rec;
    }
    void peer_send(const std::string &bytes) { ASSERT_EQ(write(sv[1], bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
};

TEST_F(Stream, WrittenRecordsDecryptAtThePeer) {
    ASSERT_EQ(krb5_des_write(sv[0], "hello", 5, 0), 5);
    char buf[200];
    ssize_t n = read(sv[1], buf, sizeof buf);
    ASSERT_GT(n, 4);
    EXPECT_EQ(std::string(buf, 4), std::string("\0\0\0\5", 4));
    krb5_enc_data e {};
    e.enctype = key.enctype;
    e.ciphertext.data = buf + 4;
    e.ciphertext.length = static_cast<unsigned>(n - 4);
    char out[200];
    krb5_data o {KV5M_DATA, sizeof out, out};
    krb5_data iv {KV5M_DATA, static_cast<unsigned>(peer_in.size()), peer_in.data()};
    ASSERT_EQ(krb5_c_decrypt(c, &key, 1026, &iv, &e, &o), 0);
    EXPECT_EQ(std::string(out, o.length), std::string("\0\0\0\5hello", 9));
    // A record that cannot be one is refused whole.
    std::string big(10245, 'x');
    EXPECT_EQ(krb5_des_write(sv[0], big.data(), static_cast<int>(big.size()), 0), -1);
}

TEST_F(Stream, ReadRecordsInPiecesAfterJunk) {
    // Two junk bytes before the record: skipped until the length's zero first byte.
    std::string first = record("first record");   // in this order: the vectors chain
    std::string second = record(std::string("\xff\xff" "qq", 4));
    peer_send("\x07\x09" + first + second);
    char buf[64];
    EXPECT_EQ(krb5_des_read(sv[0], buf, 5, 0), 5);
    EXPECT_EQ(std::string(buf, 5), "first");
    EXPECT_EQ(krb5_des_avail(), 7);
    EXPECT_EQ(krb5_des_read(sv[0], buf, 64, 0), 7) << "what is stored goes out without waiting for a record";
    EXPECT_EQ(std::string(buf, 7), " record");
    EXPECT_EQ(krb5_des_read(sv[0], buf, 64, 0), 4);
    EXPECT_EQ(std::string(buf, 4), std::string("\xff\xff" "qq", 4)) << "marks are data outside a Kerberized login";
}

// On an encrypted K5 login the server's marks are obeyed: a quoted pair reaches the caller
// as FF FF, a control byte goes, and a flush drops what came before it in the record.
TEST_F(Stream, InBandMarksOnAKerberizedLogin) {
    const int saved_proto = ttnproto, saved_inband = rlog_inband, saved_mode = rlog_mode;
    ttnproto = NP_EK5LOGIN;
    rlog_inband = 1;
    struct Case {
        std::string data, delivered;
    } cases[] = {
        {std::string("a\xff\xffqqb", 6), std::string("a\xff\xff" "b", 4)},
        {std::string("x\xff\xffoo\x10y", 7), "xy"},
        {std::string("dropped\xff\xffoo\x02kept", 16), "kept"},
        {std::string("\xff\xffqq\xff\xffqq", 8), std::string(4, '\xff')},
        {std::string("end\xff\xffo", 6), std::string("end\xff\xffo", 6)},
    };
    for (const auto &k : cases) peer_send(record(k.data));
    for (const auto &k : cases) {
        char buf[64];
        int n = krb5_des_read(sv[0], buf, sizeof buf, 0);
        ASSERT_GE(n, 0);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), k.delivered);
    }
    EXPECT_EQ(rlog_mode, 0) << "0x10 asked for raw mode";
    ttnproto = saved_proto;
    rlog_inband = saved_inband;
    rlog_mode = saved_mode;
}

TEST_F(Stream, InnerLengthMismatchAndShortRecords) {
    peer_send(record("abc", 4));
    char buf[16];
    errno = 0;
    EXPECT_EQ(krb5_des_read(sv[0], buf, 16, 0), -1);
    EXPECT_EQ(errno, EIO);
    // A length whose record cannot fit is a framing problem, not a read.
    testsupport::Capture out;
    peer_send(std::string("\0\0\x7f\xff", 4));
    EXPECT_EQ(krb5_des_read(sv[0], buf, 16, 0), 0);
    EXPECT_NE(out.text().find("Read size problem."), std::string::npos);
    // A record cut short by the end of the stream gives no count of its own.
    std::string r = record("cut");
    peer_send(r.substr(0, r.size() - 3));
    shutdown(sv[1], SHUT_WR);
    EXPECT_LE(krb5_des_read(sv[0], buf, 16, 0), 0);
}

// The exchanges' message framing: a frame within the limit is read whole; one above the
// limit, or cut short by the end of the stream, fails without a partial message.
TEST_F(Stream, MessageFramesAndTheirLimit) {
    ASSERT_EQ(k5_msg_write(sv[1], "abc", 3), 0);
    ASSERT_EQ(k5_msg_write(sv[1], "", 0), 0);
    std::string m;
    EXPECT_EQ(k5_msg_read(sv[0], m), 0);
    EXPECT_EQ(m, "abc");
    EXPECT_EQ(k5_msg_read(sv[0], m), 0);
    EXPECT_EQ(m, "");
    peer_send(std::string("\0\0\x01\x01", 4));   // 257 bytes announced, limit 256
    EXPECT_EQ(k5_msg_read(sv[0], m, 256), -1);
    peer_send(std::string("\0\0\0\x09" "short", 9));
    shutdown(sv[1], SHUT_WR);
    EXPECT_EQ(k5_msg_read(sv[0], m), -1);
}

}  // namespace
