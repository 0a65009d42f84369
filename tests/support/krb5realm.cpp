// The test realm: see krb5realm.h.
#include "krb5realm.h"
#include "ftpservers.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace krbtest {

namespace {

// Runs argv with the realm's environment; stdout and stderr into `log`.  Exit status, or -1.
int runwith(const std::vector<std::string> &argv, const std::vector<std::string> &env,
            const std::string &log, bool wait = true, pid_t *child = nullptr) {
    // The environment is changed only in the child, so running a Kerberos tool leaves the test's
    // own variables alone.
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        int nul = open("/dev/null", O_RDONLY);
        if (nul >= 0) dup2(nul, 0);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // putenv keeps the pointer rather than a copy, which works because env outlives the exec.
        for (const auto &e : env) putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> a;
        for (const auto &s : argv) a.push_back(const_cast<char *>(s.c_str()));
        a.push_back(nullptr);
        execvp(a[0], a.data());
        _exit(127);
    }
    // Without waiting, 0 means only that the fork succeeded. A program that could not be executed
    // shows up later as an exit with 127, and the caller has to reap the child.
    if (!wait) {
        if (child) *child = pid;
        return 0;
    }
    int st = 0;
    if (waitpid(pid, &st, 0) < 0) return -1;
    // Death by a signal is reported the way a shell does it: signal 9 gives 137.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::string slurp(const std::string &f) {
    std::ifstream in(f);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Points the Kerberos library and tools at this realm's own configuration, credential cache,
// replay cache and keytab, in place of the machine's.
std::vector<std::string> Realm::env() const {
    return {"KRB5_CONFIG=" + dir.file("krb5.conf"), "KRB5_KDC_PROFILE=" + dir.file("kdc.conf"),
            "KRB5CCNAME=FILE:" + cache(), "KRB5RCACHEDIR=" + dir.file("rcache"),
            "KRB5_KTNAME=FILE:" + keytab()};
}

// Changes this whole process and the children it starts later, replacing values already set.
// Splitting at the first '=' turns "KRB5CCNAME=FILE:/x" into KRB5CCNAME and FILE:/x, and further
// '=' signs stay in the value.
void Realm::apply() const {
    for (const auto &e : env()) {
        size_t eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
}

// kadmin.local opens the database directly, so this works before the KDC runs, as start() needs.
int Realm::kadmin(const std::string &query) {
    return runwith({"kadmin.local", "-r", name, "-q", query}, env(), dir.file("kadmin.log"));
}

// An empty password asks for a random key: ftp/localhost becomes "addprinc -randkey
// ftp/localhost". The query is split at blanks, so the arguments must not contain any.
bool Realm::addprinc(const std::string &princ, const std::string &pw) {
    return kadmin("addprinc " + (pw.empty() ? std::string("-randkey") : "-pw " + pw) + " " + princ) == 0;
}

// By default ktadd gives the principal new random keys. A password set earlier stops working, and
// entries written to another keytab before become outdated.
bool Realm::ktadd(const std::string &princ, const std::string &kt) {
    return kadmin("ktadd -k " + kt + " " + princ) == 0;
}

bool Realm::start(std::string &why) {
    mkdir(dir.file("rcache").c_str(), 0700);
    // Up to five attempts, each on a new port with both configuration files rewritten to match.
    // The file paths stay the same, so env() holds for all of them.
    for (int attempt = 0; attempt < 5; attempt++) {
        port = ftpsrv::free_port();
        std::string p = std::to_string(port);
        // A udp_preference_limit of 1 makes clients try TCP first for practically any request, the
        // transport that the readiness probe below also checks.
        std::ofstream(dir.file("krb5.conf"))
            << "[libdefaults]\n default_realm = " << name
            << "\n dns_lookup_kdc = false\n dns_lookup_realm = false\n rdns = false\n"
               " dns_canonicalize_hostname = false\n noaddresses = true\n"
               " udp_preference_limit = 1\n"
               "[realms]\n " << name << " = {\n  kdc = 127.0.0.1:" << p
            << "\n }\n[domain_realm]\n localhost = " << name << "\n";
        std::ofstream(dir.file("kdc.conf"))
            << "[kdcdefaults]\n kdc_listen = 127.0.0.1:" << p << "\n kdc_tcp_listen = 127.0.0.1:" << p
            << "\n[realms]\n " << name << " = {\n  database_name = " << dir.file("principal")
            << "\n  key_stash_file = " << dir.file("stash") << "\n  acl_file = " << dir.file("kadm5.acl")
            << "\n  kdc_listen = 127.0.0.1:" << p << "\n  kdc_tcp_listen = 127.0.0.1:" << p
            << "\n  max_life = 24h\n  max_renewable_life = 7d\n }\n[logging]\n kdc = FILE:"
            << dir.file("kdc.log") << "\n";
        std::ofstream(dir.file("kadm5.acl")) << "";
        // The database and keytab do not depend on the port, so they are made once and reused by
        // later attempts; creating the database again would fail because it exists.
        if (attempt == 0) {
            // The -s option stashes the master key, which lets krb5kdc start without asking for
            // it.
            if (runwith({"kdb5_util", "-r", name, "create", "-s", "-P", "master_pw_test"}, env(),
                        dir.file("kdb.log")) != 0) {
                why = "kdb5_util create failed: " + slurp(dir.file("kdb.log"));
                return false;
            }
            if (!addprinc(user, password) || !addprinc("host/localhost", "") ||
                !addprinc("ftp/localhost", "") || !ktadd("host/localhost", keytab()) ||
                !ktadd("ftp/localhost", keytab())) {
                why = "kadmin.local failed: " + slurp(dir.file("kadmin.log"));
                return false;
            }
        }
        // With -n the KDC stays in the foreground, so pid_ is the server itself and not a parent
        // that exits at once.
        runwith({"krb5kdc", "-n", "-r", name, "-P", dir.file("kdc.pid")}, env(), dir.file("kdc.out"), false,
                &pid_);
        if (pid_ > 0 && ftpsrv::wait_listening(port, 5000)) return true;
        // The failed KDC is ended and reaped before the next attempt, and pid_ is cleared so that
        // the destructor leaves it alone.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    why = "krb5kdc did not start: " + slurp(dir.file("kdc.out")) + slurp(dir.file("kdc.log"));
    return false;
}

Realm::~Realm() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waits without a limit, so no KDC is left using the directory when its members are
        // destroyed.
        waitpid(pid_, nullptr, 0);
    }
}

// The realm is started on the first call and shared by later ones. The static pointer keeps
// ownership, so callers must not delete the result, and the KDC ends with the normal exit of the
// process.
Realm *shared_realm(std::string &why) {
    static std::unique_ptr<Realm> realm;
    static std::string reason;
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so a failure is not tried again: each later call returns null
        // with the same reason. A realm that did not start is destroyed at the end of this block.
        tried = true;
        auto r = std::make_unique<Realm>();
        if (r->start(reason)) realm = std::move(r);
    }
    why = reason;
    return realm.get();
}

}  // namespace krbtest
