// What the transfer tests share: two instances of the program joined by a line (a
// socketpair, a pseudo-terminal pair made by socat, or a relay between two socketpairs),
// each in its own directory with its own HOME, and the files they move.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ptydriver.h"

namespace tlink {

using e2e::build_path;
using e2e::TempDir;

// A started program: its pid, the file its output goes to, its exit status once known.
struct Proc {
    pid_t pid = -1;
    std::string log;
    int status = -1;
};

// Starts argv in cwd with HOME set to home; its output (both streams) goes to log.  The
// descriptors in lines become 3, 4, ... in the program; stdio, when not -1, becomes its
// standard input and output (the log then takes only standard error).
inline Proc spawn(const std::vector<std::string> &argv, const std::string &cwd,
                  const std::string &home, const std::string &log, std::vector<int> lines,
                  int stdio = -1) {
    Proc p;
    p.log = log;
    pid_t pid = fork();
    if (pid == 0) {
        for (int &fd : lines) fd = fcntl(fd, F_DUPFD, 200);   // out of the way of 3, 4...
        if (stdio >= 0) stdio = fcntl(stdio, F_DUPFD, 200);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(stdio >= 0 ? stdio : in, 0);
        dup2(stdio >= 0 ? stdio : out, 1);
        dup2(out, 2);
        int next = 3;
        for (int fd : lines) dup2(fd, next++);
        for (int fd = next; fd < 1024; fd++) close(fd);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        setenv("HOME", home.c_str(), 1);
        std::vector<char *> av;
        for (const auto &a : argv) av.push_back(const_cast<char *>(a.c_str()));
        av.push_back(nullptr);
        execv(av[0], av.data());
        _exit(127);
    }
    p.pid = pid;
    return p;
}
inline Proc spawn(const std::vector<std::string> &argv, const std::string &cwd,
                  const std::string &home, const std::string &log, int line = -1,
                  int stdio = -1) {
    std::vector<int> lines;
    if (line >= 0) lines.push_back(line);
    return spawn(argv, cwd, home, log, lines, stdio);
}

// Waits for the program to end: its exit status (128 + signal when killed), -1 when it
// did not end in time (it is then killed).
inline int finish(Proc &p, int timeout_ms = 120000) {
    if (p.pid <= 0) return p.status;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int st;
        pid_t r = waitpid(p.pid, &st, WNOHANG);
        if (r == p.pid) {
            p.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            p.pid = -1;
            return p.status;
        }
        if (std::chrono::steady_clock::now() > end) {
            kill(p.pid, SIGKILL);
            waitpid(p.pid, &st, 0);
            p.pid = -1;
            p.status = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

inline std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline long fsize(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

inline void spit(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Seeded contents: every byte value, or lines of text.
inline std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (auto &c : s) c = static_cast<char>(g() & 0xFF);
    return s;
}
inline std::string text_lines(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    static const char *words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot",
                                  "golf", "hotel", "india", "juliet", "kilo", "lima"};
    std::string s;
    while (s.size() < n) {
        int k = 1 + static_cast<int>(g() % 12);
        for (int i = 0; i < k; i++) {
            if (i) s += ' ';
            s += words[g() % 12];
        }
        s += '\n';
    }
    return s;
}

// One side of a transfer: a directory to work in, a HOME, and a log per run.
struct Side {
    TempDir dir, home;
    int runs = 0;
    std::string path(const std::string &name) const { return dir.file(name); }
    std::string nextlog() { return home.file("run" + std::to_string(++runs) + ".log"); }
};

// A pseudo-terminal pair from socat: two device links in a directory of their own.
struct PtyPair {
    TempDir dir;
    Proc socat;
    std::string a, b;
    // The devices are locked by their names: each pair gets names of its own, so that
    // tests running side by side never share a lock.
    bool start() {
        static int count = 0;
        std::string tag = e2e::unique_tag() + "x" + std::to_string(++count);
        a = dir.file("ttyA" + tag);
        b = dir.file("ttyB" + tag);
        socat = spawn({"/usr/bin/socat", "PTY,link=" + a + ",raw,echo=0",
                       "PTY,link=" + b + ",raw,echo=0"},
                      dir.path(), dir.path(), dir.file("socat.log"));
        for (int i = 0; i < 1000; i++) {
            if (exists(a) && exists(b)) {
                e2e::clear_stale_pty_lock(a);
                e2e::clear_stale_pty_lock(b);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    ~PtyPair() {
        if (socat.pid > 0) {
            // A program killed on the pair leaves its locks: none is left for a later test.
            e2e::clear_stale_pty_lock(a);
            e2e::clear_stale_pty_lock(b);
            kill(socat.pid, SIGTERM);
            finish(socat, 10000);
        }
    }
};

// A socketpair the test keeps until it goes.
struct SockPair {
    int fd[2] = {-1, -1};
    SockPair() {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fd) != 0) fd[0] = fd[1] = -1;
    }
    ~SockPair() { close(); }
    void close() {
        for (int &f : fd) {
            if (f >= 0) ::close(f);
            f = -1;
        }
    }
    SockPair(const SockPair &) = delete;
    SockPair &operator=(const SockPair &) = delete;
};

}  // namespace tlink
