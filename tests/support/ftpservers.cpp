/*
 * Starts each FTP server as a child process and hands its address, accounts and log to the test. A
 * start() prepares the directories, accounts and settings, calls launch() and then waits until the
 * server is usable: Peer reads the port from the child's first output line, while Vsftpd picks the
 * port itself and probes it with wait_listening(). On failure it returns false with the cause in
 * `why`. If the child was already running by then, pid_ stays set, so stop() in the destructor
 * still ends it. Commands are not kept in memory; commands() parses the log file at log_ afresh on
 * each call.
 */
#include "ftpservers.h"
#include "closedport.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ftpsrv {

namespace {

// A file that is missing or cannot be opened gives an empty string, so logs can be asked for
// before the server has written one.
std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs a shell command; its standard output.
std::string sh(const std::string &cmd, const std::string &input = "", int *status = nullptr) {
    // The input goes through a file named after this process, so two calls at once in one process
    // would share it. Calls have to follow one another.
    std::string tmp = "/tmp/tolvex-ftpsrv-" + std::to_string(getpid()) + ".in";
    std::ofstream(tmp) << input;
    // The parentheses make the redirections cover a whole list such as "a; b", and the exit status
    // is then that of the last command in it.
    std::string full = "(" + cmd + ") < " + tmp + " 2>/dev/null";
    FILE *p = popen(full.c_str(), "r");
    std::string out;
    char buf[512];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = p ? pclose(p) : -1;
    unlink(tmp.c_str());
    // A failed popen leaves st at -1, which does not count as a normal exit, so the caller gets -1
    // just as for a command killed by a signal.
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// Starts argv in its own process group with its output into out; stdout_pipe (when not
// NULL) receives a descriptor reading the program's standard output instead.
pid_t launch(const std::vector<std::string> &argv, const std::string &out, int *stdout_pipe) {
    int fds[2] = {-1, -1};
    if (stdout_pipe && pipe(fds) < 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own lets stop() signal the server together with the processes it forks,
        // without hitting the test.
        setpgid(0, 0);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(stdout_pipe ? fds[1] : o, 1);
        dup2(o, 2);
        // Drops descriptors inherited from the test, among them the pipe's ends and held ports,
        // once 0 to 2 are in place.
        for (int fd = 3; fd < 1024; fd++) close(fd);
        std::vector<char *> av;
        for (const auto &a : argv) av.push_back(const_cast<char *>(a.c_str()));
        av.push_back(nullptr);
        execv(av[0], av.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    if (stdout_pipe) {
        // The parent must give up its write end, or a read would never see end of file after the
        // child dies.
        close(fds[1]);
        *stdout_pipe = fds[0];
    }
    return pid;
}

// One line from a descriptor, waiting at most ms milliseconds in all.
std::string readline(int fd, int ms) {
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        // Polls in slices of 50 ms so that the deadline is checked again even when nothing
        // arrives. Reading one byte at a time leaves whatever follows the newline in the pipe. At
        // end of file or on timeout the partial line is returned.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

}  // namespace

int free_port() { return e2e::held_port(); }

bool wait_listening(int port, int ms, bool ipv6) {
    // Time is counted in sleeps of 20 ms, so 5000 gives up to 250 attempts. Each attempt takes a
    // new socket, since one whose connect failed is not reliably usable again.
    for (int t = 0; t < ms; t += 20) {
        int s = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        int r;
        if (ipv6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<uint16_t>(port));
            a.sin6_addr = in6addr_loopback;
            r = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            r = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        }
        close(s);
        if (r == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

Server::~Server() { stop(); }

// Can be called repeatedly: pid_ becomes -1, so the second call, from ~Server after ~Vsftpd, does
// nothing.
void Server::stop() {
    if (pid_ > 0) {
        kill(-pid_, SIGTERM);
        // The child creates its group itself, so very early on the group may not exist yet;
        // signalling the pid as well covers that moment.
        kill(pid_, SIGTERM);
        int st;
        // Allows 100 waits of 20 ms, about two seconds, for an orderly end before SIGKILL.
        for (int t = 0; t < 100 && waitpid(pid_, &st, WNOHANG) == 0; t++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, &st, WNOHANG);
    }
    pid_ = -1;
}

std::string Server::logtext() const { return slurp(log_); }

bool Peer::start(const std::string &modes, std::string &why, const std::string &host) {
    // Lets server processes running under another account pass through the directory to the areas
    // below it.
    chmod(dir.path().c_str(), 0755);
    anon = dir.file("anon");
    user = {"alice", "Secret-a1", dir.file("alice")};
    for (const auto &d : {anon, user.home, dir.file("nopass"), dir.file("acct")})
        mkdir(d.c_str(), 0755);
    log_ = dir.file("commands.log");
    std::vector<std::string> av{"/usr/bin/python3", e2e::source_path("tests/tools/ftppeer.py"),
                                "--log", log_,
                                "--user", user.name + ":" + user.password + ":" + user.home,
                                "--user", "nopass:x:" + dir.file("nopass"),
                                "--user", "acct:Acct-pw2:" + dir.file("acct"),
                                "--anon", anon, "--host", host};
    if (!modes.empty()) av.push_back("--mode=" + modes);
    if (!tls.empty()) av.push_back("--tls=" + tls);
    int out = -1;
    pid_ = launch(av, dir.file("server.out"), &out);
    if (pid_ < 0) {
        why = "cannot start python3";
        return false;
    }
    // The script chooses the port and reports it, for example "PORT 40123"; skipping the five
    // characters of "PORT " leaves 40123 for atoi. Ten seconds without such a line count as a
    // failed start.
    std::string line = readline(out, 10000);
    close(out);
    if (line.rfind("PORT ", 0) != 0) {
        why = "ftppeer.py did not start: " + slurp(dir.file("server.out"));
        return false;
    }
    port = std::atoi(line.c_str() + 5);
    return port > 0;
}

std::vector<std::string> Peer::commands() const {
    std::vector<std::string> v;
    std::istringstream in(logtext());
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

std::string Vsftpd::skip_reason() {
    if (geteuid() != 0) return "needs root (a local account for vsftpd)";
    if (access("/usr/sbin/vsftpd", X_OK) != 0) return "vsftpd is not installed";
    return "";
}

// Checks skip_reason() itself, so a test that did not ask first gets the reason in `why` rather
// than a half-made server.
bool Vsftpd::start(std::string &why, const VsftpdOptions &opts) {
    why = skip_reason();
    if (!why.empty()) return false;
    chmod(dir.path().c_str(), 0755);
    anon = dir.file("anon");
    mkdir(anon.c_str(), 0755);
    user = {"tvftp" + e2e::unique_tag(), "Pw-" + std::to_string(getpid()) + "-v",
            dir.file("home")};
    {
        // The lock is held only while the account is made and given its password, not while the
        // server runs.
        e2e::AccountLock l;
        int st = -1;
        // Any leftover account of the same name is removed first. Only useradd's status reaches
        // st, because it comes last.
        sh("userdel -f " + user.name + "; useradd -M -d " + user.home + " -s /bin/sh " + user.name,
           "", &st);
        if (st != 0) {
            why = "cannot create the account " + user.name;
            return false;
        }
        // Set as soon as the account exists, so the destructor removes it even if a later step
        // fails.
        made_user_ = true;
        mkdir(user.home.c_str(), 0755);
        sh("chown " + user.name + " " + user.home);
        // The password is passed on standard input, which keeps it out of the command line.
        sh("chpasswd", user.name + ":" + user.password + "\n");
    }
    mkdir("/var/run/vsftpd", 0755);
    mkdir("/var/run/vsftpd/empty", 0755);
    port = free_port();
    log_ = dir.file("vsftpd.log");
    // The temporary stream closes at the end of this statement, so the optional settings below can
    // be appended to a complete file. A negative opts.ascii writes neither ASCII line and leaves
    // vsftpd's default in force.
    std::ofstream(dir.file("vsftpd.conf"))
        << (opts.ipv6 ? "listen=NO\nlisten_ipv6=YES\nlisten_address6=::1\n"
                      : "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n")
        << (opts.ascii < 0   ? ""
            : opts.ascii > 0 ? "ascii_upload_enable=YES\nascii_download_enable=YES\n"
                             : "ascii_upload_enable=NO\nascii_download_enable=NO\n")
        << "listen_port=" << port
        << "\nbackground=NO\nanonymous_enable=YES\nanon_root=" << anon
        << "\nno_anon_password=YES\nlocal_enable=YES\nwrite_enable=YES\nlocal_umask=022\n"
           "pam_service_name=vsftpd\nsecure_chroot_dir=/var/run/vsftpd/empty\n"
           "log_ftp_protocol=YES\nxferlog_enable=YES\nxferlog_std_format=NO\nvsftpd_log_file="
        << log_
        << "\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\nuserlist_enable=NO\n"
           "delay_failed_login=0\n";
    if (opts.max_rate > 0)
        std::ofstream(dir.file("vsftpd.conf"), std::ios::app) << "local_max_rate=" << opts.max_rate << "\n";
    if (!opts.cert.empty())
        std::ofstream(dir.file("vsftpd.conf"), std::ios::app)
            << "ssl_enable=YES\nrsa_cert_file=" << opts.cert << "\nrsa_private_key_file=" << opts.key
            << "\nforce_local_logins_ssl=YES\nforce_local_data_ssl=YES\nallow_anon_ssl=YES\n"
               "require_ssl_reuse=YES\nstrict_ssl_read_eof=YES\nssl_ciphers=HIGH\n"
            << (opts.implicit ? "implicit_ssl=YES\n" : "");
    pid_ = launch({"/usr/sbin/vsftpd", dir.file("vsftpd.conf")}, dir.file("server.out"), nullptr);
    // The probe has to use the same address family as the configuration, since only one of the two
    // is listened on.
    if (pid_ < 0 || !wait_listening(port, 5000, opts.ipv6)) {
        why = "vsftpd did not start: " + slurp(dir.file("server.out"));
        return false;
    }
    // The probe made a session of its own; what the tests look at comes after it.
    return true;
}

Vsftpd::~Vsftpd() {
    // The server has to end before its account is deleted, and the base destructor would stop it
    // only after this body.
    stop();
    if (made_user_) {
        e2e::AccountLock l;
        sh("userdel -f " + user.name);
    }
}

std::vector<std::string> Vsftpd::commands() const {
    std::vector<std::string> v;
    std::istringstream in(logtext());
    for (std::string l; std::getline(in, l);) {
        // 'FTP command: Client "address", "command"'
        const std::string mark = "FTP command: Client \"";
        size_t at = l.find(mark);
        if (at == std::string::npos) continue;
        at = l.find("\", \"", at + mark.size());
        if (at == std::string::npos) continue;
        std::string c = l.substr(at + 4);
        if (!c.empty() && c.back() == '"') c.pop_back();
        v.push_back(c);
    }
    return v;
}

}  // namespace ftpsrv
