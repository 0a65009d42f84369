// INPUT, MINPUT and REINPUT: the matcher against a plain search, then doinput on a socket
// pair whose far end is the test.
#include "session.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "connect/input.h"
#include "connect/telnet.h"
#include "core/timers.h"
#include "connect/tcpconn.h"

using session::Screen;
using session::Session;

namespace {

// Feeds text to a matcher built from the targets; the 1-based target and the number of
// bytes taken when it matched, or {0, all}.
std::pair<int, size_t> feed(std::vector<std::string> targets, std::vector<int> pats,
                            const std::string &text, bool nocase) {
    // The matcher takes a null-terminated array of pointers into the strings. The targets came in
    // by value, so they can be lowercased in place without touching the caller's table.
    std::vector<char *> t;
    for (std::string &s : targets) {
        if (nocase)
            for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        t.push_back(s.data());
    }
    t.push_back(nullptr);
    // Pads with zeros up to the terminator's slot, so a case may leave its pattern flags out and
    // have plain targets.
    pats.resize(t.size(), 0);
    // One matcher serves all calls, so each result also depends on start() clearing what the last
    // text left behind.
    static inmatcher m;
    m.start(t.data(), pats.data(), nocase);
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // step gets the byte as it came and its folded form; without nocase the two are equal. The
        // targets have been folded the same way above.
        unsigned char f = nocase ? static_cast<unsigned char>(std::tolower(b)) : b;
        int k = m.step(b, f);
        if (k) return {k, i + 1};
    }
    return {0, text.size()};
}

// The same through scan(), the text given in pieces of PIECE bytes: {target, bytes taken,
// the matched text}; {-1, 0, ""} when the targets cannot be scanned.
struct Scanned {
    int k;
    size_t at;
    std::string matched;
};
Scanned scanfeed(std::vector<std::string> targets, std::vector<int> pats, const std::string &text,
                 bool nocase, size_t piece) {
    std::vector<char *> t;
    for (std::string &s : targets) {
        if (nocase)
            for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        t.push_back(s.data());
    }
    t.push_back(nullptr);
    pats.resize(t.size(), 0);
    static inmatcher m;
    m.start(t.data(), pats.data(), nocase);
    if (!m.scannable()) return {-1, 0, ""};
    for (size_t at = 0; at < text.size(); at += piece) {
        size_t n = std::min(piece, text.size() - at);
        int used = 0;
        int k = m.scan(reinterpret_cast<const unsigned char *>(text.data()) + at,
                       static_cast<int>(n), &used);
        // used counts within the piece, so the piece's offset is added. With "a word" in pieces of
        // 3, "or" ends 2 bytes into the second piece: 3 + 2 = 5. The matched text is copied
        // because the next call restarts the same matcher.
        if (k) return {k, at + static_cast<size_t>(used), std::string(m.matched())};
    }
    return {0, text.size(), ""};
}

struct MatchCase {
    const char *name;
    std::vector<std::string> targets;
    std::vector<int> patterns;
    std::string text;
    bool nocase;
    int target;        // 0 none
    size_t at;         // bytes taken when it matched
};

}  // namespace

