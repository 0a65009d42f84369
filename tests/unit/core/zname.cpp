// File names, wildcard expansion, backup names and directories, on temporary trees.
#include "core/zname.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/globals.h"
#include "core/zattr.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// Each test gets a fresh temporary directory that is also the current directory, so relative names
// and patterns resolve against a tree the test has built itself. Expansion goes in two steps that
// share one stored list: nzxpand fills it and returns the count, then znext hands out one name per
// call. The code under test also reads process-wide globals such as diractive, wildxpand, vxroot,
// isguest and server. Tests that switch these put them back by hand, because TearDown restores
// only the working directory and removes the tree.
class ZName : public ::testing::Test {
protected:
    fs::path dir, oldcwd;

    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "znameXXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs the string's own writable
        // buffer; afterwards t holds the real path.
        ASSERT_TRUE(mkdtemp(t.data()));
        // Where the temporary path runs through a symbolic link, the working directory is reported
        // resolved. Without canonical(), the strings from abs() would then differ from the full
        // names under test.
        dir = fs::canonical(t);
        oldcwd = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        // Leave the tree before deleting it; otherwise the process would stand in a removed
        // directory and the next SetUp could not read its current path.
        fs::current_path(oldcwd);
        fs::remove_all(dir);
    }
    static void touch(const std::string &name) {
        fs::path p(name);
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
        std::ofstream(name) << "x";
    }
    // Names come back in the order znext gives them, and callers compare that order too. A failed
    // expansion (-1) looks the same here as no match, so tests that must tell them apart call
    // nzxpand directly.
    static Names expand(const std::string &pattern, int flags = 0) {
        Names out;
        int n = nzxpand(pattern.c_str(), flags);
        char buf[ZMAXPATH];
        for (int i = 0; i < n; i++) {
            znext(buf);
            out.emplace_back(buf);
        }
        return out;
    }
    std::string abs(const std::string &rel) const { return (dir / rel).string(); }
};

TEST_F(ZName, ExpansionPatterns) {
    for (const char *f : {"a.c", "b.txt", ".profile", "sub/x.c", "sub/deep/y.c", "sub/.hidden",
                          "other/x.c", "other/z.h"})
        touch(f);
    fs::create_directory_symlink("sub", "link");
    // A leading dot matches only a pattern part that starts with a dot itself, unless ZX_MATCHDOT
    // is given: "*" skips .profile and ".*" finds it. The link counts as a directory until
    // ZX_NOLINKS is added, yet recursion does not descend into it, so "link" itself turns up in
    // the recursive ZX_FILONLY row. A plain directory name with ZX_FILONLY stands for the files in
    // it: "sub" gives sub/x.c.
    struct Case {
        std::string pattern;
        int flags;
        Names expect;
    } cases[] = {
        {"*", 0, {"a.c", "b.txt", "link", "other", "sub"}},
        {"*", ZX_FILONLY, {"a.c", "b.txt"}},
        {"*", ZX_DIRONLY, {"link", "other", "sub"}},
        {"*", ZX_DIRONLY | ZX_NOLINKS, {"other", "sub"}},
        {"*", ZX_MATCHDOT | ZX_FILONLY, {".profile", "a.c", "b.txt"}},
        {".*", 0, {".profile"}},
        {"sub/.*", 0, {"sub/.hidden"}},
        {"*.c", 0, {"a.c"}},
        {"*.c", ZX_RECURSE, {"a.c", "other/x.c", "sub/deep/y.c", "sub/x.c"}},
        {"*/x.c", 0, {"link/x.c", "other/x.c", "sub/x.c"}},
        {"*/*.?", ZX_FILONLY, {"link/x.c", "other/x.c", "other/z.h", "sub/x.c"}},
        {"sub/*", 0, {"sub/deep", "sub/x.c"}},
        {"sub/*", ZX_RECURSE, {"sub/deep", "sub/deep/y.c", "sub/x.c"}},
        {"*", ZX_RECURSE | ZX_FILONLY,
         {"a.c", "b.txt", "link", "other/x.c", "other/z.h", "sub/deep/y.c", "sub/x.c"}},
        {"sub", 0, {"sub"}},
        {"sub", ZX_FILONLY, {"sub/x.c"}},
        {"sub/", 0, {"sub/"}},
        {"{a,b}.*", 0, {"a.c", "b.txt"}},
        {"[ab].*", 0, {"a.c", "b.txt"}},
        {"a.c", 0, {"a.c"}},
        {"nomatch*", 0, {}},
        {"other/z.h", 0, {"other/z.h"}},
        {"./*.txt", 0, {"b.txt"}},
        {"", 0, {}},
    };
    for (const auto &k : cases) EXPECT_EQ(expand(k.pattern, k.flags), k.expect) << k.pattern;
    EXPECT_EQ(expand(abs("*.txt")), Names{abs("b.txt")});
    EXPECT_EQ(expand(abs("sub/deep/*")), Names{abs("sub/deep/y.c")});

    diractive = 1;  // a listing wants what is inside
    EXPECT_EQ(expand("sub"), (Names{"sub/deep", "sub/x.c"}));
    fs::create_directory("empty");
    // With nothing inside to list, the directory's own name is returned rather than an empty
    // result.
    EXPECT_EQ(expand("empty"), Names{"empty"});
    diractive = 0;
}

