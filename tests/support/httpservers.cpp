/*
 * Writes an nginx configuration for three plain listeners and, given a certificate and key, a TLS
 * one, then forks nginx on it. The ports are reserved first because the configuration names them,
 * and start() returns true only once every listener accepts a connection. From then on the object
 * talks to nginx only through signals to pid_ and through its log files, which requests() and
 * errors() read again on each call. Call start() once per object, since pid_ tracks a single
 * process.
 */
#include "httpservers.h"
#include "closedport.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace httpsrv {

namespace {

constexpr const char *nginx_bin = "/usr/sbin/nginx";

// Returns the first readable path of the two, or an empty string. start() relies on skip_reason()
// having ruled out the empty case before it writes the load_module line.
std::string echo_module() {
    for (const char *p : {"/usr/lib/nginx/modules/ngx_http_echo_module.so",
                          "/usr/share/nginx/modules/ngx_http_echo_module.so"})
        if (access(p, R_OK) == 0) return p;
    return "";
}

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Makes a single attempt without waiting; the caller repeats it. Each successful probe is a
// connection of its own and uses up a serial number of the kind $connection logs, so the numbers
// in the access log need not start at 1.
bool listening(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int r = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    close(s);
    return r == 0;
}

// The locations every listener serves.
std::string locations(const std::string &root) {
    // The exact match for /chunks and the longer prefix /echo/ win over /, so those paths never
    // reach the files. echo_flush between the two echoes sends "hello" before "abc" is produced,
    // which makes them separate chunks. The body has to be read before echo_request_body can
    // return it.
    return "    root " + root + ";\n"
           "    location / {\n"
           "      dav_methods PUT DELETE;\n"
           "      create_full_put_path on;\n"
           "      dav_access user:rw group:r all:r;\n"
           "    }\n"
           "    location = /chunks { echo -n hello; echo_flush; echo -n abc; }\n"
           "    location /echo/ { echo_read_request_body; echo_request_body; }\n";
}

}  // namespace

std::string Nginx::skip_reason() {
    if (access(nginx_bin, X_OK) != 0) return "nginx is not installed";
    if (echo_module().empty()) return "nginx's echo module (libnginx-mod-http-echo) is not installed";
    return "";
}

Nginx::~Nginx() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int st;
        // Up to 250 waits of 20 ms give nginx about five seconds to finish.
        for (int t = 0; t < 250 && waitpid(pid_, &st, WNOHANG) == 0; t++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // If the loop already reaped the process, this call fails with -1 instead of returning 0,
        // so SIGKILL goes only to a process that is still running.
        if (waitpid(pid_, &st, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &st, 0);
        }
    }
}

bool Nginx::start(std::string &why, const NginxOptions &o) {
    why = skip_reason();
    if (!why.empty()) return false;
    const std::string d = dir.path();
    chmod(d.c_str(), 0755);
    root_ = o.root.empty() ? dir.file("www") : o.root;
    mkdir(root_.c_str(), 0755);
    mkdir(dir.file("tmp").c_str(), 0700);
    // A certificate without its key, or the reverse, counts as no TLS.
    const bool tls = !o.cert.empty() && !o.key.empty();
    port = o.port > 0 ? o.port : e2e::held_port();
    close_port = e2e::held_port();
    echo_port = e2e::held_port();
    // Stays 0 without TLS, which passes the check for negative ports below; only a failed
    // reservation gives -1.
    tls_port = tls ? e2e::held_port() : 0;
    if (port < 0 || close_port < 0 || echo_port < 0 || tls_port < 0) {
        why = "no free port";
        return false;
    }
    auto listen = [](int p, const char *extra = "") {
        return "    listen 127.0.0.1:" + std::to_string(p) + extra + ";\n";
    };
    // With no daemon and no master, the forked pid is the one nginx process, so signalling and
    // waiting for pid_ is enough. The temporary paths are set because the built-in ones lie
    // outside the test's directory.
    std::string conf =
        "load_module " + echo_module() + ";\n"
        "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        "pid " + d + "/nginx.pid;\n"
        "error_log " + d + "/error.log info;\n"
        "events { worker_connections 256; }\n"
        "http {\n"
        "  log_format t '$connection $request_method $request_uri $status $remote_user';\n"
        "  access_log " + d + "/access.log t;\n"
        "  client_body_temp_path " + d + "/tmp/body;\n"
        "  proxy_temp_path " + d + "/tmp/proxy;\n"
        "  fastcgi_temp_path " + d + "/tmp/fastcgi;\n"
        "  uwsgi_temp_path " + d + "/tmp/uwsgi;\n"
        "  scgi_temp_path " + d + "/tmp/scgi;\n"
        "  types { text/html html; text/plain txt; }\n"
        "  default_type application/octet-stream;\n"
        "  sendfile on;\n"
        "  client_max_body_size 0;\n"
        "  client_body_buffer_size 1m;\n"
        "  server {\n" + listen(port) + locations(root_) + "  }\n"
        "  server {\n" + listen(close_port) + "    keepalive_timeout 0;\n" + locations(root_) + "  }\n"
        "  server {\n" + listen(echo_port) +
        "    location / { echo_read_request_body; echo -n $echo_client_request_headers; "
        "echo_request_body; }\n  }\n";
    // Appended while the http block is still open; the brace that closes it follows.
    if (tls)
        conf += "  server {\n" + listen(tls_port, " ssl") + "    ssl_certificate " + o.cert +
                ";\n    ssl_certificate_key " + o.key + ";\n" + locations(root_) + "  }\n";
    conf += "}\n";
    dir.write("nginx.conf", conf);
    const std::string err = dir.file("error.log");
    pid_ = fork();
    if (pid_ == 0) {
        // In its own group nginx does not receive a terminal interrupt meant for the test, which
        // is left to end it in the destructor.
        setpgid(0, 0);
        int in = open("/dev/null", O_RDONLY);
        int out = open(dir.file("nginx.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        for (int fd = 3; fd < 1024; fd++) close(fd);
        // The -e option sends messages from before the configuration is read to the same error
        // log, so a failed start can be explained from there.
        execl(nginx_bin, nginx_bin, "-c", dir.file("nginx.conf").c_str(), "-p", d.c_str(), "-e",
              err.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid_ < 0) {
        why = "fork failed";
        return false;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        int st;
        // nginx ended early, for instance over a bad configuration, and is now reaped. Clearing
        // pid_ keeps the destructor from signalling a number that may belong to another process.
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            pid_ = -1;
            why = "nginx ended: " + slurp(dir.file("nginx.out")) + slurp(err);
            return false;
        }
        if (listening(port) && listening(close_port) && listening(echo_port) &&
            (!tls || listening(tls_port)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After 30 seconds pid_ is left set, so the destructor still ends the process.
    why = "nginx did not listen: " + slurp(err);
    return false;
}

// Empty while there is no log yet. nginx logs a request when it finishes it, so a client can hold
// its reply shortly before the line appears here.
std::vector<std::string> Nginx::requests() const {
    std::vector<std::string> v;
    std::istringstream in(slurp(dir.file("access.log")));
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

std::string Nginx::errors() const { return slurp(dir.file("error.log")); }

}  // namespace httpsrv