TEST(InputMatcher, TargetsMatchWhereAPlainSearchFindsThemFirst) {
    // In the first case the sixth byte is "c" where the target wants "d", but the "ab" just before
    // it still counts as a start, so the match ends at 9. In "a word", "or" ends at 5 and "word"
    // at 6, so target 2 wins. In "xabc" both targets end at 4 and the lower number wins, though
    // the other is longer. A final star may match nothing, so "ab*" is complete at the "b".
    const MatchCase cases[] = {
        {"fallback to a prefix", {"abcabd"}, {}, "abcabcabd", false, 1, 9},
        {"overlapping prefix", {"aab"}, {}, "aaab", false, 1, 4},
        {"case ignored", {"Login:"}, {}, "LOGIN:", true, 1, 6},
        {"case observed", {"Login:"}, {}, "login: LOGIN: Login:", false, 1, 20},
        {"earliest end wins", {"word", "or"}, {}, "a word", false, 2, 5},
        {"tie goes to the first", {"bc", "abc"}, {}, "xabc", false, 1, 4},
        {"not there", {"zz"}, {}, "abcabc", false, 0, 6},
        {"pattern floats", {"l*in:"}, {1}, "xx login: yy", false, 1, 9},
        {"pattern ignoring case", {"L?GIN"}, {1}, "login", true, 1, 5},
        {"pattern with a set", {"[0-9][0-9]%"}, {1}, "at 42%", false, 1, 6},
        {"pattern ending in a wildcard", {"ab?"}, {1}, "xxabz", false, 1, 5},
        {"pattern ending in a star", {"ab*"}, {1}, "xxab", false, 1, 4},
        {"literal beside pattern", {"$ ", "o*k"}, {0, 1}, "a book $ ", false, 2, 6},
    };
    for (const MatchCase &c : cases) {
        auto [k, at] = feed(c.targets, c.patterns, c.text, c.nocase);
        EXPECT_EQ(k, c.target) << c.name;
        EXPECT_EQ(at, c.at) << c.name;
        // A burst scanned whole or in pieces ends where the byte-at-a-time matcher does,
        // with the same text (patterns ending in a wildcard are left to the byte path).
        for (size_t piece : {size_t{1}, size_t{3}, c.text.size()}) {
            Scanned r = scanfeed(c.targets, c.patterns, c.text, c.nocase, piece);
            if (r.k < 0) continue;
            EXPECT_EQ(r.k, c.target) << c.name << ", pieces of " << piece;
            EXPECT_EQ(r.at, c.at) << c.name << ", pieces of " << piece;
        }
    }
}

TEST(InputMatcher, AScanKeepsTheWindowAStepWould) {
    // Past the window's end, and with a pattern gated on its tail: the matched text is
    // taken from the window.
    std::string text = std::string(9000, 'x') + "login: " + std::string(5000, 'y') + "ID 42 ok";
    for (size_t piece : {size_t{7}, size_t{4096}, text.size()}) {
        Scanned r = scanfeed({"I? [0-9]* ok"}, {1}, text, false, piece);
        EXPECT_EQ(r.k, 1);
        EXPECT_EQ(r.at, text.size());
        EXPECT_EQ(r.matched, "ID 42 ok");
        r = scanfeed({"nothing", "LOGIN: "}, {}, text, true, piece);
        EXPECT_EQ(r.k, 2);
        EXPECT_EQ(r.at, 9007u);
    }
}

TEST(InputMatcher, KeepsTheLatestTextWhenTheWindowFills) {
    std::string text(20000, 'x');
    text += "MARK";
    // The star could begin at any of the 20000 x's, yet both the pattern and the plain target must
    // end on the same final byte, 20004.
    EXPECT_EQ(feed({"x*MARK"}, {1}, text, false).second, text.size());
    EXPECT_EQ(feed({"MARK"}, {0}, text, false).second, text.size());
}

TEST(InputMatcher, ReinputSearchFindsTheFirstMatch) {
    std::string found;
    EXPECT_TRUE(inpsearch("abcabcabd tail", "abcabd", 0, false, &found));
    EXPECT_EQ(found, "abcabd");
    EXPECT_TRUE(inpsearch("one LOGIN: two", "login:", 0, true, &found));
    EXPECT_FALSE(inpsearch("one LOGIN: two", "login:", 0, false, &found));
    EXPECT_TRUE(inpsearch("user=bob; x=1", "user=*;", 1, false, &found));
    EXPECT_EQ(found, "user=bob;");
    // The star may match nothing, but the "x" before it must be present.
    EXPECT_FALSE(inpsearch("abc", "x*", 1, false, &found));
}

