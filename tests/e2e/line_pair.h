// A pair of connected pseudo-terminals made by socat, standing for a serial
// cable: DIR/ttyA and DIR/ttyB are links to the two slave devices; what is
// written on one end is read on the other.  Started and stopped by the test.
// Also: running a piece of code with its standard output and error caught.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "ptydriver.h"

class SocatPair {
  public:
    explicit SocatPair(const std::string &dir) {
        std::string tag = e2e::unique_tag();
        a_ = dir + "/ttyA" + tag;
        b_ = dir + "/ttyB" + tag;
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);   // socat's -d -d diagnostics
            execlp("socat", "socat", "-d", "-d", ("pty,raw,echo=0,link=" + a_).c_str(),
                   ("pty,raw,echo=0,link=" + b_).c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 1000 && !(exists(a_) && exists(b_)); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        e2e::clear_stale_pty_lock(a_);
        e2e::clear_stale_pty_lock(b_);
    }
    ~SocatPair() {
        // A program killed on the line leaves its locks: none is left for a later test.
        if (pid_ > 0) {
            e2e::clear_stale_pty_lock(a_);
            e2e::clear_stale_pty_lock(b_);
        }
        stop();
    }
    // Ends the pair: both ends see the line drop.
    void stop() {
        if (bfd_ >= 0) close(bfd_);
        bfd_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    SocatPair(const SocatPair &) = delete;
    SocatPair &operator=(const SocatPair &) = delete;

    bool ready() const { return exists(a_) && exists(b_); }
    const std::string &a() const { return a_; }   // the end the line layer opens
    const std::string &b() const { return b_; }   // the far end the test uses

    // The far end, opened raw by the test.
    int far() {
        if (bfd_ < 0) bfd_ = open(b_.c_str(), O_RDWR | O_NOCTTY);
        return bfd_;
    }
    void send(const std::string &s) {
        ASSERT_EQ(write(far(), s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // Reads from the far end until `n` bytes came or the time is up.
    std::string receive(size_t n, int ms = 5000) {
        std::string s;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (s.size() < n && std::chrono::steady_clock::now() < end) {
            pollfd p{far(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[512];
            ssize_t k = read(far(), buf, sizeof buf);
            if (k <= 0) break;
            s.append(buf, static_cast<size_t>(k));
        }
        return s;
    }

  private:
    static bool exists(const std::string &p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0;
    }
    std::string a_, b_;
    pid_t pid_ = -1;
    int bfd_ = -1;
};

// `stty -F dev -a`: the modes as the system reports them.
inline std::string stty(const std::string &dev) {
    e2e::RunResult r = e2e::run({"/usr/bin/stty", "-F", dev, "-a"});
    return r.output;
}

// Whether the stty report has the word (a flag such as "-icanon").
inline bool has_flag(const std::string &modes, const std::string &word) {
    size_t i = 0;
    while (i < modes.size()) {
        size_t j = modes.find_first_of(" \n;", i);
        if (j == std::string::npos) j = modes.size();
        if (modes.compare(i, j - i, word) == 0) return true;
        i = j + 1;
    }
    return false;
}

// What fn writes on its standard output and standard error (fn runs in this
// process: the line state it changes stays).
inline std::string captured(const std::function<void()> &fn) {
    std::fflush(nullptr);
    e2e::TempDir d;
    std::string path = d.file("out");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int o1 = dup(1), o2 = dup(2);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    fn();
    std::fflush(nullptr);
    dup2(o1, 1);
    dup2(o2, 2);
    close(o1);
    close(o2);
    return d.read("out");
}
