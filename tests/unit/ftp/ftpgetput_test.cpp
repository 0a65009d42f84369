// The GET and PUT families' switch tables, and the command line's transfers (what the ftp
// personality runs for -g and -p) against the scripted server.
#include "tests/unit/commands/cmdrun.h"

#include "core/globals.h"
#include "app/startup.h"
#include "core/vxstring.h"
#include "protocol/xferdisp.h"
#include "core/zname.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpfile.h"
#include "ftp/ftplist.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "ftpservers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// Holds each table to its expected row count and to strictly rising order without regard to case,
// which also rules out duplicates. Adding or removing a switch means changing the count here.
TEST(FtpGetPutTables, SortedWithTheirRows) {
    struct t {
        const keyword_entry *tab;
        int n, rows;
        const char *name;
    };
    for (const t &x : {t{getswi, ngetswi, 45, "getswi"}, t{delswi, ndelswi, 10, "delswi"},
                       t{putswi, nputswi, 44, "putswi"}}) {
        EXPECT_EQ(x.n, x.rows) << x.name;
        for (int i = 1; i < x.n; i++)
            EXPECT_LT(strcasecmp(x.tab[i - 1].word, x.tab[i].word), 0) << x.name << ": " << x.tab[i].word;
    }
}

// A file that can't be opened gives an empty string, just like an empty file, so tests for absence
// use access instead.
std::string slurp(const std::string &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The temporary stream closes at the end of the statement, so the data is on disk before the next
// step reads it.
void spit(const std::string &p, const std::string &d) { std::ofstream(p, std::ios::binary) << d; }

// Runs a scripted server with its own home directory and makes a temporary directory the current
// one. A test sets the arguments with given, calls cmdlinget or cmdlinput, and compares file
// contents on the two sides.
class CommandLine : public ::testing::Test {
  protected:
    cmdrun::Keep keep;
    ftpsrv::Peer srv;
    e2e::TempDir here;
    std::vector<std::string> names;
    // Points into the strings of names, so it is valid until names next changes.
    std::vector<char *> argv;
    void SetUp() override {
        keep(nfils)(cmlist)(quiet)(fdispla)(ftp_fnc)(fncact)(cmd_quoting)(recursive)(ftp_vbm);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // The working directory belongs to the whole process, so it must be put back for later
        // tests. The path is copied into the lambda because cwd is gone once SetUp returns.
        keep.also([back = std::string(cwd)] { EXPECT_EQ(chdir(back.c_str()), 0); });
        keep.also([] { ftpclose(); });
        // The file layer's buffers, as the program's start-up makes them.
        if (!zoutbuffer) {
            ASSERT_EQ(getiobs(), 0);
        }
        std::string why;
        ASSERT_TRUE(srv.start("", why)) << why;
        // Each file contains its own name, so a transfer that mixes up two files shows in the
        // contents.
        for (const char *n : {"a.txt", "b.txt", "c.bin"}) spitserver(n, std::string(n) + " data\n");
        ASSERT_EQ(chdir(here.file("").c_str()), 0);
        quiet = 1;
        recursive = 0;
        ftp_vbm = 0;
        // ftpopen has no parameters for the login, so both globals must be set before it is
        // called.
        makestr(&ftp_logname, "alice");
        makestr(&ftp_tmp, "Secret-a1");
        cmdrun::Capture out;
        ASSERT_EQ(ftpopen("127.0.0.1", std::to_string(srv.port).c_str(), 0), 1) << out.text();
    }
    void spitserver(const std::string &n, const std::string &d) { spit(srv.user.home + "/" + n, d); }
    void given(std::initializer_list<const char *> l) {
        names.assign(l.begin(), l.end());
        argv.clear();
        // The pointers are taken once names is complete, because growing the vector could move the
        // strings.
        for (auto &s : names) argv.push_back(s.data());
        cmlist = argv.data();
        nfils = static_cast<int>(argv.size());
    }
};

TEST_F(CommandLine, GetsOneFileSeveralAndPatterns) {
    given({"a.txt"});
    EXPECT_EQ(cmdlinget(1), 1);
    EXPECT_EQ(slurp(here.file("a.txt")), "a.txt data\n");
    // No shell is involved, so the pattern arrives unexpanded. It has to be matched against the
    // server's names, as there is no c.bin here yet.
    given({"b.txt", "*.bin"});
    EXPECT_EQ(cmdlinget(1), 1);
    EXPECT_EQ(slurp(here.file("b.txt")), "b.txt data\n");
    EXPECT_EQ(slurp(here.file("c.bin")), "c.bin data\n");
    given({"no-such-file"});
    EXPECT_EQ(cmdlinget(1), 0);
    EXPECT_EQ(access(here.file("no-such-file").c_str(), F_OK), -1);
}

TEST_F(CommandLine, ExistingFileFollowsTheCollisionSetting) {
    spit(here.file("a.txt"), "mine\n");
    ftp_fnc = 4;   // discard
    given({"a.txt"});
    cmdlinget(1);
    EXPECT_EQ(slurp(here.file("a.txt")), "mine\n");
    // The old file moves to "a.txt.~1~" and the new one takes its name. The argument list from the
    // first run is used again.
    ftp_fnc = 2;   // backup
    cmdlinget(1);
    EXPECT_EQ(slurp(here.file("a.txt")), "a.txt data\n");
    EXPECT_EQ(slurp(here.file("a.txt.~1~")), "mine\n");
}

TEST_F(CommandLine, DirectoryIsListedOrFetchedWithRecursion) {
    ASSERT_EQ(mkdir((srv.user.home + "/sub").c_str(), 0755), 0);
    spitserver("sub/in.txt", "inside\n");
    given({"sub"});
    {
        cmdrun::Capture out;
        EXPECT_EQ(cmdlinget(1), 1);
        EXPECT_NE(out.text().find("in.txt"), std::string::npos) << out.text();
    }
    EXPECT_EQ(access(here.file("in.txt").c_str(), F_OK), -1);
    recursive = 2;
    // The listing run leaves the server inside sub, so it has to go up one level before the name
    // "sub" can be found again.
    ASSERT_EQ(doftpcdup(), 1);
    EXPECT_EQ(cmdlinget(1), 1);
    EXPECT_EQ(slurp(here.file("in.txt")), "inside\n");
}

TEST_F(CommandLine, PutsFilesAndPatternsAndTellsWhatIsMissing) {
    spit(here.file("up1.dat"), "one\n");
    spit(here.file("up2.dat"), "two\n");
    given({"up1.dat"});
    EXPECT_EQ(cmdlinput(1), 1);
    EXPECT_EQ(slurp(srv.user.home + "/up1.dat"), "one\n");
    // One missing name brings a warning but not a failure as long as other files are sent; alone,
    // as in the last step, it gives 0.
    given({"*.dat", "missing.dat"});
    {
        cmdrun::Capture out;
        EXPECT_EQ(cmdlinput(1), 1);
        EXPECT_NE(out.text().find("?Warning: file not found - \"missing.dat\""), std::string::npos)
            << out.text();
    }
    EXPECT_EQ(slurp(srv.user.home + "/up2.dat"), "two\n");
    given({"missing.dat"});
    EXPECT_EQ(cmdlinput(1), 0);
}

// The server's directory kept in step with a recursive upload: each case a list of local
// names (from the top, fresh names on the server) and the directory commands sent.
TEST_F(CommandLine, SyncdirSequences) {
    struct seq {
        std::vector<std::string> names;
        // With 1, a directory that can't be entered is not created: the level is counted in
        // cdsimlvl as well, and the server stays where it was.
        int sim;
        strings sent;
        int levels, simlevels;
        std::string path;
    };
    // A new directory costs three commands: a CWD that fails, MKD, and CWD again. From a/b to a/c
    // one CDUP is enough, as a is shared. The "x/bc" and "x/b" pair needs whole names compared,
    // since a plain prefix test would take x/b as already entered.
    const std::vector<seq> cases = {
        {{"a/b/f1", "a/c/f2", "g"}, 0,
         {"CWD a", "MKD a", "CWD a", "CWD b", "MKD b", "CWD b", "CDUP", "CWD c", "MKD c", "CWD c", "CDUP", "CDUP"},
         0, 0, ""},
        {{"x/bc/f1", "x/b/f2"}, 0,
         {"CWD x", "MKD x", "CWD x", "CWD bc", "MKD bc", "CWD bc", "CDUP", "CWD b", "MKD b", "CWD b"}, 2, 0, "x/b"},
        {{"f0", "f1"}, 0, {}, 0, 0, ""},
        {{"s/t/f"}, 1, {"CWD s", "CWD t"}, 2, 2, "s/t"},
    };
    for (const seq &c : cases) {
        putpath.clear();
        cdlevel = cdsimlvl = 0;
        // The server's log goes back to the login, so the case's own commands start at this index.
        const size_t before = srv.commands().size();
        cmdrun::Capture out;
        for (const auto &n : c.names) EXPECT_EQ(syncdir(n.c_str(), c.sim), 1) << n;
        strings got;
        const auto all = srv.commands();
        for (size_t k = before; k < all.size(); k++)
            if (all[k].rfind("CWD", 0) == 0 || all[k].rfind("MKD", 0) == 0 || all[k] == "CDUP")
                got.push_back(all[k]);
        EXPECT_EQ(got, c.sent) << c.names[0];
        EXPECT_EQ(cdlevel, c.levels) << c.names[0];
        EXPECT_EQ(cdsimlvl, c.simlevels) << c.names[0];
        EXPECT_EQ(putpath, c.path) << c.names[0];
        // Simulated levels were never entered on the server, so they need no CDUP. The second case
        // goes up twice, the last one not at all, and the next case starts from the top.
        while (cdlevel > cdsimlvl) {
            ASSERT_EQ(doftpcdup(), 1);
            cdlevel--;
        }
    }
    // A path of 4096 characters is too long and is refused with -1.
    EXPECT_EQ(syncdir(std::string(4096, 'n').c_str(), 0), -1);
}

}  // namespace
