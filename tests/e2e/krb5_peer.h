// The Kerberos tools of tests/tools (k5rlogind, k5u2u) as peers of one connection, and
// our program at a terminal with tickets of the test realm.
#pragma once

#include "krb5realm.h"
#include "ptydriver.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace k5peer {

inline std::string slurp(const std::string &f) {
    std::ifstream in(f);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline krbtest::Realm *realm() {
    std::string why;
    krbtest::Realm *r = krbtest::shared_realm(why);
    if (!r) ADD_FAILURE() << why;
    return r;
}

// A tool started with its arguments and then a port file and a log file; the port once
// it listens.
struct Tool {
    e2e::TempDir d;
    pid_t pid = -1;
    int port = 0;
    Tool(krbtest::Realm &r, const std::string &name, std::vector<std::string> args) {
        r.apply();
        const std::string tool = e2e::build_path(name);
        args.insert(args.begin(), tool);
        args.push_back(d.file("port"));
        args.push_back(d.file("log"));
        std::vector<char *> av;
        for (auto &a : args) av.push_back(a.data());
        av.push_back(nullptr);
        if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, av.data(), environ) != 0) pid = -1;
        for (int i = 0; pid > 0 && i < 1000 && !port; i++) {
            port = std::atoi(slurp(d.file("port")).c_str());
            if (!port) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Its exit status once it ended, -1 when it does not end in time.
    int wait() {
        for (int i = 0; pid > 0 && i < 1000; i++) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    std::string log() const { return slurp(d.file("log")); }
    ~Tool() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Our program at a terminal of 30 rows and 100 columns, tickets got with `init`.
struct Client {
    e2e::TempDir d;
    std::unique_ptr<e2e::PtyProcess> p;
    explicit Client(krbtest::Realm &r, const std::string &init = "/password:alice_pw alice") {
        e2e::RunOptions o;
        o.home = d.path();
        o.cwd = d.path();
        o.rows = 30;
        o.cols = 100;
        o.env = r.env();
        o.env.push_back("KRB5CCNAME=FILE:" + d.file("cc"));
        o.env.push_back("USER=alice");
        o.env.push_back("TERM=vt100");
        p = std::make_unique<e2e::PtyProcess>(std::vector<std::string>{e2e::build_path(), "-Y"}, o);
        EXPECT_TRUE(p->expect("Tolvex>", 10000)) << p->output();
        p->sendline("set exit warning off");
        p->sendline("authenticate kerberos5 initialize " + init);
        EXPECT_TRUE(p->expect("Result from realm TEST.LOCAL: OK", 10000)) << p->output();
    }
};

}  // namespace k5peer
