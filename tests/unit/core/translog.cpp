// Transaction and connection logs: verbose records, the brief line with its
// quoting, the xferlog line field by field, the connection record across
// midnight and with the clock set back, and the connection report.
#include "core/translog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "app/startup.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "ptydriver.h"

namespace {

// getline drops the newline and yields no empty last entry for text that ends in one, so the size
// of the result is the number of lines written.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The log settings are globals, so TearDown puts back the values the tests change; a format or
// separator left over would alter the lines of the next test.
class TransLog : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    void SetUp() override { makever(); }
    void TearDown() override {
        // xferlog holds a descriptor only while ztvlogopen is set. Otherwise it may be a plain 0
        // or 1, and closing that would shut standard input or output.
        if (ztvlogopen) close(xferlog);
        ztvlogopen = 0;
        xferlog = 0;
        zclose(ZTRANSLOG);
        tralog = 0;
        tlogfmt = 1;
        tlogsep = ',';
        inserver = logged_in = isguest = 0;
        fpxfsecs = 0.0;
        binary = 1;
        fullname[0] = '\0';
    }
};

TEST_F(TransLog, VerboseRecords) {
    tlogfmt = 1;
    ASSERT_EQ(traopn(dir.file("t.log").c_str(), 0), 1);
    dotlog(DEB_LABEL, "label alone", "", 0);
    dotlog(DEB_NUM, "count", "", 3);
    dotlog(DEB_TEXT, "file", "x.txt", 0);
    dotlog(DEB_TEXT, " refused", ": date", 0);
    dotlog(DEB_TEXTNUM, "sent", "x.txt", 5);
    // 200 and 100 characters do not fit into one record: an error line takes its place, and the
    // records after it are still written. The newline in the next call becomes an underscore,
    // which keeps one record on one line.
    dotlog(DEB_TEXT, std::string(200, 'a').c_str(), std::string(100, 'b').c_str(), 0);
    dotlog(DEB_TEXT, "name", "a\nb", 0);
    dotlog(9, "x", "", 0);
    EXPECT_EQ(doclslog(3), 1);
    auto l = lines(dir.read("t.log"));
    // Three heading lines and nine more, one for each dotlog call and one for the close, make 12.
    ASSERT_EQ(l.size(), 12u);
    EXPECT_EQ(l[0], "Transaction Log: Tolvex 8.0.206, 24 Oct 2002");
    EXPECT_EQ(l[1], " Linux");
    EXPECT_TRUE(std::regex_match(l[2], std::regex(R"(\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4})"))) << l[2];
    const char *want[] = {"label alone", "count: 3", "file x.txt", " refused: date", "sent x.txt: 5",
                          "?String too long", "name a_b", "?Invalid format for tlog() - 9",
                          "Transaction Log Closed"};
    for (size_t i = 0; i < std::size(want); i++) EXPECT_EQ(l[3 + i], want[i]);
}

