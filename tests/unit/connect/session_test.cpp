// The CONNECT session step by step: what the host gets for each key and escape command,
// what the screen shows for each thing the host sends, APC strings, transparent print,
// triggers, key maps and the LEARN recorder.
#include "session.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "connect/tcpconn.h"
#include "core/zfile.h"
#include "connect/telnet.h"
#include "interp/learn.h"

using session::keymapbuf;
using session::macrobuf;
using session::Session;

namespace {

struct KeyCase {
    const char *name;
    std::string keys;
    std::string host;     // exactly what the host receives
    int status;           // cx_status after the keys, 0 still running
};

}  // namespace

// Ctrl-\ is the escape character in the fixture.
TEST_F(Session, KeysAndEscapeCommandsSendExactlyTheirBytes) {
    const KeyCase cases[] = {
        {"plain", "ab\r", "ab\r", 0},
        {"escape twice", "\x1c\x1c", "\x1c", 0},
        {"zero", "\x1c" "0", std::string(1, '\0'), 0},
        {"decimal", "\x1c\\65\r", "A", 0},
        {"hex", "\x1c\\x41\r", "A", 0},
        {"octal", "\x1c\\o101\r", "A", 0},
        {"bad code", "\x1c\\zz\rq", "q", 0},
        {"space resumes", "\x1c x", "x", 0},
        {"unknown key", "\x1cjx", "x", 0},
        {"A on serial", "\x1c" "ax", "x", 0},
        {"I on serial", "\x1cix", "x", 0},
        {"help then key", "\x1c?0", std::string(1, '\0'), 0},
        {"C ends", "x\x1c" "cy", "x", CSX_ESCAPE},
        {"U hangs up", "\x1cuy", "", CSX_HANGUP},
    };
    for (const KeyCase &k : cases) {
        SCOPED_TRACE(k.name);
        cx_status = 0;
        cx_begin();
        type(k.keys);
        EXPECT_EQ(hostgot(50), k.host);
        EXPECT_EQ(cx_status, k.status);
        EXPECT_EQ(active, k.status ? 0 : 1);
    }
}

TEST_F(Session, HangupAndQuitSetWhatTheCommandLoopDoesNext) {
    type("\x1cu");
    EXPECT_EQ(dohangup, 2);
    EXPECT_EQ(quitnow, 0);
    cx_begin();
    dohangup = 0;
    type("\x1cq");
    EXPECT_EQ(cx_status, CSX_HANGUP);
    EXPECT_EQ(dohangup, 2);
    EXPECT_EQ(quitnow, 1);
}

TEST_F(Session, HelpShowsOnlyTheLinesOfTheConnectionClass) {
    std::string serial = type("\x1c? ");
    EXPECT_NE(serial.find("B to send a BREAK signal"), std::string::npos) << serial;
    EXPECT_NE(serial.find("L to send a Long BREAK"), std::string::npos);
    EXPECT_EQ(serial.find("Telnet"), std::string::npos);
    EXPECT_EQ(serial.find("network"), std::string::npos);

    network = 1;
    nettype = ttnet = 1;
    ttnproto = NP_TELNET;
    cx_begin();
    std::string tn = type("\x1ch ");
    network = 0;
    EXPECT_NE(tn.find("B to send a Telnet BREAK"), std::string::npos) << tn;
    EXPECT_NE(tn.find("A to send Telnet Are-You-There?"), std::string::npos);
    EXPECT_EQ(tn.find("Long BREAK"), std::string::npos);
    EXPECT_EQ(hostgot(50), "");
}

