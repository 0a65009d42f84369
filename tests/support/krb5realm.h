// A Kerberos 5 test realm of its own: a database, a KDC (krb5kdc -n) on a free port of
// 127.0.0.1 and a private configuration, all under one temporary directory, so that
// nothing of the machine's Kerberos set-up is read or changed.  One realm per test
// program: the first test that needs it starts it, the KDC ends with the object.
#pragma once

#include "ptydriver.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace krbtest {

class Realm {
  public:
    static constexpr const char *name = "TEST.LOCAL";
    Realm() = default;
    ~Realm();
    Realm(const Realm &) = delete;
    Realm &operator=(const Realm &) = delete;

    // Creates the database, the principals "alice" (password alice_pw) and host/localhost
    // and ftp/localhost (keys in keytab()), and starts the KDC.  false with the reason.
    bool start(std::string &why);
    // Adds a principal with a password, or with a random key when pw is empty.
    bool addprinc(const std::string &princ, const std::string &pw);
    // Writes the keys of a principal into a keytab file.
    bool ktadd(const std::string &princ, const std::string &keytab);
    // Runs kadmin.local with one query; its exit status.
    int kadmin(const std::string &query);

    // "NAME=value" settings a program needs to use this realm and cache.
    std::vector<std::string> env() const;
    // The same in this process's environment (for the units that call the library).
    void apply() const;
    std::string path(const std::string &f) const { return dir.file(f); }
    std::string keytab() const { return dir.file("host.keytab"); }
    std::string cache() const { return dir.file("cc"); }

    static constexpr const char *user = "alice";
    static constexpr const char *password = "alice_pw";
    int port = 0;
    e2e::TempDir dir;

  private:
    pid_t pid_ = -1;
};

// The realm shared by every test of the program, started on first use; nullptr (and the
// reason) when it cannot start.
Realm *shared_realm(std::string &why);

}  // namespace krbtest
