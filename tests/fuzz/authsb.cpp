// Feeds AUTHENTICATION subnegotiations to the option engine in both roles.  The first
// byte picks the role (even client, odd server); the rest is a series of subnegotiation
// bodies (from the sub-command byte) separated by IAC SE.  The server's keytab is made
// in memory from a fixed test password, so an AP-REQ can be decrypted without a KDC;
// its replies go out over a socket pair nobody answers.  Malformed data must fail the
// exchange, never the program.
#include <sys/socket.h>
#include <unistd.h>

#include <krb5/krb5.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "connect/telnet.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "security/authstate.h"
#include "security/kerberos.h"
#include "security/telauth.h"

namespace {

// host/localhost@TEST.LOCAL in a memory keytab, its key made from a fixed password.
// The context and the handle stay for the whole run, held here so that they are not leaks.
krb5_context kt_ctx = nullptr;
krb5_keytab kt_keep = nullptr;

bool make_keytab() {
    setenv("KRB5RCACHETYPE", "none", 1);
    if (krb5_init_context(&kt_ctx) != 0) return false;
    krb5_context c = kt_ctx;
    krb5_keytab &kt = kt_keep;
    krb5_principal p = nullptr;
    bool ok = krb5_kt_resolve(c, "MEMORY:fuzz-authsb", &kt) == 0 &&
              krb5_parse_name(c, "host/localhost@TEST.LOCAL", &p) == 0;
    if (ok) {
        char pw[] = "fuzz-test-password";
        krb5_data pwd {KV5M_DATA, sizeof pw - 1, pw};
        krb5_data salt {};
        krb5_principal2salt(c, p, &salt);
        krb5_keyblock key {};
        ok = krb5_c_string_to_key(c, ENCTYPE_AES256_CTS_HMAC_SHA1_96, &pwd, &salt, &key) == 0;
        if (ok) {
            krb5_keytab_entry e {};
            e.principal = p;
            e.vno = 1;
            e.key = key;
            ok = krb5_kt_add_entry(c, kt, &e) == 0;
            krb5_free_keyblock_contents(c, &key);
        }
        krb5_free_data_contents(c, &salt);
    }
    // The memory keytab lives while a handle to it is open: this one stays.
    if (p) krb5_free_principal(c, p);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        std::signal(SIGPIPE, SIG_IGN);
        quiet = 1;
        makestr(&k5_keytab, "MEMORY:fuzz-authsb");
        return make_keytab() && std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)once;
    if (size < 1 || size > 16384) return 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0) return 0;
    std::thread drain([&] {
        char buf[4096];
        while (read(sv[1], buf, sizeof buf) > 0) {
        }
    });
    sstelnet = in[0] & 1;
    telnetfd = 1;
    ttnproto = 1;
    int lcl = 0;
    if (ttopen(std::to_string(sv[0]).c_str(), &lcl, -1, 0) >= 0) {
        vx_auth_init("localhost", "127.0.0.1", sstelnet ? "" : "fuzzuser", sv[0]);
        authentication_version = 99;
        if (sstelnet) vx_tn_auth_request();
        std::string rest(reinterpret_cast<const char *>(in + 1), size - 1);
        for (size_t at = 0; at <= rest.size();) {
            size_t e = rest.find("\xff\xf0", at);
            std::string body = rest.substr(at, e == std::string::npos ? std::string::npos : e - at);
            body += "\xff\xf0";
            vx_tn_sb_auth(reinterpret_cast<const unsigned char *>(body.data()), static_cast<int>(body.size()));
            if (e == std::string::npos) break;
            at = e + 2;
        }
        vx_tn_auth_in_progress();
        vx_tn_auth_valid();
        ttclos(0);
    }
    sstelnet = 0;
    telnetfd = 0;
    shutdown(sv[0], SHUT_RDWR);
    shutdown(sv[1], SHUT_RDWR);
    drain.join();
    close(sv[0]);
    close(sv[1]);
    return 0;
}