TEST_F(Session, TelnetKeysDoubleIacAndFollowTheNewlineMode) {
    network = 1;
    nettype = ttnet = 1;
    ttnproto = NP_TELNET;
    int savednlm = tn_nlm;
    struct {
        const char *name;
        int nlm;
        std::string keys, host;
    } cases[] = {
        {"are you there", 0, "\x1c" "a", "\xff\xf6"},
        {"interrupt", 0, "\x1ci", "\xff\xf4"},
        {"IAC typed", 0, "\xff", "\xff\xff"},
        {"IAC by code", 0, "\x1c\\255\r", "\xff\xff"},
        {"CR raw", 0, "\r", "\r"},
        {"CR NUL", 1, "\r", std::string("\r\0", 2)},
        {"CR LF", 2, "\r", "\r\n"},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        tn_nlm = k.nlm;
        cx_begin();
        type(k.keys);
        EXPECT_EQ(hostgot(50), k.host);
    }
    tn_nlm = savednlm;
    network = 0;
}

TEST_F(Session, KeyMapsAndMacros) {
    keymapbuf[static_cast<unsigned char>('a')] = 'b';
    keymapbuf[static_cast<unsigned char>('z')] = 28;   // a key that gives the escape character
    makestr(&macrobuf[static_cast<unsigned char>('m')], "one\x1c" "c");
    type("am");
    // A macro is sent as it stands: the escape character inside it is not a command.
    EXPECT_EQ(hostgot(50), "bone\x1c" "c");
    EXPECT_EQ(active, 1);
    type("zc");
    EXPECT_EQ(cx_status, CSX_ESCAPE);
    keymapbuf[static_cast<unsigned char>('a')] = 'a';
    keymapbuf[static_cast<unsigned char>('z')] = 'z';
    makestr(&macrobuf[static_cast<unsigned char>('m')], nullptr);
}

TEST_F(Session, LocalEchoShowsWhatIsTyped) {
    duplex = 1;
    EXPECT_EQ(type("hi"), "hi");
    EXPECT_EQ(hostgot(50), "hi");
}

struct ScreenCase {
    const char *name;
    int remote, localset;
    std::vector<std::string> reads;
    std::string screen;
};

TEST_F(Session, HostBytesReachTheScreenTranslated) {
    const ScreenCase cases[] = {
        {"untranslated", FC_ASCII, FC_ASCII, {"hel", "lo\r\n"}, "hello\r\n"},
        {"escape sequence split", FC_ASCII, FC_ASCII, {"\x1b[", "1m", "x"}, "\x1b[1mx"},
        {"latin-1 to utf-8", FC_LATIN1_ISO, FC_UTF8, {"caf\xe9"}, "caf\xc3\xa9"},
        {"utf-8 to latin-1", FC_UTF8, FC_LATIN1_ISO, {"caf\xc3\xa9"}, "caf\xe9"},
        {"utf-8 split across reads", FC_UTF8, FC_LATIN1_ISO, {"\xc3", "\xa9", "\xe2\x82", "\xac"},
         "\xe9?"},
        {"line separator", FC_UTF8, FC_LATIN1_ISO, {"a\xe2\x80\xa8" "b"}, "a\r\nb"},
        {"cp437 to latin-1", FC_CP437, FC_LATIN1_ISO, {"\x82\x81"}, "\xe9\xfc"},
    };
    for (const ScreenCase &c : cases) {
        SCOPED_TRACE(c.name);
        tcsr = c.remote;
        tcsl = c.localset;
        cx_begin();
        EXPECT_EQ(fromhost(c.reads), c.screen);
        EXPECT_EQ(active, 1);
    }
}

TEST_F(Session, AUtf8CharacterCutByTheLastSessionDoesNotLeakIntoTheNext) {
    tcsr = FC_UTF8;
    tcsl = FC_LATIN1_ISO;
    cx_begin();
    fromhost({"\xc3"});
    cx_begin();
    EXPECT_EQ(fromhost({"A"}), "A");
}

