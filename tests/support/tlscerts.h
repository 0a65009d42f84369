// What the TLS tests share: the test certificates (tests/support/mkcerts.sh), made
// afresh in a temporary directory for each test process (file("localhost.pem"),
// file("ca.pem") and so on), and a peer program whose input stays open on a pipe.
#pragma once

#include "ptydriver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tlscerts {

class Certs {
  public:
    Certs() {
        e2e::RunResult r = e2e::run({"/bin/sh", e2e::source_path("tests/support/mkcerts.sh"), dir_.path()});
        ok_ = r.status == 0;
        why_ = r.output;
    }
    bool ok() const { return ok_; }
    const std::string &why() const { return why_; }
    std::string file(const std::string &name) const { return dir_.file(name); }
    const std::string &dir() const { return dir_.path(); }

  private:
    e2e::TempDir dir_;
    bool ok_ = false;
    std::string why_;
};

inline std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Polls cond until it holds or ms pass.
inline bool wait_for(const std::function<bool()> &cond, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

// A peer program with its input on a pipe we hold (so it stays open) and its output in a
// file; cwd, when given, is where it runs.
class Peer {
  public:
    Peer(const std::vector<std::string> &argv, const std::string &log, const std::string &cwd = "")
        : log_(log) {
        int p[2];
        if (pipe(p) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
            dup2(p[0], 0);
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            for (int fd = 3; fd < 1024; fd++) close(fd);
            std::vector<char *> av;
            for (const auto &a : argv) av.push_back(const_cast<char *>(a.c_str()));
            av.push_back(nullptr);
            execvp(av[0], av.data());
            _exit(127);
        }
        close(p[0]);
        in_ = p[1];
        signal(SIGPIPE, SIG_IGN);
    }
    ~Peer() {
        if (in_ >= 0) close(in_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    void say(const std::string &s) {
        if (in_ >= 0 && write(in_, s.data(), s.size()) < 0) {   // EPIPE: the peer has gone
        }
    }
    std::string log() const { return slurp(log_); }
    // Its exit status once it ends by itself within ms, else -1 (it is then ended).
    int wait(int ms) {
        int st = 0;
        bool ended = wait_for([&] { return pid_ <= 0 || waitpid(pid_, &st, WNOHANG) == pid_; }, ms);
        if (pid_ <= 0) return -1;
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        return ended && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

  private:
    std::string log_;
    pid_t pid_ = -1;
    int in_ = -1;
};

}  // namespace tlscerts
