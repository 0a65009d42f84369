// ENABLE and DISABLE (doenable, the ENABLE bit, the service daemon's locks), CHECK, the
// BUG notice's paging, SAVE KEYMAP's escapes, and the service-mode rules of FILE and OPEN.
#include "cmdrun.h"
#include "interp/filechan.h"
#include "commands/permits.h"
#include "connect/conect.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/zfile.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"

#include "ptydriver.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using cmdrun::dispatch;

// Fixture for tests that change the en_ permissions and the mode flags. They are registered with
// keep before any is changed, and the session starts as remote, with no incoming connection and no
// host-sent command active.
class Permits : public ::testing::Test {
  protected:
    cmdrun::Keep keep;
    e2e::TempDir dir;
    void SetUp() override {
        cmdini();
        keep(en_asg)(en_bye)(en_cwd)(en_cpy)(en_del)(en_dir)(en_ena)(en_xit)(en_fin)(en_get)
            (en_hos)(en_mai)(en_mkd)(en_pri)(en_que)(en_ren)(en_rmd)(en_sen)(en_set)(en_spa)
            (en_typ)(en_who)(inserver)(isguest)(ztvdcf)(nopush)(local)(tcp_incoming)(msgflg)
            (backgrd)(success)(fnrpath)(fnspath)(cmd_rows)(xaskmore)(apcactive);
        local = 0;
        tcp_incoming = 0;
        apcactive = 0;
    }
    void TearDown() override {
        // z_inited is tested first so that z_file is not looked at before the channels are set up.
        // The loop closes what a test left open, whether or not it passed.
        for (int i = 0; z_inited && i < z_maxchan; i++)
            if (z_file[i].stream) z_close(i);
        zclose(ZREADFILE);
        zclose(ZWRITEFILE);
    }
};

TEST_F(Permits, DoenableCases) {
    // A permission is stored outright, not merged with the old one: 1 is local, 2 is remote, 3 is
    // both. DISABLE stores what remains, so DISABLE DELETE REMOTE gives 1, DISABLE SEND LOCAL
    // gives 2 although the row before it had stored 1, and DISABLE with no side gives 0. ENABLE
    // with no side gives 3.
    struct { const char *cmd; int *perm; int want; } cases[] = {
        {"disable delete remote", &en_del, 1},  {"enable print", &en_pri, 3},
        {"disable query", &en_que, 0},          {"enable send local", &en_sen, 1},
        {"disable send local", &en_sen, 2},     {"disable cwd", &en_cwd, 0},
        {"enable retrieve remote", &en_del, 2}, {"enable asg both", &en_asg, 3},
    };
    for (auto &c : cases) {
        auto o = dispatch(c.cmd);
        EXPECT_EQ(o.rc, 1) << c.cmd << o.said;
        EXPECT_EQ(*c.perm, c.want) << c.cmd;
        EXPECT_EQ(o.said, "");
    }
    EXPECT_EQ(dispatch("enable").said, "?Name of server function required\n");
    EXPECT_EQ(dispatch("enable nosuchthing").rc, -9);
    EXPECT_EQ(doenable(3, 999), -2);
    isguest = 1;
    // A guest's request returns 0 and changes nothing: en_sen still has the 2 that the DISABLE
    // SEND LOCAL row left.
    EXPECT_EQ(doenable(0, 18 /* send */), 0);
    EXPECT_EQ(en_sen, 2);
}

// DISABLE ENABLE binds: it can't be undone, and ENABLE of anything else may only narrow.
TEST_F(Permits, DisableEnableBinds) {
    // Local use alone, so that a plain ENABLE GET, which asks for 3, would widen it, while ENABLE
    // GET LOCAL asks for the 1 it already has.
    en_get = 1;
    ASSERT_EQ(dispatch("disable enable both").rc, 1);
    auto o = dispatch("enable enable");
    EXPECT_EQ(o.said, "?Sorry, DISABLE ENABLE can not be undone\n");
    EXPECT_EQ(o.rc, -9);
    o = dispatch("enable get");
    EXPECT_EQ(o.said, "?Sorry, ENABLE is disabled\n");
    EXPECT_EQ(en_get, 1);
    EXPECT_EQ(dispatch("enable get local").rc, 1);   // no wider than it was
    // Narrowing stays possible after DISABLE ENABLE.
    EXPECT_EQ(dispatch("disable get").rc, 1);
    EXPECT_EQ(en_get, 0);
}

