// FILE channels and OPEN as scripts use them: writes checked byte for byte, the quiet
// failures, the channel table under a low open-file limit, OPEN on files and pipes, and
// OPEN HOST to a listener on 127.0.0.1.
#include "closedport.h"
#include "line_pair.h"
#include "net_tcp.h"
#include "script_run.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using e2e::build_path;
using e2e::RunOptions;
using e2e::ScriptRun;

namespace {

TEST(FileChannels, WritesPaddingAndSwitchErrors) {
    ScriptRun s;
    auto r = s.run("file open /write \\%w out.bin\n"
                   "file write /size:5 /rpad:42 \\%w ab\n"
                   "file write /size:5 /lpad:48 \\%w ab\n"
                   "file write /size:2 \\%w abcdef\n"
                   "file write /lpad:48 \\%w ab\n"
                   "file write /size:3 \\%w a\n"
                   "file write /string \\%w {  s  }\n"
                   "file write /character \\%w xyz\n"
                   "file write /character \\%w\n"
                   "file write /size:40000 \\%w ab\n"
                   "file write /size:-1 \\%w ab\n"
                   "file write /size \\%w ab\n"
                   "file write /string:3 \\%w ab\n"
                   "fclose \\%w\n"
                   "fwrite \\%w x\n");
    // The explicit length keeps the NUL bytes, at which a plain literal would end. The pieces are
    // ab***, 000ab, ab cut to two, ab with a line end (a pad without a size adds nothing), a with
    // two NULs, the five characters around s, x, and one NUL for /CHARACTER without text:
    // 5+5+2+3+3+5+1+1 = 25.
    EXPECT_EQ(s.dir.read("out.bin"), std::string("ab***000ababab\na\0\0  s  x\0", 25));
    EXPECT_EQ(r.output, s.failed("?Buffer overflow", 10) +
                            s.failed("?Channel 0 WRITE error: Parameter out of range", 11) +
                            s.failed("?This switch requires an argument", 12) +
                            s.failed("?This switch does not take an argument", 13) +
                            s.failed("?Channel 0 WRITE error: File not open", 15));
}

TEST(FileChannels, ReadCountSeekAndStatus) {
    ScriptRun s;
    // Seven lines of three bytes each, so 21 bytes in all, which makes the positions below easy to
    // check.
    s.dir.write("in.txt", "l1\nl2\nl3\nl4\nl5\nl6\nl7\n");
    auto r = s.run("fopen \\%r in.txt\n"
                   "fcount /lines \\%r\n"
                   "echo count=\\v(f_count)\n"
                   "fcount /list \\%r\n"
                   "fread \\%r\n"
                   "fread \\%r\n"
                   "fread \\%r\n"
                   "fseek /line \\%r +2\n"
                   "fread \\%r \\%x\n"
                   "echo [\\%x] \\f_line(\\%r)\n"
                   "fseek \\%r 4\n"
                   "fseek \\%r -10\n"
                   "status\n"
                   "echo \\v(f_error) \\f_pos(\\%r)\n"
                   "fseek /absolute \\%r -10\n"
                   "status\n"
                   "echo \\f_pos(\\%r)\n"
                   "fseek /line \\%r last\n"
                   "fread \\%r\n"
                   "fread \\%r\n"
                   "status\n"
                   "fseek /line \\%r 99\n"
                   "status\n"
                   "fstatus \\%r\n"
                   "fstatus 12\n"
                   "status\n"
                   "fclose all\n"
                   "fclose all\n"
                   "status\n"
                   "fopen 12 in.txt\n"
                   "fopen /read /append \\%y in.txt\n"
                   "file\n");
    // After three reads the channel stands before l4, so +2 skips l4 and l5 and the next read
    // gives l6. The refused relative seek from byte 4 leaves the position at 4, while the refused
    // /ABSOLUTE one leaves it at 0. A read past l7 fails, and a second FCLOSE ALL with nothing
    // open still succeeds.
    EXPECT_EQ(r.output,
              "count=7\n 21 bytes\nl1\nl2\nl3\n[l6] 6\n FAILURE\n-5 4\n FAILURE\n0\nl7\n"
              " FAILURE\n FAILURE\n"
              "Channel 0:    Open\n File:        " + s.dir.file("in.txt") +
                  "\n Modes:       /READ [EOF]\n Size:        21\n At byte:     21\n"
                  "Channel 12:   Not open\n FAILURE\n SUCCESS\n" +
                  s.failed("?Variable name required", 30) +
                  s.failed("?OPEN failed - in.txt: Illegal combination of OPEN modes", 31) +
                  s.failed("?File operation required", 32));
}

// Channel numbers run to the limit the process has; opening past it says so, and CLOSE
// ALL gives every channel back.
TEST(FileChannels, TheTableUnderALowLimit) {
    ScriptRun s;
    // The script opens itself again and again until the table is full. The failed open leaves \%c
    // alone, so it still holds the last channel given out. f_max is read before the first open
    // too, where it is -2.
    s.dir.write("main.tv", "echo before=\\v(f_max)\n"
                           "while true {\n"
                           "  file open \\%c main.tv\n"
                           "  if fail break\n"
                           "}\n"
                           "echo max=\\v(f_max) last=\\%c\n"
                           "file close all\n"
                           "file open \\%c main.tv\n"
                           "echo again=\\%c\n"
                           "echo \\f_status(15)\n"
                           "echo \\f_status(\\v(f_max))\n");
    RunOptions o;
    o.cwd = s.dir.path();
    // The limit is set in a shell that then becomes the program through exec, so it holds for this
    // run and not for the test process.
    auto r = e2e::run({"/bin/sh", "-c", "ulimit -n 30 && exec '" + build_path() +
                                            "' -Y + main.tv"}, "", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("before=-2\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(": Too many files open\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("max=16 last=15\n"), std::string::npos) << r.output;
    // The first 0 is the number of the channel opened after CLOSE ALL; the second is
    // \f_status(15), a channel in range but closed.
    EXPECT_NE(r.output.find("again=0\n0\n"), std::string::npos) << r.output;
    // Channels run to f_max - 1: f_max itself is out of range.
    EXPECT_NE(r.output.find("?<ERROR:ARG_OUT_OF_RANGE:\\f_status()>"), std::string::npos)
        << r.output;
    // A higher limit must give a larger table. The open comes first because f_max reads as -2
    // until then, and the single quotes keep the shell from touching the backslashes.
    auto big = e2e::run({"/bin/sh", "-c", "ulimit -n 1024 && exec '" + build_path() +
                                              "' -Y -C 'file open \\%c /dev/null, echo "
                                              "\\v(f_max), exit'"}, "", o);
    EXPECT_EQ(big.output, "1006\n");
}

TEST(OpenCommand, FilesAndPipes) {
    ScriptRun s;
    s.dir.write("in.txt", "bravo\nalpha\ncharlie\n");
    // The 6 on the first OPEN READ limits the line length, so charlie comes back as charli. The
    // refused second open must leave the first file readable.
    auto r = s.run("open read in.txt 6\n"
                   "open read in.txt\n"
                   "read \\%a\n"
                   "read \\%b\n"
                   "read \\%c\n"
                   "echo [\\%a][\\%b][\\%c]\n"
                   "close read\n"
                   "open read in.txt 0\n"
                   "open read in.txt 80\n"
                   "close read\n"
                   "open !read sort in.txt\n"
                   "read \\%a\n"
                   "read \\%b\n"
                   "read \\%c\n"
                   "read \\%d\n"
                   "status\n"
                   "echo [\\%a][\\%b][\\%c]\n"
                   "open !write cat > piped.txt\n"
                   "writeln file hello\n"
                   "close write\n"
                   "open write .\n"
                   "open append new.txt\n"
                   "open write other.txt\n"
                   "writeln file x\n"
                   "close write\n"
                   "open\n");
    // SORT yields three lines, so the fourth read fails. The OPEN READ with 0 leaves nothing open,
    // which is why the one with 80 passes without a message.
    EXPECT_EQ(r.output, s.failed("?Read file already open", 2) + "[bravo][alpha][charli]\n" +
                            s.failed("?Positive number required", 8) +
                            " FAILURE\n[alpha][bravo][charlie]\n" +
                            s.failed("?Sorry, . is a directory name", 21) +
                            s.failed("?Write/Append file already open", 23) +
                            s.failed("?Mode required", 26));
    EXPECT_EQ(s.dir.read("piped.txt"), "hello\n");
    // The refused OPEN WRITE other.txt leaves new.txt as the write file, so x lands there.
    EXPECT_EQ(s.dir.read("new.txt"), "x\n");
}

TEST(OpenCommand, PipesRefusedWithoutShellAccess) {
    ScriptRun s;
    s.dir.write("main.tv", "open !read echo hi > made.txt\nstatus\n"
                           "open !write cat > made.txt\nstatus\n");
    RunOptions o;
    o.cwd = s.dir.path();
    // This setting takes shell access away; both pipe forms must then be refused.
    o.env = {"VX_NOPUSH=1"};
    auto r = e2e::run({build_path(), "-Y", "+", s.dir.file("main.tv")}, "", o);
    EXPECT_EQ(r.output, "?Read from pipe disabled\n FAILURE\n?Write to pipe disabled\n FAILURE\n");
    // A shell would create made.txt for the redirection even before running the command, so its
    // absence shows that no shell was started.
    EXPECT_NE(access(s.dir.file("made.txt").c_str(), F_OK), 0);
}

// OPEN HOST connects as SET HOST does; a refused connection leaves the protocol setting as
// it was.
TEST(OpenCommand, HostToAListener) {
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(ls, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero here, so the kernel picks a free port; getsockname() below reads back
    // which one.
    ASSERT_EQ(bind(ls, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // The test does not call accept(): the kernel completes a connection while it waits in the
    // backlog, and that is enough for OPEN HOST to succeed.
    ASSERT_EQ(listen(ls, 4), 0);
    socklen_t al = sizeof a;
    getsockname(ls, reinterpret_cast<sockaddr *>(&a), &al);
    const int port = ntohs(a.sin_port);
    const e2e::ClosedPort refusing;
    const int dead = refusing.number();
    ScriptRun s;
    // The refused port is tried first, so the open that follows also shows that the failure did
    // not spoil the next connection.
    auto r = s.run("open host 127.0.0.1 " + std::to_string(dead) +
                   " /raw-socket\nstatus\n"
                   "open host 127.0.0.1 " + std::to_string(port) + " /raw-socket\nstatus\n");
    close(ls);
    auto f = r.output.find(" FAILURE\n");
    EXPECT_NE(f, std::string::npos) << r.output;
    // The search starts at the failure, so SUCCESS counts only when it comes after it. With no
    // failure found, f is npos and this check fails as well.
    EXPECT_NE(r.output.find(" SUCCESS\n", f), std::string::npos) << r.output;
}

// OPEN LINE and OPEN PORT open a device as SET LINE does: what OUTPUT sends arrives at the
// far end of the pair.
TEST(OpenCommand, LineAndPortOnAPtyPair) {
    for (const char *kw : {"line", "port"}) {
        ScriptRun s;
        // The pair is declared after the ScriptRun whose directory it uses, so it is destroyed
        // first, while that directory still exists.
        SocatPair pair(s.dir.path());
        ASSERT_TRUE(pair.ready());
        ASSERT_GE(pair.far(), 0);
        // The last OPEN LINE names a device that does not exist, so the output has to end in
        // FAILURE even though the earlier open worked.
        auto r = s.run(std::string("set carrier-watch off\nopen ") + kw + " " + pair.a() +
                       "\nstatus\noutput hello-" + kw + "\nopen line /nonexistent/tty\nstatus\n");
        EXPECT_NE(r.output.find(" SUCCESS\n"), std::string::npos) << r.output;
        EXPECT_TRUE(r.output.ends_with(" FAILURE\n")) << r.output;
        // The text hello- has 6 characters, so 10 bytes are expected for line as well as for port.
        EXPECT_EQ(pair.receive(6 + std::strlen(kw)), std::string("hello-") + kw);
    }
}

}  // namespace
