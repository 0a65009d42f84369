// Real FTP servers for the tests, on 127.0.0.1 and free ports: the scripted pyftpdlib
// server of tests/tools/ftppeer.py and vsftpd with a configuration of our own.  Each
// object owns its server process (and, for vsftpd, a local account named after the test
// process) and ends them when it goes.
#pragma once

#include "ptydriver.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ftpsrv {

struct Account {
    std::string name, password, home;
};

class Server {
  public:
    virtual ~Server();
    Server() = default;
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    int port = 0;
    Account user;                  // a local account with a password
    std::string anon;              // the anonymous area
    e2e::TempDir dir;
    // The command lines the server received so far, in order, as it logged them.
    virtual std::vector<std::string> commands() const = 0;
    std::string logtext() const;   // the server's whole log

  protected:
    pid_t pid_ = -1;
    std::string log_;
    void stop();
};

// tests/tools/ftppeer.py.  Users: "alice" (password "Secret-a1"), "nopass" (no password
// asked), "acct" (password "Acct-pw2", then an account); anonymous.  modes as the
// script's --mode.
class Peer : public Server {
  public:
    std::string tls;   // a PEM file with certificate and key: TLS forced (set before start)
    // host: the address it listens on ("::1" for IPv6).
    bool start(const std::string &modes, std::string &why, const std::string &host = "127.0.0.1");
    std::vector<std::string> commands() const override;
};

// vsftpd, in the foreground, with an anonymous area and a local account.
struct VsftpdOptions {
    bool ipv6 = false;     // listen on ::1 instead of 127.0.0.1
    int ascii = -1;        // ascii_upload_enable and ascii_download_enable: 1 YES, 0 NO
    // TLS: with a certificate and key, TLS is forced for the log-in and the data, data
    // connections must resume the control session, and uploads must end with a TLS close.
    std::string cert, key;
    bool implicit = false;  // TLS from the start of the connection (no AUTH)
    int max_rate = 0;       // bytes a second for the local account's transfers (0 no limit)
};
class Vsftpd : public Server {
  public:
    ~Vsftpd() override;
    bool start(std::string &why, const VsftpdOptions &opts = {});
    std::vector<std::string> commands() const override;
    static std::string skip_reason();   // "" when it can run here

  private:
    bool made_user_ = false;
};

// A loopback port for a server the test starts, held for it (see e2e::held_port).
int free_port();
// Waits until something accepts connections on the port; false after ms milliseconds.
bool wait_listening(int port, int ms, bool ipv6 = false);

}  // namespace ftpsrv