TEST_F(Permits, ServiceModeLocksAndAll) {
    inserver = 1;
    // Zero stands for a configuration file that has not finished, the phase in which ENABLE ALL
    // may still widen things.
    ztvdcf = 0;
    // Values other than 0 and 3, so that a change by DISABLE ALL or ENABLE ALL would be seen in
    // either direction.
    en_hos = 2;
    en_pri = en_mai = en_who = 1;
    EXPECT_EQ(dispatch("disable all").rc, 1);
    EXPECT_EQ(en_sen, 0);
    EXPECT_EQ(en_hos, 2);   // the daemon keeps these apart
    EXPECT_EQ(en_pri, 1);
    EXPECT_EQ(dispatch("enable all").rc, 1);
    EXPECT_EQ(en_sen, 3);
    EXPECT_EQ(en_who, 1);
    // DISABLE CD also has to clear these two path settings; both start at 2 so that the sum shows
    // it.
    fnrpath = fnspath = 2;
    EXPECT_EQ(dispatch("disable cd").rc, 1);
    EXPECT_EQ(fnrpath + fnspath, 0);
    // Once the configuration file has run: locked items, no widening, guests change nothing.
    ztvdcf = 1;
    // The refusal prints nothing, so the return code 0 and the cleared success are the only signs
    // of it.
    success = 1;
    auto o = dispatch("disable host");
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.said, "");
    EXPECT_EQ(success, 0);
    EXPECT_EQ(en_hos, 2);
    // ENABLE TYPE would raise 2 to 3 and is refused; DISABLE TYPE lowers it to 0 and passes.
    en_typ = 2;
    EXPECT_EQ(dispatch("enable type").rc, 0);
    EXPECT_EQ(en_typ, 2);
    EXPECT_EQ(dispatch("disable type").rc, 1);
    EXPECT_EQ(en_typ, 0);
    isguest = 1;
    EXPECT_EQ(dispatch("disable get").rc, 0);
    // The 3 comes from ENABLE ALL above; a guest may not even narrow it.
    EXPECT_EQ(en_get, 3);
}

// A configuration file that disables DELETE binds the session after it.
TEST_F(Permits, ConfigurationFileDisablesDelete) {
    dir.write("ztvd.conf", "disable delete\n");
    char *saved = ztvdconf;
    // ztvdconf borrows this string's buffer, so conf has to live until the saved pointer is put
    // back.
    std::string conf = dir.file("ztvd.conf");
    ztvdconf = conf.data();
    inserver = 1;
    ztvdcf = 0;
    // doztvdinit starts the file as a command file. The loop after it runs the parser until tlevel
    // is back at -1, that is, until the file's commands have been carried out. Raising ztvdcf
    // before that would make the locks apply to the file itself.
    ASSERT_EQ(doztvdinit(), 1);
    while (tlevel > -1) parser(1);
    ztvdcf = 1;
    ztvdconf = saved;
    EXPECT_EQ(en_del, 0);
    EXPECT_EQ(dispatch("delete x").said, "?Sorry, DELETE is disabled\n");
    EXPECT_EQ(dispatch("enable delete").rc, 0);
    EXPECT_EQ(en_del, 0);
}

TEST_F(Permits, CheckFeatures) {
    msgflg = 1;
    nopush = 0;
    // ok is the value success must have afterwards, so a script can test for a feature. An
    // abbreviation is answered with the full name: pu gives push, and ssl gives ssl/tls.
    struct { const char *cmd; const char *said; int ok; } cases[] = {
        {"check ssh", " ssh not available\n", 0},   {"check pu", " push available\n", 1},
        {"check ftp", " ftp available\n", 1},       {"check ntlm", " ntlm not available\n", 0},
        {"check pipes", " pipes available\n", 1}, {"check kerberos", " kerberos available\n", 1},
        {"check ssl/tls", " ssl/tls available\n", 1}, {"check ssl", " ssl/tls available\n", 1},
    };
    for (auto &c : cases) {
        auto o = dispatch(c.cmd);
        EXPECT_EQ(o.said, c.said) << c.cmd;
        EXPECT_EQ(success, c.ok) << c.cmd;
    }
    // nopush turns push from available to not available, and with msgflg at 0 the answer takes the
    // longer form that names CHECK.
    nopush = 1;
    msgflg = 0;
    backgrd = 0;
    EXPECT_EQ(dispatch("check push").said, " CHECK: push not available\n");
    EXPECT_EQ(success, 0);
}