TEST_F(ZName, RecursionDoesNotFollowLinkLoops) {
    touch("top/a.c");
    // The target is relative to top, so top/up leads back to the tree's root. Following it would
    // find the same file again as top/up/top/a.c, and so on.
    fs::create_directory_symlink("..", "top/up");
    EXPECT_EQ(expand("*.c", ZX_RECURSE), Names{"top/a.c"});
}

TEST_F(ZName, HandingOutAndRewinding) {
    touch("1");
    touch("2");
    ASSERT_EQ(nzxpand("*", 0), 2);
    char buf[ZMAXPATH];
    // The return value counts the names left including the one just handed out, so two names give
    // 2, then 1. The next call gives 0 with an empty buffer, and a further one a negative value.
    EXPECT_EQ(znext(buf), 2);
    EXPECT_STREQ(buf, "1");
    EXPECT_EQ(znext(buf), 1);
    EXPECT_STREQ(buf, "2");
    EXPECT_EQ(znext(buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_LT(znext(buf), 0);
    EXPECT_EQ(zxrewind(), 2);
    EXPECT_EQ(znext(buf), 2);
    EXPECT_STREQ(buf, "1");
}

TEST_F(ZName, ListOverflowFailsTheExpansion) {
    for (const char *f : {"a", "b", "c", "d"}) touch(f);
    // The second argument selects the setting: 3 sets the longest list and 4 reads it back, 1 and
    // 2 do the same for another setting, and an unknown selector gives -1.
    ASSERT_EQ(zsetfil(3, 3), 3);
    EXPECT_EQ(zsetfil(0, 4), 3);
    testing::internal::CaptureStdout();
    // Four files against a limit of 3 fail as a whole; the first three are not returned as a
    // partial list.
    EXPECT_EQ(nzxpand("*", 0), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("?Too many files (3 max)"), std::string::npos) << out;
    // The limit outlasts the call, so it is raised again before the same pattern can succeed.
    ASSERT_EQ(zsetfil(102400, 3), 102400);
    EXPECT_EQ(nzxpand("*", 0), 4);
    EXPECT_EQ(zsetfil(4096, 1), 4096);
    EXPECT_EQ(zsetfil(0, 2), 4096);
    EXPECT_EQ(zsetfil(0, 9), -1);
}

TEST_F(ZName, ShellExpansionNeverRunsPatternText) {
    touch("a.c");
    touch("b.c");
    wildxpand = 1;
    EXPECT_EQ(expand("*.c"), (Names{"a.c", "b.c"}));
    // Each of these would create "pwned" in the current directory if a shell ran it, so the check
    // after the loop covers them all. They must also expand to nothing, even where the text begins
    // with a pattern that matches.
    for (const char *hostile : {"*.c; touch pwned", "$(touch pwned)", "`touch pwned`",
                                "x | touch pwned", "x\ntouch pwned", "x > pwned"})
        EXPECT_EQ(nzxpand(hostile, 0), 0) << hostile;
    wildxpand = 0;
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ZName, RootJailLimitsExpansion) {
    touch("jail/in.c");
    touch("out.c");
    ASSERT_EQ(zsetroot(abs("jail").c_str()), 1);  // also changes into it
    EXPECT_EQ(expand("*.c"), Names{"in.c"});
    // out.c exists and would match both this pattern and the absolute one below, so the empty
    // results come from the jail and not from a lack of files.
    EXPECT_EQ(expand("../*.c"), Names{});
    EXPECT_EQ(expand(abs("*.c")), Names{});
    EXPECT_EQ(zchdir(".."), 0);
    EXPECT_EQ(zmkdir(abs("x/y").c_str()), -1);
    EXPECT_STREQ(zhome(), vxroot);
    // The jail is process state; left set, it would confine the tests that run after this one.
    vxrootset = 0;
    vxroot[0] = '\0';
}

TEST_F(ZName, FullPaths) {
    fs::create_directory("d");
    char buf[ZMAXPATH + 1];
    // Neither a nor c exists: "." and "b/.." are cancelled in the text alone, leaving a/c below
    // the current directory.
    fnfp_info *f = zfnqfp("a/./b/../c", sizeof buf, buf);
    ASSERT_TRUE(f);
    EXPECT_EQ(std::string(f->path), abs("a/c"));
    EXPECT_STREQ(f->name, "c");
    EXPECT_EQ(f->len, static_cast<int>(std::strlen(buf)));
    ASSERT_TRUE(zfnqfp("d", sizeof buf, buf));
    // A trailing slash marks a name that is an existing directory.
    EXPECT_EQ(std::string(buf), abs("d") + "/");
    ASSERT_TRUE(zfnqfp("././/x/..", sizeof buf, buf));
    EXPECT_EQ(std::string(buf), dir.string() + "/");
    // A ".." at the root stays at the root, so the surplus one is dropped and /q remains.
    ASSERT_TRUE(zfnqfp("/nonexistent/../../q", sizeof buf, buf));
    EXPECT_STREQ(buf, "/q");
    // A missing name is no directory; one reached through a missing part still may be.
    ASSERT_TRUE(zfnqfp("m", sizeof buf, buf));
    EXPECT_EQ(std::string(buf), abs("m"));
    // A dangling link is no directory, so it gets no slash, and the result keeps the link's name
    // instead of its target.
    fs::create_symlink("nowhere", "dl");
    ASSERT_TRUE(zfnqfp("dl", sizeof buf, buf));
    EXPECT_EQ(std::string(buf), abs("dl"));
    ASSERT_TRUE(zfnqfp("missing/../d", sizeof buf, buf));
    EXPECT_EQ(std::string(buf), abs("d") + "/");
    EXPECT_FALSE(zfnqfp("", sizeof buf, buf));
    EXPECT_FALSE(zfnqfp(nullptr, sizeof buf, buf));
    // The full path cannot fit in four bytes; the call fails instead of returning a shortened
    // path.
    EXPECT_FALSE(zfnqfp("d", 4, buf));
}

TEST_F(ZName, LocalToTransferForm) {
    // With convert 1 letters are raised, only the last dot survives and a leading dot gets an X
    // before it: "my file.tar.gz" turns its space and first dot into "_" and becomes
    // MY_FILE_TAR.GZ. With -1 the space is replaced but the case kept. Pathnames 0 drops the
    // directories, 1 keeps them without any leading "./" or "../", and 2 gives the full path.
    struct Case {
        const char *local;
        int convert, pathnames;
        const char *expect;
    } cases[] = {
        {"my file.tar.gz", 1, 0, "MY_FILE_TAR.GZ"},
        {".profile", 1, 0, "X.PROFILE"},
        {"dir/sub/x.c", 1, 0, "X.C"},
        {"a~b*?#", 1, 0, "A-BXXX"},
        {"My File.c", -1, 0, "My_File.c"},
        {"../../a/b.c", 0, 1, "a/b.c"},
        {"./a.b/c.d", 1, 1, "A_B/C.D"},
        {"keep me", 0, 0, "keep me"},
    };
    char out[ZMAXPATH];
    for (const auto &k : cases) {
        nzltor(k.local, out, k.convert, k.pathnames, sizeof out);
        EXPECT_STREQ(out, k.expect) << k.local;
    }
    touch("abs.c");
    nzltor("abs.c", out, 0, 2, sizeof out);
    EXPECT_EQ(std::string(out), abs("abs.c"));
    // The short form gives what convert 1 with pathnames 0 would: directory dropped, letters
    // raised.
    zltor("x/y.txt", out);
    EXPECT_STREQ(out, "Y.TXT");
}

TEST_F(ZName, TransferToLocalFormConfinesPeerNames) {
    // Conversion lowers a name only when it has no lower-case letter, so README.TXT changes and
    // Makefile does not. With pathnames 1, ".." parts are dropped, not resolved: "a/../../b"
    // becomes a/b and cannot climb. A leading slash goes too, except for /dev/null or with
    // pathnames 2. A name with nothing left becomes NONAME.
    struct Case {
        const char *remote;
        int convert, pathnames;
        const char *expect;
    } cases[] = {
        {"README.TXT", 1, 0, "readme.txt"},
        {"Makefile", 1, 0, "Makefile"},
        {"   ", 1, 0, "NONAME"},
        {"  MY FILE  ", 1, 0, "my_file"},
        {"../../etc/passwd", 1, 0, "passwd"},
        {"..", 0, 0, "NONAME"},
        {"../../etc/passwd", 0, 1, "etc/passwd"},
        {"/etc/passwd", 0, 1, "etc/passwd"},
        {"a/../../b", 0, 1, "a/b"},
        {"./x/./y", 0, 1, "x/y"},
        {"a//b/", 0, 1, "a/b"},
        {"..", 0, 1, "NONAME"},
        {"/", 1, 1, "NONAME"},
        {"sub/dir/File.txt", 1, 1, "sub/dir/File.txt"},
        {"../up", 0, 4, "up"},
        {"/dev/null", 1, 1, "/dev/null"},
        {"/tmp/abs", 0, 2, "/tmp/abs"},
        // Control characters inside a converted name become "_"; literal keeps them.
        {"x\x1b]0;T\x07y", 1, 0, "x_]0;T_y"},
        {"nl\nname\x7f.txt", 1, 0, "nl_name_.txt"},
        {"x\x1b]0;T\x07y", 0, 0, "x\x1b]0;T\x07y"},
    };
    char out[ZMAXPATH + 1];
    for (const auto &k : cases) {
        nzrtol(k.remote, out, k.convert, k.pathnames, sizeof out);
        EXPECT_STREQ(out, k.expect) << k.remote << " pathnames " << k.pathnames;
    }
    // The cut to 255 characters applies to the component, not the whole path: "d/" stays in front
    // of 255 q's.
    std::string longc(300, 'q');
    nzrtol(("d/" + longc).c_str(), out, 0, 1, sizeof out);
    EXPECT_EQ(std::string(out), "d/" + std::string(255, 'q'));
    zrtol("X.DAT", out);
    EXPECT_STREQ(out, "x.dat");

    // Receiving into subdirectories still works, and stays below the current directory.
    nzrtol("../../../sub/deeper/file", out, 0, 1, sizeof out);
    // The last component is taken as a file name, so only sub and deeper are made, hence 2.
    EXPECT_EQ(zmkdir(out), 2);
    EXPECT_TRUE(fs::is_directory(dir / "sub/deeper"));
}

TEST_F(ZName, BackupNames) {
    char *s;
    touch("x");
    znewn("x", &s);
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(s), abs("x") + ".~1~");
    EXPECT_EQ(vx_znewn, 1);
    touch("x.~1~");
    touch("x.~7~");
    touch("x.~abc~");
    touch("xx.~9~");
    // The new number is one above the highest in use, and gaps are not filled: with 1 and 7
    // present it is 8. The ~abc~ name has no number and xx.~9~ belongs to another file, so neither
    // counts.
    znewn("x", &s);
    EXPECT_EQ(std::string(s), abs("x") + ".~8~");
    // A backup's own suffix is replaced, not extended: the result is x.~8~ and not x.~7~.~1~.
    znewn("x.~7~", &s);
    EXPECT_EQ(std::string(s), abs("x") + ".~8~");
    // Brackets and star must be taken literally. Read as a pattern, a[1]* would match names
    // starting with "a1", miss the existing .~2~ and hand out a number too low.
    touch("a[1]*");
    touch("a[1]*.~2~");
    znewn("a[1]*", &s);
    EXPECT_EQ(std::string(s), abs("a[1]*") + ".~3~");
    fs::create_directory("dirx");
    znewn("dirx", &s);
    EXPECT_EQ(std::string(s), abs("dirx") + ".~1~");

    std::string longname(250, 'L');
    touch(longname);
    // 250 characters and the four of ".~1~" make 254, close under the usual limit of 255 for one
    // name. The checks look at the length, the suffix and the first 20 characters, so a shortened
    // base would pass as well.
    znewn(longname.c_str(), &s);
    ASSERT_TRUE(s);
    std::string r = s;
    std::string last = r.substr(r.rfind('/') + 1);
    EXPECT_LE(last.size(), 255u);
    EXPECT_EQ(last.substr(last.size() - 4), ".~1~");
    EXPECT_EQ(last.substr(0, 20), longname.substr(0, 20));

    // s still points at the previous name, so the null shows that the call itself cleared it.
    znewn("", &s);
    EXPECT_EQ(s, nullptr);
}

TEST_F(ZName, DirectoriesMadeAndRemoved) {
    // The result counts directories created. Without a trailing slash the last part is a file name
    // and is not made, so a/b/c makes a and b; a repeat makes none and returns 0. With the slash,
    // as in p/q/, the last part is made too.
    EXPECT_EQ(zmkdir("a/b/c"), 2);
    EXPECT_TRUE(fs::is_directory("a/b"));
    EXPECT_FALSE(fs::exists("a/b/c"));
    EXPECT_EQ(zmkdir("a/b/c"), 0);
    EXPECT_EQ(zmkdir(abs("p/q/").c_str()), 2);
    EXPECT_EQ(zmkdir(""), -1);
    isguest = 1;
    EXPECT_EQ(zmkdir("g/h"), -1);
    EXPECT_EQ(zrmdir("a/b"), -1);
    isguest = 0;
    server = 1;
    // en_mkd is set to 0 while server is on, and making directories is refused; with 3 the same
    // call succeeds.
    en_mkd = 0;
    EXPECT_EQ(zmkdir("s/t"), -1);
    en_mkd = 3;
    EXPECT_EQ(zmkdir("s/t"), 1);
    server = 0;
    EXPECT_EQ(zrmdir("a/b"), 0);
    EXPECT_EQ(zrmdir("a/b"), -1);
    EXPECT_EQ(zrmdir(""), -1);
    EXPECT_TRUE(isdir("a"));
    EXPECT_FALSE(isdir("a/b"));
    EXPECT_EQ(zchkspa("a", 1L << 40), 1);
}

TEST_F(ZName, ChangingDirectory) {
    fs::create_directory("sub");
    ASSERT_EQ(zchdir("sub"), 1);
    EXPECT_EQ(std::string(zgtdir()), abs("sub"));
    EXPECT_EQ(zchdir("nonexistent"), 0);
    // Copied into a string first, because setenv may invalidate the pointer getenv returned.
    std::string oldhome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir.c_str(), 1);
    EXPECT_STREQ(zhome(), dir.c_str());
    // An empty name means the home directory, which HOME now places at the root of the tree, one
    // level above the current sub.
    EXPECT_EQ(zchdir(""), 1);
    EXPECT_EQ(std::string(zgtdir()), dir.string());
    setenv("HOME", oldhome.c_str(), 1);
}

