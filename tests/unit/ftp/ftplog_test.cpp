// The FTP connection-log record: its fields, its elapsed time (across midnight too), and
// what LOG CONNECTIONS receives.
#include "tests/unit/commands/cmdrun.h"

#include "connect/locus.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "ftp/ftplog.h"
#include "ftp/ftpsession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Builds connection-log records with dologftp, closes them with ftplogend, and checks the text in
// ftplogbuf, the seconds in ftplogprev and the lines that reach a real log file. The fixture saves
// the host, user and log state these calls work on and starts with no record open. stamp writes a
// start time in the record's own layout, so a test can place a made-up record in ftplogbuf and
// measure hours of elapsed time without waiting.
std::string stamp(std::time_t t) {
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d %H:%M:%S", std::localtime(&t));
    return buf;
}

class FtpLog : public ::testing::Test {
  protected:
    cmdrun::Keep keep;
    void SetUp() override {
        keep(dialog)(ftplogactive)(ftplogprev);
        keep.also([saved = std::string(myhost)] { vxstrncpy(myhost, saved.c_str(), sizeof myhost); });
        for (auto *s : {&ftp_logname, &ftp_host}) {
            // A null string stays null; otherwise a private copy is kept, because makestr replaces
            // what the global points to during the test.
            char *old = *s ? strdup(*s) : nullptr;
            keep.also([s, old] {
                makestr(s, old);
                free(old);
            });
        }
        dialog = 0;
        ftplogactive = 0;
    }
};

TEST_F(FtpLog, FieldsOfTheRecord) {
    makestr(&ftp_logname, nullptr);
    makestr(&ftp_host, "ftp.example.org");
    vxstrncpy(myhost, "here", sizeof myhost);
    dologftp();
    EXPECT_EQ(ftplogactive, 1);
    // The trailing space matters: an open record ends after H= and has no E= field yet. A null
    // ftp_logname is written as (none).
    const std::regex rec("[0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2} \\(none\\) " +
                         std::to_string(getpid()) + " T=FTP N=ftp\\.example\\.org H=here ");
    EXPECT_TRUE(std::regex_match(std::string(ftplogbuf), rec)) << ftplogbuf;
    // What the user or the server gave cannot break the line or its fields.
    makestr(&ftp_logname, "anonymous");
    makestr(&ftp_host, "evil\nhost\x1b");
    dologftp();
    EXPECT_NE(std::strstr(ftplogbuf, " anonymous "), nullptr) << ftplogbuf;
    // The newline and the escape byte each become one underscore, so the record stays on one line.
    EXPECT_NE(std::strstr(ftplogbuf, " T=FTP N=evil_host_ H=here "), nullptr) << ftplogbuf;
    EXPECT_EQ(std::strchr(ftplogbuf, '\n'), nullptr);
}

TEST_F(FtpLog, ElapsedTime) {
    std::time_t now = std::time(nullptr);
    struct {
        long ago;
        const char *want;
    } cases[] = {{30, "E=00:00:3"}, {86400 - 60, "E=23:59:0"}, {2 * 86400 + 5, "E=48:00:0"}};
    // The expected text stops before the last digit of the seconds, so a slow run still matches:
    // 30 seconds ago gives 00:00:30 to 00:00:39. Two days and five seconds gives 48:00:05, as
    // hours do not wrap at 24.
    for (const auto &c : cases) {
        std::string rec = stamp(now - c.ago) + " bob 1 T=FTP N=h H=me ";
        vxstrncpy(ftplogbuf, rec.c_str(), sizeof ftplogbuf);
        // Set by hand because dologftp did not open this record.
        ftplogactive = 1;
        ftplogend();
        EXPECT_EQ(ftplogactive, 0);
        EXPECT_NE(std::strstr(ftplogbuf, c.want), nullptr) << ftplogbuf;
        // now was read before the call, so the result cannot be smaller than ago; two seconds of
        // delay are allowed.
        EXPECT_GE(ftplogprev, c.ago);
        EXPECT_LE(ftplogprev, c.ago + 2);
    }
    // A start in the future has no time.
    std::string rec = stamp(now + 3600) + " bob 1 T=FTP N=h H=me ";
    vxstrncpy(ftplogbuf, rec.c_str(), sizeof ftplogbuf);
    ftplogactive = 1;
    ftplogend();
    EXPECT_EQ(ftplogprev, 0);
    EXPECT_EQ(std::strstr(ftplogbuf, "E="), nullptr);
}

TEST_F(FtpLog, WrittenToTheConnectionLogOnce) {
    char dir[] = "/tmp/tolvex-ftplog-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/cx.log";
    ASSERT_EQ(cmdrun::dispatch("log connections " + file).rc >= 0, true);
    makestr(&ftp_logname, "carol");
    makestr(&ftp_host, "h");
    ftplogend();   // nothing open: nothing written
    dologftp();
    dologftp();    // ends the first, begins another
    ftplogend();
    ftplogend();   // already ended
    cmdrun::dispatch("close connection");
    std::ifstream f(file);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    // Two records were opened, so two lines; the calls with nothing open add none.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_NE(text.find(" carol "), std::string::npos) << text;
    EXPECT_NE(text.find("E=00:00:0"), std::string::npos) << text;
    unlink(file.c_str());
    rmdir(dir);
}

}  // namespace
