// The service daemon under xinetd with a private Kerberos realm, for the tests of Telnet
// authentication and encryption: one service with the daemon's defaults, and more, each
// with a configuration file of its own, that a test program names once.  The daemon
// finds the realm's keytab through the library's default (KRB5_KTNAME): its
// configuration file is the machine's, which no test may change.
#pragma once

#include "krb5realm.h"
#include "ptydriver.h"
#include "tlscerts.h"
#include "ztvd_env.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace k5d {

struct K5Daemon {
    krbtest::Realm *realm = nullptr;
    std::unique_ptr<ztvd::Ztvd> env;
    std::string why;
    std::string user, pw;
    int port = 0;                       // the service with the daemon's defaults
    std::map<std::string, int> ports;   // the other services, by name
    int tls = 0;                        // with tls: the same, with a certificate for START-TLS
    std::unique_ptr<tlscerts::Certs> certs;
};

// The program's daemon, started on first use; confs names each further service and the
// commands of its configuration file; tls adds a service with a server certificate.
inline K5Daemon &setup(const std::vector<std::pair<std::string, std::string>> &confs = {},
                       bool tls = false) {
    static K5Daemon s;
    if (s.env || !s.why.empty()) return s;
    s.realm = krbtest::shared_realm(s.why);
    if (!s.realm) return s;
    s.env = std::make_unique<ztvd::Ztvd>();
    std::string env;
    for (const auto &e : s.realm->env()) env += (env.empty() ? "" : " ") + e;
    env += " KRB5CCNAME=FILE:" + s.env->dir.file("daemon-cc");
    s.port = ztvd::free_port();
    s.env->extras.push_back({"tvxk5", s.port, "", env});
    for (const auto &[name, text] : confs) {
        s.env->dir.write(name + ".conf", text);
        s.ports[name] = ztvd::free_port();
        s.env->extras.push_back(
            {name, s.ports[name], "", env + " TOLVEX_TEST_ZTVD_CONF=" + s.env->dir.file(name + ".conf")});
    }
    if (tls) {
        s.certs = std::make_unique<tlscerts::Certs>();
        if (!s.certs->ok()) {
            s.why = s.certs->why();
            return s;
        }
        std::string certdir = s.certs->file("srv");
        ztvd::sh("mkdir -p " + certdir + " && cp " + s.certs->file("localhost.pem") + " " + certdir +
                 "/telnetd-rsa.pem && cp " + s.certs->file("localhost-key.pem") + " " + certdir +
                 "/telnetd-rsa-key.pem");
        s.tls = ztvd::free_port();
        s.env->extras.push_back({"tvxk5tls", s.tls, "", env + " SSL_CERT_DIR=" + certdir});
    }
    if (!s.env->start(s.why)) {
        s.env.reset();
        return s;
    }
    s.user = s.env->users["user"].name;
    s.pw = "k5-" + s.user;
    if (!s.realm->addprinc(s.user, s.pw)) s.why = "cannot add the principal " + s.user;
    return s;
}

// Our client at a terminal with a cache of its own.
struct Client {
    e2e::TempDir d;
    std::unique_ptr<e2e::PtyProcess> p;
    explicit Client(K5Daemon &s) {
        e2e::RunOptions o;
        o.home = d.path();
        o.cwd = d.path();
        o.env = s.realm->env();
        o.env.push_back("KRB5CCNAME=FILE:" + d.file("cc"));
        p = std::make_unique<e2e::PtyProcess>(std::vector<std::string>{e2e::build_path(), "-Y"}, o);
    }
};

// A ticket from the library's own kinit into a cache of d's, with o set for a program run
// there with it; false when kinit failed.
inline bool kinit(K5Daemon &s, e2e::TempDir &d, e2e::RunOptions &o) {
    o.home = d.path();
    o.cwd = d.path();
    o.env = s.realm->env();
    o.env.push_back("KRB5CCNAME=FILE:" + d.file("cc"));
    auto k = e2e::run({"/usr/bin/kinit", s.user}, s.pw + "\n", o);
    return k.status == 0;
}

}  // namespace k5d
