// Debug and session logs: each record kind line by line, the header, time
// stamps, hex dumps, masking, control characters, the Send-Init parameter
// dumps, and the session log's dropped characters, stamps and write failure.
#include "core/debuglog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "core/globals.h"
#include "app/startup.h"
#include "core/translog.h"
#include "core/zfile.h"
#include "protocol/sinit.h"
#include "protocol/packet.h"
#include "ptydriver.h"

namespace {

// Splits at newlines. A final newline adds no empty element, so "a\nb\n" gives two lines, but an
// empty line in the middle is kept as "", which the check of an unknown record kind relies on.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// Opens a fresh log for each test with time stamps off, so that records can be compared as whole
// strings, and with the dump length at 54, which the length test counts on.
class DebugLog : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    std::string path = dir.file("debug.log");

    void SetUp() override {
        makever();
        debtim = 0;
        debok = 1;
        debxlen = 54;
        local = 0;
        ASSERT_EQ(debopn(path.c_str(), 0), 1);
        ASSERT_EQ(deblog, 1);
    }
    void TearDown() override {
        // A test may have closed the channel already, through records() or doclslog. The flags are
        // set directly, so the next test starts with a closed log whatever this one left.
        zclose(ZDEBUGLOG);
        deblog = 0;
        debfil[0] = '\0';
        debtim = 0;
    }
    // The records written after the header.
    std::vector<std::string> records() {
        // Closing first brings buffered records into the file, so call this once, after the last
        // dodebug. The header is skipped by looking for its last line instead of counting, since
        // its length is not fixed here.
        zclose(ZDEBUGLOG);
        auto all = lines(dir.read("debug.log"));
        size_t i = 0;
        while (i < all.size() && all[i].rfind("Active connection: ", 0) != 0) i++;
        return std::vector<std::string>(all.begin() + static_cast<long>(i) + 1, all.end());
    }
};

TEST_F(DebugLog, HeaderComesFirst) {
    zclose(ZDEBUGLOG);
    auto l = lines(dir.read("debug.log"));
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(l[0], "Debug Log [Tolvex 8.0.206, 24 Oct 2002]");
    EXPECT_EQ(l[1], " Linux");
    EXPECT_NE(std::find(l.begin(), l.end(), "build target[linux-ssl+pam+krb]"), l.end());
    // Built from the global, so the check holds on a machine of either byte order.
    EXPECT_NE(std::find(l.begin(), l.end(), "byteorder=" + std::to_string(byteorder)), l.end());
    EXPECT_EQ(l.back(), "Active connection: [none]");
    EXPECT_STREQ(debfil, path.c_str());
}

TEST_F(DebugLog, EachKindOfRecord) {
    struct Case {
        // For number, character and hex records n is the value itself; for DEB_NSTR it is the
        // count of bytes to show.
        int kind;
        const char *label, *text;
        long n;
        std::string want;
    };
    // Characters: 150 is 128 + 22, shown as "~^V"; 200 goes out as the raw byte; 300 fits no byte
    // and turns into hex. Hex values get an even number of digits, so 4095 is 0x0fff. For DEB_NSTR
    // a count of 2 cuts "abc" and adds "..", while -3 shows three bytes and adds the dots although
    // nothing was cut. Its count also carries it past a NUL. DEB_STR spells out CR, LF and TAB,
    // where DEB_TEXT puts "_" for each control character.
    const Case cases[] = {
        {DEB_NUM, "x", "", 7, "x=7"},
        {DEB_CHAR, "x", "", 1, "x=^A"},
        {DEB_CHAR, "x", "", 127, "x=^?"},
        {DEB_CHAR, "x", "", 150, "x=~^V"},
        {DEB_CHAR, "x", "", 200, "x=\xC8"},
        {DEB_CHAR, "x", "", 300, "x=0x12C"},
        {DEB_CHAR, "x", "t", 65, "x[t]=A"},
        {DEB_HEX, "x", "", 255, "x:0xff"},
        {DEB_HEX, "x", "t", 4095, "x:t:0x0fff"},
        {DEB_HEX, "", "", 1, "0x01"},
        {DEB_STR, "s", "a\r\nb", 0, "s[a<CR><LF>b]"},
        {DEB_STR, "s", "a\tb", 0, "s[a<TAB>b]"},
        {DEB_NSTR, "s", "abc", 2, "s[ab..]"},
        {DEB_NSTR, "s", "abc", 3, "s[abc]"},
        {DEB_NSTR, "s", "abc", -3, "s[abc..]"},
        {DEB_NSTR, "s", "a\0b", 3, "s[a<NUL>b]"},
        {DEB_LABEL, "alone", "", 0, "alone"},
        {DEB_TEXT, "a", "b", 0, "a[b]"},
        {DEB_TEXTNUM, "a", "b", -3, "a[b]=-3"},
        {DEB_TEXT, nullptr, nullptr, 0, "(NULL)[(NULL)]"},
        // Control characters never reach the log as they are.
        {DEB_TEXT, "name", "x\ny\x1b", 0, "name[x_y_]"},
        {DEB_LABEL, "l\r\x07", "", 0, "l__"},
        {DEB_STR, "s", "a\x1b", 0, "s[a_]"},
    };
    for (const auto &c : cases) dodebug(c.kind, c.label, c.text, c.n);
    // An unknown kind writes two lines, an empty one and the message, hence the two extra records
    // expected below.
    dodebug(99, "x", "", 0);
    auto r = records();
    ASSERT_EQ(r.size(), std::size(cases) + 2);
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(r[i], cases[i].want) << "case " << i;
    EXPECT_EQ(r[std::size(cases)], "");
    EXPECT_EQ(r[std::size(cases) + 1], "?Invalid format for debug() - 99");
}

