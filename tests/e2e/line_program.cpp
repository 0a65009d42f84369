// The program itself on a line given on its command line (-l, -b): a socat
// pty pair stands for the serial cable.
#include <fstream>
#include <sstream>

#include "core/ttline.h"
#include "line_pair.h"

namespace {

using e2e::PtyProcess;

// The lock is named after the last part of the path: /tmp/x/ttyA1 gives /var/lock/LCK..ttyA1.
std::string lockname(const std::string &dev) {
    return "/var/lock/LCK.." + dev.substr(dev.rfind('/') + 1);
}

// A file that cannot be opened gives an empty string, so a missing lock shows up as a failed
// comparison.
std::string slurp(const std::string &path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class ProgramLine : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    // Declared after dir because it needs the directory's path; members are destroyed in reverse,
    // so socat is stopped before the directory goes.
    SocatPair pair{dir.path()};
    void SetUp() override { ASSERT_TRUE(pair.ready()) << "socat did not start"; }
    void TearDown() override {
        ttclos(0);
        unlink(lockname(pair.a()).c_str());
    }
};

TEST_F(ProgramLine, OpensTheLineAtTheSpeedAndReleasesItAtExit) {
    PtyProcess p({e2e::build_path(), "-Y", "-l", pair.a(), "-b", "19200"});
    ASSERT_TRUE(p.expect("Tolvex>")) << p.output();
    char pidtext[16];
    // The lock file holds the process number right-aligned in ten columns and a newline: 4321 is
    // written as six spaces, 4321 and the line end.
    std::snprintf(pidtext, sizeof pidtext, "%10d\n", static_cast<int>(p.pid()));
    EXPECT_EQ(slurp(lockname(pair.a())), pidtext) << "the program holds the lock";
    EXPECT_NE(stty(pair.a()).find("speed 19200 baud"), std::string::npos);
    // Lets EXIT go straight through although the line is still open.
    p.sendline("set exit warning off");
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
    EXPECT_NE(access(lockname(pair.a()).c_str(), F_OK), 0) << "released at exit";
}

TEST_F(ProgramLine, RefusalsReachTheUser) {
    {
        // The speed is refused at startup, so the program prints the message and exits with 1
        // without reaching a prompt.
        PtyProcess p({e2e::build_path(), "-Y", "-l", pair.a(), "-b", "1000"});
        EXPECT_TRUE(p.expect("unsupported transmission rate")) << p.output();
        EXPECT_EQ(p.wait_exit(10000), 1);
    }
    EXPECT_NE(access(lockname(pair.a()).c_str(), F_OK), 0) << "no lock left behind";

    // This process holds the line: the program finds it locked.
    int lcl = 1;
    // The open is made by the test process itself, so the lock carries its own number, the one the
    // message below must name.
    ASSERT_EQ(ttopen(pair.a().c_str(), &lcl, 0, 0), 0);
    {
        PtyProcess p({e2e::build_path(), "-Y", "-l", pair.a()});
        EXPECT_TRUE(p.expect("Locked by process " + std::to_string(getpid()))) << p.output();
        EXPECT_EQ(p.wait_exit(10000), 1);
    }
    // Gives up the lock held since the ttopen above, before the last case starts.
    ttclos(0);

    PtyProcess p({e2e::build_path(), "-Y", "-l", "/etc/hostname"});
    EXPECT_TRUE(p.expect("/etc/hostname is not a terminal device")) << p.output();
    EXPECT_EQ(p.wait_exit(10000), 1);
}

}  // namespace
