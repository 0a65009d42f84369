// The service daemon as inetd runs it: test accounts, the PAM service file, an xinetd of
// our own on free ports of 127.0.0.1 starting the build tree's ztvd, and a line-oriented
// TCP client for the login dialogue.
//
// Everything here needs root; Ztvd::skip_reason() says why a test must skip otherwise.
// Account names carry the test process's id and a random part, so parallel test processes
// never share one, and they are made and removed under the account lock.
// The PAM service file, the service configuration file and the "ftp" account are shared:
// whoever finds them missing creates them, and the last of our live test processes to
// finish removes them.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "closedport.h"
#include "ptydriver.h"

namespace ztvd {

inline std::string sh(const std::string &cmd, const std::string &input = "", int *status = nullptr,
                      int timeout_ms = 30000) {
    e2e::RunResult r = e2e::run({"/bin/sh", "-c", cmd}, input, {}, timeout_ms);
    if (status) *status = r.status;
    return r.output;
}

inline bool have(const char *prog) {
    int st = -1;
    sh(std::string("command -v ") + prog + " >/dev/null 2>&1", "", &st);
    return st == 0;
}

// A loopback port for a daemon the test starts, held for it (see e2e::held_port).
inline int free_port() { return e2e::held_port(); }

inline std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The shared pieces (PAM file, "ftp"), counted by the live test processes registered in
// a directory under /run.
class Shared {
  public:
    static constexpr const char *regdir = "/run/tolvex-ztvd-tests";
    static constexpr const char *pamfile = "/etc/pam.d/tolvex";
    static constexpr const char *marker = "# tolvex e2e test service";
    // The service configuration file has one fixed name: it takes the file a test's
    // service names in TOLVEX_TEST_ZTVD_CONF (xinetd's env), and does nothing for others.
    static constexpr const char *conffile = "/etc/ztvd.conf";
    static constexpr const char *confmarker = "; tolvex e2e test service";

    bool acquire(std::string &why) {
        mkdir(regdir, 0700);
        Lock l;
        std::ofstream(std::string(regdir) + "/" + std::to_string(getpid())) << "\n";
        if (access(pamfile, F_OK) != 0) {
            std::ofstream f(pamfile);
            f << marker << "\n"
              << "auth     required pam_unix.so nodelay\n"
              << "account  required pam_unix.so\n"
              << "session  required pam_unix.so\n"
              << "session  optional pam_lastlog.so\n";
        }
        if (access(conffile, F_OK) != 0) {
            std::ofstream f(conffile);
            f << confmarker << "\n"
              << "if defined \\$(TOLVEX_TEST_ZTVD_CONF) take \\$(TOLVEX_TEST_ZTVD_CONF)\n";
        }
        if (sh("getent passwd ftp").empty()) {
            int st = -1;
            sh("useradd -r -M -d /nonexistent -s /usr/sbin/nologin -c 'tolvex e2e' ftp", "", &st);
            if (st != 0) {
                why = "cannot create the ftp account";
                return false;
            }
        }
        return true;
    }
    void release() {
        Lock l;
        unlink((std::string(regdir) + "/" + std::to_string(getpid())).c_str());
        std::string others = sh(std::string("ls ") + regdir);
        std::istringstream in(others);
        for (std::string pid; in >> pid;) {
            if (kill(std::stoi(pid), 0) == 0) return;   // still in use
            unlink((std::string(regdir) + "/" + pid).c_str());
        }
        if (slurp(pamfile).rfind(marker, 0) == 0) unlink(pamfile);
        if (slurp(conffile).rfind(confmarker, 0) == 0) unlink(conffile);
        if (sh("getent passwd ftp").find("tolvex e2e") != std::string::npos) sh("userdel ftp");
    }

  private:
    struct Lock {
        int fd;
        Lock() : fd(open("/run/tolvex-ztvd-tests.lock", O_CREAT | O_RDWR, 0600)) { flock(fd, LOCK_EX); }
        ~Lock() { close(fd); }
    };
};

struct Account {
    std::string name, password, home, shell;
};

// Accounts, xinetd and the files its services point at, for one test process.
class Ztvd {
  public:
    e2e::TempDir dir;
    std::string anon;      // the anonymous root
    std::map<std::string, Account> users;   // by role: "user", "badshell", "forbidden", "root"
    int port = 0;          // service with the default settings
    int strict = 0;        // --timeout:4 --anonymous:off --privid:off
    std::string logfile;
    // More services, added before start(): their arguments follow the common ones, env is
    // xinetd's list of NAME=value settings.
    struct Extra {
        std::string name;
        int port;
        std::string args, env;
    };
    std::vector<Extra> extras;

    static std::string skip_reason() {
        if (geteuid() != 0) return "needs root (accounts, PAM, inetd)";
        for (const char *p : {"xinetd", "useradd", "chpasswd", "pamtester", "utmpdump", "lastlog"})
            if (!have(p)) return std::string(p) + " is not installed";
        return "";
    }

