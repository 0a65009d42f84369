// The local file commands against the system's own tools (LC_ALL=C): DIRECTORY against
// stat and find, DELETE against rm on a copy, COPY against cp, base64 and dd, RENAME
// against mv, CHMOD against chmod, GREP against grep and TYPE against cat, head, tail,
// wc and iconv.  Results are compared, not the tools' text.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ptydriver.h"

using e2e::build_path;
using e2e::RunOptions;
using e2e::TempDir;

namespace {

RunOptions in(const TempDir &dir) {
    RunOptions o;
    o.cwd = dir.path();
    o.env = {"LC_ALL=C"};
    return o;
}

// Commands run without a terminal in the directory; the exit status is \v(status).
e2e::RunResult tv(const TempDir &dir, const std::string &cmds) {
    return e2e::run({build_path(), "-Y", "-C", cmds + ", exit \\v(status)"}, "", in(dir));
}

// A shell command of the peer's, its output; a failing peer fails the test.
std::string sh(const TempDir &dir, const std::string &cmd) {
    e2e::RunResult r = e2e::run({"/bin/sh", "-c", cmd}, "", in(dir));
    EXPECT_EQ(r.status, 0) << cmd << "\n" << r.output;
    return r.output;
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> v;
    std::istringstream is(text);
    for (std::string l; std::getline(is, l);)
        if (!l.empty()) v.push_back(l);
    return v;
}

std::set<std::string> lineset(const std::string &text) {
    auto v = lines(text);
    return {v.begin(), v.end()};
}

// A tree with dot files, backups, links to a file and to a directory, and a subtree.
void maketree(const TempDir &d) {
    sh(d, "mkdir -p t/sub/deep t/other && printf 'abc\\n' > t/a.c && printf 'hello\\r\\n' > t/b.txt"
          " && printf 'x' > t/.hidden && printf 'deep\\n' > t/sub/deep/d.c"
          " && printf 's\\n' > t/sub/s.txt && printf 'o\\n' > t/other/keep.txt"
          " && ln -s a.c t/link && ln -s ../other t/sub/dirlink"
          " && for i in 1 2 3 4 5 6 7 8 9 10; do echo $i > t/foo.~$i~; done");
}

TEST(FileCommands, DirectoryAgreesWithStat) {
    TempDir d;
    maketree(d);
    sh(d, "truncate -s 5G t/sparse && chmod 640 t/b.txt && touch -d '2001-02-03 04:05:06' t/a.c");
    auto r = tv(d, "cd t, directory /dotfiles /nosort");
    ASSERT_EQ(r.status, 0) << r.output;
    // Each entry: permissions, size (or <DIR>), date and name, as stat sees the entry or,
    // for a link, what it points to.
    std::set<std::string> ours, theirs;
    for (const auto &l : lines(r.output)) {
        ASSERT_GE(l.size(), 43u) << l;
        std::string name = l.substr(43);
        if (name == "link -> a.c") continue;   // a link: its own size, its target's date
        std::string size = l.substr(10, 10);
        size.erase(0, size.find_first_not_of(' '));
        size.erase(size.find_last_not_of(' ') + 1);
        ours.insert(l.substr(0, 10) + "|" + size + "|" + l.substr(22, 19) + "|" + name);
    }
    for (const auto &l : lines(sh(d, "cd t && for f in * .hidden; do [ -L \"$f\" ] || stat -L -c '%A|%s|%y|%n' \"$f\"; done"))) {
        std::vector<std::string> f;
        std::istringstream is(l);
        for (std::string p; std::getline(is, p, '|');) f.push_back(p);
        ASSERT_EQ(f.size(), 4u);
        if (f[0][0] == 'd') f[1] = "<DIR>";
        f[0][0] = f[0][0] == 'd' ? 'd' : '-';
        theirs.insert(f[0] + "|" + f[1] + "|" + f[2].substr(0, 19) + "|" + f[3]);
    }
    EXPECT_EQ(ours, theirs);
    EXPECT_NE(r.output.find("-rw-r--r--5368709120  "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  link -> a.c\n"), std::string::npos);
    EXPECT_NE(r.output.find("2001-02-03 04:05:06  a.c"), std::string::npos);
}

TEST(FileCommands, DirectoryRecursiveAndMessages) {
    TempDir d;
    maketree(d);
    auto r = tv(d, "cd t, directory /recursive /files /brief /output:../names.txt");
    ASSERT_EQ(r.status, 0) << r.output;
    // Links are listed, never descended into: the linked directory's file is not there.
    std::set<std::string> theirs;
    for (auto l : lines(sh(d, "cd t && find . ! -type d ! -name '.*' | sed 's|^\\./||'")))
        theirs.insert(l);
    EXPECT_EQ(lineset(d.read("names.txt")), theirs);
    r = tv(d, "cd t, directory a b");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("?No files match - \"{a,b}\""), std::string::npos) << r.output;
    r = tv(d, "cd t, directory /heading a.c");
    EXPECT_NE(r.output.find("\n0 directories, 1 file, 4 bytes\n"), std::string::npos) << r.output;
    r = tv(d, "cd t, directory /array:&n *.c, echo [\\&n[0]] [\\&n[1]]");
    EXPECT_EQ(r.output, "[1] [a.c]\n");
}

TEST(FileCommands, DeleteLeavesWhatRmLeaves) {
    TempDir d;
    maketree(d);
    sh(d, "cp -a t u && cp -a t v");
    // DELETE /TREE /EXCEPT against find -delete of the same files.
    // The directories that keep a .c file cannot go: they fail, the rest goes on.
    auto r = tv(d, "cd t, delete /tree /list /except:*.c");
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(" sub (FAILED: Directory not empty)"), std::string::npos);
    sh(d, "cd u && find . -mindepth 1 -depth ! -name '*.c' \\( -type d -empty -o ! -type d \\) -delete");
    EXPECT_EQ(sh(d, "cd t && find . | sort"), sh(d, "cd u && find . | sort"));
    // DELETE /DIRECTORIES /RECURSIVE of a subtree against rm -r; the linked directory
    // survives with its contents.
    r = tv(d, "cd v, delete /directories /recursive sub");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(access(d.file("v/sub").c_str(), F_OK) == 0);
    EXPECT_EQ(d.read("v/other/keep.txt"), "o\n");
    // Nothing matched: failure.
    r = tv(d, "cd v, delete /quiet nothing*");
    EXPECT_NE(r.status, 0);
    r = tv(d, "cd v, delete /simulate /heading /list *.txt");
    EXPECT_NE(r.output.find(" b.txt (SELECTED)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("would be deleted, 7 bytes would be freed (maybe)"), std::string::npos);
    EXPECT_EQ(d.read("v/b.txt"), "hello\r\n");
}

TEST(FileCommands, PurgeKeepsTheNewest) {
    TempDir d;
    maketree(d);
    auto r = tv(d, "cd t, purge /keep:2 /list foo");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(sh(d, "cd t && ls foo.*"), "foo.~10~\nfoo.~9~\n");
    r = tv(d, "cd t, purge /keep:33");
    EXPECT_NE(r.output.find("?Please specify a number between 0 and 32"), std::string::npos);
    r = tv(d, "cd t, purge /keep:3 /list");
    EXPECT_NE(r.output.find(" Matches = 2: Not enough to purge."), std::string::npos) << r.output;
    r = tv(d, "cd t, purge");
    EXPECT_EQ(sh(d, "cd t && ls | grep -c '~' || true"), "0\n");
}

TEST(FileCommands, CopyAgreesWithCpBase64AndDd) {
    TempDir d;
    sh(d, "head -c 100001 /dev/urandom > odd.bin && head -c 100000 odd.bin > even.bin && mkdir out");
    auto r = tv(d, "copy even.bin out, copy /tob64 even.bin e.b64, copy /fromb64 e.b64 e.back,"
                   " copy /swap-bytes even.bin e.swap, copy /list /tob64 odd.bin o.b64");
    EXPECT_EQ(r.status, 0) << r.output;
    sh(d, "cmp even.bin out/even.bin && base64 -w 72 even.bin | cmp - e.b64 && cmp even.bin e.back"
          " && dd if=even.bin conv=swab status=none | cmp - e.swap && base64 -w 72 odd.bin | cmp - o.b64");
    // Decoding the system's own encoding, in both swaps.
    sh(d, "base64 odd.bin > sys.b64 && dd if=even.bin conv=swab status=none | base64 > swab.b64");
    r = tv(d, "copy /fromb64 sys.b64 o.back, copy /fromb64 /swap-bytes swab.b64 s.back");
    EXPECT_EQ(r.status, 0) << r.output;
    sh(d, "cmp odd.bin o.back && cmp even.bin s.back");
    // Three bytes swapped: a zero byte made up for the last.
    d.write("three", "\x01\x02\x03");
    r = tv(d, "copy /swap-bytes three three.swap");
    EXPECT_NE(r.output.find("(WARNING: Odd byte count)"), std::string::npos);
    EXPECT_EQ(d.read("three.swap"), std::string("\x02\x01\x03\x00", 4));
    r = tv(d, "copy /list even.bin even.bin");
    EXPECT_NE(r.output.find("(Source and destination are the same file)"), std::string::npos);
    EXPECT_EQ(r.status, 0);
    r = tv(d, "copy *.bin three");
    EXPECT_NE(r.output.find("?Multiple source files not allowed if target is not a directory."),
              std::string::npos);
    r = tv(d, "copy /append /swap-bytes even.bin three");
    EXPECT_NE(r.output.find("?Sorry, /APPEND and /SWAP conflict"), std::string::npos);
    r = tv(d, "copy /tob64 /swap-bytes /list odd.bin x.b64");
    EXPECT_NE(r.output.find("(FAILED: Swap error)"), std::string::npos);
    EXPECT_NE(r.status, 0);
}

TEST(FileCommands, RenameAndChmodAgreeWithMvAndChmod) {
    TempDir d;
    sh(d, "mkdir dir && echo a > a.log && echo b > b.log && echo c > c && cp c c2");
    auto r = tv(d, "rename /list c moved, rename *.log dir, chmod 604 moved, chmod /recursive 700 dir");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("c => moved (OK)"), std::string::npos);
    sh(d, "mkdir ref && echo a > ref/a.log && echo b > ref/b.log && mv c2 ref/moved"
          " && chmod 604 ref/moved && chmod 700 ref/a.log ref/b.log");
    EXPECT_EQ(sh(d, "stat -c '%a %n' moved dir/a.log dir/b.log"),
              sh(d, "cd ref && stat -c '%a %n' moved a.log b.log | sed 's| a| dir/a|;s| b| dir/b|'"));
    r = tv(d, "rename dir/*.log moved");
    EXPECT_NE(r.output.find("?Multiple source files not allowed"), std::string::npos);
    r = tv(d, "chmod 644");
    EXPECT_NE(r.output.find("?A file specification is required"), std::string::npos);
    r = tv(d, "chmod /simulate 600 dir/*");
    EXPECT_NE(r.output.find("dir/a.log - OK"), std::string::npos) << r.output;
    EXPECT_EQ(sh(d, "stat -c '%a' dir/a.log"), "700\n");
}

TEST(FileCommands, GrepAgreesWithGrep) {
    TempDir d;
    d.write("one.txt", "Alpha\nbeta alpha\ngamma\r\nALPHA end\n");
    d.write("two.txt", "nothing\nalpha\n");
    d.write("three.txt", "none here\n");
    sh(d, "mkdir sub && printf 'x alpha\\n' > sub/s.txt");
    struct {
        const char *ours, *theirs;
    } cases[] = {
        {"grep /count alpha *.txt", "grep -c -F alpha *.txt"},
        {"grep /nameonly alpha *.txt", "grep -l -F alpha *.txt"},
        {"grep /nomatch alpha one.txt", "grep -v -F alpha one.txt | tr -d '\\r'"},
        {"grep /nocase alpha one.txt", "grep -i -F alpha one.txt | tr -d '\\r'"},
        {"grep /linenumbers /nocase alpha one.txt", "grep -n -i -F alpha one.txt"},
        {"grep gamma$ one.txt", "tr -d '\\r' < one.txt | grep 'gamma$'"},
        {"grep ^alpha *.txt", "grep '^alpha' *.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ours);
        auto r = tv(d, c.ours);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, sh(d, std::string(c.theirs) + " || true"));
    }
    auto r = tv(d, "grep /recursive /count:n alpha *, echo [\\m(n)]");
    EXPECT_EQ(lineset(r.output.substr(0, r.output.rfind('['))),
              lineset(sh(d, "grep -r -c -F alpha . | sed 's|^\\./||'")));
    EXPECT_NE(r.output.find("[3]"), std::string::npos) << r.output;
    // Its own /OUTPUT file is never among the files searched.
    r = tv(d, "grep /output:hits.txt alpha *.txt, grep /output:hits.txt alpha *.txt");
    EXPECT_EQ(d.read("hits.txt"), sh(d, "grep -F alpha one.txt three.txt two.txt | tr -d '\\r'"));
    r = tv(d, "grep /nolist zzz *.txt");
    EXPECT_EQ(r.output, "");
    EXPECT_NE(r.status, 0);
}

TEST(FileCommands, TypeAgreesWithCatHeadTailAndIconv) {
    TempDir d;
    std::string text;
    for (int i = 1; i <= 30; i++) text += "line " + std::to_string(i) + "\tx" + (i % 3 ? "" : " match") + "\n";
    d.write("f.txt", text);
    d.write("crlf.txt", "one\r\ntwo\r\n");
    d.write("latin1.txt", "caf\xe9 \xfc\n");
    d.write("bom.txt", "\xef\xbb\xbf" "caf\xc3\xa9\n");
    d.write("ucs2.txt", std::string("\xff\xfe" "h\0i\0\n\0", 8));
    // One line longer than the line buffer comes back in pieces, nothing lost.
    d.write("long.txt", std::string(70000, 'y') + "\nend\n");
    struct {
        const char *ours, *theirs;
    } cases[] = {
        {"type f.txt", "cat f.txt"},
        {"head f.txt", "head f.txt"},
        {"type /head:3 f.txt", "head -3 f.txt"},
        {"tail /tail:4 f.txt", "tail -4 f.txt"},
        {"type /match:match /tail:2 f.txt", "grep match f.txt | tail -2"},
        {"type /width:8 f.txt", "expand f.txt | cut -c1-8"},
        {"type crlf.txt", "tr -d '\\r' < crlf.txt"},
        {"type /transparent bom.txt", "cat bom.txt"},
        {"type /character-set:latin1-iso /translate-to:utf8 latin1.txt", "iconv -f latin1 -t utf-8 latin1.txt"},
        {"type /translate-to:utf8 ucs2.txt", "iconv -f utf-16 -t utf-8 ucs2.txt"},
        {"type long.txt", "fold -w 32772 long.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ours);
        auto r = tv(d, std::string("set file character-set utf8, ") + c.ours);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, sh(d, c.theirs));
    }
    auto r = tv(d, "type /count /match:*match* f.txt, echo \\v(ty_ln) \\v(ty_lm)");
    EXPECT_EQ(r.output, "f.txt: " + sh(d, "wc -l < f.txt").substr(0, 2) +
                            " lines\n*match*: 10 matches\n30 10\n");
    r = tv(d, "type /number /match:*2* f.txt");
    EXPECT_NE(r.output.find("  12. line 12\tx match\n"), std::string::npos) << r.output;
    r = tv(d, "type /output:copy.txt f.txt");
    EXPECT_EQ(d.read("copy.txt"), text);
    r = tv(d, "type /output:f.txt f.txt");
    EXPECT_NE(r.output.find("?Output file is the same as the input file"), std::string::npos);
    EXPECT_EQ(d.read("f.txt"), text);
    // From a macro (as the command line's commands are) a directory fails silently.
    r = tv(d, "type .");
    EXPECT_EQ(r.output, "");
    EXPECT_NE(r.status, 0);
}

// A whole file to a file goes a block at a time; the result must be the line reader's:
// CR LF across block ends, a CR before the LF that ends a full piece, no last line end.
TEST(FileCommands, TypeBlockwiseAgreesWithTheLineReader) {
    TempDir d;
    std::string t;
    for (int i = 0; i < 3000; i++) t += std::string(static_cast<size_t>(i % 97), 'x') + "\r\n";
    t += std::string(262144 - t.size() % 262144 - 1, 'y') + "\r\n";   // CR at a block end
    t += std::string(32771, 'z') + "\r\n";                          // CR ends a full piece
    t += std::string(32772, 'w') + "\n" + std::string(100000, 'v') + "\r\r\nlast";
    d.write("f.txt", t);
    auto r = tv(d, "type /output:a.txt f.txt, echo \\v(ty_ln), type /match:* /output:b.txt f.txt,"
                   " echo \\v(ty_ln)");
    EXPECT_EQ(r.status, 0) << r.output;
    auto v = lines(r.output);
    ASSERT_EQ(v.size(), 2u) << r.output;
    EXPECT_EQ(v[0], v[1]);
    EXPECT_TRUE(d.read("a.txt") == d.read("b.txt"));
}

// Blocks with nothing to change go out as they were read; the ones around them still
// change as the line reader would.  Each file goes to a file and to the screen (a pipe
// here), beside the line reader's result and its line count.
TEST(FileCommands, TypeBlocksAsReadAgreeWithTheLineReader) {
    TempDir d;
    const size_t blk = 262144, lim = 32772;
    std::string unix;
    for (int i = 0; unix.size() < 3 * blk; i++) unix += std::string(static_cast<size_t>(i % 211), 'u') + "\n";
    auto fill = [](size_t n) {   // n bytes of short lines
        std::string t;
        while (t.size() + 100 <= n) t += std::string(99, 'r') + "\n";
        return t + std::string(n - t.size() - 1, 'r') + "\n";
    };
    struct {
        const char *name;
        std::string text;
    } files[] = {
        {"unix", unix + "no end"},
        // Lone CRs stay; one CR is the last byte of a block, a LF starts the next.
        {"lonecr", fill(blk - 1) + "\r\n" + std::string(100, 'b') + "\rc\n\r"},
        {"crend", fill(blk - 1) + "\rx\n" + unix},
        // Lines one over the limit and one short of it, across block ends: the part the
        // first block holds counts toward the limit in the next.
        {"span", std::string(blk - 100, 'p') + "\n" + std::string(lim + 1, 'q') + "\n" + fill(blk - lim + 47) +
                     std::string(lim - 1, 's') + "\n" + unix},
        {"nolf", std::string(3 * blk + 5, 'n')},
        // A full piece ends a block; the LF after it begins the next.
        {"fullend", std::string(blk - lim, 'f') + "\n" + std::string(lim - 1, 'g') + "\n" + unix},
        {"mixed", unix + "dos\r\n" + unix + std::string(lim + 5, 'm') + "\n" + unix},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        d.write(f.name, f.text);
        const std::string n = f.name;
        auto r = tv(d, "type /output:" + n + ".a " + n + ", echo \\v(ty_ln), type /match:* /output:" +
                           n + ".b " + n + ", echo \\v(ty_ln)");
        EXPECT_EQ(r.status, 0) << r.output;
        auto v = lines(r.output);
        ASSERT_EQ(v.size(), 2u) << r.output;
        EXPECT_EQ(v[0], v[1]);
        const std::string want = d.read(n + ".b");
        EXPECT_TRUE(d.read(n + ".a") == want);
        r = tv(d, "type " + n);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.output == want) << r.output.size() << " bytes, want " << want.size();
    }
    // A file of plain lines comes back byte for byte.
    EXPECT_TRUE(d.read("unix.a") == unix + "no end\n");
}

// Untranslated, a file comes back byte for byte wherever it goes: to a file, to a pipe,
// empty, and from a fifo (taken as a file once fifos match), which is read once and so
// never looked at for its character set first.
TEST(FileCommands, TypeShowsPlainFilesAsTheyAre) {
    TempDir d;
    std::string big;
    for (int i = 0; big.size() < 700000; i++) big += "line " + std::to_string(i) + " of plain text\n";
    d.write("big.txt", big);
    d.write("empty.txt", "");
    for (const char *name : {"big.txt", "empty.txt"}) {
        SCOPED_TRACE(name);
        const std::string want = d.read(name);
        auto r = tv(d, std::string("type /output:out.txt ") + name + ", echo [\\v(ty_ln)]");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "[" + std::to_string(std::count(want.begin(), want.end(), '\n')) + "]\n");
        EXPECT_TRUE(d.read("out.txt") == want);
        r = tv(d, std::string("type ") + name);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.output == want) << r.output.size() << " bytes, want " << want.size();
    }
    ASSERT_EQ(mkfifo((d.path() + "/ff").c_str(), 0600), 0);
    const std::string prog = build_path();
    // The writer gives up if the program never opens the fifo, so nothing is left behind.
    const std::string writer = "(timeout 60 cat big.txt > ff &); ";
    sh(d, writer + "'" + prog + "' -Y -C 'set match fifo on, type /output:fifo.txt ff, exit \\v(status)'");
    EXPECT_TRUE(d.read("fifo.txt") == big);
    EXPECT_TRUE(sh(d, writer + "'" + prog + "' -Y -C 'set match fifo on, type ff, exit \\v(status)'") == big);
}

