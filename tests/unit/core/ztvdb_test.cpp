// The session database on a temporary file: slot choice among live, dead and torn slots,
// the lock file and its stale and live holders, and the field layout of state updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <csignal>
#include <cstdio>
#include <vector>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/globals.h"
#include "core/vxstring.h"
#include "core/ztvdb.h"
#include "ptydriver.h"

namespace {

// A pid that no process has: a child that has been reaped.
long deadpid() {
    pid_t p = fork();
    if (p == 0) _exit(0);
    waitpid(p, nullptr, 0);
    return p;
}

std::string slot(int flags, long pid, long ip) {
    char rec[DBSLOTSIZ];
    std::memset(rec, ' ', sizeof rec);
    dbputnum(DB_FLAGS, flags, rec);
    dbputnum(DB_PID, pid, rec);
    dbputnum(DB_IP, ip, rec);
    return std::string(rec, sizeof rec);
}

class SessionDb : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    void SetUp() override {
        dbclose();
        makestr(&dbdir, (dir.path() + "/").c_str());
        makestr(&dbfile, dir.file("ztvd.db").c_str());
        mypid = getpid();
        myip = 0x7F000001;
        vxstrncpy(myhexip, "7f000001", sizeof myhexip);
        dblockwait = 16;
    }
    void TearDown() override { dbclose(); }
    std::string db() const { return dir.read("ztvd.db"); }
    std::string field(int slotno, int f) const {
        std::string d = db();
        return d.substr(static_cast<size_t>(slotno) * DBSLOTSIZ + dbfld[f].off, dbfld[f].len);
    }
};

