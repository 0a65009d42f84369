// FTP recursion against real servers: MGET /RECURSIVE of a tree (MLSD, pyftpdlib) and
// PUT /RECURSIVE to both servers, the directory commands in their order, a simulation,
// the depth limit and the return to the start of an abandoned walk.
#include "ftp_session.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace ftpe2e;

void mkdirs(const std::string &path, uid_t uid, gid_t gid, bool own) {
    std::string p;
    for (size_t at = 0; at <= path.size();) {
        size_t slash = path.find('/', at + 1);
        if (slash == std::string::npos) slash = path.size();
        p = path.substr(0, slash);
        if (!p.empty() && !exists(p)) {
            ASSERT_EQ(mkdir(p.c_str(), 0755), 0) << p;
            if (own) {
                ASSERT_EQ(chown(p.c_str(), uid, gid), 0);
            }
        }
        at = slash;
        if (slash == path.size()) break;
    }
}

// Files under root (relative names) and their bytes.
using tree = std::map<std::string, std::string>;

void maketree(const std::string &root, const tree &t, bool own = false) {
    struct stat st{};
    ASSERT_EQ(stat(root.c_str(), &st), 0);
    for (const auto &[name, data] : t) {
        size_t slash = name.rfind('/');
        if (slash != std::string::npos) mkdirs(root + "/" + name.substr(0, slash), st.st_uid, st.st_gid, own);
        spit(root + "/" + name, data);
        if (own) {
            ASSERT_EQ(chown((root + "/" + name).c_str(), st.st_uid, st.st_gid), 0);
        }
    }
}

