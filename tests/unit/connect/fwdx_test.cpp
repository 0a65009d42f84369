// X11 forwarding: display names, the X authority file (as xauth writes and
// reads it), and both roles of FORWARD-X over a socket-pair line with a fake
// X server or X client on loopback.
#include "tnpeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "connect/fwdx.h"
#include "connect/xauth.h"
#include "ptydriver.h"

using namespace tntest;

namespace {

// Returns what the command wrote to standard output. A command that cannot be started and one that
// prints nothing both give an empty string; errors appear only if the caller redirects them with
// 2>&1.
std::string shell(const std::string &cmd) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

bool have(const char *prog) { return shell(std::string("command -v ") + prog).size() > 0; }

// mkstemp replaces the X's in place and creates the file, so the name is reserved and an empty
// file exists on return. The caller has to remove it.
std::string tmpname(const char *stem) {
    std::string t = std::string("/tmp/") + stem + "XXXXXX";
    int fd = mkstemp(t.data());
    close(fd);
    return t;
}

std::string hostname() {
    // The array starts as zeros and gethostname gets one byte less, so the name is terminated even
    // if it is cut.
    char h[256] = "";
    gethostname(h, sizeof h - 1);
    return h;
}

// ---- Display names --------------------------------------------------------------------

TEST(FwdxDisplayName, PartsOfGoodNamesAndRefusalOfBadOnes) {
    // A row gives the parts expected of a good name, and ok 0 for one that must be refused whole.
    // An absent screen counts as 0, but a dot with no digit after it is an error, as are stray
    // letters and a number too large for an int.
    struct Case {
        const char *name;
        int ok, family;
        const char *host;
        int display, screen;
        const char *rest;
    } const cases[] = {
        {":0", 1, 256, "unix", 0, 0, nullptr},
        {"unix:3.1", 1, 256, "unix", 3, 1, nullptr},
        {"192.0.2.5:12.2", 1, 0, "192.0.2.5", 12, 2, nullptr},
        {"host.example:1.0.extra.more", 1, 0, "host.example", 1, 0, "extra.more"},
        {"node::4", 1, 1, "node", 4, 0, nullptr},
        {"h:0.", 0, 0, nullptr, 0, 0, nullptr},
        {"h:", 0, 0, nullptr, 0, 0, nullptr},
        {"h::", 0, 0, nullptr, 0, 0, nullptr},
        {"noscreen", 0, 0, nullptr, 0, 0, nullptr},
        {"h:x", 0, 0, nullptr, 0, 0, nullptr},
        {"h:1x", 0, 0, nullptr, 0, 0, nullptr},
        {"h:1.2x", 0, 0, nullptr, 0, 0, nullptr},
        {"h:99999999999999999999", 0, 0, nullptr, 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The starting values are ones that no good row expects, so a part the parser fails to
        // store is noticed.
        int fam = -1, d = -1, s = -1;
        char *host = nullptr, *rest = nullptr;
        ASSERT_EQ(fwdx_parse_displayname(c.name, &fam, &host, &d, &s, &rest), c.ok);
        if (c.ok) {
            EXPECT_EQ(fam, c.family);
            EXPECT_STREQ(host, c.host);
            EXPECT_EQ(d, c.display);
            EXPECT_EQ(s, c.screen);
            if (c.rest) EXPECT_STREQ(rest, c.rest);
            else EXPECT_EQ(rest, nullptr);
        }
        // The parser hands over host and rest as allocated strings that the caller frees. They
        // start as null, so freeing them is harmless for refused names too.
        std::free(host);
        std::free(rest);
    }
    char *c = copystring("abcdef", 3);
    EXPECT_STREQ(c, "abc");
    std::free(c);
    EXPECT_EQ(copystring(nullptr, 2), nullptr);
}

// ---- The X authority file ---------------------------------------------------------------

class XauFile : public ::testing::Test {
  protected:
    std::string path;
    void SetUp() override {
        if (!have("xauth")) E2E_MISSING_PEER("xauth is not installed");
        path = tmpname("xautest");
        // tmpname left an empty file; it is removed so that the file under this name is made by
        // xauth or by the test itself.
        unlink(path.c_str());
        // The setting takes precedence over XAUTHORITY, so it has to be null for lookups to reach
        // the test's own file.
        std::free(tn_fwdx_xauthority);
        tn_fwdx_xauthority = nullptr;
        setenv("XAUTHORITY", path.c_str(), 1);
    }
    void TearDown() override {
        unlink(path.c_str());
        unsetenv("XAUTHORITY");
    }
    void xauth(const std::string &args, const std::string &input = "") {
        std::string cmd = "xauth -q -f " + path + " " + args + " 2>&1";
        // The input sits between single quotes in the shell command, so it must not contain one.
        // The %s format keeps printf from interpreting percent signs or backslashes in it.
        if (!input.empty()) cmd = "printf '%s' '" + input + "' | " + cmd;
        shell(cmd);
    }
    // Fields of an entry are counted bytes that may contain zeros, as an address does, so they are
    // compared by length and not as C strings. A null pointer reads as empty.
    static std::string field(const char *p, unsigned short n) { return p ? std::string(p, n) : ""; }
};

TEST_F(XauFile, EntriesXauthWroteAreReadAndACutOneEndsTheFile) {
    xauth("add :7 MIT-MAGIC-COOKIE-1 00112233445566778899aabbccddeeff");
    xauth("add 192.0.2.9:8 MIT-MAGIC-COOKIE-1 ffeeddccbbaa99887766554433221100");
    struct stat st {};
    // The full size is needed later, to place the cuts counted from the end of the file.
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    xauth_entry *a = XauReadAuth(f);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->family, XAU_FAMILY_LOCAL);
    EXPECT_EQ(field(a->address, a->address_length), hostname());
    EXPECT_EQ(field(a->number, a->number_length), "7");
    EXPECT_EQ(field(a->name, a->name_length), "MIT-MAGIC-COOKIE-1");
    ASSERT_EQ(a->data_length, 16);
    EXPECT_EQ(static_cast<unsigned char>(a->data[15]), 0xff);
    xauth_entry *b = XauReadAuth(f);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->family, XAU_FAMILY_INTERNET);
    EXPECT_EQ(field(b->address, b->address_length), std::string("\xc0\x00\x02\x09", 4));
    EXPECT_EQ(XauReadAuth(f), nullptr);
    std::fclose(f);
    XauDisposeAuth(a);
    XauDisposeAuth(b);
    XauDisposeAuth(nullptr);

