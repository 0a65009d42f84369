// A Telnet peer for tests: it runs on a thread of its own at the far end of
// a socket, answers every WILL and DO, writes what a test tells it when it has
// seen given bytes, and keeps everything it received.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tntest {

inline std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}
inline std::string cmd(int c, int opt) { return bytes({255, c, opt}); }
inline std::string sbf(int opt, const std::string &data) {
    return bytes({255, 250, opt}) + data + bytes({255, 240});
}

// A peer on its own thread: it answers every WILL and DO (agreeing to those
// it is told to), can write fixed bytes when it has seen others, and keeps
// everything it received.
class ScriptedPeer {
  public:
    std::set<int> accept_will, accept_do;   // options whose WILL / DO it agrees to
    // When the bytes have been seen (the nth entry with the same bytes: seen n times),
    // the reply is written, once.
    std::vector<std::pair<std::string, std::string>> on_seen;
    bool answer = true;                     // false: never answers a request

    explicit ScriptedPeer(int fd) : fd_(fd) {}
    ~ScriptedPeer() { stop(); }
    void start(const std::string &first = "") {
        if (!first.empty()) put(first);
        th_ = std::thread([this] { run(); });
    }
    void stop() {
        done_ = true;
        if (th_.joinable()) th_.join();
    }
    std::string received() {
        std::lock_guard<std::mutex> l(m_);
        return raw_;
    }
    // Waits until the bytes have come; false when they did not within the time.
    bool wait_for(const std::string &s, int ms = 5000) {
        for (int i = 0; i < ms / 10; i++) {
            if (received().find(s) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return received().find(s) != std::string::npos;
    }
    void say(const std::string &s) { put(s); }
    // The far end closed the connection.
    bool ended() const { return eof_; }
    // The negotiation commands received, as "WILL 31" and so on, in order.
    std::vector<std::string> commands() {
        std::lock_guard<std::mutex> l(m_);
        return cmds_;
    }

  private:
    void put(const std::string &s) {
        if (!s.empty() && write(fd_, s.data(), s.size()) < 0) return;
    }
    void run() {
        size_t at = 0;
        std::vector<bool> fired(on_seen.size());
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                if (done_) break;   // stopped, and nothing more came
                continue;
            }
            char buf[4096];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) {
                eof_ = true;
                break;
            }
            std::string out;
            {
                std::lock_guard<std::mutex> l(m_);
                raw_.append(buf, static_cast<size_t>(n));
                while (at + 2 < raw_.size() || (at + 1 < raw_.size() && raw_[at] != '\xff')) {
                    if (raw_[at] != '\xff') {
                        at++;
                        continue;
                    }
                    int c = static_cast<unsigned char>(raw_[at + 1]);
                    if (c < 250) {
                        at += 2;
                        continue;
                    }
                    int opt = static_cast<unsigned char>(raw_[at + 2]);
                    if (c == 250) {
                        size_t e = raw_.find("\xff\xf0", at);
                        if (e == std::string::npos) break;
                        cmds_.push_back("SB " + std::to_string(opt));
                        at = e + 2;
                        continue;
                    }
                    static const char *const names[] = {"WILL", "WONT", "DO", "DONT"};
                    cmds_.push_back(std::string(names[c - 251]) + " " + std::to_string(opt));
                    at += 3;
                    if (!answer) continue;
                    if (c == 251) out += cmd(accept_will.count(opt) ? 253 : 254, opt);
                    if (c == 253) out += cmd(accept_do.count(opt) ? 251 : 252, opt);
                }
                for (size_t i = 0; i < on_seen.size(); i++) {
                    if (fired[i]) continue;
                    size_t nth = 0;
                    for (size_t j = 0; j < i; j++) nth += on_seen[j].first == on_seen[i].first;
                    size_t seen = 0;
                    for (size_t p = raw_.find(on_seen[i].first); p != std::string::npos;
                         p = raw_.find(on_seen[i].first, p + 1))
                        seen++;
                    if (seen > nth) {
                        fired[i] = true;
                        out += on_seen[i].second;
                    }
                }
            }
            put(out);
        }
    }
    int fd_;
    std::thread th_;
    std::atomic<bool> done_{false}, eof_{false};
    std::mutex m_;
    std::string raw_;
    std::vector<std::string> cmds_;
};

}  // namespace tntest