TEST_F(SessionDb, TakesTheFirstFreeSlotAndCutsWhatIsLeft) {
    const long live = getppid(), dead = deadpid();
    struct Case {
        const char *what;
        std::string content;
        int slot;
        size_t size;   // slots in the file afterwards
    };
    const Case cases[] = {
        {"empty file", "", 0, 1},
        {"dead between live", slot(1, live, 1) + slot(1, dead, 1) + slot(1, live, 1), 1, 3},
        {"all live", slot(1, live, 1) + slot(5, live, 1), 2, 3},
        {"free slot", slot(0, 0, 0) + slot(1, live, 1), 0, 2},
        {"torn end", slot(1, live, 1) + std::string(100, 'x'), 1, 2},
        {"free tail is cut", slot(1, live, 1) + slot(0, 0, 0) + slot(0, 0, 0) + slot(0, 0, 0), 1, 2},
        {"garbage slot", slot(1, live, 1) + std::string(DBSLOTSIZ, '\0'), 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dbclose();
        dir.write("ztvd.db", c.content);
        EXPECT_EQ(getslot(), c.slot);
        EXPECT_EQ(ztvdbopen, 1);
        EXPECT_EQ(db().size(), c.size * DBSLOTSIZ);
        EXPECT_EQ(field(c.slot, DB_FLAGS), "0001");
        char pidhex[20];
        std::snprintf(pidhex, sizeof pidhex, "%016lX", mypid);
        EXPECT_EQ(field(c.slot, DB_PID), pidhex);
        EXPECT_EQ(dbgetnum(DB_PID), mypid);
        EXPECT_EQ(field(c.slot, DB_INFO).substr(0, 5), "INIT ");
        EXPECT_NE(access(lcknam, F_OK), 0) << "the lock is gone";
        EXPECT_NE(access(tmplck, F_OK), 0) << "the temporary lock is gone";
    }
}

// Only the daemon's own regular file, with one link and not writable by others, is used;
// anything else is left as it is and the session goes on without a slot.
TEST_F(SessionDb, RefusesWhatIsNotItsOwnFile) {
    const std::string db = dir.file("ztvd.db"), other = dir.file("other");
    struct Case {
        const char *what;
        std::function<bool()> make;   // false: this case cannot be made here
    };
    const Case cases[] = {
        {"a FIFO", [&] { return mkfifo(db.c_str(), 0660) == 0; }},
        {"a symbolic link", [&] { dir.write("other", ""); return symlink(other.c_str(), db.c_str()) == 0; }},
        {"a hard link", [&] { dir.write("other", ""); return link(other.c_str(), db.c_str()) == 0; }},
        {"writable by others", [&] { dir.write("ztvd.db", ""); return chmod(db.c_str(), 0666) == 0; }},
        {"another user's", [&] {
             dir.write("ztvd.db", "");
             return geteuid() == 0 && chown(db.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dbclose();
        unlink(db.c_str());
        unlink(other.c_str());
        if (!c.make()) {
            EXPECT_NE(geteuid(), 0u) << "could not make the file";
            continue;
        }
        struct stat was {};
        ASSERT_EQ(lstat(db.c_str(), &was), 0);
        EXPECT_EQ(getslot(), -1);
        EXPECT_EQ(ztvdbopen, 0);
        EXPECT_EQ(updslot(0), 0);   // nothing is written later either
        struct stat now {};
        ASSERT_EQ(lstat(db.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_size, was.st_size);
        EXPECT_EQ(access(other.c_str(), F_OK) == 0 ? dir.read("other") : "", "");
        EXPECT_NE(access(lcknam, F_OK), 0) << "the lock is gone";
    }
    unlink(db.c_str());
    EXPECT_EQ(getslot(), 0);   // a file of its own is made and used
    struct stat st {};
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0007, 0u);
}

TEST_F(SessionDb, NumbersReadBackInEitherCase) {
    char rec[DBSLOTSIZ];
    std::memset(rec, ' ', sizeof rec);
    std::memcpy(rec + dbfld[DB_PID].off, "  00000000abCDef", 16);
    EXPECT_EQ(dbgetnum(DB_PID, rec), 0xabcdefL);
    std::memcpy(rec + dbfld[DB_PID].off, "123456789ABCDEF0", 16);   // at most 8 digits
    EXPECT_EQ(dbgetnum(DB_PID, rec), 0x12345678L);
    dbputnum(DB_STATE, 0x1ab, rec);
    EXPECT_EQ(std::string(rec + 12, 4), "01AB");
}

TEST_F(SessionDb, StateDirectoryAndFreeFields) {
    dir.write("ztvd.db", "");
    ASSERT_EQ(getslot(), 0);
    EXPECT_EQ(slotstate(7, "REMOTE CD", "/tmp", nullptr), 0);
    EXPECT_EQ(field(0, DB_STATE), "0007");
    EXPECT_EQ(field(0, DB_ILEN), "000F");
    EXPECT_EQ(field(0, DB_INFO), "REMOTE CD /tmp " + std::string(1024 - 15, ' '));
    EXPECT_EQ(slotdir("/srv/anon", "/pub/"), 0);
    EXPECT_EQ(field(0, DB_DLEN), "000E");
    EXPECT_EQ(field(0, DB_DIR).substr(0, 15), "/srv/anon/pub/ ");
    EXPECT_EQ(slotdir("/srv/anon/", "/pub/"), 0);   // a jail's root and a path in it
    EXPECT_EQ(field(0, DB_DIR).substr(0, 15), "/srv/anon/pub/ ");
    // A part that does not fit is left out with everything after it.
    std::string big(1020, 'a');
    EXPECT_EQ(slotstate(1, "SEND", big.c_str(), "x"), 0);
    EXPECT_EQ(field(0, DB_ILEN), "0400");
    EXPECT_EQ(field(0, DB_INFO), "SEND " + std::string(1019, ' '));
    // Control characters a client typed never reach the file.
    EXPECT_EQ(slotstate(1, "GET", "a\033[2Jb\n", nullptr), 0);
    EXPECT_EQ(field(0, DB_INFO).substr(0, 12), "GET a_[2Jb_ ");

    myflags = DBF_INUSE | DBF_LOGGED | DBF_USER;
    EXPECT_EQ(freeslot(mydbslot), 0);
    EXPECT_EQ(field(0, DB_FLAGS), "0002");
    myflags = DBF_INUSE | DBF_LOGGED;
    EXPECT_EQ(freeslot(mydbslot), 0);
    EXPECT_EQ(field(0, DB_FLAGS), "0000");
    dbclose();
    EXPECT_EQ(slotstate(1, "x", nullptr, nullptr), -1);
    EXPECT_EQ(freeslot(0), 0);
    EXPECT_EQ(mystate, 1);
}

TEST_F(SessionDb, StaleLockOfThisHostIsRemoved) {
    std::string lock = dir.file("ztvd.lck");
    for (const char *hex : {"7f000001", "7F000001"}) {
        SCOPED_TRACE(hex);
        dbclose();
        char line[64];
        std::snprintf(line, sizeof line, "%s:%010ld\n", hex, deadpid());
        dir.write("ztvd.lck", line);
        dblockwait = 1;
        EXPECT_GE(getslot(), 0);
        EXPECT_NE(access(lock.c_str(), F_OK), 0);
    }
}

TEST_F(SessionDb, LiveOrForeignLockIsWaitedForThenGivenUp) {
    std::string lock = dir.file("ztvd.lck");
    char line[64];
    // A live holder (our parent), and a lock of another computer whose pid means nothing here.
    for (const std::string &holder : {std::string("7f000001:") + std::to_string(getppid()),
                                      std::string("0a000002:") + std::to_string(deadpid())}) {
        SCOPED_TRACE(holder);
        dbclose();
        std::snprintf(line, sizeof line, "%s\n", holder.c_str());
        dir.write("ztvd.lck", line);
        dblockwait = 1;
        EXPECT_EQ(getslot(), -1);
        EXPECT_EQ(ztvdbopen, 0);
        EXPECT_EQ(dir.read("ztvd.lck"), line) << "someone else's lock is left alone";
        EXPECT_NE(access(tmplck, F_OK), 0);
    }
}

TEST_F(SessionDb, ALockWhoseInodeIsFlockedIsNeverRemoved) {
    // A holder of a fresh lock that looks stale (its recorded pid is gone) but whose inode
    // is still flocked: the lock is taken by someone alive and must stay.
    std::string lock = dir.file("ztvd.lck");
    char line[64];
    std::snprintf(line, sizeof line, "7f000001:%010ld\n", deadpid());
    dir.write("ztvd.lck", line);
    int fd = open(lock.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    dblockwait = 1;
    EXPECT_EQ(getslot(), -1);
    EXPECT_EQ(access(lock.c_str(), F_OK), 0);
    close(fd);
    EXPECT_GE(getslot(), 0);   // released: now it is stale
}

TEST_F(SessionDb, ConcurrentProcessesGetDistinctSlots) {
    dir.write("ztvd.db", "");
    constexpr int N = 12;
    int pipes[N][2];
    pid_t kids[N];
    for (int i = 0; i < N; i++) {
        ASSERT_EQ(pipe(pipes[i]), 0);
        kids[i] = fork();
        if (kids[i] == 0) {
            close(pipes[i][0]);
            dbclose();
            mypid = getpid();
            int s = getslot();
            char c = static_cast<char>(s);
            if (write(pipes[i][1], &c, 1) != 1) _exit(2);
            for (;;) pause();   // alive, holding the slot, until killed
        }
        close(pipes[i][1]);
    }
    std::vector<int> got;
    for (int i = 0; i < N; i++) {
        char c = -1;
        ASSERT_EQ(read(pipes[i][0], &c, 1), 1);
        got.push_back(c);
    }
    std::sort(got.begin(), got.end());
    for (int i = 0; i < N; i++) EXPECT_EQ(got[static_cast<size_t>(i)], i);
    for (int i = 0; i < N; i++) {
        kill(kids[i], SIGKILL);
        waitpid(kids[i], nullptr, 0);
        close(pipes[i][0]);
    }
    EXPECT_EQ(db().size(), static_cast<size_t>(N) * DBSLOTSIZ);
    // Their processes are gone: the next one takes slot 0 and the tail is cut.
    EXPECT_EQ(getslot(), 0);
    EXPECT_EQ(db().size(), static_cast<size_t>(DBSLOTSIZ));
}

}  // namespace