TEST_F(Session, TypedKeysAreTranslatedTheOtherWay) {
    const struct {
        const char *name;
        int remote, localset;
        std::string keys, host;
    } cases[] = {
        {"latin-1 key to utf-8 host", FC_UTF8, FC_LATIN1_ISO, "\xe9", "\xc3\xa9"},
        {"utf-8 key to latin-1 host", FC_LATIN1_ISO, FC_UTF8, "\xc3\xa9", "\xe9"},
        {"latin-1 key to cp437 host", FC_CP437, FC_LATIN1_ISO, "\xe9", "\x82"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        tcsr = c.remote;
        tcsl = c.localset;
        cx_begin();
        type(c.keys);
        EXPECT_EQ(hostgot(50), c.host);
    }
}

TEST_F(Session, LockingShiftsOnASevenBitLink) {
    sosi = 1;
    cmask = 127;
    cx_begin();
    type("a\xe9" "b");
    EXPECT_EQ(hostgot(50), "a\x0e\x69\x0f" "b");
    cmask = 255;
    EXPECT_EQ(fromhost({"x\x0e\x69\x0fy"}), "x\xe9y");
}

TEST_F(Session, TelnetHostBytes) {
    network = 1;
    nettype = ttnet = 1;
    ttnproto = NP_TELNET;
    // Negotiation as if settled: the far end here answers nothing.
    tn_init = tn_begun = 1;
    cx_begin();
    EXPECT_EQ(fromhost({"a\xff\xff" "b"}), "a\xff" "b");
    EXPECT_EQ(fromhost({std::string("c\r\0d", 4)}), "c\rd");
    EXPECT_EQ(fromhost({"e\r", std::string("\0f", 2)}), "e\rf");
    // A NUL that does not follow a CR is data.
    EXPECT_EQ(fromhost({std::string("g\0h", 3)}), std::string("g\0h", 3));
    // Commands and CR NUL inside long bursts that the screen takes whole, and across the
    // end of the session's read buffer.
    std::string full(65535, 'k');
    EXPECT_EQ(fromhost({full + "\xff\xff" "l"}), full + "\xff" "l");
    EXPECT_EQ(fromhost({full + "\xff\xf1" "m"}), full + "m");
    EXPECT_EQ(fromhost({full + std::string("\r\0n", 3)}), full + "\rn");
    std::string run1(30000, 'x'), run2(30000, 'y');
    EXPECT_EQ(fromhost({run1 + "\xff\xff" + run2 + std::string("\r\0", 2) + run1}),
              run1 + "\xff" + run2 + "\r" + run1);
    // The session log gets what the screen shows.
    char path[] = "/tmp/cxtnlogXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_GT(logopen(ZSESSLOG, path, 0, sesfil), 0);
    seslog = 1;
    sessft = 1;
    fromhost({run1 + "\xff\xff" + run2 + std::string("\r\0z", 3)});
    seslog = 0;
    sessft = 0;
    zclose(ZSESSLOG);
    std::ifstream f(path);
    std::stringstream got;
    got << f.rdbuf();
    EXPECT_EQ(got.str(), run1 + "\xff" + run2 + "\rz");
    std::remove(path);
    telopt_states[TELOPT_BINARY].u = 1;
    EXPECT_EQ(fromhost({std::string("i\r\0j", 4)}), std::string("i\r\0j", 4));
    telopt_states[TELOPT_BINARY].u = 0;
    network = 0;
}

// Binary data from a Telnet host as a sender escapes it: every 255 doubled, CR NUL after
// some CRs, NULs of their own.  The screen and the session log get the data back whatever
// the reads cut through, a doubled 255 or a CR NUL among them.
TEST_F(Session, TelnetBinaryBurstsComeBackWhole) {
    network = 1;
    nettype = ttnet = 1;
    ttnproto = NP_TELNET;
    tn_init = tn_begun = 1;
    std::string sent, want;
    unsigned x = 12345;
    while (sent.size() < 50000) {
        x = x * 1103515245u + 12345u;
        const unsigned char c = static_cast<unsigned char>(x >> 16);
        if (c == 1 || c == 24) continue;   // the autodownload start bytes have their own test
        want.push_back(static_cast<char>(c));
        sent.push_back(static_cast<char>(c));
        if (c == 255) sent.push_back(static_cast<char>(c));
        if (c == '\r' && (x >> 8) % 2) sent.push_back('\0');
    }
    const size_t pair = sent.find("\xff\xff"), crnul = sent.find(std::string("\r\0", 2));
    ASSERT_NE(pair, std::string::npos);
    ASSERT_NE(crnul, std::string::npos);
    char path[] = "/tmp/cxtnbinXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // (A read that ends inside a doubled 255 leaves the Telnet reader waiting for the next
    // read, which this fixture sends only when the step returns: pair marks a cut before one.)
    for (size_t cut : {size_t(0), pair, crnul + 1, size_t(25000)}) {
        SCOPED_TRACE(cut);
        cx_begin();
        ASSERT_GT(logopen(ZSESSLOG, path, 0, sesfil), 0);
        seslog = 1;
        sessft = 1;
        std::vector<std::string> reads{sent};
        if (cut) reads = {sent.substr(0, cut), sent.substr(cut)};
        std::string shown = fromhost(reads);
        seslog = 0;
        sessft = 0;
        zclose(ZSESSLOG);
        EXPECT_TRUE(shown == want) << shown.size() << " bytes shown, " << want.size() << " sent";
        std::ifstream f(path);
        std::stringstream got;
        got << f.rdbuf();
        EXPECT_TRUE(got.str() == want) << got.str().size() << " bytes logged";
    }
    std::remove(path);
    // A transfer start right after a doubled 255 and a NUL in the same burst is still seen.
    cx_begin();
    fromhost({std::string("a\xff\xff\0b **\x18" "B00000000000000\r\n", 26)});
    EXPECT_EQ(cx_status, CSX_APC);
    EXPECT_NE(std::string(apcbuf).find("receive"), std::string::npos) << apcbuf;
    cx_status = 0;
    apcactive = 0;
    network = 0;
}

TEST_F(Session, TriggerSplitAcrossReadsEndsTheSession) {
    makestr(&tt_trigger[0], "NO CARRIER");
    makestr(&tt_trigger[1], "bye");
    cx_begin();
    std::string shown = fromhost({"say b", "y", "e now"});
    EXPECT_EQ(cx_status, CSX_TRIGGER);
    EXPECT_EQ(active, 0);
    EXPECT_STREQ(triggerval, "bye");
    EXPECT_EQ(shown, "say bye");
    // What came after the trigger is left for whatever reads the line next.
    cx_giveback();
    std::string rest;
    for (int i = 0; i < 4; i++) rest += static_cast<char>(ttinc(1));
    EXPECT_EQ(rest, " now");
}

TEST_F(Session, ADroppedLineEndsTheSession) {
    close(far);
    far = -1;
    fromhost({});
    cx_lineside();
    EXPECT_EQ(cx_status, CSX_HOSTDISC);
    EXPECT_EQ(active, 0);
}

TEST_F(Session, ApcStringEndsTheSessionWithItsText) {
    apcstatus = 1;
    cx_begin();
    std::string shown = fromhost({"x\x1b_set ter", "m echo\x1b", "\\y"});
    EXPECT_EQ(cx_status, CSX_APC);
    EXPECT_EQ(active, 0);
    EXPECT_STREQ(apcbuf, "set term echo");
    EXPECT_EQ(shown, "x");
    EXPECT_EQ(apcactive, 1);
}

TEST_F(Session, ApcOffCollectsNothingAndOtherEscapesStillShow) {
    apcstatus = 0;
    cx_begin();
    std::string shown = fromhost({"x\x1b_cmd\x1b\\y"});
    EXPECT_EQ(active, 1);
    EXPECT_EQ(apcactive, 0);
    EXPECT_EQ(shown, "x\x1b_cmd\x1b\\y");

    apcstatus = 1;
    cx_begin();
    EXPECT_EQ(fromhost({"\x1b[2J\x1b" "7z"}), "\x1b[2J\x1b" "7z");
    EXPECT_EQ(active, 1);
}

TEST_F(Session, AnApcStringTooLongIsDroppedAndCancelStopsOne) {
    apcstatus = 1;
    cx_begin();
    std::string big = "\x1b_" + std::string(APCBUFLEN + 10, 'a') + "\x1b\\";
    fromhost({big.substr(0, 3000), big.substr(3000)});
    EXPECT_EQ(active, 1);
    EXPECT_EQ(apcactive, 0);
    EXPECT_LE(std::strlen(apcbuf), static_cast<size_t>(APCBUFLEN));

    // CAN ends a string: its terminator later is no APC.
    fromhost({"\x1b_abc\x18" "\x1b\\"});
    EXPECT_EQ(active, 1);
    EXPECT_EQ(apcactive, 0);
}

TEST_F(Session, TransparentPrintGoesToTheFile) {
    char dir[] = "/tmp/cxprintXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string out = std::string(dir) + "/printed";
    makestr(&printername, out.c_str());
    printpipe = 0;
    tt_print = 1;
    cx_begin();
    std::string shown = fromhost({"a\x1b[5ihel", "lo\r\n\x1b[4", "ib"});
    EXPECT_EQ(printing, 0);
    std::ifstream f(out);
    std::stringstream got;
    got << f.rdbuf();
    EXPECT_EQ(got.str(), "hello\r\n");
    EXPECT_EQ(shown.find("hello"), std::string::npos) << shown;
    EXPECT_EQ(shown.front(), 'a');
    EXPECT_EQ(shown.back(), 'b');
    std::remove(out.c_str());
    rmdir(dir);
}

// LEARN: a host that puts script syntax in its prompts, and a password prompt.
TEST_F(Session, LearnWritesHostTextAsDataAndKeepsSecretsOut) {
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    learnfp = f;
    learning = 1;
    cx_begin();
    fromhost({"banner\r\nlog}in; \\v(x) {stop}: "});
    type("bob\r");
    fromhost({"\r\nPassWord: "});
    type("s3cret\r");
    fromhost({"\r\n$ "});
    type("ls\r");
    learnend();
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    learnfp = nullptr;
    learning = 0;
    std::fclose(f);

    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_EQ(text.find("banner"), std::string::npos) << "only the last line is expected";
    EXPECT_NE(text.find("INPUT 2 {\\{13}\\{10}log\\{125}in\\{59} \\{92}v(x) \\{123}stop\\{125}: }"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("OUTPUT bob\\{13}"), std::string::npos);
    EXPECT_NE(text.find("ASKQ \\%p {Password: }\nOUTPUT \\%p\\{13}"), std::string::npos);
    EXPECT_NE(text.find("OUTPUT ls\\{13}"), std::string::npos);

    // Every line is one whole command of the few kinds the recorder writes, and no
    // brace is left open or closed by host text.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        SCOPED_TRACE(line);
        bool known = false;
        for (const char *k : {"INPUT ", "IF FAIL STOP 1 INPUT timeout", "PAUSE 1", "OUTPUT ",
                              "ASKQ "})
            known = known || line.rfind(k, 0) == 0;
        EXPECT_TRUE(known);
        int depth = 0;
        for (size_t i = 0; i < line.size(); i++) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '{') {
                size_t close = line.find('}', i);
                ASSERT_NE(close, std::string::npos);
                i = close;
                continue;
            }
            if (line[i] == '{') depth++;
            if (line[i] == '}') depth--;
            EXPECT_GE(depth, 0);
        }
        EXPECT_EQ(depth, 0);
    }
}