    bool start(std::string &why) {
        chmod(dir.path().c_str(), 0755);
        if (!shared_.acquire(why)) return false;
        acquired_ = true;
        anon = dir.file("anon");
        mkdir(anon.c_str(), 0755);
        mkdir((anon + "/pub").c_str(), 0755);
        mkdir(dir.file("homes").c_str(), 0755);
        const std::string tag = "tvx" + e2e::unique_tag();
        {
            e2e::AccountLock l;
            add("user", tag + "u", "/bin/sh");
            add("badshell", tag + "s", "/bin/false");
            add("forbidden", tag + "f", "/bin/sh");
        }
        dir.write("ftpusers", "# forbidden\n" + users["forbidden"].name + "\n" +
                                  users["user"].name + "x\n");
        dir.write("wtmp", "");
        for (auto &[role, a] : users) {
            int st = -1;
            sh("pamtester tolvex " + a.name + " authenticate", a.password + "\n", &st);
            if (role == "user" && st != 0) {
                why = "pamtester cannot authenticate " + a.name + " through /etc/pam.d/tolvex";
                return false;
            }
        }
        port = free_port();
        strict = free_port();
        logfile = dir.file("xinetd.log");
        const std::string common = "--dbfile:" + dir.file("ztvd.db") + " --wtmpfile:" + dir.file("wtmp") +
                                   " --root:" + anon + " --userfile:" + dir.file("ftpusers");
        std::string conf =
            "defaults\n{\n  log_type = FILE " + logfile + "\n  log_on_success = PID HOST EXIT\n"
            "  log_on_failure = HOST\n  cps = 100000 1\n  instances = UNLIMITED\n"
            "  per_source = UNLIMITED\n}\n" +
            service("tvxplain", port, common) +
            service("tvxstrict", strict, common + " --timeout:4 --anonymous:off --privid:off");
        for (const Extra &e : extras) conf += service(e.name, e.port, common + " " + e.args, e.env);
        dir.write("xinetd.conf", conf);
        pid_t p = fork();
        if (p == 0) {
            execlp("xinetd", "xinetd", "-dontfork", "-f", dir.file("xinetd.conf").c_str(),
                   "-pidfile", dir.file("xinetd.pid").c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        xinetd_ = p;
        for (int i = 0; i < 200; i++) {
            bool all = listening(port) && listening(strict);
            for (const Extra &e : extras) all = all && listening(e.port);
            if (all) {
                // Let the daemons of those probes end, so that later starts are the tests'.
                // A loaded xinetd now and then serves no daemon for a probe that came and
                // went at once: a service that has not started one is probed again.
                for (int j = 0; j < 250; j++) {
                    if (starts().size() >= 2 + extras.size() && starts().size() == exits().size()) return true;
                    if (j % 50 == 49) {
                        const std::string log = slurp(logfile);
                        auto again = [&](const std::string &name, int p) {
                            if (log.find("START: " + name + " ") == std::string::npos) listening(p);
                        };
                        again("tvxplain", port);
                        again("tvxstrict", strict);
                        for (const Extra &e : extras) again(e.name, e.port);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                why = "the probes' daemons did not end: " + slurp(logfile);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        why = "xinetd did not start: " + slurp(logfile);
        return false;
    }

    void stop() {
        if (xinetd_ > 0) {
            kill(xinetd_, SIGTERM);
            waitpid(xinetd_, nullptr, 0);
            xinetd_ = -1;
        }
        {
            e2e::AccountLock l;
            for (auto &[role, a] : users) sh("userdel -f " + a.name + " 2>/dev/null");
        }
        users.clear();
        if (acquired_) shared_.release();
        acquired_ = false;
    }
    ~Ztvd() { stop(); }

    // The exit statuses xinetd logged so far, in order ("EXIT: ... status=N pid=P").
    std::vector<std::pair<int, int>> exits() const {
        std::vector<std::pair<int, int>> r;
        std::istringstream in(slurp(logfile));
        for (std::string line; std::getline(in, line);) {
            size_t s = line.find("EXIT:"), st = line.find("status="), pd = line.find("pid=");
            if (s == std::string::npos || st == std::string::npos || pd == std::string::npos) continue;
            r.emplace_back(std::stoi(line.substr(pd + 4)), std::stoi(line.substr(st + 7)));
        }
        return r;
    }
    // The pids of the daemons xinetd started so far, in order.
    std::vector<int> starts() const {
        std::vector<int> r;
        std::istringstream in(slurp(logfile));
        for (std::string line; std::getline(in, line);) {
            size_t s = line.find("START:"), pd = line.find("pid=");
            if (s != std::string::npos && pd != std::string::npos) r.push_back(std::stoi(line.substr(pd + 4)));
        }
        return r;
    }
    // The pid of the daemon started after `before` starts were seen; -1 on timeout.
    int newpid(size_t before, int ms = 5000) const {
        for (int t = 0; t < ms; t += 10) {
            auto v = starts();
            if (v.size() > before) return v.back();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    // The exit status of the daemon with this pid once xinetd has seen it end; -1 on timeout.
    int exit_of(int pid, int ms = 8000) const {
        for (int t = 0; t < ms; t += 20) {
            for (auto [p, s] : exits())
                if (p == pid) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

  private:
    Shared shared_;
    bool acquired_ = false;
    pid_t xinetd_ = -1;

    void add(const std::string &role, const std::string &name, const std::string &shell) {
        Account a{name, "Pw-" + name + "-9", dir.file("homes/" + name), shell};
        sh("userdel -f " + name + " 2>/dev/null; useradd -M -d " + a.home + " -s " + shell + " " + name);
        mkdir(a.home.c_str(), 0755);
        sh("chown " + name + " " + a.home);
        sh("chpasswd", name + ":" + a.password + "\n");
        users[role] = a;
    }
    std::string service(const std::string &name, int p, const std::string &args, const std::string &env = "") const {
        return "service " + name + "\n{\n  type = UNLISTED\n  port = " + std::to_string(p) +
               (env.empty() ? "" : "\n  env = " + env) +
               "\n  bind = 127.0.0.1\n  socket_type = stream\n  protocol = tcp\n  wait = no\n"
               "  user = root\n  umask = 077\n  server = " TOLVEX_BUILD_DIR "/ztvd\n  server_args = " + args +
               "\n  instances = UNLIMITED\n  per_source = UNLIMITED\n}\n";
    }
    static bool listening(int p) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(p));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        close(s);
        return ok;
    }
};

// One client connection: what the daemon sends, with CR NUL and CR LF kept as sent.  It
// refuses every Telnet option the daemon offers or asks for, as a plain client does.
class Conn {
  public:
    explicit Conn(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Conn() { hangup(); }
    bool ok() const { return fd_ >= 0; }
    void send(const std::string &text) {
        if (fd_ >= 0 && write(fd_, text.data(), text.size()) < 0) {}
    }
    void line(const std::string &text) { send(text + "\r\n"); }
    // Waits for text after what was consumed; moves past it.
    bool expect(const std::string &text, int ms = 8000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            size_t at = out_.find(text, mark_);
            if (at != std::string::npos) {
                mark_ = at + text.size();
                return true;
            }
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now()).count());
            if (left <= 0 || !pump(left)) return false;
        }
    }
    // Reads until the daemon closes the connection; false on timeout.
    bool closed(int ms = 8000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!eof_) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now()).count());
            if (left <= 0) return false;
            pump(left);
        }
        return true;
    }
    void hangup() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    const std::string &output() const { return out_; }
    std::string rest() const { return out_.substr(mark_); }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    bool eof_ = false;
    std::string out_;
    size_t mark_ = 0;
    bool pump(int ms) {
        if (eof_ || fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        out_.append(buf, static_cast<size_t>(n));
        std::string refusals;
        for (ssize_t i = 0; i < n; i++) {
            unsigned char c = static_cast<unsigned char>(buf[i]);
            switch (tn_) {
            case 0: tn_ = c == 255 ? 1 : 0; break;
            case 1:   // after IAC
                tn_ = c >= 251 && c <= 254 ? 2 : c == 250 ? 3 : 0;
                cmd_ = c;
                break;
            case 2:   // the option of WILL, WONT, DO or DONT
                if (cmd_ == 251 || cmd_ == 253) {
                    refusals += '\xff';
                    refusals += static_cast<char>(cmd_ == 251 ? 254 : 252);
                    refusals += static_cast<char>(c);
                }
                tn_ = 0;
                break;
            case 3: tn_ = c == 255 ? 4 : 3; break;   // inside SB
            case 4: tn_ = c == 240 ? 0 : 3; break;
            }
        }
        if (!refusals.empty()) send(refusals);
        return true;
    }
    int tn_ = 0, cmd_ = 0;   // where a Telnet command read so far stands
};

// The fields of the database slot of a process, "" when it has none.
inline std::string slotfield(const std::string &db, int pid, int off, int len) {
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016X", pid);
    for (size_t s = 0; s + 4096 <= db.size(); s += 4096)
        if (db.compare(s + 16, 16, hex) == 0) return db.substr(s + static_cast<size_t>(off), static_cast<size_t>(len));
    return "";
}

// The name a client calling from 127.0.0.1 is recorded under: the daemon asks the
// resolver for the peer's name, and takes the address when there is none.
inline std::string loopback_name() {
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<sockaddr *>(&a), sizeof a, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return "127.0.0.1";
    return host;
}

}  // namespace ztvd