void readtree(const std::string &root, const std::string &rel, tree &out) {
    DIR *d = opendir((root + "/" + rel).c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string r = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        if (lstat((root + "/" + r).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) readtree(root, r, out);
        else out[r] = slurp(root + "/" + r);
    }
    closedir(d);
}

tree treeat(const std::string &root) {
    tree t;
    readtree(root, "", t);
    return t;
}

// The names of a tree, for messages (the bytes would drown them).
std::string names(const tree &t) {
    std::string s;
    for (const auto &kv : t) s += kv.first + " (" + std::to_string(kv.second.size()) + ") ";
    return s;
}

// The directory and store commands the server saw, in order.
std::vector<std::string> dirmoves(const Outcome &o) {
    std::vector<std::string> v;
    for (const auto &l : o.sent)
        for (const char *p : {"CWD ", "MKD ", "CDUP", "STOR "})
            if (l.rfind(p, 0) == 0) v.push_back(l);
    return v;
}

const tree sample = {
    {"top.txt", "top\n"},
    {"d1/a.txt", randbytes(3000, 1)},
    {"d1/d2/b.bin", randbytes(70000, 2)},
    {"d3/c.txt", "c\n"},
};

TEST(FtpTrees, MgetRecursiveCopiesTheTreeAndComesBack) {
    Srv srv = peer();
    maketree(srv.home(), sample, true);
    e2e::ScriptRun run;
    std::string here = run.dir.file("here");
    ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
    auto o = session(srv, run, {"cd " + here, "ftp mget /recursive /binary *", "ftp get top.txt again.txt"});
    allok(o);
    tree want = sample;
    want["again.txt"] = "top\n";
    const tree got = treeat(here);
    EXPECT_TRUE(got == want) << names(got) << "\n" << o.output;
    EXPECT_NE(o.output.find("RECURSING [d2](2)..."), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("POPPING(0)..."), std::string::npos) << o.output;
    // Each directory entered once and left once; the facts came with the list.
    EXPECT_EQ(o.count("CWD "), 3) << o.output;
    EXPECT_EQ(o.count("CDUP"), 3) << o.output;
    for (const char *f : {"a.txt", "b.bin", "c.txt"}) {
        EXPECT_FALSE(o.sentline(std::string("SIZE ") + f)) << f;
        EXPECT_FALSE(o.sentline(std::string("MDTM ") + f)) << f;
    }
}

TEST(FtpTrees, MgetRecursivePatternAppliesAtEveryLevel) {
    Srv srv = peer();
    maketree(srv.home(), sample, true);
    e2e::ScriptRun run;
    std::string here = run.dir.file("here");
    ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
    auto o = session(srv, run, {"cd " + here, "ftp mget /recursive *.txt"});
    allok(o);
    tree got = treeat(here);
    EXPECT_EQ(got.size(), 3u) << o.output;
    EXPECT_EQ(got.count("d1/a.txt"), 1u);
    EXPECT_EQ(got.count("d3/c.txt"), 1u);
    EXPECT_EQ(got.count("d1/d2/b.bin"), 0u);
}

TEST(FtpTrees, RecursionEntersOnlyOneSegmentBelow) {
    Srv srv = peer("badnames");
    maketree(srv.home(), {{"d1/a.txt", "a\n"}}, true);
    e2e::TempDir outer;
    std::string here = outer.file("here");
    ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
    e2e::ScriptRun run;
    auto o = session(srv, run, {"cd " + here, "ftp mget /recursive /binary *"});
    allok(o);
    EXPECT_EQ(slurp(here + "/d1/a.txt"), "a\n");
    for (const char *bad : {"../up", "/abs", "two/levels"})
        EXPECT_NE(o.output.find(std::string("?Unsafe name from server skipped: \"") + bad + "\""),
                  std::string::npos)
            << bad << "\n" << o.output;
    EXPECT_EQ(o.count("CWD "), 1) << o.output;
    EXPECT_TRUE(o.sentline("CWD d1")) << o.output;
    EXPECT_FALSE(exists(outer.file("up")) || exists(here + "/two") || exists(here + "/evil"));
    EXPECT_EQ(treeat(here).size(), 1u) << names(treeat(here));
}

TEST(FtpTrees, CtrlCInAWalkReturnsBothSidesToItsStart) {
    Srv srv = peer("throttle=20000");
    maketree(srv.home(), {{"top.txt", "top\n"}, {"d1/d2/slow", randbytes(2000000, 5)}}, true);
    e2e::TempDir cwd;
    auto p = interactive(srv, cwd);
    p->sendline("ftp mget /recursive /binary *");
    grown(*p, cwd.file("d1/d2/slow"), 30000);
    p->interrupt();
    ASSERT_TRUE(p->expect("Canceling", 10000)) << p->output();
    p->sendline("if fail echo [[cancelled]]");
    ASSERT_TRUE(p->expect("[[cancelled]]", 10000)) << p->output();
    // The server is back at the top and so is the local side: top.txt lands here.
    // Typed only once the file is there: keys typed during a transfer are its own.
    p->sendline("ftp get top.txt again.txt");
    grown(*p, cwd.file("again.txt"), 3);
    p->sendline("echo [[got]]");
    ASSERT_TRUE(p->expect("[[got]]", 10000)) << p->output();
    p->sendline("exit");
    EXPECT_EQ(p->wait_exit(10000), 0);
    EXPECT_EQ(slurp(cwd.file("again.txt")), "top\n") << p->output();
    int cwds = 0, cdups = 0;
    for (const auto &c : srv.s->commands()) {
        if (c.rfind("CWD d", 0) == 0) cwds++;
        if (c == "CDUP") cdups++;
    }
    EXPECT_EQ(cwds, 2);
    EXPECT_EQ(cdups, 2) << srv.s->logtext();
}

TEST(FtpTrees, WalkDeeperThan128StopsAndReturnsToItsStart) {
    Srv srv = peer();
    std::string deep;
    for (int i = 0; i < 129; i++) deep += "d/";
    maketree(srv.home(), {{"top.txt", "top\n"}, {deep + "bottom.txt", "b\n"}}, true);
    e2e::ScriptRun run;
    std::string here = run.dir.file("here");
    ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
    auto o = session(srv, run, {"cd " + here, "ftp mget /recursive *", "ftp get top.txt again.txt"});
    ASSERT_EQ(o.ok.size(), 3u);
    EXPECT_EQ(o.ok[1], 0) << o.output;
    EXPECT_EQ(o.ok[2], 1) << o.output;
    EXPECT_NE(o.said[1].find("MAX DIRECTORY STACK DEPTH EXCEEDED: 128"), std::string::npos) << o.said[1];
    // Both sides back where the walk began: the next file lands here, fetched from the top.
    EXPECT_EQ(slurp(here + "/again.txt"), "top\n");
    EXPECT_EQ(o.count("CWD d"), 128) << o.output;
    EXPECT_EQ(o.count("CDUP"), 128) << o.output;
    EXPECT_FALSE(exists(here + "/" + deep + "bottom.txt"));
}

TEST(FtpTrees, PutRecursiveBuildsTheTreeInOrderOnBothServers) {
    for (bool vs : {false, true}) {
        SCOPED_TRACE(vs ? "vsftpd" : "pyftpdlib");
        Srv srv = vs ? vsftpd() : peer();
        e2e::ScriptRun run;
        std::string src = run.dir.file("src");
        ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
        const tree local = {{"a/b/f1", "one\n"}, {"a/c/f2", randbytes(50000, 3)}, {"g", "gee\n"}};
        maketree(src, local);
        auto o = session(srv, run, {"cd " + src, "ftp put /recursive /binary *", "ftp put /binary g again"});
        allok(o);
        tree got = treeat(srv.home());
        for (const auto &[n, d] : local) EXPECT_TRUE(got[n] == d) << n;
        EXPECT_EQ(got["again"], "gee\n") << "back at the top afterwards";
        const std::vector<std::string> want = {
            "CWD a", "MKD a", "CWD a", "CWD b", "MKD b", "CWD b", "STOR f1", "CDUP",
            "CWD c", "MKD c", "CWD c", "STOR f2", "CDUP", "CDUP", "STOR g", "STOR again"};
        EXPECT_EQ(dirmoves(o), want) << o.output;
        // Looking for a directory before making it is no failure to show.
        EXPECT_EQ(o.said[1].find("Failed to change directory"), std::string::npos) << o.said[1];
        EXPECT_EQ(o.said[1].find("No such file or directory"), std::string::npos) << o.said[1];
    }
}

// Without MLSD a list cannot tell directories from files: a recursive MGET fails at once
// instead of fetching directories as files.
TEST(FtpTrees, MgetRecursiveWithoutMlsdFails) {
    for (int vs : {1, 0}) {
        SCOPED_TRACE(vs ? "vsftpd" : "MLSD refused");
        Srv srv = vs ? vsftpd() : peer("nomlsd");
        maketree(srv.home(), sample, true);
        e2e::ScriptRun run;
        std::string here = run.dir.file("here");
        ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
        auto o = session(srv, run, {"cd " + here, "ftp mget /recursive /binary *", "ftp pwd"});
        EXPECT_EQ(o.ok[1], 0) << o.output;
        EXPECT_NE(o.said[1].find("?Recursive GET needs MLSD on this server"), std::string::npos)
            << o.said[1];
        EXPECT_EQ(o.count("RETR"), 0) << o.output;
        EXPECT_TRUE(treeat(here).empty()) << names(treeat(here));
        EXPECT_EQ(o.ok[2], 1) << o.output;
    }
}

TEST(FtpTrees, PutRecursiveSimulationSendsNothing) {
    Srv srv = peer();
    maketree(srv.home(), {{"a/old", "x"}}, true);
    e2e::ScriptRun run;
    std::string src = run.dir.file("src");
    ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    maketree(src, {{"a/b/f1", "one\n"}, {"a/f0", "zero\n"}, {"g", "gee\n"}});
    auto o = session(srv, run, {"cd " + src, "ftp put /recursive /simulate *"},
                     "set ftp display brief\n");
    allok(o);
    EXPECT_NE(o.said[1].find("WOULD CREATE DIRECTORY a/b/f1"), std::string::npos) << o.said[1];
    EXPECT_EQ(o.count("STOR") + o.count("MKD") + o.count("STOU") + o.count("APPE"), 0) << o.output;
    // Only the real level (a) is climbed back; the simulated one (b) never was entered.
    EXPECT_EQ(o.count("CDUP"), 1) << o.output;
    EXPECT_EQ(treeat(srv.home()).size(), 1u);
}

TEST(FtpTrees, PutRecursiveOfSiblingsEndsInTheLastDirectory) {
    // a/bc then a/b: the segments are compared whole, so b is not taken for a prefix of bc.
    Srv srv = peer();
    e2e::ScriptRun run;
    std::string src = run.dir.file("src");
    ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    maketree(src, {{"a/bc/f1", "1"}, {"a/b/f2", "2"}});
    auto o = session(srv, run, {"cd " + src, "ftp mput /recursive a/bc/f1 a/b/f2"});
    allok(o);
    EXPECT_EQ(slurp(srv.home() + "/a/bc/f1"), "1");
    EXPECT_EQ(slurp(srv.home() + "/a/b/f2"), "2");
    const std::vector<std::string> want = {"CWD a",   "MKD a", "CWD a", "CWD bc", "MKD bc", "CWD bc",
                                           "STOR f1", "CDUP",  "CWD b", "MKD b",  "CWD b",  "STOR f2",
                                           "CDUP",    "CDUP"};
    EXPECT_EQ(dirmoves(o), want) << o.output;
}

}  // namespace