TEST_F(Session, SessionLogInEachForm) {
    char dir[] = "/tmp/cxlogXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const struct {
        const char *name;
        int ft, ts;
        std::string want;
    } cases[] = {
        {"text", 0, 0, "a\nb\x1b[1m\n"},
        {"binary", 1, 0, std::string("a\r\n\0b\x1b[1m\r\n", 11)},
        {"debug", 99, 0, std::string("a\r\n\0b\x1b[1m\r\n", 11)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string(dir) + "/" + c.name;
        ASSERT_GT(logopen(ZSESSLOG, path.c_str(), 0, sesfil), 0);
        seslog = 1;
        sessft = c.ft;
        slogts = c.ts;
        cx_begin();
        fromhost({std::string("a\r\n\0b", 5), "\x1b[1m\r\n"});
        seslog = 0;
        zclose(ZSESSLOG);
        std::ifstream f(path);
        std::stringstream got;
        got << f.rdbuf();
        EXPECT_EQ(got.str(), c.want);
        std::remove(path.c_str());
    }
    // Timestamped text: each line starts with the time.
    std::string path = std::string(dir) + "/stamped";
    ASSERT_GT(logopen(ZSESSLOG, path.c_str(), 0, sesfil), 0);
    seslog = 1;
    sessft = 0;
    slogts = 1;
    cx_begin();
    fromhost({"one\r\ntwo\r\n"});
    seslog = 0;
    slogts = 0;
    zclose(ZSESSLOG);
    std::ifstream f(path);
    std::string l1, l2;
    std::getline(f, l1);
    std::getline(f, l2);
    EXPECT_EQ(l1.size() > 3 ? l1.substr(l1.size() - 5) : l1, ": one") << l1;
    EXPECT_EQ(l2.size() > 3 ? l2.substr(l2.size() - 5) : l2, ": two") << l2;
    EXPECT_GT(l1.size(), 10u) << "a time before the text";
    std::remove(path.c_str());
    rmdir(dir);
}