TEST_F(DebugLog, LengthLimits) {
    // An overlong label or text is replaced as a whole by a notice, not cut, so the record keeps
    // its shape: the 101-character label leaves "(string too long)=1".
    std::string label(101, 'L'), text(3900, 't'), dump(5000, 'd');
    dodebug(DEB_NUM, label.c_str(), "", 1);
    dodebug(DEB_TEXT, "a", text.c_str());
    // Six characters over debxlen: 54 are kept and ".." marks the cut.
    dodebug(DEB_STR, "s", std::string(60, 'z').c_str());
    // Lifts the dump limit out of the way, so that the size of the record buffer is what stops the
    // next two dumps. DEB_STR then gives the notice, while the counted DEB_NSTR is cut to fit.
    debxlen = 100000;
    dodebug(DEB_STR, "s", dump.c_str());
    dodebug(DEB_NSTR, "s", dump.c_str(), 4500);
    auto r = records();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0], "(string too long)=1");
    EXPECT_EQ(r[1], "a[(string too long)]");
    EXPECT_EQ(r[2], "s[" + std::string(54, 'z') + "..]");
    EXPECT_EQ(r[3], "s[(string too long)]");
    // A dump stops short of the record buffer and says the text goes on.
    EXPECT_LE(r[4].size(), 4000u);
    EXPECT_EQ(r[4].substr(r[4].size() - 3), "..]");
}

TEST_F(DebugLog, SuspendedOrClosedWritesNothing) {
    // debok only suspends writing and the log stays open, so the record after it is turned on
    // again must arrive. deblog at 0 means no log at all, and dodebug then returns 0.
    debok = 0;
    dodebug(DEB_LABEL, "hidden");
    debok = 1;
    dodebug(DEB_LABEL, "shown");
    EXPECT_EQ(records(), std::vector<std::string>{"shown"});
    deblog = 0;
    EXPECT_EQ(dodebug(DEB_LABEL, "nowhere"), 0);
}

TEST_F(DebugLog, TimeStamps) {
    debtim = 1;
    dodebug(DEB_NUM, "x", "", 7);
    auto r = records();
    ASSERT_EQ(r.size(), 1u);
    // regex_match must cover the whole line, so this also proves that one blank, and nothing else,
    // stands between stamp and record.
    EXPECT_TRUE(std::regex_match(r[0], std::regex(R"(\d\d:\d\d:\d\d\.\d{3} x=7)"))) << r[0];
}

TEST_F(DebugLog, HexDump) {
    // The "k" is no hex digit, so it ends the \x02 escape. Ten letters, two control bytes and
    // eight letters make 20 bytes: one full row of 16 and a row of 4.
    std::string data = "ABCDEFGHIJ\x01\x02klmnopqr";   // 20 bytes
    dohexdump("pkt", data.data(), static_cast<int>(data.size()));
    auto r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], "HEXDUMP: pkt (20 bytes)");
    EXPECT_EQ(r[1], "41 42 43 44 45 46 47 48 | 49 4a 01 02 6b 6c 6d 6e  ABCDEFGH IJ..klmn");
    // The twelve absent bytes take three blanks each. The bar and its blank are not made up for,
    // so the text of a short row of four starts two columns further left than in a full row.
    EXPECT_EQ(r[2], "6f 70 71 72 " + std::string(12 * 3, ' ') + " opqr");
}

