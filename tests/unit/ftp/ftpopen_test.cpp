// The ftp personality's option words as doftparg reads them (at the prompt, where an error
// is shown and -1 returned instead of ending the program), the security-option tables,
// the mechanism list edits, what keeps an OPEN with a password out of recall and the logs,
// and which first words are URLs.
#include "tests/unit/commands/cmdrun.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpopen.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "security/tls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the FTP personality's command-line reading and the small functions around it. The tables,
// the removal from ftp_auth_type, the recall test and the URL test are called directly with rows
// of input and expected results. The option letters go through the FtpArgs fixture, whose arg lays
// out words as a writable argv, points xargv and xargc at it and calls doftparg for the first
// word; the tests then read the settings, the message and the number of words left.
TEST(FtpOpenTables, SortedWithTheirRows) {
    EXPECT_EQ(nftpswi, 7);
    EXPECT_EQ(nftpztab, 15);
    cmdrun::expect_sorted(ftpswitab, nftpswi, "ftpswitab");
    cmdrun::expect_sorted(ftpztab, nftpztab, "ftpztab");
}

TEST(FtpAuthRemove, TakesOutTheFirstAndKeepsTheOrder) {
    cmdrun::Keep keep;
    int saved[8];
    std::memcpy(saved, ftp_auth_type, sizeof saved);
    // The array is captured by value, so the lambda carries its own copy of all eight entries
    // after this function's saved is gone.
    keep.also([saved] { std::memcpy(ftp_auth_type, saved, sizeof saved); });
    struct Case {
        std::vector<int> before;
        int m;
        std::vector<int> after;
    } cases[] = {
        {{2, 5, 4}, 2, {5, 4}},
        {{2, 5, 4}, 5, {2, 4}},
        {{2, 5, 4}, 4, {2, 5}},
        {{5, 4}, 2, {5, 4}},               // not there: nothing changes
        {{2, 2, 5}, 2, {2, 5}},            // only the first goes
        {{5, 4, 2, 4, 5, 2, 4, 5}, 5, {4, 2, 4, 5, 2, 4, 5}},   // a full list ends with 0
    };
    for (const auto &c : cases) {
        // Zero marks the end of the list, so leftovers from a longer row would otherwise count as
        // further entries.
        std::memset(ftp_auth_type, 0, sizeof ftp_auth_type);
        for (size_t i = 0; i < c.before.size(); i++) ftp_auth_type[i] = c.before[i];
        ftp_authremove(c.m);
        std::vector<int> got(ftp_auth_type, ftp_auth_type + 8);
        std::vector<int> want = c.after;
        // All eight slots are compared, so the slot freed by the shift must be zero too: 2 5 4
        // without 2 has to be 5 4 followed by six zeros.
        want.resize(8, 0);
        EXPECT_EQ(got, want) << "removing " << c.m;
    }
}

TEST(FtpNoRecall, OpenWithAPasswordStaysOutOfTheLogs) {
    struct Case {
        const char *rest;
        int norecall;
    } cases[] = {
        {" open host /password:x", 1},
        {" open host 21 /PASSW=x /user:u", 1},
        {" open host /pas:x", 1},
        {" host.example /password:x", 1},   // FTP followed by a host
        {" open host /passive", 0},
        {" open host /user:u", 0},
        {" host /account:a", 0},
        {" user alice pw", 1},
        {" pwd", 0},
    };
    // The password option counts in any letter case, shortened, and with a colon or an equals
    // sign, so /pas:x is caught while /passive is not. USER with a password on its line is kept
    // out as well.
    for (const auto &c : cases) EXPECT_EQ(ftpnorecall(c.rest), c.norecall) << c.rest;
}

