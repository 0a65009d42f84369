// Serial lock files in the lock directory: the format, live and stale
// holders, the older forms, devices given as links, and release.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "console_child.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "ptydriver.h"

namespace {

// A file that cannot be opened reads as an empty string, so a missing lock shows up as a failed
// comparison in the test.
std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The old file is unlinked first because a lock made by ttlock() has mode 0444, which an ordinary
// user could not open for writing. The new text also gets a fresh inode, so a hard link to the old
// lock keeps its own content.
void put(const std::string &path, const std::string &bytes) {
    unlink(path.c_str());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A process that is alive until the fixture ends, and the id of one that is not.
pid_t live_pid() {
    pid_t p = fork();
    if (p == 0) {
        pause();
        _exit(0);
    }
    return p;
}
pid_t dead_pid() {
    pid_t p = fork();
    if (p == 0) _exit(0);
    // Without this wait the child would remain a zombie, and kill() with signal 0 still finds a
    // zombie's id.
    waitpid(p, nullptr, 0);
    return p;
}

class LockFile : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    std::string dev, lock;
    pid_t holder = -1;
    void SetUp() override {
        ASSERT_EQ(ttglckdir(), std::string("/var/lock"));
        // The process id and the test's name go into the device name, so tests running side by
        // side do not collide in the shared lock directory.
        std::string name = "tvlk" + std::to_string(getpid()) + "_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dev = dir.file(name);
        dir.write(name, "");
        lock = "/var/lock/LCK.." + name;
        unlink(lock.c_str());
        quiet = 0;
        backgrd = 0;
    }
    void TearDown() override {
        // ttunlck() runs while the file still holds what the test left in it. The unlink then
        // removes a planted lock, such as the seized one that ttunlck() leaves in place.
        ttunlck();
        unlink(lock.c_str());
        // The check matters: holder is -1 when no process was started or fork failed, and kill(-1,
        // SIGKILL) would reach every process this user may signal.
        if (holder > 0) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
        }
    }
    static std::string pidtext(pid_t p) {
        char b[16];
        // Ten columns, right-aligned, then a newline: pid 1234 becomes six blanks, 1234 and the
        // line feed, 11 bytes in all.
        std::snprintf(b, sizeof b, "%10d\n", static_cast<int>(p));
        return b;
    }
};

TEST_F(LockFile, TakenInTheTextFormAndReleased) {
    ASSERT_EQ(ttlock(dev.c_str()), 0);
    EXPECT_EQ(haslock, 1);
    EXPECT_EQ(std::string(flfnam), lock);
    EXPECT_EQ(slurp(lock), pidtext(getpid()));
    struct stat st {};
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    char tmp[64];
    std::snprintf(tmp, sizeof tmp, "/var/lock/LTMP.%05d", static_cast<int>(getpid()));
    EXPECT_NE(access(tmp, F_OK), 0) << "the temporary file is gone";
    EXPECT_EQ(ttunlck(), 0);
    EXPECT_NE(access(lock.c_str(), F_OK), 0);
    EXPECT_EQ(haslock, 0);
}

TEST_F(LockFile, LiveHolderIsHonouredStaleOneRemoved) {
    holder = live_pid();
    put(lock, pidtext(holder));
    EXPECT_EQ(ttlock(dev.c_str()), -2);
    EXPECT_EQ(haslock, 0);
    EXPECT_EQ(slurp(lock), pidtext(holder)) << "a live holder's lock is left alone";

    pid_t gone = dead_pid();
    put(lock, pidtext(gone));
    int status = 0;
    // Taking the lock in a child lets its message be captured. The child's haslock does not come
    // back to this process, so the lock file has to be removed by hand below.
    std::string out = child_output([&] { return ttlock(dev.c_str()) == 0 ? 0 : 1; }, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Removing stale lock " + lock + " (pid " + std::to_string(gone) +
                       " terminated)"),
              std::string::npos)
        << out;
    unlink(lock.c_str());   // the child's

    put(lock, pidtext(getpid()));
    EXPECT_EQ(ttlock(dev.c_str()), 0) << "a lock naming this very process is taken over";
}