    // The second entry cut anywhere: the first still reads, then the end.
    const off_t whole = st.st_size;
    // The cuts fall in different fields of the second entry: 1 byte takes the last of the data, 17
    // take all 16 data bytes and half of their length field, and 30 reach 12 bytes into the name.
    // The sizes only shrink, so one file serves all three.
    for (off_t cut : {whole - 1, whole - 17, whole - 30}) {
        SCOPED_TRACE(cut);
        ASSERT_EQ(truncate(path.c_str(), cut), 0);
        f = std::fopen(path.c_str(), "rb");
        xauth_entry *e = XauReadAuth(f);
        ASSERT_TRUE(e);
        EXPECT_EQ(field(e->number, e->number_length), "7");
        XauDisposeAuth(e);
        EXPECT_EQ(XauReadAuth(f), nullptr);
        std::fclose(f);
    }
}

TEST_F(XauFile, LookupsMatchWildFamiliesEmptyFieldsAndAnyName) {
    // nmerge takes entries in hex: family, address, number, name, data.
    const std::string wild = "ffff 0000  0001 35  0012 4d49542d4d414749432d434f4f4b49452d31  "
                             "0010 000102030405060708090a0b0c0d0e0f\n";
    xauth("nmerge -", wild);
    xauth("add :6 XDM-AUTHORIZATION-1 0123456789abcdef0123456789abcdef");
    const std::string host = hostname();
    // The address and the family differ from the stored entry, but its family is wild, so only the
    // display number 5 has to agree.
    xauth_entry *e = XauGetAuthByAddr(XAU_FAMILY_INTERNET, 4, "\x7f\x00\x00\x01", 1, "5", 0, nullptr);
    ASSERT_TRUE(e) << shell("xauth -f " + path + " list");
    EXPECT_EQ(e->family, XAU_FAMILY_WILD);
    EXPECT_EQ(e->data[15], 15);
    XauDisposeAuth(e);
    // A wild family does not make the number wild: there is no entry for display 4.
    EXPECT_EQ(XauGetAuthByAddr(XAU_FAMILY_LOCAL, static_cast<unsigned short>(host.size()),
                               host.data(), 1, "4", 0, nullptr),
              nullptr);
    // Name length 0 takes the display's entry whatever its protocol; a name asked for must match.
    e = XauGetAuthByAddr(XAU_FAMILY_LOCAL, static_cast<unsigned short>(host.size()), host.data(), 1,
                         "6", 0, nullptr);
    ASSERT_TRUE(e);
    EXPECT_EQ(field(e->name, e->name_length), "XDM-AUTHORIZATION-1");
    XauDisposeAuth(e);
    EXPECT_EQ(XauGetAuthByAddr(XAU_FAMILY_LOCAL, static_cast<unsigned short>(host.size()),
                               host.data(), 1, "6", 18, "MIT-MAGIC-COOKIE-1"),
              nullptr);
    // With the file gone even the least demanding query gives null instead of failing in some
    // other way.
    unlink(path.c_str());
    EXPECT_EQ(XauGetAuthByAddr(XAU_FAMILY_WILD, 0, nullptr, 0, nullptr, 0, nullptr), nullptr);
}