TEST(FtpUrlWord, IPv6AddressesAreNotUrls) {
    struct Case {
        const char *word;
        int url;
    } cases[] = {
        {"ftp://h/x", 1}, {"host:21", 1}, {"127.0.0.1:2121", 1}, {"ftp://[::1]:21/x", 1},
        {"::1", 0},       {"fe80::1", 0}, {"fe80::1%eth0", 0},   {"[::1]:21", 0},
        {"", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(ftp_urlword(c.word), c.url) << c.word;
}

// Option words read at the prompt (`what` 32): errors come back as -1.
class FtpArgs : public ::testing::Test {
  protected:
    cmdrun::Keep keep;
    // Owns the text that argv, xargv and later cmlist point into, so it must stay unchanged until
    // a test has finished reading them; the next call of arg replaces it.
    std::vector<std::string> words;
    std::vector<char *> argv;
    void SetUp() override {
        keep(what)(xargc)(xargv)(ftp_psv)(ftp_log)(ftp_cry)(ftp_cfw)(ftp_deb)(quiet)(stayflg)(
            recursive)(xfermode)(binary)(filepeek)(patterns)(haveftpuid)(ssl_verify_flag)(
            ssl_certsok_flag)(ftp_action)(nfils)(cmlist);
        keep.also([saved = std::string(uidbuf)] { vxstrncpy(uidbuf, saved.c_str(), sizeof uidbuf); });
        for (auto *s : {&ftp_tmp, &ftp_rdir}) {
            char *old = *s ? strdup(*s) : nullptr;
            keep.also([s, old] {
                makestr(s, old);
                free(old);
            });
        }
        what = 32;
        // Zero means no action chosen yet; a second action is refused while this is set.
        ftp_action = 0;
    }
    // doftparg on the first word; how many words it left unread after it.
    int arg(std::vector<std::string> w, int *left = nullptr) {
        words = std::move(w);
        argv.clear();
        // The pointers are to the strings' own writable storage, because doftparg wipes a password
        // where it stands.
        for (auto &s : words) argv.push_back(s.data());
        // Ends the array with a null pointer, as the argv of main does.
        argv.push_back(nullptr);
        xargv = argv.data();
        xargc = static_cast<int>(words.size());
        cmdrun::Capture out;
        // The letter after the dash is passed in; letters bundled behind it, as in -nqSRx, are
        // still in the word that xargv points to.
        int r = doftparg(words[0][1]);
        said = out.text();
        // xargc still counts the word being worked on, so that one is taken off: with -u bob host
        // it ends at 2, which leaves 1.
        if (left) *left = xargc - 1;
        return r;
    }
    std::string said;
};

TEST_F(FtpArgs, LettersAndTheirValues) {
    int left = -1;
    EXPECT_EQ(arg({"-u", "bob", "host"}, &left), 0);
    EXPECT_STREQ(uidbuf, "bob");
    EXPECT_EQ(haveftpuid, 1);
    EXPECT_EQ(left, 1) << "the host is not its value";
    EXPECT_EQ(arg({"-P", "pw-1"}), 0);
    EXPECT_STREQ(ftp_tmp, "pw-1");
    // The string keeps its length of four, so the wiped word compares equal to four NUL bytes, not
    // to an empty string.
    EXPECT_EQ(words[1], std::string(4, '\0')) << "the word that held it is wiped";
    // Five switches in one word, each of which must take effect: n, q, S, R and x in the order of
    // the checks below.
    EXPECT_EQ(arg({"-nqSRx"}), 0);
    EXPECT_EQ(ftp_log, 0);
    EXPECT_EQ(quiet, 1);
    EXPECT_EQ(stayflg, 1);
    EXPECT_EQ(recursive, 1);
    EXPECT_EQ(ftp_cry, 1);
    EXPECT_EQ(arg({"-tA"}), 0);
    EXPECT_STREQ(uidbuf, "anonymous");
    EXPECT_EQ(arg({"-b"}), 0);
    EXPECT_EQ(xfermode, 1);
    EXPECT_EQ(binary, 1);
    EXPECT_EQ(filepeek, 0);
    EXPECT_EQ(arg({"-T"}), 0);
    EXPECT_EQ(binary, 0);
    // Mode names may be shortened: act is enough for active and pa for passive, while a alone with
    // a digit is refused in the error table below.
    EXPECT_EQ(arg({"-m", "act"}), 0);
    EXPECT_EQ(ftp_psv, 0);
    EXPECT_EQ(arg({"-m", "pa"}), 0);
    EXPECT_EQ(ftp_psv, 1);
    EXPECT_EQ(arg({"-D", "/pub"}), 0);
    EXPECT_STREQ(ftp_rdir, "/pub");
    EXPECT_EQ(arg({"-z", "verify=2"}), 0);
    EXPECT_EQ(ssl_verify_flag, 2);
    EXPECT_EQ(arg({"-z", "certsok"}), 0);
    EXPECT_EQ(ssl_certsok_flag, 1);
    // The option still takes its value and returns 0; the message does not make it an error.
    EXPECT_EQ(arg({"-c", "x"}), 0);
    EXPECT_EQ(said, "?SRP not supported\n");
}

TEST_F(FtpArgs, ErrorsAreShownAndLeaveTheSettings) {
    struct Case {
        std::vector<std::string> words;
        const char *says;
    } cases[] = {
        {{"-uq", "x"}, "?Invalid argument bundling"},
        {{"-u", "-q"}, "?Required argument missing"},
        {{"-z"}, "?Required argument missing"},
        {{"-m", "x"}, "Invalid mode"},
        {{"-m", "a2"}, "Invalid mode"},
        {{"-z", "verify=2x"}, "?Bad number: 2x"},
        {{"-z", "verify="}, "?Missing required value: verify"},
        {{"-z", "bogus"}, "\"bogus\" - invalid security option"},
        {{"-nZ"}, "\"-nZ\" - unknown command-line option"},
        {{"-gn", "f"}, "invalid argument bundling after -g"},
        {{"-g"}, "No files to get"},
        {{"-s", "/nonexistent/file"}, "No files to put"},
    };
    // A letter that needs a value must come last in its bundle, so -uq fails, and a following word
    // that begins with a dash is not taken as the value, so -u -q fails too.
    for (const auto &c : cases) {
        // Set to a value other than the 2 in verify=2x, so that a number stored before its bad
        // tail was noticed would show.
        ssl_verify_flag = 1;
        EXPECT_EQ(arg(c.words), -1) << c.words[0];
        EXPECT_NE(said.find(c.says), std::string::npos) << c.words[0] << ": " << said;
        EXPECT_EQ(ssl_verify_flag, 1) << "a bad verify mode is never taken";
        // A refused -g or -s must not count as the action, or the next row would be turned down
        // for having two.
        EXPECT_EQ(ftp_action, 0);
    }
}

TEST_F(FtpArgs, ActionsTakeEveryWordLeft) {
    int left = -1;
    // After -g every word is a file name, even one that looks like an option: -b lands in the list
    // and no word is left.
    EXPECT_EQ(arg({"-g", "a", "-b", "c"}, &left), 0);
    EXPECT_EQ(ftp_action, 'g');
    EXPECT_EQ(left, 0);
    ASSERT_EQ(nfils, 3);
    EXPECT_STREQ(cmlist[1], "-b");
    // The list ends with a null pointer after its nfils names.
    EXPECT_EQ(cmlist[3], nullptr);
    // Without this the put below would be refused as a second action.
    ftp_action = 0;
    recursive = 0;
    EXPECT_EQ(arg({"-p", "/nonexistent", ".", "/"}), 0);
    EXPECT_EQ(ftp_action, 'p');
    // recursive was cleared above, so the put itself turned it on for a list that holds
    // directories.
    EXPECT_EQ(recursive, 1);
    ASSERT_EQ(nfils, 2) << "the missing name is passed over";
    EXPECT_STREQ(cmlist[0], ".");
    EXPECT_STREQ(cmlist[1], "/");
    // ftp_action is still p from the put above.
    EXPECT_EQ(arg({"-g", "x"}), -1) << "a second action";
    EXPECT_NE(said.find("Only one FTP action at a time please"), std::string::npos);
    ftp_action = 0;
    EXPECT_EQ(arg({"-p", "/"}), -1) << "a directory alone";
}

}  // namespace