// A transfer start inside a burst of plain text is still seen, wherever the burst splits.
TEST_F(Session, AutodownloadStartsInsideABurstOfText) {
    for (size_t cut : {size_t(0), size_t(7), size_t(9), size_t(11)}) {
        SCOPED_TRACE(cut);
        cx_begin();
        std::string burst = "hello **\x18" "B00000000000000\r\n";
        std::vector<std::string> reads{burst};
        if (cut) reads = {burst.substr(0, cut), burst.substr(cut)};
        std::string shown = fromhost(reads);
        EXPECT_EQ(cx_status, CSX_APC);
        EXPECT_EQ(apcactive, 2);
        EXPECT_NE(std::string(apcbuf).find("receive"), std::string::npos) << apcbuf;
        EXPECT_EQ(shown.substr(0, 6), "hello ");
        cx_status = 0;
        apcactive = 0;
    }
}

namespace {

// A Send-Init packet as a sender starts a transfer with: start character, length,
// sequence 0, type S, its fields and the one-character block check, then the end.
std::string sendinit() {
    const std::string body = std::string(1, static_cast<char>(32 + 3 + 8)) + " S~* @-#Y3";
    int sum = 0;
    for (unsigned char c : body) sum += c;
    return "\x01" + body + static_cast<char>(32 + ((sum + ((sum & 0xC0) >> 6)) & 0x3F)) + "\r";
}

// Host data thick with what autodownload watches for: start and end characters, Ctrl-X,
// the letters of the ZMODEM start, NULs, CRs and 255s, among random bytes, with near
// misses of both starts and, when plant, a real one near the end.
std::string watchedbytes(unsigned seed, int plant) {
    static const char palette[] = {1, 24, 13, 10, 0, 'B', '0', ' ', 'S', '#', '*', 31};
    std::string s;
    unsigned x = seed;
    while (s.size() < 6000) {
        x = x * 1103515245u + 12345u;
        const unsigned r = x >> 8;
        if (r % 4 == 0) s.push_back(palette[(r >> 4) % sizeof palette]);
        else s.push_back(static_cast<char>(r >> 12));
        if (r % 97 == 0) s += "\x18" "B0x";         // a ZMODEM start cut short
        if (r % 89 == 0) s += sendinit().substr(0, 9) + "\r";   // a packet with a bad check
    }
    if (plant == 1) s += "text " + sendinit() + "after";
    if (plant == 2) s += "text **\x18" "B00000000000000\r\nafter";
    return s;
}

// The host data as a Telnet sender puts it on the line: each 255 doubled.
std::string telnetted(const std::string &s) {
    std::string t;
    for (char c : s) {
        t.push_back(c);
        if (c == '\xff') t.push_back(c);
    }
    return t;
}

// One read per byte, a doubled 255 kept whole: every byte then takes the
// byte-at-a-time path, which bulk reads must match.
std::vector<std::string> bytereads(const std::string &s, bool telnet) {
    std::vector<std::string> r;
    for (size_t i = 0; i < s.size(); i++) {
        if (telnet && s[i] == '\xff' && i + 1 < s.size() && s[i + 1] == '\xff') {
            r.push_back(s.substr(i++, 2));
        } else {
            r.push_back(s.substr(i, 1));
        }
    }
    return r;
}

}  // namespace