TEST_F(XauFile, WrittenEntriesAreWhatXauthLists) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    char addr[] = "\xc0\x00\x02\x07", num[] = "42", name[] = "MIT-MAGIC-COOKIE-1";
    char data[16];
    for (int i = 0; i < 16; i++) data[i] = static_cast<char>(0xf0 + i);
    // The entry points into the arrays above and owns nothing, so unlike those from XauReadAuth it
    // must not go to XauDisposeAuth. Lengths are explicit because the address contains a zero
    // byte.
    xauth_entry e {XAU_FAMILY_INTERNET, 4, addr, 2, num, 18, name, 16, data};
    ASSERT_EQ(XauWriteAuth(f, &e), 1);
    std::fclose(f);
    EXPECT_EQ(shell("xauth -f " + path + " list"),
              "192.0.2.7:42  MIT-MAGIC-COOKIE-1  f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\n");
    f = std::fopen(path.c_str(), "rb");
    xauth_entry *back = XauReadAuth(f);
    std::fclose(f);
    ASSERT_TRUE(back);
    EXPECT_EQ(field(back->data, back->data_length), std::string(data, 16));
    XauDisposeAuth(back);
    f = std::fopen("/dev/full", "wb");
    if (f) {
        // Writes to /dev/full fail for lack of space. Without a buffer the failure happens inside
        // XauWriteAuth; with one it could wait until fclose, and the function would see success.
        std::setvbuf(f, nullptr, _IONBF, 0);
        EXPECT_EQ(XauWriteAuth(f, &e), 0);
        std::fclose(f);
    }
}

TEST_F(XauFile, TheNameComesFromTheSettingThenTheEnvironmentThenHome) {
    char setting[] = "/some/where/xa";
    tn_fwdx_xauthority = setting;
    EXPECT_STREQ(XauFileName(), "/some/where/xa");
    // The setting points to a local array here, so it must be null again before another SetUp
    // passes it to free.
    tn_fwdx_xauthority = nullptr;
    EXPECT_EQ(std::string(XauFileName()), path);
    unsetenv("XAUTHORITY");
    const char *home = std::getenv("HOME");
    const std::string saved = home ? home : "";
    // With and without the slash at the end, HOME has to give a path with exactly one slash before
    // .Xauthority.
    for (const char *h : {"/home/someone/", "/home/someone"}) {
        setenv("HOME", h, 1);
        EXPECT_STREQ(XauFileName(), "/home/someone/.Xauthority");
    }
    setenv("HOME", saved.c_str(), 1);
}

// ---- FORWARD-X on the line ------------------------------------------------------------

// The payloads (command onwards, doubling undone) of the FORWARD-X subnegotiations in s.
std::vector<std::string> fx_sbs(const std::string &s) {
    std::vector<std::string> r;
    // These are telnet's IAC and SB followed by the option number 49; the payload starts right
    // after the three bytes.
    const std::string start = bytes({255, 250, 49});
    for (size_t at = s.find(start); at != std::string::npos; at = s.find(start, at)) {
        at += 3;
        std::string p;
        while (at + 1 < s.size() && !(s[at] == '\xff' && s[at + 1] == '\xf0')) {
            p += s[at];
            // Inside the payload a 255 byte is sent twice, so it is kept once and both are stepped
            // over: ff ff 61 ff f0 gives ff 61, and the last pair ends it.
            at += s[at] == '\xff' ? 2 : 1;
        }
        r.push_back(p);
    }
    return r;
}