TEST_F(LockFile, OlderFormsAreRead) {
    struct Form {
        const char *what;
        std::string bytes;
        int pid;
    };
    int self = getpid();
    short s16 = static_cast<short>(1234);
    // The binary rows are in the machine's own byte order, as a program writing its pid raw would
    // leave them. Text of 3 bytes and a file of 40 bytes both give -1, although they hold digits.
    const Form forms[] = {
        {"binary int", std::string(reinterpret_cast<char *>(&self), 4), self},
        {"binary short", std::string(reinterpret_cast<char *>(&s16), 2), 1234},
        {"short text", "  4321\n", 4321},
        {"40 bytes", std::string(40, '7'), -1},
        {"3 bytes", "12\n", -1},
    };
    for (const auto &f : forms) {
        SCOPED_TRACE(f.what);
        put(lock, f.bytes);
        EXPECT_EQ(ttrpid(lock.c_str()), f.pid);
    }
    put(lock, std::string(40, '7'));
    EXPECT_EQ(ttchkpid(lock.c_str()), 1) << "an unreadable lock is honoured";
    EXPECT_EQ(ttlock(dev.c_str()), -2);
}

TEST_F(LockFile, LinkedDeviceIsLockedUnderBothNames) {
    std::string target = dev, link = dir.file("tvln" + std::to_string(getpid()));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    std::string lock1 = "/var/lock/LCK.." + link.substr(link.rfind('/') + 1);
    ASSERT_EQ(ttlock(link.c_str()), 0);
    EXPECT_EQ(std::string(flfnam), lock1);
    EXPECT_EQ(std::string(lock2), lock);
    struct stat a {}, b {};
    ASSERT_EQ(stat(lock1.c_str(), &a), 0);
    ASSERT_EQ(stat(lock.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino) << "the secondary lock is a hard link";
    ttunlck();
    EXPECT_NE(access(lock1.c_str(), F_OK), 0);
    EXPECT_NE(access(lock.c_str(), F_OK), 0);

    // The target held by a live process under its own name: the link is locked too.
    holder = live_pid();
    put(lock, pidtext(holder));
    EXPECT_EQ(ttlock(link.c_str()), -2);
    EXPECT_NE(access(lock1.c_str(), F_OK), 0) << "our primary lock is given back";
    EXPECT_EQ(ttrpid(flfnam), holder) << "flfnam names the lock that refused us";
    // TearDown() unlinks the target's lock but does not know this name, so it is cleared here in
    // case the check above failed.
    unlink(lock1.c_str());
}

TEST_F(LockFile, SeizedLockIsLeftWithAWarning) {
    ASSERT_EQ(ttlock(dev.c_str()), 0);
    holder = live_pid();
    put(lock, pidtext(holder));
    int status = 0;
    // The child inherits the held lock along with flfnam, so its ttunlck() goes through a real
    // release and finds another pid in the file.
    std::string out = child_output([&] { return ttunlck(); }, &status);
    EXPECT_NE(out.find("Warning - Lockfile " + lock + " seized by pid " + std::to_string(holder)),
              std::string::npos)
        << out;
    EXPECT_EQ(slurp(lock), pidtext(holder));
}

TEST_F(LockFile, LongNamesAndMissingDevices) {
    EXPECT_EQ(ttlock(dir.file("absent").c_str()), -1);
    // The device name fits the usual 255-byte limit for a file name, but "LCK.." in front makes 5
    // + 251 = 256, one too many, so the fixed name is used.
    std::string longname(251, 'n');
    dir.write(longname, "");
    ASSERT_EQ(ttlock(dir.file(longname).c_str()), 0);
    EXPECT_EQ(std::string(flfnam), "/var/lock/LCK..LOCKFILE_NAME_TOO_LONG");
    ttunlck();
}

}  // namespace
