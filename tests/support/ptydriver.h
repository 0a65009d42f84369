// End-to-end driver: runs a program on a pseudo-terminal (or on plain pipes), writes
// keystrokes, waits for text with a timeout and collects the exit status.
#pragma once

#include <string>
#include <vector>
#include <sys/types.h>

namespace e2e {

// True where the suite runs with its test peers installed: as root, `make test` installs
// every package scripts/install-deps.sh names, so a missing peer is a fault of the set-up.
bool peers_required();

// Held while a test adds, changes or removes local accounts: account changes of parallel
// test processes (and of a second copy of the suite) never interleave, so none of them
// meets another's half-made account or the record of a just-reused user id.
class AccountLock {
  public:
    AccountLock();
    ~AccountLock();
    AccountLock(const AccountLock &) = delete;
    AccountLock &operator=(const AccountLock &) = delete;

  private:
    int fd_;
};

// A short tag for names that must be unique on the machine (accounts): the process id and
// a random part, so that a name left behind by a process that died is never met again.
std::string unique_tag();

// For a pseudo-terminal just made and reached through `link`, a name the caller just
// chose: removes the lock files of the device (LCK..N for /dev/pts/N) and of the link's
// name.  Nothing can hold a lock on a terminal that did not exist a moment ago; one found
// there was left by a program killed before it could remove it (the link's name holds the
// test's process id, which comes round again), and the process id in it may by now belong
// to another process, which would make the lock look held.
void clear_stale_pty_lock(const std::string &link);

// The built program and its personality links.
std::string build_path(const std::string &name = "tolvex");
std::string source_path(const std::string &rel);

// A temporary directory, removed with its contents when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    void write(const std::string &name, const std::string &text) const;
    std::string read(const std::string &name) const;

  private:
    std::string path_;
};

struct RunOptions {
    std::vector<std::string> env;   // "NAME=value" added to (or replacing in) the environment
    std::string cwd;                // working directory, empty for the current one
    std::string home;               // HOME; empty for a fresh temporary directory
    int rows = 24, cols = 80;
};

// A program running on the slave side of a pseudo-terminal.
class PtyProcess {
  public:
    static constexpr int kSafetyMs = 20000;
    PtyProcess(const std::vector<std::string> &argv, const RunOptions &opt = {});
    ~PtyProcess();
    PtyProcess(const PtyProcess &) = delete;
    PtyProcess &operator=(const PtyProcess &) = delete;

    bool started() const { return pid_ > 0; }
    void send(const std::string &keys);          // written as typed
    void sendline(const std::string &line) { send(line + "\r"); }
    // Waits until `text` appears in the output after the last consumed point; on success the
    // consumed point moves past it. False on timeout or when the program exits first.
    // The default time is only a safety net, generous for a loaded machine: a test that
    // checks that something does not come uses drain() or a time of its own.
    bool expect(const std::string &text, int timeout_ms = kSafetyMs);
    // Reads whatever arrives within the time (for checking that something does not appear).
    void drain(int ms);
    const std::string &output() const { return out_; }       // everything seen so far
    std::string pending() const { return out_.substr(mark_); } // not yet consumed by expect
    // Waits for the program to end: its exit code, 128 + signal when killed, -1 on timeout.
    int wait_exit(int timeout_ms = kSafetyMs);
    pid_t pid() const { return pid_; }
    int master_fd() const { return master_; }     // the terminal's master side (its modes)
    void interrupt();                              // Ctrl-C typed at the terminal

  private:
    bool pump(int timeout_ms);
    pid_t pid_ = -1;
    int master_ = -1;
    int status_ = -1;
    bool exited_ = false;
    std::string out_;
    size_t mark_ = 0;
    std::string home_;
    TempDir *tmphome_ = nullptr;
};

// Runs a program to the end without a terminal: stdin from `input`, stdout and stderr
// together into the result.
struct RunResult {
    int status = -1;      // exit code, 128 + signal, -1 on timeout
    std::string output;
};
RunResult run(const std::vector<std::string> &argv, const std::string &input = "",
              const RunOptions &opt = {}, int timeout_ms = 20000);

}  // namespace e2e

// Ends a test whose peer (a daemon, a package, a helper) is missing: a failure where the
// peers are required, a skip elsewhere.  For a test body or SetUp (gtest included).
#define E2E_MISSING_PEER(why)                                                              \
    do {                                                                                   \
        if (e2e::peers_required()) FAIL() << (why) << " (scripts/install-deps.sh)";        \
        GTEST_SKIP() << (why);                                                             \
    } while (0)
