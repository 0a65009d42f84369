// Telnet ENCRYPT: the engine's wire exchange in both roles against a scripted peer on a
// socketpair, the types' key streams against an independent implementation (the
// python3-cryptography package), the key splits, and the subnegotiation checks.
#include "capture.h"
#include "ptydriver.h"

#include "connect/telnet.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/keywords.h"
#include "security/authstate.h"
#include "security/cast.h"
#include "security/encrypt.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

int des_check_key(const unsigned char k[8]);
void des_set_odd_parity(unsigned char k[8]);

namespace {

using bytes = std::vector<unsigned char>;

bytes B(std::initializer_list<int> l) {
    bytes b;
    for (int c : l) b.push_back(static_cast<unsigned char>(c));
    return b;
}

std::string hex(const bytes &b) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) { s += d[c >> 4]; s += d[c & 15]; }
    return s;
}

bytes unhex(const std::string &s) {
    bytes b;
    for (size_t i = 0; i + 1 < s.size(); i += 2) b.push_back(static_cast<unsigned char>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return b;
}

// The line is one end of a socketpair; the far end is the scripted peer.  The line has
// its connection's record, as every new connection gets one.
class EncryptTest : public ::testing::Test {
  protected:
    int far = -1;
    void SetUp() override {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        ttyfd = sv[0];
        far = sv[1];
        fcntl(far, F_SETFL, O_NONBLOCK);
        dblflag = 0;
        ASSERT_EQ(vx_auth_init("localhost", "127.0.0.1", "", ttyfd), 1);
        ASSERT_NE(g_kstream, nullptr);
    }
    void TearDown() override {
        encrypt_wipe();
        close(ttyfd);
        ttyfd = -1;
        close(far);
    }
    // Everything we wrote since the last call.
    bytes wire() {
        bytes got;
        unsigned char buf[4096];
        ssize_t n;
        while ((n = read(far, buf, sizeof buf)) > 0) got.insert(got.end(), buf, buf + n);
        return got;
    }
    // A subnegotiation from the peer as the Telnet engine hands it over: the command
    // byte and its data (doubling removed), with the closing IAC SE counted.
    int peer(const bytes &cmd_and_data) {
        bytes b = cmd_and_data;
        b.push_back(255);
        b.push_back(240);
        return vx_tn_sb_encrypt(b.data(), static_cast<int>(b.size()));
    }
    static bytes sb(const bytes &cmd_and_data) {
        bytes b{255, 250, 38};
        for (unsigned char c : cmd_and_data) {
            b.push_back(c);
            if (c == 255) b.push_back(255);
        }
        b.push_back(255);
        b.push_back(240);
        return b;
    }
    // Runs our encrypting side of the exchange for the type; returns the IV offered.
    bytes start_output(int type) {
        EXPECT_EQ(peer(B({1, type})), 0);
        bytes w = wire();
        // IS type FB64_IV iv[8] (IV bytes 255 doubled)
        EXPECT_GE(w.size(), 16u);
        bytes iv;
        for (size_t i = 6; i + 2 < w.size() && iv.size() < 8; i++) {
            iv.push_back(w[i]);
            if (w[i] == 255) i++;
        }
        EXPECT_EQ(peer(B({2, type, 2})), 0);                    // REPLY FB64_IV_OK
        EXPECT_EQ(wire(), sb(B({7, 0})));                       // ENC_KEYID 0
        EXPECT_EQ(peer(B({8, 0})), 0);                          // DEC_KEYID 0
        EXPECT_EQ(wire(), sb(B({3, 0})));                       // START 0
        EXPECT_EQ(encrypt_is_encrypting(), 1);
        return iv;
    }
    // Runs our decrypting side with the peer's IV.
    void start_input(int type, const bytes &iv) {
        bytes is{0, static_cast<unsigned char>(type), 1};
        is.insert(is.end(), iv.begin(), iv.end());
        EXPECT_EQ(peer(is), 0);
        EXPECT_EQ(wire(), sb(B({2, type, 2})));                 // REPLY FB64_IV_OK
        EXPECT_EQ(peer(B({7, 0})), 0);
        EXPECT_EQ(wire(), sb(B({8, 0})));                       // DEC_KEYID 0
        EXPECT_EQ(peer(B({3, 0})), 0);
        EXPECT_EQ(encrypt_is_decrypting(), 1);
    }
};

std::string ref(const char *mode, const char *cipher, const bytes &key, const bytes &iv, const bytes &data) {
    auto r = e2e::run({"/usr/bin/python3", e2e::source_path("tests/tools/fbref.py"), mode, cipher,
                       hex(key), hex(iv), hex(data)});
    EXPECT_EQ(r.status, 0) << r.output;
    while (!r.output.empty() && (r.output.back() == '\n' || r.output.back() == '\r')) r.output.pop_back();
    return r.output;
}

// The key a role's output runs under, per the type's split of a 40-byte key.
bytes out_key(int type, const bytes &k, bool server) {
    auto sl = [&](int from, int n) { return bytes(k.begin() + from, k.begin() + from + n); };
    auto cat = [](std::initializer_list<bytes> l) { bytes r; for (auto &b : l) r.insert(r.end(), b.begin(), b.end()); return r; };
    switch (type) {
    case 1: case 2: return server ? sl(8, 8) : sl(0, 8);
    case 3: case 4:   // 5 blocks: set A (d0,d1,d2) is the server's, set B (d1,d3,d4) the client's
        return server ? cat({sl(0, 8), sl(8, 8), sl(16, 8)}) : cat({sl(8, 8), sl(24, 8), sl(32, 8)});
    case 8: case 9: return server ? sl(5, 5) : sl(0, 5);
    default: return server ? sl(16, 16) : sl(0, 16);
    }
}

const char *cipher_of(int type) {
    return type <= 2 ? "des" : type <= 4 ? "des3" : "cast";
}

TEST_F(EncryptTest, EveryTypeBothRolesMatchesTheReference) {
    std::mt19937 rng(39);
    bytes key(40);
    for (auto &c : key) c = static_cast<unsigned char>(rng());
    session_key_info ski{0, 40, key.data()};
    for (int type : {1, 2, 3, 4, 8, 9, 10, 11}) {
        bool ofb = type <= 4 ? type % 2 == 0 : type % 2 == 1;
        for (int server : {0, 1}) {
            SCOPED_TRACE("type " + std::to_string(type) + " server " + std::to_string(server));
            encrypt_init(g_kstream, type);
            encrypt_session_key(&ski, server);
            wire();
            bytes clear(1 + rng() % 300);
            for (auto &c : clear) c = static_cast<unsigned char>(rng());
            bytes zero(8, 0);
            // Input first (once output is encrypted our own messages are too): the
            // peer encrypts under the other role's output key.
            bytes piv(8);
            for (auto &c : piv) c = static_cast<unsigned char>(rng());
            start_input(type, piv);
            bytes in = unhex(ref(ofb ? "ofb" : "cfb", cipher_of(type), out_key(type, key, !server),
                                 ofb ? zero : piv, clear));
            ASSERT_EQ(in.size(), clear.size());
            vx_tn_decrypt(reinterpret_cast<char *>(in.data()), static_cast<int>(in.size()));
            EXPECT_EQ(hex(in), hex(clear));
            bytes iv = start_output(type);
            bytes enc = clear;
            for (size_t at = 0; at < enc.size();) {   // random splits into calls
                size_t n = std::min(enc.size() - at, size_t(1 + rng() % 20));
                vx_tn_encrypt(reinterpret_cast<char *>(enc.data() + at), static_cast<int>(n));
                at += n;
            }
            EXPECT_EQ(hex(enc), ref(ofb ? "ofb" : "cfb", cipher_of(type), out_key(type, key, server),
                                    ofb ? zero : iv, clear));
        }
    }
}

// Closing the line ends both ciphers and forgets the key and the agreed types: bytes go
// through unchanged and a REQUEST-START finds nothing to start.
TEST_F(EncryptTest, KeysGoWhenTheLineCloses) {
    bytes key(40, 7);
    session_key_info ski{0, 40, key.data()};
    encrypt_init(g_kstream, 3);
    encrypt_session_key(&ski, 0);
    wire();
    start_input(3, bytes(8, 1));
    start_output(3);
    ttclos(0);
    EXPECT_EQ(ttyfd, -1);
    EXPECT_EQ(encrypt_is_encrypting(), 0);
    EXPECT_EQ(encrypt_is_decrypting(), 0);
    EXPECT_EQ(g_kstream->encrypt, nullptr);
    EXPECT_EQ(g_kstream->decrypt, nullptr);
    char buf[8] = {'p', 'l', 'a', 'i', 'n', '.', '.', '.'};
    vx_tn_encrypt(buf, 8);
    vx_tn_decrypt(buf, 8);
    EXPECT_EQ(std::string(buf, 8), "plain...");
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ttyfd = sv[0];
    close(far);
    far = sv[1];
    fcntl(far, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(peer(B({5})), 0);   // REQUEST-START
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(encrypt_is_encrypting(), 0);
}

// The connection's record carries a direction's hook and type exactly while that
// direction runs, in either order of starting and ending, and the line's calls answer
// through it; the next connection's record starts empty.
TEST_F(EncryptTest, RecordHooksFollowStartAndEnd) {
    auto empty = [](const kstream *ks) {
        return ks && !ks->encrypt && ks->encrypt_type == 0 && !ks->decrypt && ks->decrypt_type == 0;
    };
    const int was_type = cx_type;
    cx_type = 0;
    ASSERT_EQ(vx_auth_init("localhost", "127.0.0.1", "", ttyfd), 1);
    EXPECT_EQ(g_kstream->fd, ttyfd);
    EXPECT_TRUE(empty(g_kstream));
    EXPECT_EQ(vx_tn_encrypting(), 0);
    EXPECT_EQ(vx_tn_decrypting(), 0);
    bytes key(40);
    for (size_t i = 0; i < key.size(); i++) key[i] = static_cast<unsigned char>(5 * i + 2);
    session_key_info ski{0, 40, key.data()};
    encrypt_session_key(&ski, 0);
    wire();

    start_input(10, bytes(8, 4));   // CAST128_CFB64 in
    EXPECT_EQ(g_kstream->decrypt, &decrypt_ks_stream);
    EXPECT_EQ(g_kstream->decrypt_type, 10);
    EXPECT_EQ(g_kstream->encrypt, nullptr);
    EXPECT_EQ(g_kstream->encrypt_type, 0);
    EXPECT_EQ(vx_tn_decrypting(), 10);
    EXPECT_EQ(vx_tn_encrypting(), 0);
    // The output call leaves bytes alone while only input runs.
    char out[4] = {'a', 'b', 'c', 'd'};
    vx_tn_encrypt(out, 4);
    EXPECT_EQ(std::string(out, 4), "abcd");

    start_output(10);
    EXPECT_EQ(g_kstream->encrypt, &encrypt_ks_stream);
    EXPECT_EQ(g_kstream->encrypt_type, 10);
    EXPECT_EQ(vx_tn_encrypting(), 10);
    // The hook itself works the block in place and says that it did.
    unsigned char blk[6] = {'s', 'e', 'c', 'r', 'e', 't'};
    ks_block b{blk, 6};
    EXPECT_EQ(g_kstream->encrypt(&b), 1);
    EXPECT_NE(std::string(reinterpret_cast<char *>(blk), 6), "secret");

    EXPECT_EQ(peer(B({4})), 0);   // the peer's END: input clear, output still running
    EXPECT_EQ(g_kstream->decrypt, nullptr);
    EXPECT_EQ(g_kstream->decrypt_type, 0);
    EXPECT_EQ(g_kstream->encrypt, &encrypt_ks_stream);
    EXPECT_EQ(vx_tn_decrypting(), 0);
    EXPECT_EQ(vx_tn_encrypting(), 10);
    unsigned char in[3] = {1, 2, 3};
    ks_block ib{in, 3};
    EXPECT_EQ(decrypt_ks_stream(&ib), 0);   // input clear: the hook declines
    EXPECT_EQ(in[0], 1);
    vx_tn_decrypt(reinterpret_cast<char *>(in), 3);
    EXPECT_EQ(in[2], 3);

    encrypt_send_end();   // our END: both clear
    EXPECT_TRUE(empty(g_kstream));
    EXPECT_EQ(vx_tn_encrypting(), 0);
    EXPECT_EQ(encrypt_ks_stream(&b), 0);

    // Output resumes on request, input on the peer's next START, and both go with the
    // next connection, which gets a record of its own that starts empty.
    EXPECT_EQ(peer(B({5})), 0);   // REQUEST-START
    EXPECT_EQ(g_kstream->encrypt, &encrypt_ks_stream);
    EXPECT_EQ(g_kstream->encrypt_type, 10);
    EXPECT_EQ(peer(B({3, 0})), 0);
    EXPECT_EQ(g_kstream->decrypt, &decrypt_ks_stream);
    EXPECT_EQ(g_kstream->decrypt_type, 10);
    ASSERT_EQ(vx_auth_init("localhost", "127.0.0.1", "", ttyfd), 1);
    EXPECT_TRUE(empty(g_kstream));
    EXPECT_EQ(vx_tn_encrypting(), 0);
    EXPECT_EQ(vx_tn_decrypting(), 0);
    cx_type = was_type;
}

// The line decrypts what it reads ahead, but the peer's END and START, arriving in the
// same read as the bytes around them, still switch the cipher at exactly the byte after
// their IAC SE, and after the END the stream resumes where it stopped.
TEST_F(EncryptTest, EndAndStartInOneReadSwitchAtTheirByte) {
    bytes key(40);
    for (size_t i = 0; i < key.size(); i++) key[i] = static_cast<unsigned char>(3 * i + 1);
    session_key_info ski{0, 40, key.data()};
    encrypt_init(g_kstream, 3);
    encrypt_session_key(&ski, 0);
    wire();
    const bytes piv{9, 8, 7, 6, 5, 4, 3, 2};
    start_input(3, piv);
    const std::string first = "hello\xff\xff.", end = "\xff\xfa\x26\x04\xff\xf0", again = "again";
    const std::string clear = "clear \xff\xff!", start("\xff\xfa\x26\x03\x00\xff\xf0", 7);
    const std::string plain = first + end + again;
    const bytes enc = unhex(ref("cfb", "des3", out_key(3, key, true), piv, bytes(plain.begin(), plain.end())));
    ASSERT_EQ(enc.size(), plain.size());
    std::string onwire(enc.begin(), enc.begin() + static_cast<long>(first.size() + end.size()));
    onwire += clear + start;
    onwire.append(enc.begin() + static_cast<long>(first.size() + end.size()), enc.end());
    ASSERT_EQ(write(far, onwire.data(), onwire.size()), static_cast<ssize_t>(onwire.size()));
    const int was[] = {sstelnet, ttnet, ttnproto, tn_begun, tn_init};
    // The line speaks Telnet, negotiated already: its IACs go to the Telnet engine.
    sstelnet = ttnet = ttnproto = tn_begun = tn_init = 1;
    telopt_rec(TELOPT_ENCRYPTION).u = telopt_rec(TELOPT_ENCRYPTION).me = 1;
    std::string got;
    while (got.size() < 20) {
        int c = ttinc(2);
        ASSERT_GE(c, 0) << "after " << got;
        if (c == 255) {
            int x = tn_doop(c, 0, ttinc);
            if (x == 3) got += '\xff';
            else ASSERT_EQ(x, 0);
        } else {
            got += static_cast<char>(c);
        }
    }
    sstelnet = was[0], ttnet = was[1], ttnproto = was[2], tn_begun = was[3], tn_init = was[4];
    EXPECT_EQ(got, "hello\xff.clear \xff!again");
    EXPECT_EQ(encrypt_is_decrypting(), 1);
}

TEST_F(EncryptTest, SupportListsAndChoice) {
    struct { int cx; bytes list; } cases[] = {
        {0, {3, 10, 1, 4, 11, 2}}, {ENCTYPE_NONE_SETTING, {}}, {1, {1}}, {8, {8}}};
    for (auto &c : cases) {
        encrypt_init(g_kstream, c.cx);
        vx_encrypt_send_support();
        bytes want = sb(B({5}));
        bytes sup{1};
        sup.insert(sup.end(), c.list.begin(), c.list.end());
        bytes s = sb(sup);
        want.insert(want.end(), s.begin(), s.end());
        EXPECT_EQ(wire(), want) << c.cx;
    }
    // "none" accepts no SUPPORT; DES only picks DES even when listed last.
    encrypt_init(g_kstream, ENCTYPE_NONE_SETTING);
    EXPECT_EQ(peer(B({1, 3, 1})), -1);
    unsigned char k16[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    session_key_info ski{0, 16, k16};
    encrypt_init(g_kstream, 1);
    encrypt_session_key(&ski, 0);
    wire();
    EXPECT_EQ(peer(B({1, 10, 3, 1})), 0);
    EXPECT_EQ(wire()[4], 1);   // IS DES_CFB64
    // Automatic follows the peer's order: 10 before 3 picks CAST128_CFB64.
    encrypt_init(g_kstream, 0);
    encrypt_session_key(&ski, 0);
    wire();
    EXPECT_EQ(peer(B({1, 10, 3})), 0);
    bytes w = wire();
    ASSERT_GE(w.size(), 6u);
    EXPECT_EQ(w[3], 0);
    EXPECT_EQ(w[4], 10);
    // The 40-bit types are never chosen automatically.
    encrypt_init(g_kstream, 0);
    encrypt_session_key(&ski, 0);
    EXPECT_EQ(peer(B({1, 8, 9})), -1);
}

TEST_F(EncryptTest, ShortKeysWithdrawTypes) {
    // An 8-byte DES key: only the CFB types that can run under it stay; an OFB type
    // whose two directions would share one key is withdrawn too.
    unsigned char k8[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    session_key_info des{1, 8, k8};
    struct { int cx; bytes list; } cases[] = {{0, {1}}, {8, {8}}, {9, {}}, {2, {}}, {3, {}}, {10, {}}};
    for (auto &c : cases) {
        encrypt_init(g_kstream, c.cx);
        encrypt_session_key(&des, 1);
        wire();
        vx_encrypt_send_support();
        bytes sup{1};
        sup.insert(sup.end(), c.list.begin(), c.list.end());
        bytes want = sb(B({5}));
        bytes s = sb(sup);
        want.insert(want.end(), s.begin(), s.end());
        EXPECT_EQ(wire(), want) << c.cx;
    }
}

TEST_F(EncryptTest, WireTableOfAnswers) {
    unsigned char k16[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    session_key_info ski{0, 16, k16};
    encrypt_init(g_kstream, 0);
    encrypt_session_key(&ski, 1);
    EXPECT_EQ(peer(B({0, 1, 1, 1, 2, 3, 4, 5, 6, 7})), -1);         // IV of 7 bytes
    EXPECT_EQ(wire(), sb(B({2, 1, 3})));
    EXPECT_EQ(peer(B({0, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8})), 0);       // IV of 8
    EXPECT_EQ(wire(), sb(B({2, 1, 2})));
    EXPECT_EQ(peer(B({7, 0})), 0);
    EXPECT_EQ(wire(), sb(B({8, 0})));
    EXPECT_EQ(peer(B({7, 5})), 0);
    EXPECT_EQ(wire(), sb(B({8})));
    // A key id byte 255 goes doubled.
    const unsigned char k255 = 255;
    encrypt_send_keyid(DIR_ENCRYPT, &k255, 1, 0);
    EXPECT_EQ(wire(), B({255, 250, 38, 7, 255, 255, 255, 240}));
}

TEST_F(EncryptTest, StartBeforeIsAndMalformedInput) {
    encrypt_init(g_kstream, 0);
    std::string out;
    {
        testsupport::Capture cap;
        EXPECT_EQ(peer(B({3, 0})), -1);
        fflush(stdout);
        out = cap.text();
    }
    EXPECT_EQ(wire(), sb(B({6})));
    EXPECT_NE(out.find("Kerberos authentication error!"), std::string::npos) << out;
    EXPECT_NE(out.find("Warning, Cannot decrypt input stream!!!"), std::string::npos);
    // Nothing past the data is read; short or unknown messages fail.
    const bytes bad[] = {{}, {0}, {2}, {9}, {200, 1}};
    for (auto &b : bad) EXPECT_EQ(peer(b), -1) << hex(b);
    // Before any input type is agreed, a key id is answered with an empty one.
    wire();
    EXPECT_EQ(peer(B({7, 0})), 0);
    EXPECT_EQ(wire(), sb(B({8})));
    unsigned char one = 5;
    EXPECT_EQ(vx_tn_sb_encrypt(&one, 1), -1);   // shorter than its own IAC SE
    // A key id of 65 bytes with nothing stored fails and sends nothing.
    bytes kid(66, 1);
    kid[0] = 7;
    encrypt_init(g_kstream, 0);
    unsigned char k16[16] = {9};
    session_key_info ski{0, 16, k16};
    encrypt_session_key(&ski, 0);
    peer(B({0, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8}));
    wire();
    EXPECT_EQ(peer(kid), -1);
    EXPECT_TRUE(wire().empty());
}

TEST(DesKey, KnownAnswerParityAndWeakKeys) {
    unsigned char k[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(des_check_key(k), 0);
    EXPECT_EQ(ref("ofb", "des", bytes(k, k + 8), bytes(8, 0), bytes{}), "");
    // "Now is t" under ECB is the first CFB block with IV "Now is t" XOR... use the
    // reference's CFB with a zero data block: E(IV) XOR 0 = E(IV).
    bytes now{'N', 'o', 'w', ' ', 'i', 's', ' ', 't'};
    EXPECT_EQ(ref("cfb", "des", bytes(k, k + 8), now, bytes(8, 0)), "3fa40e8a984d4815");
    unsigned char p[8] = {0x00, 0x22, 0x44, 0x66, 0x88, 0xAA, 0xCC, 0xEE};
    EXPECT_EQ(des_check_key(p), -1);
    des_set_odd_parity(p);
    EXPECT_EQ(des_check_key(p), 0);
    unsigned char weak[8] = {0x1F, 0x1F, 0x1F, 0x1F, 0x0E, 0x0E, 0x0E, 0x0E};
    EXPECT_EQ(des_check_key(weak), -2);
    unsigned char semi[8] = {0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE};
    EXPECT_EQ(des_check_key(semi), -2);
}

TEST(CryptTable, SortedRows) {
    int n = 0;
    const keyword_entry *t = vx_get_crypt_table(&n);
    const char *want[] = {"automatic", "cast128_cfb64", "cast128_ofb64", "cast5_40_cfb64",
                          "cast5_40_ofb64", "des3_cfb64", "des3_ofb64", "des_cfb64", "des_ofb64", "none"};
    ASSERT_EQ(n, 10);
    for (int i = 0; i < n; i++) EXPECT_STREQ(t[i].word, want[i]);
    EXPECT_EQ(t[9].value, 999);
    EXPECT_EQ(t[1].value, 10);
}

}  // namespace