namespace {

// INPUT keeps its settings and its buffer in globals, so each test starts with echo off, case
// ignored and an empty buffer, and the teardown puts echo and silence back before the base class
// closes down.
class Input : public Session {
  protected:
    void SetUp() override {
        Session::SetUp();
        inecho = 0;
        inintr = 0;
        insilence = 0;
        inpcas[0] = 0;
        cmdlvl = 0;
        // The buffer has one byte more than inbufsize. Clearing it and rewinding inpbp lets a test
        // compare inpbuf from its start and count on zeros after the stored bytes.
        std::memset(inpbuf, 0, static_cast<size_t>(inbufsize) + 1);
        inpbp = inpbuf;
    }
    void TearDown() override {
        inecho = 1;
        insilence = 0;
        Session::TearDown();
    }
    void host(const std::string &s) {
        ASSERT_EQ(write(far, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    int input(int tmo, std::vector<std::string> targets, std::vector<int> pats = {}) {
        std::vector<char *> t;
        for (std::string &s : targets) t.push_back(s.data());
        t.push_back(nullptr);
        pats.resize(t.size(), 0);
        // Moving the vector hands over its storage, so the string objects stay where they are and
        // the pointers in t remain good. The fixture then keeps the text alive after doinput
        // returns, until the next call replaces it.
        store_ = std::move(targets);
        return doinput(tmo, t.data(), pats.data());
    }

  private:
    std::vector<std::string> store_;
};

}  // namespace

TEST_F(Input, ZeroTimeoutLooksOnlyAtWhatIsWaiting) {
    EXPECT_EQ(input(0, {"x"}), 0);
    EXPECT_EQ(instatus, 1);
    host("abc");
    // A zero timeout does not wait, so the bytes must have arrived before input is called.
    ASSERT_EQ(ttwait(ttyfd, 5), 1);
    EXPECT_EQ(input(0, {"b"}), 1);
    EXPECT_EQ(instatus, 0);
    EXPECT_EQ(incount, 2);
    EXPECT_EQ(input(0, {"zz"}), 0);   // only "c" was left
    EXPECT_EQ(instatus, 1);
    EXPECT_EQ(incount, 1);
}

TEST_F(Input, AnEmptyTargetTakesOneByteANulToo) {
    host(std::string(1, '\0'));
    EXPECT_EQ(input(5, {""}), 1);
    EXPECT_EQ(incount, 1);
    EXPECT_EQ(inchar[0], '\0');
    host("q");
    // An empty target list behaves like the empty target: any one byte satisfies it.
    EXPECT_EQ(input(5, {}), 1);
    EXPECT_STREQ(inchar, "q");
}

TEST_F(Input, ResultsAndTheBufferAfterAMatch) {
    host("Welcome\r\nlogin: ");
    EXPECT_EQ(input(5, {"LOGIN:"}), 1);
    EXPECT_EQ(instatus, 0);
    EXPECT_EQ(m_found, 1);
    EXPECT_STREQ(inpmatch, "login:");
    // "Welcome", CR and LF make 9 bytes and "login:" 6 more. The space after the colon is not
    // taken by this INPUT.
    EXPECT_EQ(incount, 15);
    EXPECT_GE(inetime, 0);
    EXPECT_EQ(inwait, 5);
    // From here case counts, so "PASSWORD" does not match "Password: " and the one-second wait
    // runs out. Those bytes are still stored for doreinp.
    inpcas[0] = 1;
    host("Password: ");
    EXPECT_EQ(input(1, {"PASSWORD"}), 0);
    EXPECT_EQ(instatus, 1);
    // doreinp looks through what the earlier INPUTs stored and reads nothing new, so text from
    // before the last match can still be found.
    EXPECT_EQ(doreinp(0, "Welcome", 0), 1);
    EXPECT_EQ(doreinp(0, "welcome", 0), 0);
    EXPECT_EQ(doreinp(0, "lo*:", 1), 1);
    // The stored text also has a later colon, after "Password", but the star stops at the first
    // one.
    EXPECT_STREQ(inpmatch, "login:");
    // A target longer than the whole buffer is simply not found.
    EXPECT_EQ(doreinp(0, std::string(static_cast<size_t>(inbufsize) + 1, 'a').c_str(), 0), 0);
}

TEST_F(Input, ReinputSearchesAWrappedBuffer) {
    // This leaves the buffer 5 bytes short of inbufsize. The 16 bytes sent next run 11 past it, so
    // "FIRSTSECOND" lies across the wrap and is found only if the search joins the two ends in
    // order of arrival.
    std::string chunk(static_cast<size_t>(inbufsize) - 10, '.');
    host(chunk + "FIRST");
    EXPECT_EQ(input(5, {"FIRST"}), 1);
    host("SECOND!!!!!!!!!!");
    EXPECT_EQ(input(5, {"!!!!!!!!!!"}), 1);
    EXPECT_LT(inpbp - inpbuf, 20);           // wrapped
    EXPECT_EQ(doreinp(0, "FIRSTSECOND", 0), 1);
    EXPECT_EQ(doreinp(0, "F*D", 1), 1);
    EXPECT_STREQ(inpmatch, "FIRSTSECOND");
}

TEST_F(Input, EchoesAndLogsWhatArrives) {
    inecho = 1;
    Screen s;
    host("one\r\ntwo");
    EXPECT_EQ(input(5, {"two"}), 1);
    EXPECT_EQ(s.text(), "one\r\ntwo");
}

TEST_F(Input, SilenceEndsTheWait) {
    insilence = 1;
    host("a");
    // The timer shows which limit ended the wait: one second of silence, well before the 30-second
    // timeout.
    rtimer();
    EXPECT_EQ(input(30, {"never"}), 0);
    EXPECT_EQ(instatus, 1);
    EXPECT_LT(gtimer(), 10);
}

TEST_F(Input, AClosedLineIsReported) {
    ttclos(0);
    Screen s;
    EXPECT_EQ(input(1, {"x"}), 0);
    EXPECT_EQ(instatus, 4);
    EXPECT_NE(s.text().find("is not open."), std::string::npos);
}

TEST_F(Input, APeerThatGoesAwayEndsWithStatusFour) {
    host("abc");
    close(far);
    // The descriptor is closed already, so its number must not be used again through far.
    far = -1;
    Screen s;
    EXPECT_EQ(input(5, {"never"}), 0);
    EXPECT_EQ(instatus, 4);
}

TEST_F(Input, TelnetCommandsAreAnsweredAndNulAfterCrDropped) {
    // A socket pair has had no telnet opening, so the state of a begun telnet connection is set by
    // hand.
    network = 1;
    ttnet = 1;
    ttnproto = NP_TELNET;
    tn_set_modes();
    tn_reset();
    tn_init = tn_begun = 1;
    // DO of an unknown option (99) gets WONT; an IAC IAC is one data byte 255.
    host(std::string("a\r\0b", 4) + "\xff\xfd\x63" + "c\xff\xff" + "d");
    EXPECT_EQ(input(5, {"d"}), 1);
    // Of 11 bytes sent, 5 are not stored: the NUL after CR, the three of the DO command and one of
    // the doubled 255. The seventh byte compared is a zero left by SetUp, showing that nothing
    // follows the "d".
    EXPECT_EQ(std::string(inpbuf, 7), std::string("a\rbc\xff") + "d" + std::string(1, '\0'));
    EXPECT_EQ(hostgot(), "\xff\xfc\x63");
    tn_init = tn_begun = 0;
    network = 0;
    ttnproto = 0;
}

// The byte before belongs to the connection: the CR that ended one INPUT still drops the
// NUL that begins the next, which then takes the byte after it.
TEST_F(Input, NulAfterACrThatEndedTheInputBeforeIsDropped) {
    network = 1;
    ttnet = 1;
    ttnproto = NP_TELNET;
    tn_set_modes();
    tn_reset();
    tn_init = tn_begun = 1;
    host(std::string("x\r\0Z", 4));
    // The match ends on the CR, leaving the NUL and the "Z" for the next call.
    EXPECT_EQ(input(5, {"\r"}), 1);
    EXPECT_EQ(input(5, {""}), 1);
    EXPECT_EQ(inchar[0], 'Z');
    EXPECT_EQ(incount, 1);
    tn_init = tn_begun = 0;
    network = 0;
    ttnproto = 0;
}
