// nginx as the HTTP tests' server, on free ports of 127.0.0.1, configured in a temporary
// directory (no daemon, no master process, logs and temporary files in that directory).
// One object owns one nginx process and ends it when it goes.
//
// Every listener serves the same locations:
//   /          files of root(); PUT and DELETE store and remove them (INDEX gets 405)
//   /chunks    a chunked reply of two chunks, "hello" and "abc"
//   /echo/...  the request's body sent back (POST)
// and the access log records "connection-number method uri status user" per request (the
// user of a Basic Authorization line, "-" without one).
#pragma once

#include "ptydriver.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace httpsrv {

struct NginxOptions {
    std::string cert, key;   // with both: a TLS listener too (tls_port)
    std::string root;        // the document root; empty: root() in the directory
    int port = 0;            // the plain keep-alive port (held by the caller); 0: a free one
};

class Nginx {
  public:
    Nginx() = default;
    ~Nginx();
    Nginx(const Nginx &) = delete;
    Nginx &operator=(const Nginx &) = delete;

    bool start(std::string &why, const NginxOptions &opts = {});
    static std::string skip_reason();   // "" when nginx and its echo module are installed

    int port = 0;         // plain, keep-alive
    int close_port = 0;   // plain, keepalive_timeout 0: every reply closes its connection
    int echo_port = 0;    // every request answered with its own head and body, as received
    int tls_port = 0;     // TLS (when a certificate was given), else 0
    e2e::TempDir dir;

    const std::string &root() const { return root_; }
    // The access log's lines so far: "connection method uri status user".
    std::vector<std::string> requests() const;
    std::string errors() const;   // the error log

  private:
    pid_t pid_ = -1;
    std::string root_;
};

}  // namespace httpsrv