// Builds the first message of an X11 client: byte order, protocol 11.0, the lengths of the
// authorization name and data, then both padded. A bare one is 12 bytes; with an 18-byte name and
// 16 bytes of data it is 12 + 20 + 16 = 48.
std::string setup(char order, const std::string &name, const std::string &data) {
    auto n16 = [&](size_t v) {
        return order == 'B' ? bytes({static_cast<int>(v >> 8), static_cast<int>(v & 0xff)})
                            : bytes({static_cast<int>(v & 0xff), static_cast<int>(v >> 8)});
    };
    std::string s(1, order);
    s += '\0';
    s += n16(11) + n16(0) + n16(name.size()) + n16(data.size()) + std::string(2, '\0');
    // The outer remainder turns a padding of 4 into 0 when the length is already a multiple of 4;
    // 18 bytes get 2.
    auto pad = [](std::string x) { return x.append((4 - x.size() % 4) % 4, '\0'); };
    return s + pad(name) + pad(data);
}

// Above 0 means that a read will not block, which is also the case at end of file; 0 means that
// the time ran out.
int readable(int fd, int ms) {
    pollfd p {fd, POLLIN, 0};
    return poll(&p, 1, ms);
}

// Collects until at least want bytes are there, the peer closes, or nothing comes for ms. One read
// may bring more than want, so comparing the result for equality also catches surplus bytes.
std::string read_some(int fd, size_t want, int ms = 5000) {
    std::string s;
    char buf[8192];
    while (s.size() < want && readable(fd, ms) > 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        s.append(buf, static_cast<size_t>(n));
    }
    return s;
}

// Puts the code under test between two ends the test controls: the telnet line inherited from
// TnLine, and a loopback socket playing the X server or an X client. Channels are closed before
// the line is taken down.
class Fwdx : public TnLine {
  protected:
    int xlisten = -1;   // the fake X server (client role)
    int display = -1;
    std::string authfile;
    const std::string cookie = "0123456789abcdef";