TEST_F(ZName, HomeDirectoriesFollowTheServiceUser) {
    struct passwd *r = getpwnam("root");
    // getpwnam may reuse its static record on the next call, so the home directory is copied
    // before the second lookup.
    std::string rhome = r ? r->pw_dir : "";
    struct passwd *n = getpwnam("nobody");
    std::string nhome = n ? n->pw_dir : "";
    // With equal homes the "~/f" checks below could not tell which user's directory was used.
    if (rhome.empty() || nhome.empty() || rhome == nhome) GTEST_SKIP() << "no two accounts";
    EXPECT_EQ(std::string(tilde_expand("~root/x")), rhome + "/x");
    EXPECT_STREQ(tilde_expand("~no-such-user-zz/x"), "~no-such-user-zz/x");
    EXPECT_STREQ(tilde_expand("plain/~x"), "plain/~x");

    char saved[sizeof uidbuf];
    std::memcpy(saved, uidbuf, sizeof uidbuf);
    // With inserver set, a bare "~" follows the name in uidbuf and not the user running the
    // process.
    inserver = 1;
    std::strcpy(uidbuf, "root");
    EXPECT_EQ(std::string(tilde_expand("~/f")), rhome + "/f");
    std::strcpy(uidbuf, "nobody");  // a new login
    // A home remembered from the first name would show up here as root's directory.
    EXPECT_EQ(std::string(tilde_expand("~/f")), nhome + "/f");
    inserver = 0;
    std::memcpy(uidbuf, saved, sizeof uidbuf);
    ASSERT_TRUE(whoami());
    // Compared by uid, since several account names may share one.
    EXPECT_EQ(getpwnam(whoami())->pw_uid, getuid());
}

TEST_F(ZName, SameFileAndLastComponent) {
    touch("t");
    touch("u");
    fs::create_symlink("t", "l");
    // Names are compared by the file they reach, so a link equals its target, and a relative name
    // equals the full one.
    EXPECT_EQ(zcmpfn("l", "t"), 1);
    EXPECT_EQ(zcmpfn("./t", abs("t").c_str()), 1);
    EXPECT_EQ(zcmpfn("t", "u"), 0);
    EXPECT_EQ(zcmpfn("", "t"), 0);
    char *s;
    zstrip("a/b/c.txt", &s);
    EXPECT_STREQ(s, "c.txt");
    zstrip("~", &s);
    EXPECT_STREQ(s, "");
    zstrip("plain", &s);
    EXPECT_STREQ(s, "plain");
}

TEST_F(ZName, WildcardTest) {
    struct Case { const char *text; int wild; } cases[] = {
        {"a*", 1}, {"a?", 1}, {"[ab]", 1}, {"{x,y}", 1}, {"a\\*", 0}, {"abc", 0}, {"", 0},
    };
    // A backslash takes away a star's meaning, so a\* counts as a plain name.
    for (auto k : cases) EXPECT_EQ(iswild(k.text), k.wild) << k.text;
}

}  // namespace