TEST_F(TransLog, BriefLines) {
    tlogfmt = 0;
    tlogsep = '|';
    ASSERT_EQ(traopn(dir.file("b.log").c_str(), 0), 1);
    fpxfsecs = 2.0;
    // 1000 bytes in 2.0 seconds give 500cps. The name contains the separator chosen above, so it
    // has to come out in quotes or a reader would see an extra field.
    doxlog(2, "a|b", 1000, 1, 0, "");
    fpxfsecs = 0.0;
    doxlog(0, "say \"hi\"\x01", 7, 0, 0, "");
    // With 128 set, 4 gives GET where a plain 2 gave SEND. The nonzero fifth argument makes the
    // line FAILED, and the last text then stands where the time and rate would be.
    doxlog(128 | 4, "remote.txt", 10, 0, 1, "Refused, \"date\"");
    doxlog(128, "nowhere", 1, 0, 0, "");   // FTP without a direction: no line
    zclose(ZTRANSLOG);
    auto l = lines(dir.read("b.log"));
    ASSERT_EQ(l.size(), 3u);
    // The separator is escaped because a bare bar means alternation in a regular expression.
    const std::string dt = R"(\d{8}\|\d\d:\d\d:\d\d\|)";
    EXPECT_TRUE(std::regex_match(l[0], std::regex(dt + R"(SEND\|"a\|b"\|1000\|binary\|OK\|"2\.000sec 500cps")")))
        << l[0];
    // A zero transfer time gives the size as the rate; quotes are doubled.
    EXPECT_TRUE(std::regex_match(l[1], std::regex(dt + R"(RECV\|"say ""hi""_"\|7\|text\|OK\|"0\.000sec 7cps")")))
        << l[1];
    EXPECT_TRUE(std::regex_match(l[2], std::regex(dt + R"(GET\|remote\.txt\|10\|text\|FAILED\|"Refused, ""date""")")))
        << l[2];
}

// The xferlog line after the 24-character time, split at blanks.
std::vector<std::string> xferfields(const std::string &line) {
    // Position 25 is past the time and the blank after it. The time has blanks of its own, which
    // would otherwise shift the field numbers. A line shorter than 25 characters makes substr
    // throw.
    std::vector<std::string> f;
    std::istringstream in(line.substr(25));
    for (std::string w; in >> w;) f.push_back(w);
    return f;
}

TEST_F(TransLog, XferlogLines) {
    tlogfmt = 2;
    std::string p = dir.file("xfer.log");
    dir.write("xfer.log", "old line\n");
    ASSERT_EQ(traopn(p.c_str(), 0), 1);   // "new" removes the old file
    ASSERT_EQ(ztvlogopen, 1);
    EXPECT_STREQ(xferfile, p.c_str());

    // A guest's received file in a service session.
    inserver = logged_in = isguest = 1;
    std::snprintf(guestpass, sizeof guestpass, "anonymous:guest@example.org");
    makestr(&clienthost, "client.example.org");
    // The blank in this name must reach the log as an underscore; left as it is, it would split
    // the name and give 13 fields, not 12.
    std::snprintf(fullname, sizeof fullname, "/pub/my file.txt");
    ffc = 1234;
    binary = 0;
    EXPECT_EQ(doztvxfer(ZOFILE), 0);

    // A local user's sent file outside service mode.
    inserver = logged_in = isguest = 0;
    // clienthost still holds the value from the first transfer, yet the host field must be a star
    // here. The empty fullname is what the log shows as "(pipe)".
    std::snprintf(ttname, sizeof ttname, "%s", "");
    fullname[0] = '\0';
    binary = 1;
    EXPECT_EQ(doztvxfer(ZINFILE), 0);

    auto l = lines(dir.read("xfer.log"));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_TRUE(std::regex_match(l[0].substr(0, 24), std::regex(R"(\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4})")));
    auto g = xferfields(l[0]);
    ASSERT_EQ(g.size(), 12u) << l[0];
    EXPECT_EQ(g[1], "client.example.org");
    EXPECT_EQ(g[2], "1234");
    EXPECT_EQ(g[3], "/pub/my_file.txt");
    // From the fifth field on: text mode, then "i" for a received file and "a" for a guest, and
    // the guest's identity without the part of guestpass before the colon. The second line has the
    // opposites: "b", "o" and "r".
    const std::vector<std::string> tail = {"a", "_", "i", "a", "guest@example.org", "ztv", "0", "*"};
    EXPECT_EQ(std::vector<std::string>(g.begin() + 4, g.end()), tail);
    auto u = xferfields(l[1]);
    ASSERT_EQ(u.size(), 12u) << l[1];
    EXPECT_EQ(u[1], "*");
    EXPECT_EQ(u[3], "(pipe)");
    EXPECT_EQ(u[4], "b");
    EXPECT_EQ(u[6], "o");
    EXPECT_EQ(u[7], "r");
    EXPECT_EQ(u[9], "tolvex");
}

TEST_F(TransLog, XferlogInServiceModeIsOwnerOnly) {
    inserver = 1;
    xferlog = 1;
    std::string p = dir.file("z.log");
    makestr(&xferfile, p.c_str());
    EXPECT_EQ(doztvlog(), 1);
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode, leaving the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A record is built in cxlogbuf while cx_active is set, and dologend adds the elapsed time and
// writes it to the file. Tests can therefore read the log right after dologend. TearDown clears
// both, or the next test would start with an open record.
class ConnLog : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    void SetUp() override {
        std::snprintf(uidbuf, sizeof uidbuf, "joe");
        std::snprintf(myhost, sizeof myhost, "me.example");
        std::snprintf(ttname, sizeof ttname, "host.example:23");
        nettype = 1;
        local = 0;
        ASSERT_EQ(diaopn(dir.file("CX.LOG").c_str(), 1, 0), 1);
        EXPECT_EQ(chkfn(ZCONNLOG), 0);   // checked and recorded, not kept open
    }
    void TearDown() override {
        dialog = 0;
        diafil[0] = '\0';
        cxlogbuf[0] = '\0';
        cx_active = 0;
        didsetlin = 0;
        myhost[0] = '\0';
        ttname[0] = '\0';
    }
    // A record that started secs seconds ago.
    static void startedago(long secs) {
        // Builds the record by hand, and sets nothing else but cx_active, so the elapsed time has
        // to come from the date and time at its front. They are in local time. The blank at the
        // end matters because the E= field is appended directly. A negative secs puts the start in
        // the future.
        time_t t = time(nullptr) - secs;
        struct tm tm;
        localtime_r(&t, &tm);
        char date[32];
        std::strftime(date, sizeof date, "%Y%m%d %H:%M:%S", &tm);
        std::snprintf(cxlogbuf, sizeof cxlogbuf, "%s joe 42 T=TCP N=h H=me ", date);
        cx_active = 1;
    }
};

TEST_F(ConnLog, NetworkRecordWrittenAtTheEnd) {
    dolognet();
    const std::string pid = std::to_string(getpid());
    EXPECT_TRUE(std::regex_match(
        cxlogbuf, std::regex(R"(\d{8} \d\d:\d\d:\d\d joe )" + pid + R"( T=TCP N=host\.example:23 H=me\.example )")))
        << cxlogbuf;
    dologend();
    EXPECT_EQ(cx_active, 0);
    // The pattern accepts up to nine seconds, so a slow run does not fail.
    auto l = lines(dir.read("CX.LOG"));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(std::regex_match(l[0], std::regex(R"(.* H=me\.example E=00:00:0\d)"))) << l[0];
    dologend();   // nothing open: nothing more
    EXPECT_EQ(lines(dir.read("CX.LOG")).size(), 1u);
}

TEST_F(ConnLog, SerialRecord) {
    std::snprintf(ttname, sizeof ttname, "/dev/ttyS0");
    uidbuf[0] = '\0';
    dologline();
    EXPECT_STRNE(uidbuf, "");   // the login name was stored
    EXPECT_TRUE(std::regex_search(cxlogbuf, std::regex(R"( T=SERIAL H=me\.example D=/dev/ttyS0 $)"))) << cxlogbuf;
    // With so long a host name the record does not fit. The whole text is replaced by a marker,
    // not cut short.
    std::snprintf(myhost, sizeof myhost, "%s", std::string(980, 'h').c_str());
    dologline();
    EXPECT_STREQ(cxlogbuf, "LOGLINE BUFFER OVERFLOW");
}

TEST_F(ConnLog, ElapsedAcrossMidnightAndClockSetBack) {
    // 90000 seconds are 25 hours, and the hours are expected to run past 24 instead of wrapping to
    // 01:00:00.
    startedago(90000);   // more than a day: the date changed at least once
    dologend();
    startedago(-3600);   // started "in the future": the clock went back
    dologend();
    auto l = lines(dir.read("CX.LOG"));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_TRUE(std::regex_match(l[0], std::regex(R"(.* E=25:00:0\d)"))) << l[0];
    // The record is still written, but without an elapsed field, since the difference would be
    // negative.
    EXPECT_EQ(l[1].find("E="), std::string::npos) << l[1];
    EXPECT_EQ(dologshow(0), 0);
}

TEST_F(ConnLog, Report) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(dologshow(1), 0);
    // No record is open in either call; didsetlin alone changes the answer from "No connection" to
    // "No record".
    didsetlin = 1;
    dologshow(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Tolvex: No connection.\n Tolvex: No record.\n");

    // 65 seconds show as 00:01:05. The upper bound of 120 matches the pattern below, which fixes
    // the minutes at 01.
    startedago(65);
    testing::internal::CaptureStdout();
    long e = dologshow(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(e, 65);
    EXPECT_LT(e, 120);
    auto l = lines(out);
    ASSERT_EQ(l.size(), 12u) << out;
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], " Status:       Active");
    EXPECT_TRUE(std::regex_match(l[2], std::regex(R"( Opened:       \d{8} \d\d:\d\d:\d\d)")));
    EXPECT_EQ(l[3], " User:         joe");
    // 42, "h" and "me" are the values in the hand-made record, not this process's id, ttname or
    // myhost: the report reads them back from cxlogbuf.
    EXPECT_EQ(l[4], " PID:          42");
    EXPECT_EQ(l[5], " Type:         TCP");
    EXPECT_EQ(l[6], " To:           h");
    EXPECT_EQ(l[7], " From:         me");
    EXPECT_TRUE(std::regex_match(l[8], std::regex(R"( Elapsed time: 00:01:\d\d)"))) << l[8];
    EXPECT_EQ(l[9], " Encrypted:    No");
    EXPECT_EQ(l[10], " Log:          " + dir.file("CX.LOG"));
    EXPECT_EQ(l[11], "");
}

}  // namespace