    void TearDown() override {
        fwdx_close_all();
        if (xlisten >= 0) close(xlisten);
        if (!authfile.empty()) unlink(authfile.c_str());
        TnLine::TearDown();
    }
    // The client role needs the option on at the peer's side (u); the server test sets the local
    // side (me) instead.
    void client() {
        role(false);
        telopt_rec(TELOPT_FORWARD_X).u = 1;
    }
    // A fake X server on 127.0.0.1:6000+N, with the user's cookie for it.
    void xserver() {
        // Tries the displays in turn until a port is free, so the first is 6150. The break leaves
        // display at the number that worked, and DISPLAY and the cookie entry are both made from
        // it.
        for (display = 150; display < 900 && xlisten < 0; display++) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(6000 + display));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(fd, 128) == 0) {
                xlisten = fd;
                break;
            }
            close(fd);
        }
        ASSERT_GE(xlisten, 0);
        setenv("DISPLAY", ("127.0.0.1:" + std::to_string(display) + ".0").c_str(), 1);
        authfile = tmpname("fwdxauth");
        FILE *f = std::fopen(authfile.c_str(), "wb");
        char addr[] = "\x7f\x00\x00\x01", name[] = "MIT-MAGIC-COOKIE-1";
        std::string num = std::to_string(display), data = cookie;
        xauth_entry e {XAU_FAMILY_INTERNET, 4, addr, static_cast<unsigned short>(num.size()),
                       num.data(), 18, name, 16, data.data()};
        XauWriteAuth(f, &e);
        std::fclose(f);
        setenv("XAUTHORITY", authfile.c_str(), 1);
    }
    // The wait is limited, so a connection that never comes fails the test with -1 instead of
    // hanging it.
    int accept_x() {
        if (readable(xlisten, 5000) <= 0) return -1;
        return accept4(xlisten, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // Hands over a subnegotiation as it stands after the telnet layer: 255 bytes in the payload
    // are not doubled, and the closing IAC SE is included in the length.
    int sb(const std::string &payload) {
        std::string d = payload + bytes({255, 240});
        return fwdx_tn_sb(reinterpret_cast<const unsigned char *>(d.data()), static_cast<int>(d.size()));
    }
    // Channel numbers travel as two bytes, high one first: 1000 becomes 3 and 232.
    static std::string chan(int c) { return bytes({c >> 8, c & 0xff}); }
    // Serves the X sockets once, as CONNECT does when select says they are ready.
    void serve(int ms = 2000) {
        fd_set in;
        FD_ZERO(&in);
        int maxfd = -1;
        // Returns at once when there is no socket to wait for; on a timeout below, nothing is
        // served either.
        if (fwdx_init_fd_set(&in, &maxfd) <= 0) return;
        timeval tv {ms / 1000, (ms % 1000) * 1000};
        if (select(maxfd + 1, &in, nullptr, nullptr, &tv) > 0) fwdx_check_sockets(&in);
    }
};

TEST_F(Fwdx, ClientInjectsTheCookieIntoASetupWithoutOneEvenWhenSplit) {
    client();
    xserver();
    // The lengths inside the setup use the X client's byte order, so adding a cookie has to be
    // right for both.
    for (char order : {'l', 'B'}) {
        SCOPED_TRACE(order);
        ASSERT_EQ(sb(bytes({1}) + chan(3)), 0);
        int x = accept_x();
        ASSERT_GE(x, 0);
        const std::string bare = setup(order, "", "");
        // The setup in two pieces, then more X protocol after it.
        ASSERT_EQ(sb(bytes({3}) + chan(3) + bare.substr(0, 5)), 0);
        EXPECT_EQ(readable(x, 100), 0) << "nothing before the whole setup";
        ASSERT_EQ(sb(bytes({3}) + chan(3) + bare.substr(5) + "next"), 0);
        // The cookie goes inside the setup, while "next" must follow it unchanged: bytes after the
        // setup are passed on as they are.
        const std::string want = setup(order, "MIT-MAGIC-COOKIE-1", cookie) + "next";
        EXPECT_EQ(read_some(x, want.size()), want);
        EXPECT_EQ(out(), "");
        // The X server's reply goes back as DATA.
        ASSERT_EQ(write(x, "reply", 5), 5);
        serve();
        auto got = fx_sbs(out(200));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], bytes({3}) + chan(3) + "reply");
        close(x);
        serve();
        got = fx_sbs(out(200));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], bytes({2}) + chan(3)) << "end of file closes the channel";
        // The end of file has already removed the channel, so closing it again finds none. This
        // also frees number 3 for the second round.
        EXPECT_EQ(fwdx_close_channel(3), -1);
    }
}

TEST_F(Fwdx, ClientKeepsAClientsOwnCookieAndClosesOnBadSetups) {
    client();
    xserver();
    ASSERT_EQ(sb(bytes({1}) + chan(9)), 0);
    int x = accept_x();
    ASSERT_GE(x, 0);
    // This cookie differs from the one in the authority file, so replacing it would show in what
    // the X server receives.
    const std::string own = setup('l', "MIT-MAGIC-COOKIE-1", "ffffffffffffffff");
    ASSERT_EQ(sb(bytes({3}) + chan(9) + own), 0);
    EXPECT_EQ(read_some(x, own.size()), own);
    close(x);
    // A setup that is not X11 or would outgrow the limit: CLOSE, channel gone.
    const std::string bad[] = {"Q" + std::string(11, '\0'),
                               setup('l', "", "").replace(2, 1, "\x0a"),
                               setup('l', std::string(4096, 'n'), "")};
    for (const std::string &b : bad) {
        ASSERT_EQ(sb(bytes({1}) + chan(10)), 0);
        int y = accept_x();
        ASSERT_GE(y, 0);
        EXPECT_EQ(sb(bytes({3}) + chan(10) + b.substr(0, 2000)), -1);
        auto got = fx_sbs(out(200));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], bytes({2}) + chan(10));
        // The read gives nothing both when the connection is closed and when it stays silent, and
        // either is right here.
        EXPECT_EQ(read_some(y, 1, 200), "") << "nothing reaches the X server";
        close(y);
    }
}

