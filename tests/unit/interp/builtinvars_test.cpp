// Built-in variables: every name answers, unknown and ambiguous names by the diagnostics
// setting, values of the interpreter, the system and the settings, guests, and the bounds
// of the result buffer.
#include "interp/builtins.h"

#include "commands/set/setenv.h"
#include "core/console.h"
#include "connect/http.h"
#include "connect/xlate.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/cmdloop.h"
#include "interp/macros.h"
#include "interptest.h"
#include "parsetest.h"
#include "connect/modem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using parsetest::Capture;

namespace {

class BuiltinVariables : public InterpTest {
  protected:
    void SetUp() override {
        InterpTest::SetUp();
        fndiags = 1;
        fnsuccess = 1;
    }
    void TearDown() override {
        fndiags = 1;
        inserver = isguest = 0;
        InterpTest::TearDown();
    }
    static std::string v(const char *name) {
        const char *r = nvlook(name);
        return r ? r : "(null)";
    }
};

TEST_F(BuiltinVariables, EveryNameHasAValue) {
    for (int i = 0; i < nvars; i++) {
        fnsuccess = 1;
        Capture out;
        const char *r = nvlook(vartab[i].word);
        std::string said = out.text();
        EXPECT_NE(r, nullptr) << vartab[i].word;
        if (r) {
            EXPECT_EQ(std::string(r).find("<ERROR:"), std::string::npos) << vartab[i].word;
        }
        EXPECT_EQ(fnsuccess, 1) << vartab[i].word;
        EXPECT_EQ(said, "") << vartab[i].word;
    }
}

TEST_F(BuiltinVariables, UnknownAndAmbiguousNamesFollowTheDiagnosticsSetting) {
    Capture out;
    std::string a = v("d"), b = v("nosuchvariable");
    std::string said = out.text();
    EXPECT_EQ(a, "<ERROR:NO_SUCH_VARIABLE:\\v(d)>");
    EXPECT_EQ(b, "<ERROR:NO_SUCH_VARIABLE:\\v(nosuchvariable)>");
    EXPECT_EQ(said, "?<ERROR:NO_SUCH_VARIABLE:\\v(d)>\n?<ERROR:NO_SUCH_VARIABLE:\\v(nosuchvariable)>\n");
    EXPECT_EQ(fnsuccess, 0);
    std::string longname(100, 'x');
    Capture out2;
    EXPECT_EQ(v(longname.c_str()), "<ERROR:NO_SUCH_VARIABLE>");
    out2.text();
    fndiags = 0;
    fnsuccess = 1;
    Capture quiet;
    EXPECT_EQ(v("d"), "");
    EXPECT_EQ(quiet.text(), "");
    EXPECT_EQ(fnsuccess, 0);
}

TEST_F(BuiltinVariables, NamesAbbreviateAndSynonymsAgree) {
    EXPECT_EQ(v("dir"), v("directory"));
    EXPECT_EQ(v("dir").back(), '/');
    EXPECT_EQ(v("filemax"), v("f_error"));
    EXPECT_EQ(v("fileerror"), v("f_error"));
    EXPECT_EQ(v("ip"), v("ipaddress"));
    EXPECT_EQ(v("ty_lc"), v("ty_ln"));
    EXPECT_EQ(v("xprogram"), "Tolvex");
    EXPECT_EQ(v("edito"), v("editor"));
    EXPECT_EQ(v("ftp_co"), v("ftp_code"));   // no reply read yet: -1
    EXPECT_EQ(v("ftp_code"), "-1");
}

TEST_F(BuiltinVariables, TheInterpreterAndTheSettings) {
    EXPECT_EQ(v("macro"), "");
    EXPECT_EQ(v("argc"), std::to_string(topargc));
    EXPECT_EQ(v("cmdlevel"), "0");
    EXPECT_EQ(v("cmdsource"), "prompt");
    EXPECT_EQ(v("cmdbufsize"), "32763");
    EXPECT_EQ(v("newline"), "\n");
    EXPECT_EQ(v("minput"), "0");
    EXPECT_EQ(v("dialstatus"), "-1");
    EXPECT_EQ(v("m_init"), "");
    EXPECT_EQ(v("modem"), "generic");
    EXPECT_EQ(v("ftp_connected"), "0");
    EXPECT_EQ(v("http_security"), "NULL");
    EXPECT_EQ(v("authstate"), "unknown");
    EXPECT_EQ(v("authtype"), "NULL");   // nobody authenticated: not a certificate
    EXPECT_EQ(v("krb5service"), "host");
    EXPECT_EQ(v("krb4service"), "rcmd");
    EXPECT_EQ(v("secure"), "0");
    EXPECT_EQ(v("printer"), "(default)");
    EXPECT_EQ(v("lockdir"), "/var/lock/");
    EXPECT_EQ(v("xferstatus"), "-1");
    char *d = dialini;
    dialini = const_cast<char *>("ATZ");
    EXPECT_EQ(v("m_init"), "ATZ");
    dialini = d;
    ASSERT_EQ(call("twoargs", "echo", "one two"), 1);
    EXPECT_EQ(v("argc"), "3");
    EXPECT_EQ(v("macro"), "twoargs");
    EXPECT_EQ(v("cmdsource"), "macro");
    success = 1;
    EXPECT_EQ(v("status"), "0");
    success = 0;
    EXPECT_EQ(v("status"), "1");
    setenv("TMPDIR", "/some/where", 1);
    EXPECT_EQ(v("tmpdir"), "/some/where/");
    unsetenv("TMPDIR");
    // The editor adopts the environment's value as its setting.
    editor[0] = 0;
    setenv("EDITOR", "vi", 1);
    EXPECT_EQ(v("editor"), "vi");
    unsetenv("EDITOR");
    EXPECT_EQ(v("editor"), "vi");
    editor[0] = 0;
    // The login password is never shown while serving.
    vxstrncpy(pwbuf, "secret", sizeof pwbuf);
    EXPECT_EQ(v("password"), "secret");
    inserver = 1;
    EXPECT_EQ(v("password"), "");
    pwbuf[0] = 0;
}

TEST_F(BuiltinVariables, GuestsSeeNothingAboutTheSystem) {
    EXPECT_NE(v("pid"), "");
    EXPECT_EQ(v("pid"), std::to_string(getpid()));
    inserver = isguest = 1;
    for (const char *n : {"pid", "cpu", "platform", "osname", "osversion", "osrelease", "model"})
        EXPECT_EQ(v(n), "") << n;
}

TEST_F(BuiltinVariables, DatesOfTodayAgree) {
    std::string nd = v("ndate");
    ASSERT_EQ(nd.size(), 8u);
    std::string cmd = "python3 -c 'import datetime; d = datetime.date(" + nd.substr(0, 4) + ", " +
                      std::to_string(std::stoi(nd.substr(4, 2))) + ", " +
                      std::to_string(std::stoi(nd.substr(6, 2))) +
                      "); print(\"%d %s %2d %s %d\" % ((d.weekday() + 1) % 7, d.strftime(\"%a\"), "
                      "d.day, d.strftime(\"%b\"), d.year))'";
    std::FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[128] = "";
    ASSERT_NE(std::fgets(buf, sizeof buf, p), nullptr);
    pclose(p);
    EXPECT_EQ(v("nday") + " " + v("day") + " " + v("date") + "\n", buf);
    EXPECT_EQ(v("timestamp").substr(0, 8), nd);
    EXPECT_EQ(v("time").size(), 8u);
    EXPECT_EQ(v("hour"), v("time").substr(0, 2));
}

TEST_F(BuiltinVariables, ALongCurrentDirectoryIsGivenWholeAndBounded) {
    char tmpl[] = "/tmp/tolvex-vars-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string old = zgtdir();
    std::string path = tmpl;
    ASSERT_EQ(chdir(tmpl), 0);
    while (path.size() < 1100) {
        std::string part(200, 'd');
        ASSERT_EQ(mkdir(part.c_str(), 0700), 0);
        ASSERT_EQ(chdir(part.c_str()), 0);
        path += "/" + part;
    }
    std::string here = zgtdir();
    if (here.back() == '/') here.pop_back();
    EXPECT_EQ(v("directory"), here);
    EXPECT_GE(v("directory").size(), 1100u);
    ASSERT_EQ(chdir(old.c_str()), 0);
    std::string rm = "rm -rf " + std::string(tmpl);
    EXPECT_EQ(std::system(rm.c_str()), 0);
}

TEST_F(BuiltinVariables, HomeEndsInASlashAndTheSettingComesFirst) {
    EXPECT_EQ(std::string(homepath()).back(), '/');
    myhome = const_cast<char *>("/srv/home");
    EXPECT_STREQ(homepath(), "/srv/home/");
    EXPECT_EQ(v("home"), "/srv/home/");
    myhome = nullptr;
}

}  // namespace
