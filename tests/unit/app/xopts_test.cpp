// Extended options, SET ZTV, the Telnet personality's letters and URL parsing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "connect/telnet.h"
#include "connect/xlate.h"
#include "app/cmdlin.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/url.h"
#include "core/vxstring.h"
#include "protocol/pktbuf.h"
#include <vector>
#include "app/xopts.h"
#include "core/ztvdb.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/lexer.h"
#include "ptydriver.h"
#include "security/encrypt.h"
#include "security/tls.h"
#include "security/kerberos.h"
#include "core/keywords.h"

namespace {

// Runs the option, SET ZTV, Telnet letter and URL parsers on tables of inputs and compares return
// codes, printed text and the globals they leave behind. The Xarg fixture gives each of its tests
// a temporary current directory, and setztv_line puts a typed line into the command buffer before
// calling the parser. Settings are process-wide, so rows and tests can see what earlier ones
// stored, and the tests put defaults back at their end. The keyword tables are checked separately
// for order.
bool sorted(const keyword_entry *t, int n) {
    // Comparing with >= also rejects equal neighbours, so two words that differ only in case count
    // as duplicates. Tables of zero or one entry pass.
    for (int i = 1; i < n; i++)
        if (strcasecmp(t[i - 1].word, t[i].word) >= 0) return false;
    return true;
}

TEST(XoptTables, AreSortedWithoutDuplicates) {
    EXPECT_TRUE(sorted(xargtab, nxargtab));
    EXPECT_TRUE(sorted(ztvtab, nztvtab));
    EXPECT_TRUE(sorted(oktab, noktab));
    EXPECT_TRUE(sorted(urltab, nurltab));
}

// Moves into a fresh directory for each test, since relative file values are expected to come back
// as full names under it. The realpath result is kept in cwd so that text comparison works even
// when the temporary path contains a link.
class Xarg : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    std::string cwd;
    char old[PATH_MAX] = "";
    void SetUp() override {
        ASSERT_TRUE(getcwd(old, sizeof old));
        char buf[PATH_MAX];
        ASSERT_TRUE(realpath(dir.path().c_str(), buf));
        cwd = buf;
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        inserver = 0;
        stayflg = 1;   // --help and --version must not end the test program
        inixopthlp();
    }
    // Clears the mode flags as well as leaving the directory: a ztvdcf left at 1 would make later
    // SET ZTV commands be refused.
    void TearDown() override {
        stayflg = 0;
        inserver = 0;
        ztvdcf = 0;
        EXPECT_EQ(chdir(old), 0);
    }
};