TEST_F(Fwdx, ClientChannelsCommandsAndTheirLimits) {
    client();
    xserver();
    // Command 8 is refused; a CLOSE for a channel not open changes nothing.
    EXPECT_EQ(sb(bytes({8}) + chan(1)), -1);
    EXPECT_EQ(sb(bytes({2}) + chan(77)), 0);
    EXPECT_EQ(sb(bytes({0, 0})), -1) << "SCREEN is the server's";
    // OPTIONS gets as many zero bytes back, then SCREEN.
    EXPECT_EQ(sb(bytes({4, 0})), 0);
    auto got = fx_sbs(out(200));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], bytes({4, 0}));
    EXPECT_EQ(got[1], bytes({0, 0}));
    // 64 channels; one more OPEN gets CLOSE.
    std::vector<int> xs;
    for (int c = 0; c < NFWDXCHANS; c++) {
        // The numbers run from 255 to 318, so they pass the limit of one byte and include the byte
        // 255, which must be doubled on the telnet line.
        ASSERT_EQ(sb(bytes({1}) + chan(c + 255)), 0);
        xs.push_back(accept_x());
    }
    EXPECT_EQ(out(100), "");
    // The table is full, so the refusal has to come from the limit and not from a failed
    // connection to the X server.
    ASSERT_EQ(sb(bytes({1}) + chan(1000)), 0);
    got = fx_sbs(out(200));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], bytes({2}) + chan(1000));
    // XOFF keeps a channel out of the select set until XON; unknown ones change nothing.
    fd_set in;
    int maxfd = -1;
    FD_ZERO(&in);
    EXPECT_EQ(fwdx_init_fd_set(&in, &maxfd), NFWDXCHANS);
    EXPECT_EQ(sb(bytes({6}) + chan(255)), 0);
    EXPECT_EQ(sb(bytes({6}) + chan(5000)), 0);
    // fwdx_init_fd_set adds to the set it is given, so the set is cleared before each count.
    FD_ZERO(&in);
    EXPECT_EQ(fwdx_init_fd_set(&in, &maxfd), NFWDXCHANS - 1);
    EXPECT_EQ(sb(bytes({7}) + chan(255)), 0);
    FD_ZERO(&in);
    EXPECT_EQ(fwdx_init_fd_set(&in, &maxfd), NFWDXCHANS);
    // 5000 bytes from the X server leave as three DATA messages.
    std::string big(5000, 'a');
    for (size_t i = 0; i < big.size(); i += 500) big[i] = '\xff';   // doubled on the wire
    ASSERT_EQ(write(xs[0], big.data(), big.size()), 5000);
    // All of it waiting, so that one read takes it.
    int mine_x = -1;
    // The test holds only the X server's ends, and the loop below must look at the receiving end,
    // so that is taken from the channel table.
    for (const fwdx_channel &c : fwdx_chans)
        if (c.id == 255) mine_x = c.fd;
    // Polls for at most 500 times 2 ms. If a read began before all 5000 bytes had arrived, they
    // could leave in more than three messages and the count below would fail.
    for (int i = 0, q = 0; i < 500 && q < 5000; i++) {
        ioctl(mine_x, FIONREAD, &q);
        if (q < 5000) usleep(2000);
    }
    std::string line;
    for (int i = 0; i < 20 && fx_sbs(line).size() < 3; i++) {
        serve(200);
        // Output is joined before it is parsed, because a message may be split between two reads
        // of the line.
        line += out(50);
    }
    got = fx_sbs(line);
    ASSERT_EQ(got.size(), 3u);
    std::string joined;
    for (const std::string &g : got) {
        ASSERT_EQ(g.substr(0, 3), bytes({3}) + chan(255));
        joined += g.substr(3);
    }
    EXPECT_EQ(joined, big);
    for (int x : xs) close(x);
    fwdx_close_all();
    FD_ZERO(&in);
    // -1 says that no channel is open; the 0 further down says that the option is off, whatever
    // the channels are.
    EXPECT_EQ(fwdx_init_fd_set(&in, &maxfd), -1);
    // Off at the peer: nothing is served.
    telopt_rec(TELOPT_FORWARD_X).u = 0;
    EXPECT_EQ(fwdx_init_fd_set(&in, &maxfd), 0);
    EXPECT_EQ(sb(bytes({1}) + chan(2)), 0);
    EXPECT_EQ(out(100), "");
}

