/*
 * Runs programs for tests in two ways: PtyProcess keeps one on a pseudo-terminal for a
 * step-by-step dialogue, while run() feeds one through pipes and returns its output and status.
 * Both build the argument pointers before the fork, prepare the child with child_env and translate
 * its wait status with decode_status. PtyProcess reads through pump, which appends to out_, and
 * expect moves mark_ forward through that text, so output picked up during send or wait_exit is
 * still there for a later expect. The remaining helpers supply temporary directories, unique names
 * and lock handling.
 */
#include "ptydriver.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace e2e {

namespace {

// A test process writing to a peer that has gone gets EPIPE, which every driver takes as
// the peer's end, instead of dying of SIGPIPE.  A handler rather than SIG_IGN: a caught
// signal goes back to its default across exec, so the programs the tests start keep
// theirs.
void pipeseen(int) {}
// The initialiser installs the handler during static initialisation; the variable exists only to
// make that happen.
[[maybe_unused]] const bool pipeguard = [] {
    struct sigaction sa {};
    sa.sa_handler = pipeseen;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return sigaction(SIGPIPE, &sa, nullptr) == 0;
}();

}  // namespace

bool peers_required() { return geteuid() == 0; }

// flock waits until the current holder lets go. O_CLOEXEC keeps the descriptor out of programs
// started meanwhile, which would otherwise hold the lock on after the destructor's close.
AccountLock::AccountLock() : fd_(open("/run/tolvex-test-accounts.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
}

AccountLock::~AccountLock() {
    if (fd_ >= 0) close(fd_);
}

void clear_stale_pty_lock(const std::string &link) {
    char dev[PATH_MAX];
    // Locks are touched only when the link resolves to a /dev/pts terminal. The prefix is 9
    // characters long, so dev + 9 is the bare number.
    if (!realpath(link.c_str(), dev) || std::strncmp(dev, "/dev/pts/", 9) != 0) return;
    unlink((std::string("/var/lock/LCK..") + (dev + 9)).c_str());
    unlink((std::string("/var/lock/LCK..") + link.substr(link.rfind('/') + 1)).c_str());
}

std::string unique_tag() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    std::random_device rd;
    std::string t = std::to_string(getpid());
    for (int i = 0; i < 3; i++) t += letters[rd() % 26];
    return t;
}

std::string build_path(const std::string &name) { return std::string(TOLVEX_BUILD_DIR) + "/" + name; }
std::string source_path(const std::string &rel) { return std::string(TOLVEX_SOURCE_DIR) + "/" + rel; }

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tolvex-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) std::abort();
    path_ = buf.data();
}

TempDir::~TempDir() {
    // The error_code form reports a failed removal without throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string &name, const std::string &text) const {
    std::ofstream f(file(name), std::ios::binary);
    f << text;
}

