// SHOW AUTHENTICATION: one section per authentication method, in a fixed order, paged.
// Only settings and the records of the last AUTHENTICATE are read; no ticket cache is
// opened and no secret is shown.
#include "commands/show/showauth.h"

#include "commands/docmd.h"
#include "commands/show/showcmd.h"
#include "core/console.h"
#include "core/globals.h"
#include "security/kerberos.h"
#include "security/telauth.h"
#include "security/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <string>

namespace {

// Prints the authentication settings through a pager that counts lines and asks the user whether
// to go on. sho_auth picks the sections by type and hands the same pager to each, so the line
// count runs on across section borders. Each section is built from && chains of pager calls: the
// first false skips the remaining output and travels up to sho_auth, which returns 0. shoauthrow
// wraps this for the SHOW table and copies the result into success.
enum : int { AT_K4 = 1, AT_K5 = 2, AT_SSL = 7, AT_SRP = 5, AT_NTLM = 15, AT_AUTO = 99 };

// Null and empty both show as (none), which also keeps a null pointer away from %s.
const char *orn(const char *s) { return s && *s ? s : "(none)"; }
// Null prints as a pair of quotes, the same as an empty string, so the two look alike in the
// report.
std::string quoted(const char *s) { return std::string("\"") + (s ? s : "") + "\""; }

// Prints one line of the report; false when the user stopped at the pager.
struct pager {
    int lines = 0;
    template <typename... A>
    bool operator()(const char *fmt, A... a) {
        vxxprintf(fmt, a...);
        // shomore adds one line per call, so each format must end in exactly one newline or the
        // pauses come at the wrong place.
        return shomore(&lines) != 0;
    }
};

// Writes the line and then a blank one; when the user stops at the first, the blank line is not
// printed.
bool absent(pager &p, const char *method) {
    return p(" Authentication:      %s (not installed)\n", method) && p("\n");
}

bool k5section(pager &p) {
    // Indexed by krb5_autodel, so the order of the words is part of the meaning.
    static const char *const autodel[] = {"never", "on-close", "on-exit"};
    std::string addrs;
    // The first null or empty entry ends the list: "a", "b", null gives "a,b", and later entries
    // are not looked at.
    for (const char *a : krb5_init.addrs) {
        if (!a || !*a) break;
        addrs += addrs.empty() ? a : std::string(",") + a;
    }
    // The defaults are consulted only when krb5_init gave no address at all; the two lists are not
    // merged.
    if (addrs.empty())
        for (const char *a : krb5_d_addrs) {
            if (!a || !*a) break;
            addrs += addrs.empty() ? a : std::string(",") + a;
        }
    if (addrs.empty()) addrs = "(use default)";
    // Values outside 0 to 2 are shown as "never" rather than indexing past autodel; 3 becomes 0.
    int del = krb5_autodel >= 0 && krb5_autodel <= 2 ? krb5_autodel : 0;
    // The chain is one expression, so the strings made by quoted() live until the last line is
    // printed and their c_str() pointers stay valid. Lines labelled Default mostly read the
    // krb5_d_ settings, their plain counterparts krb5_init.
    return p(" Authentication:      Kerberos 5 plus GSSAPI\n") &&
           p(" Cache file:          %s\n", orn(krb_op.cache)) &&
           p(" Default cache:       %s\n", orn(krb5_d_cc)) &&
           p(" Keytab file:         %s\n", orn(k5_keytab)) &&
           p(" Action:              %s\n", krb_action_word(krb_action)) &&
           p(" Default forwardable  %d\n", krb5_d_forwardable) &&
           p(" Forwardable:         %d\n", krb5_init.forwardable) &&
           p(" Default lifetime     %d\n", krb5_d_lifetime) &&
           p(" Lifetime:            %d (minutes)\n", krb5_init.lifetime) &&
           p(" Postdate:            %s\n", quoted(krb5_init.postdate).c_str()) &&
           p(" Default proxiable:   %d\n", krb5_d_proxiable) &&
           p(" Proxiable:           %d\n", krb5_init.proxiable) &&
           p(" Renew:               %d\n", krb5_init.renew) &&
           p(" Default renewable:   %d (minutes)\n", krb5_d_renewable) &&
           p(" Renewable:           %d (minutes)\n", krb5_init.renewable) &&
           p(" Service:             %s\n", quoted(krb5_init.service).c_str()) &&
           p(" Validate:            %d\n", krb5_init.validate) &&
           p(" Default principal:   %s\n", quoted(krb5_d_principal).c_str()) &&
           p(" Principal:           %s\n", quoted(krb5_init.principal).c_str()) &&
           p(" Default instance:    %s\n", quoted(krb5_d_instance).c_str()) &&
           p(" Default realm:       %s\n", quoted(krb5_d_realm).c_str()) &&
           p(" Realm:               %s\n", quoted(krb5_init.realm).c_str()) &&
           p(" Auto-Get TGTs:       %d\n", krb5_autoget) &&
           p(" Auto-Destroy TGTs:   %s\n", autodel[del]) &&
           p(" Default get K4 TGTs: %d\n", krb5_d_getk4) &&
           p(" Get K4 TGTs: %d\n", krb5_init.getk4) &&
           p(" Check IP Addresses:  %d\n", krb5_checkaddrs) &&
           p(" No IP Addresses:  %d\n", krb5_d_no_addresses) &&
           p(" IP-Addresses:        %s\n", addrs.c_str()) && p("\n");
}

// The cipher names come from a context made for the listing and freed at once: the
// report never creates or changes the program's own TLS objects.
bool sslsection(pager &p) {
    // Unlike orn, this replaces only null; an empty file name prints as nothing after the label.
    auto f = [](const char *s) { return s ? s : "(null)"; };
    static const char *const verify[] = {"none", "peer-cert", "fail-if-no-peer-cert"};
    // 0 and 1 map to their own words and every other value to the third, so a flag of 3 shows as
    // fail-if-no-peer-cert.
    int v = ssl_verify_flag == 0 ? 0 : ssl_verify_flag == 1 ? 1 : 2;
    // A stop in this chain returns before any OpenSSL object exists, so there is nothing to free
    // on that path.
    if (!(p(" Authentication:      SSL/TLS\n") && p(" RSA Certs file: %s\n", f(ssl_rsa_cert_file)) &&
          p(" RSA Certs Chain file: %s\n", f(ssl_rsa_cert_chain_file)) &&
          p(" RSA Key file: %s\n", f(ssl_rsa_key_file)) && p(" DSA Certs file: %s\n", f(ssl_dsa_cert_file)) &&
          p(" DSA Certs Chain file: %s\n", f(ssl_dsa_cert_chain_file)) &&
          p(" DH Key file: %s\n", f(ssl_dh_key_file)) && p(" DH Param file: %s\n", f(ssl_dh_param_file)) &&
          p(" CRL file: %s\n", f(ssl_crl_file)) && p(" CRL dir: %s\n", f(ssl_crl_dir)) &&
          p(" Random file: %s\n", f(ssl_rnd_file)) && p(" Verify file: %s\n", f(ssl_verify_file)) &&
          p(" Verify dir: %s\n", f(ssl_verify_dir)) && p(" Cipher list:\n")))
        return false;
    // If no context can be made, the cipher names are left out and the report goes on with the
    // remaining settings.
    if (SSL_CTX *c = SSL_CTX_new(TLS_method())) {
        // With no list set, the new context keeps the library's default ciphers and those are
        // shown.
        if (ssl_cipher_list && *ssl_cipher_list) SSL_CTX_set_cipher_list(c, ssl_cipher_list);
        SSL *s = SSL_new(c);
        bool ok = true;
        // SSL_get_cipher_list gives null past the last cipher, which ends the loop. If SSL_new
        // failed, s is null and the loop does not start.
        for (int i = 0; ok && s; i++) {
            const char *name = SSL_get_cipher_list(s, i);
            if (!name) break;
            // A stop is noted in ok instead of returning here, so that both objects are freed
            // first.
            ok = p("    %s\n", name);
        }
        if (s) SSL_free(s);
        SSL_CTX_free(c);
        // Failed calls above leave entries in the thread's OpenSSL error queue, where a later
        // SSL_get_error on a live connection could pick them up. Clearing also drops entries that
        // were queued before the report.
        ERR_clear_error();
        if (!ok) return false;
    }
    return p(" Certs OK? %s\n", ssl_certsok_flag ? "yes" : "no") &&
           p(" Debug mode: %s\n", ssl_debug_flag ? "on" : "off") &&
           p(" Verbose mode: %s\n", ssl_verbose_flag ? "on" : "off") && p(" Verify mode: %s\n", verify[v]) &&
           p(" SSL only? %s\n", ssl_only_flag ? "yes" : "no") && p(" TLS only? %s\n", tls_only_flag ? "yes" : "no") &&
           p("\n");
}

}  // namespace

int sho_auth(int type) {
    if (inserver && isguest) {
        vxxprintf("?Sorry, command disabled.\r\n");
        return 0;
    }
    // Type 0 takes the first entry of the user's list. A type that matches none of the tests below
    // prints nothing and still returns 1.
    if (type == 0) type = auth_type_user[0];
    pager p;
    bool all = type == AT_AUTO;
    // Each test returns as soon as its section was stopped, so later sections are not started.
    // With AT_AUTO all five run in this order.
    if ((all || type == AT_K4) && !absent(p, "Kerberos 4")) return 0;
    if ((all || type == AT_K5) && !k5section(p)) return 0;
    if ((all || type == AT_SSL) && !sslsection(p)) return 0;
    if ((all || type == AT_SRP) && !absent(p, "SRP")) return 0;
    if ((all || type == AT_NTLM) && !absent(p, "NTLM")) return 0;
    return 1;
}

int shoauthrow() {
    // A stop at the pager sets success to 0 here. The SHAUTH row carries SH_OWN so that doshow
    // does not overwrite it with 1.
    success = sho_auth(0);
    return success;
}