// The server's display takes only X clients that bring its cookie, and passes
// their setup on without it.
TEST_F(Fwdx, ServerDisplayChecksAndStripsItsCookie) {
    role(true);
    telopt_rec(TELOPT_FORWARD_X).me = 1;
    // With DISPLAY removed first, a value found after SCREEN must have been set by the forwarding
    // code.
    unsetenv("DISPLAY");
    ASSERT_EQ(sb(bytes({0, 0})), 0);
    const char *disp = std::getenv("DISPLAY");
    ASSERT_TRUE(disp);
    int fam = -1, d = -1, s = -1;
    char *host = nullptr, *rest = nullptr;
    ASSERT_EQ(fwdx_parse_displayname(disp, &fam, &host, &d, &s, &rest), 1);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_GE(d, 1);
    EXPECT_EQ(s, 0);
    std::free(host);
    const std::string file = fwdx_cookie_file();
    ASSERT_EQ(std::string(std::getenv("XAUTHORITY")), file);
    // Another SCREEN keeps the display and its cookie; only the screen changes.
    const std::string first = disp;
    ASSERT_EQ(sb(bytes({0, 1})), 0);
    EXPECT_EQ(std::string(std::getenv("DISPLAY")), first.substr(0, first.size() - 1) + "1");
    EXPECT_EQ(std::string(fwdx_cookie_file()), file);
    struct stat fs {};
    ASSERT_EQ(stat(file.c_str(), &fs), 0);
    EXPECT_EQ(fs.st_mode & 0777, 0600u);
    const std::string num = std::to_string(d);
    // The lookup uses the XAUTHORITY that SCREEN has just set, so it finds the cookie the way a
    // real X client would.
    xauth_entry *e = XauGetAuthByAddr(XAU_FAMILY_INTERNET, 4, "\x7f\x00\x00\x01",
                                      static_cast<unsigned short>(num.size()), num.data(), 0, nullptr);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->data_length, 16);
    const std::string good(e->data, 16);
    XauDisposeAuth(e);

    // connect succeeds as soon as the listening socket has the connection in its queue; it is
    // accepted later, by serve.
    auto xclient = [&] {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(6000 + d));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        return fd;
    };
    std::string wrong = good;
    // One changed bit keeps the length right, so the refusal must come from comparing the
    // contents.
    wrong[0] ^= 1;
    for (const std::string &c : {std::string(), wrong}) {
        int x = xclient();
        // Each step takes its own serve: the first accepts the connection and sends OPEN, the
        // second reads the setup and judges it.
        serve();
        auto got = fx_sbs(out(200));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0][0], 1) << "OPEN";
        // The server chooses the channel number, so the test takes it from the OPEN message for
        // its later comparisons.
        const std::string ch = got[0].substr(1, 2);
        const std::string st = c.empty() ? setup('B', "", "") : setup('B', "MIT-MAGIC-COOKIE-1", c);
        ASSERT_EQ(write(x, st.data(), st.size()), static_cast<ssize_t>(st.size()));
        serve();
        got = fx_sbs(out(200));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], bytes({2}) + ch) << "refused: CLOSE, no DATA";
        const std::string reply = read_some(x, 8);
        ASSERT_GE(reply.size(), 8u);
        EXPECT_EQ(reply[0], 0) << "the X client reads a failed setup";
        close(x);
    }
    int x = xclient();
    serve();
    auto got = fx_sbs(out(200));
    ASSERT_EQ(got.size(), 1u);
    const std::string ch = got[0].substr(1, 2);
    const std::string st = setup('l', "MIT-MAGIC-COOKIE-1", good);
    // Seven bytes are less than the 12-byte fixed part, so not even the lengths are known yet and
    // nothing may be sent or refused.
    ASSERT_EQ(write(x, st.data(), 7), 7);
    serve();
    EXPECT_EQ(out(100), "") << "a setup in pieces is gathered";
    ASSERT_EQ(write(x, st.data() + 7, st.size() - 7), static_cast<ssize_t>(st.size() - 7));
    serve();
    got = fx_sbs(out(200));
    ASSERT_EQ(got.size(), 1u);
    // The forwarded setup keeps the client's byte order but has empty name and data, so the 48
    // bytes received leave as 12.
    EXPECT_EQ(got[0], bytes({3}) + ch + setup('l', "", "")) << "sent without the cookie";
    // DATA from the client reaches the X client; XOFF is the client's to obey.
    ASSERT_EQ(sb(bytes({3}) + ch + "hello"), 0);
    EXPECT_EQ(read_some(x, 5), "hello");
    EXPECT_EQ(sb(bytes({6}) + ch), -1);
    close(x);
    fwdx_close_all();
    EXPECT_NE(access(file.c_str(), F_OK), 0) << "the cookie file goes with the display";
    EXPECT_EQ(std::getenv("DISPLAY"), nullptr);
}

}  // namespace