// A device that takes no byte stands for a full disk: the command fails and says why.
TEST(FileCommands, OutputThatCannotBeWrittenFails) {
    TempDir d;
    std::string big;
    for (int i = 0; big.size() < 300000; i++) big += "row " + std::to_string(i) + "\n";
    d.write("big.txt", big);
    d.write("small.txt", "one line\n");
    for (const char *cmd : {"type /output:/dev/full small.txt", "type /output:/dev/full big.txt",
                            "grep /output:/dev/full line small.txt",
                            "directory /output:/dev/full *.txt"}) {
        SCOPED_TRACE(cmd);
        auto r = tv(d, cmd);
        EXPECT_NE(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("?Error writing /dev/full: No space left on device"), std::string::npos)
            << r.output;
    }
}

TEST(FileCommands, OptionsDefaultsApplyAndShow) {
    TempDir d;
    d.write("a", "1\n");
    auto r = tv(d, "set options directory /heading /sort:size, set options delete /list,"
                   " set options type /nopage /width:20, set options purge /keep:2, show options,"
                   " directory a");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(" DELETE /NOASK /NODOTFILES /LIST /NOHEADING\n"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("/HEADING"), std::string::npos);
    EXPECT_NE(r.output.find("/SORT:SIZE"), std::string::npos);
    EXPECT_NE(r.output.find("/KEEP:2"), std::string::npos);
    EXPECT_NE(r.output.find(" TYPE  /NOPAGE /WIDTH:20\n"), std::string::npos);
    EXPECT_NE(r.output.find("\nDirectory of "), std::string::npos);
    r = tv(d, "set options directory /array:a");
    EXPECT_NE(r.output.find("?This option can not be set"), std::string::npos);
    r = tv(d, "set options directory /sort");
    EXPECT_NE(r.output.find("?This switch requires an argument"), std::string::npos);
    r = tv(d, "set options type /head");
    EXPECT_NE(r.output.find("?Sorry, this option can not be set"), std::string::npos);
}

}  // namespace
