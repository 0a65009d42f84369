// File channels, transfer buffers, file checks and command pipes, on temporary trees.
#include "core/zfile.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/zname.h"

namespace fs = std::filesystem;

namespace {

// Each test runs inside a fresh temporary directory as its current one, so the tests use short
// relative names. Flags such as isguest, zchkid or matchfifo are not reset here; a test that sets
// one puts it back itself.
class ZFile : public ::testing::Test {
protected:
    fs::path dir, oldcwd;

    void SetUp() override {
        // The buffers are globals, allocated once and kept for the tests that follow.
        if (!zinbuffer) zinbuffer = static_cast<char *>(std::malloc(ZINBUFSIZ));
        if (!zoutbuffer) zoutbuffer = static_cast<char *>(std::malloc(zobufsize));
        std::string t = (fs::temp_directory_path() / "zfileXXXXXX").string();
        // mkdtemp() writes the final name over the X letters in place, so t holds the real path
        // afterwards.
        ASSERT_TRUE(mkdtemp(t.data()));
        dir = t;
        oldcwd = fs::current_path();
        fs::current_path(dir);
        binary = 1;
        eofmethod = 0;
        feol = 10;
        nopush = 0;
    }
    void TearDown() override {
        // A failed assertion can leave a channel open, and the next test's open on it would then
        // be refused.
        for (int n = 0; n < ZNCHANNELS; n++)
            if (chkfn(n) > 0) zclose(n);
        // The process has to leave the directory before it is removed.
        fs::current_path(oldcwd);
        fs::remove_all(dir);
    }
    static void put(const std::string &name, const std::string &data) {
        std::ofstream(name, std::ios::binary) << data;
    }
    static std::string get(const std::string &name) {
        std::ifstream f(name, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // Every line zsinl gives on the channel, until it reports the end.
    static std::vector<std::string> lines(int n, int size = 256) {
        std::vector<std::string> out;
        // The size includes the closing zero byte, so a line gives at most size - 1 characters per
        // call.
        std::vector<char> buf(size);
        while (zsinl(n, buf.data(), size) == 0) out.emplace_back(buf.data());
        return out;
    }
};

TEST_F(ZFile, TransferBuffersRoundTrip) {
    std::string data;
    // Since 7 is odd, the products run through all 256 byte values, among them zero, line ends and
    // 255.
    for (int i = 0; i < 100000; i++) data += static_cast<char>(i * 7);
    fileinfo fi{};
    ASSERT_EQ(zopeno(ZOFILE, "out.bin", nullptr, &fi), 1);
    for (unsigned char c : data) ASSERT_EQ(zputbyte(c), 0);
    EXPECT_EQ(zclose(ZOFILE), 1);
    EXPECT_EQ(get("out.bin"), data);

    ASSERT_EQ(zopeni(ZINFILE, "out.bin"), 1);
    std::string back;
    // An int, so that the data byte 255 stays distinct from the -1 at the end.
    int c;
    while ((c = zgetbyte()) >= 0) back += static_cast<char>(c);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(back, data);
    EXPECT_EQ(zclose(ZINFILE), 1);
    // Closing the input forgets its size, so a later transfer does not announce the old one.
    EXPECT_EQ(iflen, -1);

    fi.disp = 1;  // append
    ASSERT_EQ(zopeno(ZOFILE, "out.bin", nullptr, &fi), 1);
    EXPECT_EQ(zsout(ZOFILE, "tail"), 0);
    EXPECT_EQ(zclose(ZOFILE), 1);
    EXPECT_EQ(get("out.bin"), data + "tail");
}

TEST_F(ZFile, ChannelStateAndRanges) {
    put("f", "x");
    EXPECT_EQ(chkfn(-1), -1);
    EXPECT_EQ(chkfn(ZNCHANNELS), -1);
    EXPECT_EQ(zopeni(ZNCHANNELS, "f"), 0);
    EXPECT_EQ(zopeni(ZSYSFN, "f"), 0);
    // Closing a channel that is not open gives 0, apart from 1 for success and -1 for a failure.
    EXPECT_EQ(zclose(ZREADFILE), 0);
    ASSERT_EQ(zopeni(ZREADFILE, "f"), 1);
    EXPECT_EQ(chkfn(ZREADFILE), 1);
    // The refusal leaves the first file open, as the successful close after it shows.
    EXPECT_EQ(zopeni(ZREADFILE, "f"), 0);  // already open
    EXPECT_EQ(zclose(ZREADFILE), 1);
    EXPECT_EQ(zopeni(ZREADFILE, "missing"), 0);
    EXPECT_EQ(zsout(ZWRITEFILE, "x"), -1);  // not open
    EXPECT_EQ(zopeno(ZWRITEFILE, "nodir/x", nullptr, nullptr), 0);
}

TEST_F(ZFile, LineReadingBothTerminatorRules) {
    put("lf", "ab\ncd");
    // Holds a pair of CR and LF, then a lone CR that must not end a line when feol is 0.
    put("crlf", "ab\r\ncd\rx");
    put("long", "abcdefghij\n");
    ASSERT_EQ(zopeni(ZREADFILE, "lf"), 1);
    // The last line has no terminator but still counts as a line.
    EXPECT_EQ(lines(ZREADFILE), (std::vector<std::string>{"ab", "cd"}));
    zclose(ZREADFILE);

    feol = 0;
    ASSERT_EQ(zopeni(ZREADFILE, "crlf"), 1);
    EXPECT_EQ(lines(ZREADFILE), (std::vector<std::string>{"ab", "cd\rx"}));
    zclose(ZREADFILE);

    feol = 10;
    ASSERT_EQ(zopeni(ZREADFILE, "long"), 1);
    // A buffer of 5 holds four characters, so ten letters come in pieces of 4, 4 and 2. The rest
    // of a long line is kept for the next call, not dropped.
    EXPECT_EQ(lines(ZREADFILE, 5), (std::vector<std::string>{"abcd", "efgh", "ij"}));
    zclose(ZREADFILE);

    char b[8];
    EXPECT_EQ(zsinl(ZREADFILE, b, sizeof b), -1);  // closed
    EXPECT_EQ(zsinl(ZREADFILE, nullptr, 8), -1);
}

TEST_F(ZFile, CtrlZEndsTextFilesOnlyWhenAsked) {
    // The literal is split because the letters a and f after \x1a would be read as more hex
    // digits. The length is 1 + 5 = 6.
    put("z", std::string("\x1a" "after", 6));
    struct Case { int binary, eofmethod; size_t expect; };
    // Ctrl-Z ends the file in text mode with eofmethod 1, giving 0 bytes. In the other two
    // combinations it is plain data.
    for (Case k : {Case{0, 1, 0}, Case{1, 1, 6}, Case{0, 0, 6}}) {
        binary = k.binary;
        eofmethod = k.eofmethod;
        ASSERT_EQ(zopeni(ZINFILE, "z"), 1);
        size_t got = 0;
        while (zgetbyte() >= 0) got++;
        EXPECT_EQ(got, k.expect) << "binary " << k.binary << " eofmethod " << k.eofmethod;
        zclose(ZINFILE);
        // Channel reads through zchin follow the same rule as the transfer buffer, so it is
        // checked on both paths.
        ASSERT_EQ(zopeni(ZREADFILE, "z"), 1);
        int c;
        got = 0;
        while (zchin(ZREADFILE, &c) == 0) got++;
        EXPECT_EQ(got, k.expect);
        zclose(ZREADFILE);
    }
}

TEST_F(ZFile, StandardChannelsBorrowStdinAndStdout) {
    put("in", "line1\n");
    // Descriptor 0 is swapped twice below; this copy brings the real one back.
    int save0 = dup(0);
    int fd = open("in", O_RDONLY);
    ASSERT_GE(fd, 0);
    dup2(fd, 0);
    close(fd);
    // An end-of-file mark left on the stream would otherwise stop the first read.
    std::clearerr(stdin);
    ASSERT_EQ(zopeni(ZSTDCHAN, nullptr), 1);
    EXPECT_EQ(lines(ZINFILE), (std::vector<std::string>{"line1"}));
    EXPECT_EQ(zclose(ZINFILE), 1);
    // fcntl() gives -1 for a closed descriptor, so this shows that zclose let go of the channel
    // without closing the stream.
    EXPECT_NE(fcntl(0, F_GETFD), -1);  // standard input stays open

    int master, slave;
    // A pseudo terminal makes descriptor 0 a terminal even where the tests run without one.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    dup2(slave, 0);
    int save2 = dup(2);
    int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The message goes to standard error, so it is caught in a file and compared once both
    // descriptors are back.
    dup2(err, 2);
    EXPECT_EQ(zopeni(ZSTDCHAN, nullptr), 0);
    dup2(save2, 2);
    dup2(save0, 0);
    for (int d : {master, slave, err, save0, save2}) close(d);
    EXPECT_EQ(get("err"), "Terminal input not allowed\n");

    ASSERT_EQ(zopeno(ZSTDCHAN, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(fp[ZOFILE], stdout);
    EXPECT_EQ(zclose(ZOFILE), 1);
    EXPECT_NE(fcntl(1, F_GETFD), -1);  // standard output stays open
}

TEST_F(ZFile, FlushFailureIsReported) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // This device accepts the open but fails each write for lack of space.
    ASSERT_EQ(zopeno(ZOFILE, "/dev/full", nullptr, nullptr), 1);
    for (int i = 0; i < 100; i++) zputbyte('x');
    // The bytes wait in the buffer, so the error shows when the close writes them out.
    EXPECT_EQ(zclose(ZOFILE), -1);
    // The bytes that failed are dropped, so they cannot end up in the next output file.
    EXPECT_EQ(zoutcnt, 0);
}

TEST_F(ZFile, SizesLinksAndChecks) {
    put("thousand", std::string(1000, 'a'));
    fs::create_symlink("thousand", "link");
    fs::create_directory("d");
    EXPECT_EQ(zgetfs("/dev/null"), 0);
    EXPECT_EQ(zchki("/dev/null"), 0);
    EXPECT_EQ(zchko("/dev/null"), 0);

    // The size is that of the link itself, the length of its target text: 8. zchki below follows
    // the link and gives 1000.
    EXPECT_EQ(zgetfs("link"), static_cast<long>(std::strlen("thousand")));
    EXPECT_EQ(zgfs_link, 1);
    EXPECT_STREQ(linkname, "thousand");
    EXPECT_EQ(zgetfs("thousand"), 1000);
    EXPECT_EQ(zgfs_link, 0);
    EXPECT_EQ(zgetfs("d/"), zgetfs("d"));
    EXPECT_EQ(zgfs_dir, 1);
    EXPECT_EQ(zgetfs("missing"), -1);

    EXPECT_EQ(zchki("link"), 1000);  // follows the link
    EXPECT_EQ(iflen, 1000);
    EXPECT_EQ(zchki("missing"), -1);
    EXPECT_EQ(zchki("d"), -2);
    zchkid = 1;
    // The size of a directory depends on the file system, so any value that is not an error will
    // do.
    EXPECT_GE(zchki("d"), 0);
    zchkid = 0;
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    EXPECT_EQ(zchki("fifo"), -2);
    matchfifo = 1;
    EXPECT_EQ(zchki("fifo"), 0);
    matchfifo = 0;
    // Root passes permission checks, so these refusals cannot be seen when running as root.
    if (geteuid() != 0) {
        put("secret", "s");
        chmod("secret", 0);
        EXPECT_EQ(zchki("secret"), -3);
        chmod("d", 0555);
        EXPECT_EQ(zchko("d/new"), -1);
        EXPECT_EQ(zchko("d/x/y/z"), -1);  // nearest existing directory decides
        // Writable again for the checks below and for the removal of the tree.
        chmod("d", 0755);
    }

    EXPECT_EQ(zchko("plain"), 0);        // the current directory
    EXPECT_EQ(zchko("d/x/y/z"), 0);
    EXPECT_EQ(zchko("d"), -1);           // an existing directory
    zchkod = 1;
    EXPECT_EQ(zchko("d"), 0);
    zchkod = 0;
}

TEST_F(ZFile, DeleteAndGuestRefusal) {
    put("victim", "v");
    isguest = 1;
    EXPECT_EQ(zdelet("victim"), -1);
    EXPECT_TRUE(fs::exists("victim"));
    isguest = 0;
    EXPECT_EQ(zdelet("victim"), 0);
    EXPECT_FALSE(fs::exists("victim"));
    EXPECT_EQ(zdelet("victim"), -1);
}

TEST_F(ZFile, GuestFilesGetGuestPermissions) {
    isguest = 1;
    ASSERT_EQ(zopeno(ZOFILE, "upload", nullptr, nullptr), 1);
    zclose(ZOFILE);
    isguest = 0;
    struct stat st;
    ASSERT_EQ(stat("upload", &st), 0);
    // The set-id and sticky bits are compared too, so the mode must be exactly vxxperms.
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(vxxperms));
}

TEST_F(ZFile, InputPipeReadsCommandOutput) {
    // The command's error output shares the pipe, so "err" arrives as a third line.
    ASSERT_EQ(zxcmd(ZREADFILE, "printf 'one\\ntwo\\n'; echo err >&2"), 1);
    EXPECT_EQ(ispipe[ZREADFILE], 1);
    // An open pipe is also entered under ZSYSFN, and closing it must clear both entries.
    EXPECT_EQ(fp[ZSYSFN], fp[ZREADFILE]);
    EXPECT_EQ(lines(ZREADFILE), (std::vector<std::string>{"one", "two", "err"}));
    EXPECT_EQ(zclose(ZREADFILE), 1);
    EXPECT_EQ(pexitstat, 0);
    EXPECT_EQ(pid, 0);
    EXPECT_EQ(fp[ZSYSFN], nullptr);

    ASSERT_EQ(zxcmd(ZREADFILE, "echo x; exit 4"), 1);
    // Reading to the end lets the command finish by itself; closing earlier could kill it and lose
    // the exit code.
    lines(ZREADFILE);
    EXPECT_EQ(zclose(ZREADFILE), -1);
    EXPECT_EQ(pexitstat, 4);
}

TEST_F(ZFile, PipeWhoseExecFailsReportsStatus127) {
    const char *old = std::getenv("SHELL");
    std::string keep = old ? old : "";
    // The child process starts but cannot become the shell, so zxcmd still reports success and the
    // failure appears at the close as status 127.
    setenv("SHELL", (dir / "no-such-shell").c_str(), 1);
    int r = zxcmd(ZREADFILE, "echo hi");
    // Put back before the first assertion, which could leave the test early.
    if (old) setenv("SHELL", keep.c_str(), 1);
    else unsetenv("SHELL");
    ASSERT_EQ(r, 1);
    EXPECT_TRUE(lines(ZREADFILE).empty());
    EXPECT_EQ(zclose(ZREADFILE), -1);
    EXPECT_EQ(pexitstat, 127);
}

TEST_F(ZFile, ClosingRunningInputPipeKillsIt) {
    // exec puts sleep in the place of the shell, so the process that gets killed is the one
    // tracked in pid.
    ASSERT_EQ(zxcmd(ZREADFILE, "echo started; exec sleep 60"), 1);
    char b[64];
    ASSERT_EQ(zsinl(ZREADFILE, b, sizeof b), 0);
    // Copied now because zclose sets pid back to 0.
    int child = pid;
    EXPECT_EQ(zclose(ZREADFILE), -1);
    EXPECT_EQ(pexitstat, SIGKILL);  // the whole wait status of a signalled child
    EXPECT_EQ(zchkpid(static_cast<unsigned long>(child)), 0);
}

TEST_F(ZFile, OutputPipeFeedsCommandAndKeepsItsStatus) {
    ASSERT_EQ(zxcmd(ZWRITEFILE, "cat > piped; exit 3"), 1);
    EXPECT_STREQ(fullname, "(pipe)");
    EXPECT_EQ(zsoutl(ZWRITEFILE, "hello"), 0);
    EXPECT_EQ(zsout(ZWRITEFILE, "world"), 0);
    // The close waits for the command and passes on its failure, although the data was written in
    // full.
    EXPECT_EQ(zclose(ZWRITEFILE), -1);
    EXPECT_EQ(pexitstat, 3);
    EXPECT_EQ(get("piped"), "hello\nworld");

    ASSERT_EQ(zxcmd(ZWRITEFILE, "cat > ok"), 1);
    zsoutl(ZWRITEFILE, "fine");
    EXPECT_EQ(zclose(ZWRITEFILE), 1);
    EXPECT_EQ(pexitstat, 0);
}

TEST_F(ZFile, BusyChannelsAndRangesRefusePipes) {
    put("f", "x");
    // Reserved channels give 0 like busy ones, while a number out of range gives -1.
    EXPECT_EQ(zxcmd(ZCONSOLE, "true"), 0);
    EXPECT_EQ(zxcmd(ZSTDCHAN, "true"), 0);
    EXPECT_EQ(zxcmd(ZNCHANNELS, "true"), -1);
    ASSERT_EQ(zopeni(ZREADFILE, "f"), 1);
    EXPECT_EQ(zxcmd(ZREADFILE, "true"), 0);  // the open file is not lost
    EXPECT_EQ(zclose(ZREADFILE), 1);
}

TEST_F(ZFile, ShellCommands) {
    EXPECT_EQ(zshcmd("exit 0"), 1);
    EXPECT_EQ(pexitstat, 0);
    EXPECT_EQ(zshcmd("exit 5"), 0);
    EXPECT_EQ(pexitstat, 5);
    // zsyscmd returns the raw wait status with the exit code in the high byte, 512 here, whereas
    // zshcmd gives 1 or 0 and leaves the code in pexitstat.
    EXPECT_EQ(zsyscmd("exit 2"), 2 << 8);
    EXPECT_EQ(zsyscmd("touch made"), 0);
    EXPECT_TRUE(fs::exists("made"));
}

TEST_F(ZFile, NopushRefusesEveryCommand) {
    nopush = 1;
    EXPECT_EQ(zxcmd(ZREADFILE, "touch a"), -1);
    EXPECT_EQ(zxcmd(ZWRITEFILE, "touch b"), -1);
    EXPECT_EQ(zshcmd("touch c"), -1);
    EXPECT_EQ(zsyscmd("touch d"), -1);
    nopush = 0;
    // The return values alone would not prove that nothing ran; the missing files do.
    for (const char *f : {"a", "b", "c", "d"}) EXPECT_FALSE(fs::exists(f)) << f;
}

}  // namespace