TEST_F(Permits, BugPagesBetweenPieces) {
    xaskmore = 0;   // askmore then always goes on
    cmd_rows = 24;
    auto o = dispatch("bug");
    EXPECT_EQ(o.rc, 1);
    // Text from several places in the notice is looked for, and the last sentence must also end
    // the output, so a piece lost between pages would fail the test.
    EXPECT_NE(o.said.find(" . Your own organization's support staff, if any.\n"),
              std::string::npos);
    EXPECT_NE(o.said.find("issue tracker"), std::string::npos);
    EXPECT_TRUE(o.said.ends_with("to get detailed program version and configuration "
                                 "information.\n\n"));
}

TEST_F(Permits, SaveKeymapEscapes) {
    char macro[] = "a b";
    char *macros[256] = {};
    unsigned char keys[256];
    // Each key starts out mapped to itself, which SAVE KEYMAP does not write; the expected text
    // holds just the two keys changed below.
    for (int i = 0; i < 256; i++) keys[i] = static_cast<unsigned char>(i);
    // The pointers are registered before they are aimed at the local arrays.
    keep(macrotab)(keymap);
    macrotab = macros;
    keymap = keys;
    // Key 100 gets the macro "a b", whose blank must be written as \{32}, and key 7 is mapped to
    // code 27, written as \{27}.
    macrotab[100] = macro;
    keymap[7] = 27;
    std::string f = dir.file("km.tsc");
    EXPECT_EQ(savkeys(f.c_str(), 0), 1);
    std::string t = dir.read("km.tsc");
    EXPECT_EQ(t.rfind("; Tolvex SAVE KEYMAP file: ", 0), 0u);
    EXPECT_NE(t.find("\n; Clear previous keyboard mappings \nset key clear\n\n"
                     "set key \\7 \\{27}\nset key \\100 a\\{32}b\n\n; End\n"),
              std::string::npos)
        << t;
    // The parent directory does not exist, so the file cannot be created and 0 is returned.
    EXPECT_EQ(savkeys(dir.file("no/such/dir").c_str(), 0), 0);
    EXPECT_EQ(dispatch("save keymap " + dir.path()).said,
              "?Sorry, " + dir.path() + " is a directory name\n");
}

// In the service daemon, reading a file needs TYPE; replacing one needs DELETE and a named
// user; a host-sent FILE OPEN or OPEN WRITE does nothing.
TEST_F(Permits, ServiceModeFileOpens) {
    dir.write("old.txt", "keep\n");
    const std::string old = dir.file("old.txt");
    inserver = 1;
    en_typ = 0;
    EXPECT_EQ(dispatch("file open \\%a " + old).said, "?Sorry, TYPE command disabled\n");
    EXPECT_EQ(dispatch("open read " + old).said, "?Sorry, TYPE command disabled\n");
    // TYPE and DELETE are now both allowed, so the refusals that follow come from isguest alone.
    en_typ = 3;
    en_del = 3;
    isguest = 1;
    EXPECT_EQ(dispatch("file open /write \\%a " + old).said,
              "?Sorry, overwriting existing files is disabled\n");
    EXPECT_EQ(dispatch("open write " + old).said,
              "?Sorry, overwriting existing files is disabled\n");
    // Now the reverse: a named user, but without DELETE.
    isguest = 0;
    en_del = 0;
    EXPECT_EQ(dispatch("open write " + old).said,
              "?Sorry, overwriting existing files is disabled\n");
    // The old text is still there, so none of the refused opens had emptied the file first.
    EXPECT_EQ(dir.read("old.txt"), "keep\n");
    EXPECT_EQ(dispatch("open append " + old).said, "");   // appending replaces nothing
    // The append was granted and left the write file open; it is closed before OPEN WRITE is tried
    // again.
    zclose(ZWRITEFILE);
    inserver = 0;
    apcactive = 2;
    // Set once for both commands; they return 0 with no parse error, and the missing file proves
    // that nothing was opened.
    success = 1;
    EXPECT_EQ(dispatch("file open /write \\%a " + dir.file("new.txt")).rc, 0);
    EXPECT_EQ(dispatch("open write " + dir.file("new.txt")).rc, 0);
    EXPECT_EQ(success, 0);
    EXPECT_NE(access(dir.file("new.txt").c_str(), F_OK), 0);
}

}  // namespace
