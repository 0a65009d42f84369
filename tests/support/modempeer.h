// The scripted modem (tests/tools/fakemodem.py) as a test fixture piece: it starts the
// modem on a pseudo-terminal whose slave is linked at device(), and reads its event log
// (one line per command line, escape sequence, speed, flow-control or DTR change).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

struct ModemOptions {
    std::string dial;        // outcomes of the dials, comma-separated (see the script)
    std::string relay;       // command the modem relays to once connected
    bool v25bis = false;     // a V.25bis dialer instead of an AT modem
    bool close_on_hangup = false;
    bool silent = false;     // answers nothing at all
};

class ModemPeer {
  public:
    ModemPeer(const std::string &dir, const ModemOptions &o);
    ~ModemPeer();
    ModemPeer(const ModemPeer &) = delete;
    ModemPeer &operator=(const ModemPeer &) = delete;

    bool ready() const;                        // the device link is there
    const std::string &device() const { return link_; }
    std::vector<std::string> events() const;   // the log so far, one entry per line
    // The command lines received, in order, each with its CR (e.g. "ATQ0H0\r"); escape
    // sequences appear as "+++".
    std::vector<std::string> commands() const;
    // Waits until an event line containing text has been logged; false on timeout.
    bool wait_event(const std::string &text, int ms = 10000) const;
    // Silence in ms before and after each escape sequence, in order.
    std::vector<std::pair<int, int>> escapes() const;
    void stop();

  private:
    void unlockstale() const;
    pid_t pid_ = -1;
    std::string link_, log_, target_;
};

}  // namespace e2e