TEST_F(Xarg, OptionsSetTheirSettingsInTheirPass) {
    struct Case {
        const char *arg;
        // Handed to doxarg to say which pass is running. An option that belongs to the other pass
        // returns 0, not an error, and changes nothing.
        int prescan;
        int rc;
        int *setting;   // checked when not NULL
        int want;
    };
    // Rows run in order on shared globals. The row "--timeout:600" with prescan 0 expects 45
    // because the second row stored 45 and the rejected values "6x" and 7201 did not replace it.
    // Moving rows can therefore break the expected numbers.
    const Case cases[] = {
        {"--timeout:600", 1, 0, &logintimo, 600},
        {"--timeout=45", 1, 0, &logintimo, 45},
        {"--timeout", 1, -1, nullptr, 0},          // value required
        {"--timeout:6x", 1, -1, nullptr, 0},       // digits only
        {"--timeout:7201", 1, -1, nullptr, 0},
        {"--timeout:600", 0, 0, &logintimo, 45},   // not this pass: untouched
        {"--anonymous:off", 1, 0, &vxxanon, 0},
        {"--anonymous:yes", 1, 0, &vxxanon, 1},
        {"--anonymous:maybe", 1, -1, nullptr, 0},
        {"--privid:0", 1, 0, &vxxpriv, 0},
        {"--wtmplog:no", 1, 0, &vxxwtmp, 0},
        {"--database:off", 1, 0, &dbenabled, 0},
        {"--cdmessage:on", 0, 0, &srvcdmsg, 1},
        {"--cdmsg:off", 0, 0, &srvcdmsg, 0},       // the invisible synonym
        {"--cdm:on", 0, -1, nullptr, 0},           // ambiguous
        {"--xferlog:1", 1, 0, &xferlog, 1},
        {"--syslog:3", 1, 0, &vxxsyslog, 3},
        {"--syslog:on", 1, 0, &vxxsyslog, 6},
        {"--syslog:off", 1, 0, &vxxsyslog, 0},
        {"--syslog:8", 1, 0, &vxxsyslog, 6},       // at most 6 outside service mode
        {"--syslog:4z", 1, -1, nullptr, 0},
        {"--nointerrupts", 1, 0, &cmdint, 0},
        {"--nointerrupts:x", 1, -1, nullptr, 0},   // no value allowed
        {"--noperms", 0, 0, &atlpri, 0},
        {"--noperms", 1, 0, &atlpri, 0},
        {"--nosuchoption", 1, -1, nullptr, 0},
        {"--abcdefghijklmnopqrstuvwxyzabcdefgh", 1, -1, nullptr, 0},   // name too long
        {"-+bannerfile:b", 0, 0, nullptr, 0},       // a dash and a plus: pre-scan only
        {"--help:x", 0, -1, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(doxarg(c.arg, c.prescan), c.rc);
        if (c.setting) {
            EXPECT_EQ(*c.setting, c.want);
        }
    }
    // Later tests count on these values; the SET ZTV test, for one, expects logintimo to be 300
    // after a rejected value.
    cmdint = 1;
    vxxanon = vxxpriv = vxxwtmp = dbenabled = 1;
    vxxsyslog = 6;
    xferlog = srvcdmsg = 0;
    logintimo = 300;
}

TEST_F(Xarg, FileValuesAreStoredFullyQualified) {
    // Starts from no stored name, so the check below can only pass if the option itself set it.
    makestr(&bannerfile, nullptr);
    EXPECT_EQ(doxarg("-+bannerfile:banner.txt", 1), 0);   // pre-scan through the plus form
    ASSERT_TRUE(bannerfile);
    EXPECT_EQ(std::string(bannerfile), cwd + "/banner.txt");
    EXPECT_EQ(doxarg("--wtmpfile:w", 1), 0);
    EXPECT_EQ(std::string(wtmpfile), cwd + "/w");
    EXPECT_EQ(doxarg("--xferfile:x.log", 1), 0);
    EXPECT_EQ(std::string(xferfile), cwd + "/x.log");
    // Naming the transfer log also switches logging on, without a separate "--xferlog:1".
    EXPECT_EQ(xferlog, 1);
    EXPECT_EQ(doxarg("--dbfile:sub.db", 1), 0);
    EXPECT_EQ(std::string(dbfile), cwd + "/sub.db");
    // The database file's directory is derived from its full name and keeps the final slash.
    EXPECT_EQ(std::string(dbdir), cwd + "/");
    // Braces group the words of a list. Unlike the single file options, these names are stored as
    // typed, and a null pointer marks the end of the list.
    EXPECT_EQ(doxarg("--cdfile:{a.txt} {b.txt}", 0), 0);
    ASSERT_TRUE(cdmsgfile[0] && cdmsgfile[1]);
    EXPECT_STREQ(cdmsgfile[0], "a.txt");
    EXPECT_STREQ(cdmsgfile[1], "b.txt");
    EXPECT_EQ(cdmsgfile[2], nullptr);
    EXPECT_EQ(doxarg("--user:abc", 0), 0);
    EXPECT_STREQ(uidbuf, "abc");
    for (char **p : {&bannerfile, &wtmpfile, &xferfile, &dbfile, &dbdir}) makestr(p, nullptr);
    xferlog = 0;
}

TEST_F(Xarg, HelpListsTwentyThreeOptionsAndVersionPrintsIt) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(doxarg("--help", 0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    int entries = 0;
    // Each description starts on a new line with three spaces, so counting that pattern counts the
    // options. The p++ steps past a match so that it is not found again.
    for (size_t p = 0; (p = out.find("\n   ", p)) != std::string::npos; p++) entries++;
    EXPECT_EQ(entries, 23);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // "begins with" test.
    EXPECT_EQ(out.rfind("--anonymous:{on,off} [ZTVD only]\n   Whether to allow anonymous ZTVD logins\n\n", 0), 0u);
    EXPECT_NE(out.find("--user:name\n   Username.\n\n"), std::string::npos);
    // Both options are left out of the listing, although "--version" is accepted just below.
    EXPECT_EQ(out.find("--version"), std::string::npos);
    EXPECT_EQ(out.find("--charset"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_EQ(doxarg("--version", 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(vx_s_ver) + " [" + vx_s_xver + "]\n\n");
}

// SET ZTV as typed after "set ztv".
struct Ztv {
    int rc;
    std::string said;
};
// The order matters: cmini sets up the parser, the text and its closing newline go into cmdbuf,
// and cmres makes parsing start from there. Then setztv reads the line as if it had been typed.
// Output capture begins only after this setup.
Ztv setztv_line(const std::string &text) {
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", text.c_str());
    cmres();
    testing::internal::CaptureStdout();
    int rc = setztv();
    return {rc, testing::internal::GetCapturedStdout()};
}

TEST_F(Xarg, SetZtvStoresUntilTheConfigurationFileHasRun) {
    cmdini();
    dir.write("banner", "hi\n");
    // In service mode with the configuration file not yet finished, settings are both stored and
    // reported as successful.
    inserver = 1;
    ztvdcf = 0;
    Ztv r = setztv_line("anonymous login off");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(vxxanon, 0);
    EXPECT_EQ(success, 1);
    r = setztv_line("timeout 7201");
    // The same limit as for "--timeout", but here the refusal is -9 with a message instead of -1,
    // and the old value stays.
    EXPECT_EQ(r.rc, -9);
    EXPECT_EQ(r.said, "?Value must be between 0 and 7200\r\n");
    EXPECT_EQ(logintimo, 300);
    EXPECT_EQ(setztv_line("timeout 90").rc, 1);
    EXPECT_EQ(logintimo, 90);
    // The "--syslog:on" option gives level 6 for the same word, so the two routes must not be
    // assumed to agree.
    EXPECT_EQ(setztv_line("syslog on").rc, 1);
    EXPECT_EQ(vxxsyslog, 1);   // an on word is level 1 here
    EXPECT_EQ(setztv_line("bannerfile banner").rc, 1);
    EXPECT_EQ(std::string(bannerfile), cwd + "/banner");
    r = setztv_line("bannerfile b*");
    EXPECT_EQ(r.rc, -9);
    EXPECT_EQ(r.said, "?Wildcards not allowed\r\n");   // service mode ends lines with CR LF
    EXPECT_EQ(setztv_line("dbfile banner").rc, 1);
    EXPECT_EQ(std::string(dbdir), cwd + "/");
    // The "." is expanded to the full directory name and stored with a final slash.
    EXPECT_EQ(setztv_line("anonymous root .").rc, 1);
    EXPECT_EQ(std::string(anonroot), cwd + "/");
    EXPECT_LT(setztv_line("nosuch on").rc, 0);

    ztvdcf = 1;   // the configuration file has run: nothing changes any more
    EXPECT_EQ(setztv_line("anonymous login on").rc, 0);
    EXPECT_EQ(vxxanon, 0);
    EXPECT_EQ(success, 0);
    ztvdcf = 0;
    inserver = 0;   // outside service mode the setting is kept but the command "fails"
    EXPECT_EQ(setztv_line("anonymous login on").rc, 0);
    EXPECT_EQ(vxxanon, 1);
    // vxxanon needs no reset here because the last command has just set it back to 1.
    logintimo = 300;
    vxxsyslog = 6;
    for (char **p : {&bannerfile, &dbfile, &dbdir, &anonroot}) makestr(p, nullptr);
}

TEST(Tnarg, LettersSetTheClientDefaults) {
    struct Case {
        std::vector<std::string> args;
        std::string said;    // at the prompt an error is printed
        // Null for rows that expect an error, where only the message is compared. The lambdas
        // capture nothing, which is what lets them convert to a plain function pointer.
        bool (*check)();
    };
    what = 32;   // as at the prompt: errors are printed, not fatal
    // Order counts here too: "-l alice" fills uidbuf and sets option 37 to TN_NG_MU, then "-K"
    // must empty the name and turn the option to TN_NG_RF. Letters without a value may be bundled,
    // so "-8x" changes options 0 and 38 in one argument, while "-Tx" is refused because T takes a
    // value.
    const Case cases[] = {
        {{"-T", "key=mykey"}, "", [] { return ssl_rsa_key_file && !std::strcmp(ssl_rsa_key_file, "mykey"); }},
        {{"-T", "cipher=HIGH"}, "", [] { return ssl_cipher_list && !std::strcmp(ssl_cipher_list, "HIGH"); }},
        {{"-T", "bogus=1"}, "invalid parameter\n", nullptr},
        {{"-T"}, "missing cert=, key=, crlfile=, crldir=, or cipher=\n", nullptr},
        {{"-Tx", "key=a"}, "invalid argument bundling\n", nullptr},
        {{"-l", "alice"}, "", [] { return !std::strcmp(uidbuf, "alice") && telopt_states[37].def_me_mode == TN_NG_MU; }},
        {{"-l", std::string(64, 'u')}, "username too long\n", nullptr},
        {{"-K"}, "", [] { return !uidbuf[0] && telopt_states[37].def_me_mode == TN_NG_RF; }},
        {{"-k", "EXAMPLE.ORG"}, "", [] { return krb5_d_realm && !std::strcmp(krb5_d_realm, "EXAMPLE.ORG"); }},
        {{"-8x"}, "", [] { return telopt_states[0].def_u_mode == TN_NG_MU && telopt_states[38].def_me_mode == TN_NG_MU; }},
        {{"-ED"}, "", [] { return tt_escape == 0 && telopt_states[49].def_u_mode == TN_NG_RF; }},
        {{"--x"}, "Extended options not configured\n", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<char *> argv;
        // The pointers borrow the strings held in the case, which outlive the call. The cast is
        // needed because xargv holds non-const pointers.
        for (const auto &a : c.args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        xargv = argv.data();
        // Counts only the real arguments, not the closing null, so "-T" alone is seen to lack its
        // value.
        xargc = static_cast<int>(c.args.size());
        testing::internal::CaptureStdout();
        // Passes the character after the first dash; for "--x" that is the second dash, which
        // leads to the extended options message.
        dotnarg(c.args[0][1]);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said);
        if (c.check) {
            EXPECT_TRUE(c.check());
        }
    }
    // Undoes what the rows changed for the rest of the program: "-E" had set tt_escape to 0.
    what = 0;
    tt_escape = 1;
}

TEST(Urlparse, SplitsEveryPart) {
    struct Case {
        const char *text;
        int rc;
        // Null means the part is absent, while "" means it is present but empty: "u@h" has no
        // password and "u:@h" has an empty one. The port stays text.
        const char *service, *usr, *psw, *hos, *port, *path;
    };
    const Case cases[] = {
        {"ztvd://user:pw@127.0.0.1:1649/dir/file", 1, "ztvd", "user", "pw", "127.0.0.1", "1649", "/dir/file"},
        {"ztvd://u@h", 1, "ztvd", "u", nullptr, "h", nullptr, nullptr},
        {"ztvd://u:@h", 1, "ztvd", "u", "", "h", nullptr, nullptr},
        {"ftp://host/pub/x", 1, "ftp", nullptr, nullptr, "host", nullptr, "/pub/x"},
        {"ztvd://host/a@b/c", 1, "ztvd", nullptr, nullptr, "host", nullptr, "/a@b/c"},   // "@" in the path
        {"ztvd://host:99/x@evil:1/y", 1, "ztvd", nullptr, nullptr, "host", "99", "/x@evil:1/y"},
        {"telnet:host", 1, "telnet", nullptr, nullptr, "host", nullptr, nullptr},
        {"http:://h", 1, "http", nullptr, nullptr, "h", nullptr, nullptr},
        {"ztvd://", 1, "ztvd", nullptr, nullptr, nullptr, nullptr, nullptr},
        // An IPv6 address keeps its colons; the brackets go.
        {"ftp://u:p@[::1]:2121/a:b", 1, "ftp", "u", "p", "::1", "2121", "/a:b"},
        {"ftp://[fe80::1]/x", 1, "ftp", nullptr, nullptr, "fe80::1", nullptr, "/x"},
        {"ftp://[::1]", 1, "ftp", nullptr, nullptr, "::1", nullptr, nullptr},
        {"nocolon", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {":x", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    // Calls strcmp only when both pointers are set, and requires null when null is wanted, so an
    // empty string does not pass for an absent part.
    auto same = [](const char *got, const char *want) {
        return want ? got && !std::strcmp(got, want) : got == nullptr;
    };
    // One structure serves all rows, so a part left from the row before shows up as a failure: the
    // second row expects no password after the first stored "pw".
    url_info u = {};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Stops the test on a wrong return code, because the fields read below have meaning only
        // after a successful parse.
        ASSERT_EQ(urlparse(c.text, &u), c.rc);
        if (!c.rc) continue;
        EXPECT_STREQ(u.saved, c.text);
        EXPECT_TRUE(same(u.service, c.service));
        EXPECT_TRUE(same(u.usr, c.usr));
        EXPECT_TRUE(same(u.psw, c.psw));
        EXPECT_TRUE(same(u.hos, c.hos));
        EXPECT_TRUE(same(u.port, c.port));
        EXPECT_TRUE(same(u.path, c.path));
    }
    // A null destination is answered with 0, the same as text that is not a URL.
    EXPECT_EQ(urlparse("ztvd://h", nullptr), 0);
}

}  // namespace