std::string TempDir::read(const std::string &name) const {
    std::ifstream f(file(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

static int decode_status(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    // The shell's convention: a program killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

// Called in the child, so the parent's environment stays as it was. The entries of opt.env come
// after the defaults and can override HOME or TERM; one without '=' removes that variable, and a
// value may itself contain '='.
static void child_env(const RunOptions &opt, const std::string &home) {
    setenv("HOME", home.c_str(), 1);
    setenv("TERM", "vt100", 1);
    unsetenv("UTOLVEX.INI");
    unsetenv("UTOLVEX_INI");
    for (const auto &e : opt.env) {
        auto eq = e.find('=');
        if (eq == std::string::npos) unsetenv(e.c_str());
        else setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // Status 126 tells a failed chdir from the 127 of a failed exec.
    if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0) _exit(126);
}

// The pointers lead into the caller's strings, which must stay alive and unchanged until the exec.
static std::vector<char *> cargv(const std::vector<std::string> &argv) {
    std::vector<char *> v;
    for (const auto &a : argv) v.push_back(const_cast<char *>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

PtyProcess::PtyProcess(const std::vector<std::string> &argv, const RunOptions &opt) {
    if (opt.home.empty()) {
        tmphome_ = new TempDir();
        home_ = tmphome_->path();
    } else {
        home_ = opt.home;
    }
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(opt.rows);
    ws.ws_col = static_cast<unsigned short>(opt.cols);
    auto av = cargv(argv);
    // argv[0] may be a path: exec it directly, so personality links keep their names.
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
        child_env(opt, home_);
        execv(av[0], av.data());
        _exit(127);
    }
    // Non-blocking, so that a full terminal queue makes send() read output instead of hanging.
    if (master_ >= 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
    // A process already reaped by wait_exit must not be signalled, as its id may belong to another
    // by now.
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        int st;
        waitpid(pid_, &st, 0);
    }
    if (master_ >= 0) close(master_);
    delete tmphome_;
}

void PtyProcess::send(const std::string &keys) {
    size_t off = 0;
    while (off < keys.size()) {
        ssize_t n = ::write(master_, keys.data() + off, keys.size() - off);
        // The program may itself be stuck writing output nobody reads; pumping here lets both
        // sides go on.
        if (n > 0) off += static_cast<size_t>(n);
        else if (n < 0 && (errno == EAGAIN || errno == EINTR)) pump(10);
        else break;
    }
}

// The terminal turns this byte into SIGINT only while its signal characters are enabled; in raw
// mode the program reads it as input.
void PtyProcess::interrupt() { send("\x03"); }

// Reads what is available within timeout_ms; false when nothing more can come.
bool PtyProcess::pump(int timeout_ms) {
    if (master_ < 0) return false;
    struct pollfd p { master_, POLLIN, 0 };
    int r = poll(&p, 1, timeout_ms);
    // A timeout returns true, since more may still come.
    if (r <= 0) return r == 0;
    char buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
        out_.append(buf, static_cast<size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;   // EIO: the slave side is closed
}

bool PtyProcess::expect(const std::string &text, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // With "login: login:" the first expect("login:") sets mark_ to 6, and a second one
        // matches at 7 and sets it to 13.
        auto pos = out_.find(text, mark_);
        if (pos != std::string::npos) {
            mark_ = pos + text.size();
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        if (!pump(static_cast<int>(std::min<long>(left, 100)))) {
            // slave closed: one last look, then give up
            return out_.find(text, mark_) != std::string::npos ? (mark_ = out_.find(text, mark_) + text.size(), true)
                                                                : false;
        }
    }
}

void PtyProcess::drain(int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()).count();
        // Under a millisecond left truncates to 0, which would make the loop spin without waiting;
        // hence at least 1.
        if (!pump(static_cast<int>(std::max<long>(1, left)))) break;
    }
}

int PtyProcess::wait_exit(int timeout_ms) {
    // A child can be reaped only once, so later calls get the stored status.
    if (exited_) return status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int st;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            status_ = decode_status(st);
            // Collects output still queued at the exit. A descendant may hold the terminal open,
            // and pump then keeps returning true, so the zero-wait poll ends the loop.
            while (pump(20)) {
                struct pollfd p { master_, POLLIN, 0 };
                if (poll(&p, 1, 0) <= 0) break;
            }
            return status_;
        }
        // On a timeout the program is left running: the caller may wait again, and the destructor
        // kills it.
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        pump(20);
    }
}

RunResult run(const std::vector<std::string> &argv, const std::string &input, const RunOptions &opt,
              int timeout_ms) {
    RunResult res;
    TempDir tmphome;
    std::string home = opt.home.empty() ? tmphome.path() : opt.home;
    int in[2], out[2];
    if (pipe(in) || pipe(out)) return res;
    auto av = cargv(argv);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        // If the child kept in[1], it would hold its own input open and never see its end.
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
        setsid();   // no controlling terminal
        child_env(opt, home);
        execv(av[0], av.data());
        _exit(127);
    }
    close(in[0]);
    // The parent's copy must go too, or the read below would never report end of file.
    close(out[1]);
    // With blocking pipes, a large input could stall parent and child, each waiting for the other
    // to read.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    size_t off = 0;
    // Empty input means immediate end of file on the program's stdin.
    if (input.empty()) { close(in[1]); in[1] = -1; }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool open_out = true;
    while (open_out) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        struct pollfd p[2] = {{out[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        int np = in[1] >= 0 ? 2 : 1;
        if (poll(p, np, static_cast<int>(std::min<long>(left, 200))) < 0 && errno != EINTR) break;
        // Any event counts, POLLHUP included, so that the read gets to see the end of file.
        if (p[0].revents) {
            char buf[8192];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n > 0) res.output.append(buf, static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) open_out = false;
        }
        if (np == 2 && p[1].revents) {
            ssize_t n = write(in[1], input.data() + off, input.size() - off);
            if (n > 0) off += static_cast<size_t>(n);
            // A failed write such as EPIPE only ends the input; output is still collected.
            if (off >= input.size() || (n < 0 && errno != EAGAIN)) { close(in[1]); in[1] = -1; }
        }
    }
    if (in[1] >= 0) close(in[1]);
    close(out[0]);
    // Output may close before the program ends, so the exit is polled for up to the same deadline.
    // A program killed here reports -1 rather than 137, which marks the timeout.
    for (;;) {
        int st;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) { res.status = decode_status(st); break; }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            res.status = -1;
            break;
        }
        usleep(10000);
    }
    return res;
}

}  // namespace e2e
