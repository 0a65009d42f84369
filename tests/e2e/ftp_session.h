// The FTP end-to-end tests' sessions: a server (pyftpdlib or vsftpd) with its log-in
// command, files in its area, and a script of numbered steps logged in to it, with what
// each step showed, whether it succeeded and every command line the server received.
#pragma once

#include "ftpservers.h"
#include "script_run.h"
#include "script_steps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ftpe2e {

inline std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void spit(const std::string &path, const std::string &data) {
    std::ofstream(path, std::ios::binary) << data;
}

inline bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

inline std::string randbytes(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (auto &c : s) c = static_cast<char>(g() & 0xFF);
    return s;
}

// A server to talk to and the log-in command for it.
struct Srv {
    std::unique_ptr<ftpsrv::Server> s;
    std::string host = "127.0.0.1";
    std::string login;
    std::string home() const { return s->user.home; }
};

inline Srv peer(const std::string &modes = "", const std::string &host = "127.0.0.1") {
    auto p = std::make_unique<ftpsrv::Peer>();
    std::string why;
    EXPECT_TRUE(p->start(modes, why, host)) << why;
    Srv r;
    r.host = host;
    r.login = "ftp user alice Secret-a1";
    r.s = std::move(p);
    return r;
}

inline Srv vsftpd(const ftpsrv::VsftpdOptions &o = {}) {
    auto v = std::make_unique<ftpsrv::Vsftpd>();
    std::string why;
    EXPECT_TRUE(v->start(why, o)) << why;
    Srv r;
    r.host = o.ipv6 ? "::1" : "127.0.0.1";
    r.login = "ftp user " + v->user.name + " " + v->user.password;
    r.s = std::move(v);
    return r;
}

// A file in the server's area, readable (and, for vsftpd, writable) by its account.
inline void serverfile(const Srv &srv, const std::string &name, const std::string &data) {
    std::string p = srv.home() + "/" + name;
    spit(p, data);
    struct stat st;
    if (stat(srv.home().c_str(), &st) == 0) {
        EXPECT_EQ(chown(p.c_str(), st.st_uid, st.st_gid), 0);
    }
}

struct Outcome {
    std::string output;
    int status = -1;
    std::vector<int> ok;                    // per command: 1 success, 0 failure, -1 unseen
    std::vector<std::string> said;          // per command: what it showed
    std::vector<std::string> sent;          // every command line the server received
    bool sentline(const std::string &l) const {
        for (const auto &x : sent)
            if (x == l) return true;
        return false;
    }
    int count(const std::string &prefix) const {
        int n = 0;
        for (const auto &x : sent)
            if (x.rfind(prefix, 0) == 0) n++;
        return n;
    }
};

// A script's run of n numbered steps as an Outcome, with what the server received.
inline Outcome outcome(const e2e::RunResult &r, size_t n, std::vector<std::string> sent) {
    Outcome o;
    o.output = r.output;
    o.status = r.status;
    e2e::Steps parts = e2e::splitsteps(r.output, n);
    o.said = parts.said;
    o.ok = parts.ok;
    o.sent = std::move(sent);
    return o;
}

// Logs in and runs the commands in run's directory; every command's success is marked.
inline Outcome session(Srv &srv, e2e::ScriptRun &run, const std::vector<std::string> &cmds,
                const std::string &setup = "") {
    std::string text = "set ftp autologin off\nset transfer display none\n" + setup + "ftp open " +
                       srv.host + " " + std::to_string(srv.s->port) + "\n" + srv.login + "\n";
    text += e2e::stepscript(cmds) + "ftp bye\nexit 0\n";
    auto r = run.run(text, "", 60000);
    return outcome(r, cmds.size(), srv.s->commands());
}

inline void allok(const Outcome &o) {
    EXPECT_EQ(o.status, 0) << o.output;
    for (size_t i = 0; i < o.ok.size(); i++) EXPECT_EQ(o.ok[i], 1) << "step " << i << "\n" << o.output;
}

// The program at its prompt, logged in to the server, in cwd.
inline std::unique_ptr<e2e::PtyProcess> interactive(Srv &srv, const e2e::TempDir &cwd,
                                                    const std::string &setup = "") {
    e2e::RunOptions opt;
    opt.cwd = cwd.path();
    auto p = std::make_unique<e2e::PtyProcess>(std::vector<std::string>{e2e::build_path(), "-Y"}, opt);
    EXPECT_TRUE(p->started());
    EXPECT_TRUE(p->expect(">"));
    p->sendline("set ftp autologin off");
    p->sendline("set transfer display none");
    if (!setup.empty()) p->sendline(setup);
    p->sendline("ftp open 127.0.0.1 " + std::to_string(srv.s->port));
    p->sendline(srv.login);
    EXPECT_TRUE(p->expect("Default transfer mode", 10000)) << p->output();
    return p;
}

// Waits until the file has grown past n bytes (or a few seconds have gone).
inline void grown(e2e::PtyProcess &p, const std::string &path, off_t n) {
    for (int i = 0; i < 200; i++) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && st.st_size > n) return;
        p.drain(50);
    }
}

}  // namespace ftpe2e