// Bytes autodownload watches for inside bulk reads: the screen, the session log (binary
// and text), the session's end and the captured start are those of reading the same data
// a byte at a time, on a raw line and on Telnet, with ZMODEM downloads on and off.
TEST_F(Session, AutodownloadWatchesBulkReadsAsByteReads) {
    struct Outcome {
        std::string shown, logged, apc, ks;
        int status;
    };
    char path[] = "/tmp/cxadlXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    auto run = [&](const std::vector<std::string> &reads, int logtype) {
        // The watchers start from nothing: a packet ended, no ZMODEM start begun.
        kstart(stchr);
        kstart(eol);
        zstart('x');
        cx_status = 0;
        apcactive = 0;
        if (apcbuf) apcbuf[0] = '\0';
        cx_begin();
        if (logtype >= 0) {
            EXPECT_GT(logopen(ZSESSLOG, path, 0, sesfil), 0);
            seslog = 1;
            sessft = logtype;
        }
        Outcome o;
        o.shown = fromhost(reads);
        seslog = 0;
        sessft = 0;
        zclose(ZSESSLOG);
        if (logtype >= 0) {
            std::ifstream f(path, std::ios::binary);
            std::stringstream got;
            got << f.rdbuf();
            o.logged = got.str();
        }
        o.apc = apcbuf ? apcbuf : "";
        o.ks = ksbuf;
        o.status = cx_status;
        // What the session left unread is dropped before the next run.
        cx_giveback();
        while (ttchk() > 0) ttinc(0);
        return o;
    };
    for (int telnet : {0, 1}) {
        network = telnet;
        nettype = ttnet = telnet ? 1 : 0;
        ttnproto = telnet ? NP_TELNET : NP_NONE;
        tn_init = tn_begun = telnet;
        for (int zm : {1, 0}) {
            makestr(&ptab[PROTO_Z].ext_recv_bin, zm ? "rz" : nullptr);
            for (unsigned seed = 1; seed <= 6; seed++) {
                const int plant = static_cast<int>(seed % 3);
                const int logtype = static_cast<int>(seed % 3) - 1;   // none, text, binary
                SCOPED_TRACE(testing::Message() << "telnet " << telnet << " zmodem " << zm
                                                << " seed " << seed);
                const std::string data = watchedbytes(seed, plant);
                const std::string line = telnet ? telnetted(data) : data;
                const Outcome want = run(bytereads(line, telnet), logtype);
                // Cuts that fall anywhere but inside a doubled 255.
                size_t cut = line.size() / 2;
                while (cut < line.size() && line[cut] == '\xff') cut++;
                for (const auto &reads : {std::vector<std::string>{line},
                                          {line.substr(0, cut), line.substr(cut)}}) {
                    const Outcome got = run(reads, logtype);
                    EXPECT_TRUE(got.shown == want.shown)
                        << got.shown.size() << " bytes shown, " << want.shown.size() << " a byte at a time";
                    EXPECT_TRUE(got.logged == want.logged)
                        << got.logged.size() << " bytes logged, " << want.logged.size() << " a byte at a time";
                    EXPECT_EQ(got.status, want.status);
                    EXPECT_EQ(got.apc, want.apc);
                    EXPECT_EQ(got.ks, want.ks);
                }
                // The planted start is found; data with only near misses ends nothing.
                EXPECT_EQ(want.status, plant == 0 || (plant == 2 && !zm) ? 0 : CSX_APC);
            }
        }
    }
    makestr(&ptab[PROTO_Z].ext_recv_bin, "rz");
    std::remove(path);
    network = 0;
}