TEST_F(DebugLog, PasswordsAreMasked) {
    const std::string secret = "s3cr3t";
    // The six characters of the secret become six asterisks, so the masked text keeps its length
    // and pkt.size() is still the right count for the DEB_NSTR record below.
    std::string pkt = "I\"joe&" + secret + "#acct";
    dodebug(DEB_TEXT, "login", logmask(pkt, secret).c_str());
    dodebug(DEB_NSTR, "rpack", logmask(pkt, secret).c_str(), static_cast<long>(pkt.size()));
    EXPECT_EQ(logmask("a", ""), "a");
    auto r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], "login[I\"joe&******#acct]");
    EXPECT_EQ(r[1].find(secret), std::string::npos);
}

TEST_F(DebugLog, SendInitParameterDumps) {
    // sdebu prints the negotiated values from these globals, so they are set by hand instead of
    // running a negotiation. Characters come out as numbers: '#' is 35, '&' is 38 and '~' is 126.
    spsiz = 1000, timint = 7, npad = 2, padch = 0, seol = 13, ctlq = '#', ebq = '&';
    ebqflg = 1, bctr = 3, rptq = '~', rptflg = 1, lscapu = 0, atcapu = 1, lpcapu = 1;
    swcapu = 0, wslotn = 4, whatru = 40;
    char peer[] = "~* @-#Y3~^>J)0___";
    // The dump takes the peer's string from rdatap; the argument of sdebu gives its length, here
    // 17.
    rdatap = peer;
    sdebu(17);
    // Values for the receive dump. What is not set again, such as ctlq, bctr and atcapu, carries
    // over from the assignments above.
    rtimo = 8, mypadn = 0, mypadc = 0, eol = 13, sq = 'Y', ebqflg = 0, swcapu = 1;
    wslotr = 30, rpsiz = 4094;
    // Some values are read from the string itself. Counting from 0, position 8 is "~", printed as
    // rptq 126, and position 9 is "*", printed as bits 42. The six-byte string reaches neither, so
    // both print as -1. The plain rpsiz of 94 is the first character, 126, less 32.
    rdebu("~/ @-#Y3~*", 10);
    rdebu("~/ @-#", 6);   // too short for the repeat prefix and the capabilities
    auto r = records();
    const std::vector<std::string> spar = {
        "spar: data[~* @-#Y3~^>J)0___]=17", " spsiz =1000", " timint=7", " npad  =2",
        " padch =0", " seol  =13", " ctlq  =35", " ebq   =38", " ebqflg=1", " bctr  =3",
        " rptq  =126", " rptflg=1", " lscapu=0", " atcapu=1", " lpcapu=1", " swcapu=0",
        " wslotn=4", " whatru=40"};
    // Expected lines of one receive dump. Between the two calls just the string, its length, rptq
    // and bits differ; the rest comes from the globals set above. Within this test the name hides
    // the function rpar().
    auto rpar = [](const char *data, int n, long rptq, long bits) {
        return std::vector<std::string>{
            std::string("rpar: data[") + data + "]=" + std::to_string(n), " rpsiz =94",
            " rtimo =8", " mypadn=0", " mypadc=0", " eol   =13", " ctlq  =35", " sq    =89",
            " ebq   =38", " ebqflg=0", " bctr  =3", " rptq  =" + std::to_string(rptq),
            " rptflg=1", " capas =9", " bits  =" + std::to_string(bits), " lscapu=0",
            " atcapu=1", " lpcapu=1", " swcapu=1", " wslotr=30", " rpsiz(extended)=4094"};
    };
    std::vector<std::string> want = spar;
    for (const auto &v : {rpar("~/ @-#Y3~*", 10, 126, 42), rpar("~/ @-#", 6, -1, -1)})
        want.insert(want.end(), v.begin(), v.end());
    ASSERT_EQ(r.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(r[i], want[i]) << "line " << i;
}

TEST_F(DebugLog, SendInitExchangeDumpsBothStrings) {
    char peer[] = "~* @-#Y3~^>J)0___";
    // spar() is given the string directly, but its dump reads it through rdatap and rln, so both
    // must be set first.
    rdatap = peer;
    rln = 17;
    spar(peer);
    // Taken straight after spar(), this is the value its dump must show.
    long negotiated = spsiz;
    std::string ours = rpar();
    // The two calls that follow would each add a dump if they ignored the flag; the count of two
    // at the end shows that they add none.
    deblog = 0;   // no dump once the log is off
    rpar();
    sdebu(17);
    auto r = records();
    auto at = [&r](const std::string &line) { return std::find(r.begin(), r.end(), line); };
    auto s = at("spar: data[~* @-#Y3~^>J)0___]=17");
    ASSERT_NE(s, r.end());
    // The packet size stands on the line right after the one with the string.
    EXPECT_EQ(*(s + 1), " spsiz =" + std::to_string(negotiated));
    auto p = at("rpar: data[" + ours + "]=" + std::to_string(ours.size()));
    ASSERT_NE(p, r.end());
    EXPECT_EQ(r.back(), " rpsiz(extended)=" + std::to_string(rpsiz));
    EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const std::string &l) {
                  return l.rfind("rpar: ", 0) == 0 || l.rfind("spar: ", 0) == 0;
              }), 2);
}

