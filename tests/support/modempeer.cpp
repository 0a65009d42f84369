// Starting and reading the scripted modem.
#include "modempeer.h"

#include "ptydriver.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

// The link and log names carry the process id, so test programs sharing a directory don't collide.
// After the fork the constructor polls for the link the script makes, for about 10 s (1000 tries,
// 10 ms apart). If it never appears, readlink fails, target_ stays empty and ready() returns
// false.
ModemPeer::ModemPeer(const std::string &dir, const ModemOptions &o) {
    std::string tag = std::to_string(getpid());
    link_ = dir + "/modem" + tag;
    log_ = dir + "/modem" + tag + ".log";
    { std::ofstream(log_.c_str()); }
    std::vector<std::string> argv = {"python3", source_path("tests/tools/fakemodem.py"), link_, log_};
    if (!o.dial.empty()) argv.insert(argv.end(), {"--dial", o.dial});
    if (!o.relay.empty()) argv.insert(argv.end(), {"--relay", o.relay});
    if (o.v25bis) argv.push_back("--v25bis");
    if (o.close_on_hangup) argv.push_back("--close-on-hangup");
    if (o.silent) argv.push_back("--silent");
    pid_ = fork();
    if (pid_ == 0) {
        std::vector<char *> a;
        for (auto &s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        execvp("python3", a.data());
        _exit(127);
    }
    struct stat st {};
    for (int i = 0; i < 1000 && lstat(link_.c_str(), &st) != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    char buf[4096];
    ssize_t n = readlink(link_.c_str(), buf, sizeof buf - 1);
    // readlink writes no terminating zero, so the length has to come from n.
    if (n > 0) target_.assign(buf, static_cast<size_t>(n));
}

ModemPeer::~ModemPeer() { stop(); }

// A lock file under /var/lock left by a program that has ended (a line left open at an
// exit without hangup keeps its lock), for the link and for the pty it names.
void ModemPeer::unlockstale() const {
    // A lock is named after the last path component: a target of /dev/pts/5 gives LCK..5.
    std::vector<std::string> names = {link_.substr(link_.rfind('/') + 1)};
    if (!target_.empty()) names.push_back(target_.substr(target_.rfind('/') + 1));
    for (const auto &n : names) {
        std::string lock = "/var/lock/LCK.." + n;
        std::ifstream in(lock);
        long pid = 0;
        // A lock without a readable positive number is left alone; kill() with zero or a negative
        // number would address process groups.
        if (!(in >> pid) || pid <= 0) continue;
        // Signal 0 only probes. ESRCH means the process is gone; with EPERM it exists under
        // another user, so its lock stays.
        if (kill(static_cast<pid_t>(pid), 0) < 0 && errno == ESRCH) unlink(lock.c_str());
    }
}

void ModemPeer::stop() {
    if (pid_ > 0) {
        // The modem is reaped before the locks are looked at. Setting pid_ to -1 afterwards makes
        // a second call, such as the destructor's after an explicit stop(), do nothing.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        unlockstale();
    }
    pid_ = -1;
}

bool ModemPeer::ready() const {
    struct stat st {};
    return lstat(link_.c_str(), &st) == 0;
}

std::vector<std::string> ModemPeer::events() const {
    // The log is read from its start on each call, so callers get the whole history and not just
    // what is new.
    std::ifstream in(log_);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

namespace {
// The text of a logged Python literal 'ATQ0H0\r'.
std::string unrepr(const std::string &s) {
    std::string out;
    size_t b = s.find('\''), e = s.rfind('\'');
    // Text without two separate quotes comes back unchanged.
    if (b == std::string::npos || e <= b) return s;
    for (size_t i = b + 1; i < e; i++) {
        if (s[i] == '\\' && i + 1 < e) {
            // After a backslash, r, n and t become control characters and another character stands
            // for itself, so \' gives a plain quote.
            char c = s[++i];
            out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}
}  // namespace

std::vector<std::string> ModemPeer::commands() const {
    std::vector<std::string> v;
    for (const auto &e : events()) {
        // rfind with position 0 matches only at the start of the line.
        if (e.rfind("LINE ", 0) == 0) v.push_back(unrepr(e));
        else if (e.rfind("ESC ", 0) == 0) v.push_back("+++");
    }
    return v;
}

std::vector<std::pair<int, int>> ModemPeer::escapes() const {
    std::vector<std::pair<int, int>> v;
    for (const auto &e : events()) {
        if (e.rfind("ESC ", 0) != 0) continue;
        // Skips the four characters of "ESC ": "ESC 1000 1100" gives the pair (1000, 1100).
        std::istringstream is(e.substr(4));
        int a = 0, b = 0;
        is >> a >> b;
        v.emplace_back(a, b);
    }
    return v;
}

bool ModemPeer::wait_event(const std::string &text, int ms) const {
    // The default 10000 ms makes 500 looks, 20 ms apart. Each covers the whole log, so an event
    // logged before the call counts too.
    for (int i = 0; i < ms / 20; i++) {
        for (const auto &e : events())
            if (e.find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace e2e