TEST_F(DebugLog, CloseWritesTheLastRecord) {
    // The argument picks the log: 0 here is the debug log, 1 below the packet log and 2 the
    // session log. Closing one that is not open returns 0 and prints a message.
    EXPECT_EQ(doclslog(0), 1);
    EXPECT_EQ(deblog, 0);
    EXPECT_STREQ(debfil, "");
    auto l = lines(dir.read("debug.log"));
    EXPECT_EQ(l.back(), "Debug Log Closed");
    testing::internal::CaptureStdout();
    EXPECT_EQ(doclslog(0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "?Debugging log wasn't open\n");
}

TEST(DebugLogOpen, FailureLeavesItClosed) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(debopn("/nonexistent-dir/x/debug.log", 0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // Just the start is compared, since the reason after the dash is left open.
    EXPECT_EQ(out.rfind("?/nonexistent-dir/x/debug.log - ", 0), 0u) << out;
    EXPECT_EQ(deblog, 0);
    EXPECT_STREQ(debfil, "");
    EXPECT_EQ(debopn("", 0), 0);
}

TEST(DebugLogOpen, ServiceModeLogsAreOwnerOnly) {
    e2e::TempDir dir;
    int saved = inserver;
    inserver = 1;
    std::string p = dir.file("pkt.log");
    EXPECT_EQ(pktopn(p.c_str(), 0), 1);
    // Put back before the checks, because a failing ASSERT leaves the test at once and would keep
    // service mode on for later tests.
    inserver = saved;
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // 0777 leaves out the file type bits of st_mode. Group and others must have no access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(doclslog(1), 1);
    EXPECT_EQ(pktlog, 0);
}

class SessionLog : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    void TearDown() override {
        // Runs after a failed ASSERT too, so no test inherits an open log, the binary format or
        // time stamps.
        zclose(ZSESSLOG);
        seslog = 0;
        sessft = 0;
        slogts = 0;
    }
};

TEST_F(SessionLog, TextFormatDropsCrNulAndFlowControl) {
    ASSERT_EQ(sesopn(dir.file("s.log").c_str(), 0), 1);
    // The literal is split because "b" is a hex digit and would be taken into the \x13 escape.
    // sizeof less 1 drops the closing NUL but counts the one in the middle: 8 bytes, of which text
    // format keeps 4.
    const char in[] = "a\r\n\0\x11\x13" "b\n";
    logstr(in, sizeof in - 1);
    EXPECT_EQ(doclslog(2), 1);
    EXPECT_EQ(dir.read("s.log"), "a\nb\n");
    // With sessft at 1 the same bytes go to the log unchanged.
    sessft = 1;
    ASSERT_EQ(sesopn(dir.file("b.log").c_str(), 0), 1);
    logstr(in, sizeof in - 1);
    zclose(ZSESSLOG);
    EXPECT_EQ(dir.read("b.log"), std::string(in, sizeof in - 1));
}

TEST_F(SessionLog, TimeStampedLines) {
    slogts = 1;
    ASSERT_EQ(sesopn(dir.file("s.log").c_str(), 0), 1);
    // One call with two lines must give two stamps, so stamping goes by line and not by call.
    logstr("one\ntwo\n", 8);
    zclose(ZSESSLOG);
    auto l = lines(dir.read("s.log"));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_TRUE(std::regex_match(l[0], std::regex(R"(\d\d:\d\d:\d\d(\.\d{3})?: one)"))) << l[0];
    EXPECT_TRUE(std::regex_match(l[1], std::regex(R"(\d\d:\d\d:\d\d(\.\d{3})?: two)"))) << l[1];
}

TEST_F(SessionLog, WriteFailureClosesIt) {
    // This Linux device can be opened, but writes to it fail for lack of space. The error
    // therefore shows only when bytes really go out, and the long text makes that happen within
    // logstr.
    ASSERT_EQ(sesopn("/dev/full", 1), 1);
    std::string text(20000, 'x');
    testing::internal::CaptureStdout();
    logstr(text.data(), static_cast<int>(text.size()));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(seslog, 0);
    // The failed log is closed at once, so the later doclslog(2) finds nothing to close.
    EXPECT_EQ(chkfn(ZSESSLOG), 0);
    EXPECT_EQ(out, "\nERROR WRITING SESSION LOG, LOG CLOSED!\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(doclslog(2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "?Session log wasn't open\n");
}

}  // namespace
