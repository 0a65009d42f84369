// A small Kerberized rlogin server for the tests, on a free port of 127.0.0.1; one
// connection, then it ends.
//
//   k5rlogind enc|plain MODE PORTFILE LOGFILE
//
// It takes the handshake with the library's recvauth under "KCMDV0.2" (the keytab and
// configuration come from the environment), checks the checksum over "port:terminal" and
// the remote user, reads the forwarded-credentials message and answers with a status
// byte.  Then, on an encrypted stream (usage 1026, V0.2 records and vectors) or in the
// clear, by MODE:
//   echo     "k5rlogind ready\r\n", then every record back; a window-size message is
//            answered "window ROWSxCOLS\r\n"; a "q" in the data ends the session
//   refuse   status 1 and "Permission denied by the test server.\n"
//   inner    a record whose inner length is not its outer one
//   junk     two stray bytes before the first record
//   ctrl     a record with text before a flush mark, then after it
// The port goes into PORTFILE (written whole, then renamed); what it saw into LOGFILE:
// "ruser=.. term=.. luser=.. cksum=ok|bad fwd=N", "window R C", "data ...".  Exit 0 when
// the handshake was as expected.
#include "loopback.h"

#include <krb5/krb5.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace loopback;

krb5_context ctx;
krb5_keyblock *key = nullptr;
std::string iv_in, iv_out;   // the server's: it reads with the client's output vector
bool encrypted = true;
std::ofstream logf;
int fd = -1;

bool readn(char *p, size_t n) { return read_exact(fd, p, n); }
bool writeall(const std::string &s) { return write_all(fd, s); }

bool read_cstring(std::string &s) {
    s.clear();
    char c;
    while (s.size() < 1024) {
        if (!readn(&c, 1)) return false;
        if (!c) return true;
        s += c;
    }
    return false;
}

// One record as a V0.2 server sends it; inner is the length put inside the plaintext.
std::string record(const std::string &data, long inner = -1) {
    if (!encrypted) return data;
    const uint32_t n = static_cast<uint32_t>(data.size());
    std::string plain = be32(inner < 0 ? n : static_cast<uint32_t>(inner)) + data;
    size_t clen = 0;
    krb5_c_encrypt_length(ctx, key->enctype, plain.size(), &clen);
    std::string rec = be32(n);
    rec.resize(4 + clen);
    krb5_data p {KV5M_DATA, static_cast<unsigned>(plain.size()), plain.data()};
    krb5_enc_data e {};
    e.ciphertext.data = rec.data() + 4;
    e.ciphertext.length = static_cast<unsigned>(clen);
    krb5_data iv {KV5M_DATA, static_cast<unsigned>(iv_out.size()), iv_out.data()};
    if (krb5_c_encrypt(ctx, key, 1026, &iv, &p, &e)) return "";
    return rec;
}

// The next piece of client data: a record's plaintext, or what a read gives in the clear.
bool next_data(std::string &out) {
    if (!encrypted) {
        char buf[512];
        ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0) return false;
        out.assign(buf, static_cast<size_t>(r));
        return true;
    }
    char len[4];
    if (!readn(len, 4)) return false;
    const uint32_t n = get_be32(len);
    size_t clen = 0;
    if (n > 10240 || krb5_c_encrypt_length(ctx, key->enctype, n + 4, &clen)) return false;
    std::string c(clen, '\0');
    if (!readn(c.data(), clen)) return false;
    krb5_enc_data e {};
    e.enctype = key->enctype;
    e.ciphertext.data = c.data();
    e.ciphertext.length = static_cast<unsigned>(clen);
    std::string p(clen, '\0');
    krb5_data o {KV5M_DATA, static_cast<unsigned>(clen), p.data()};
    krb5_data iv {KV5M_DATA, static_cast<unsigned>(iv_in.size()), iv_in.data()};
    if (krb5_c_decrypt(ctx, key, 1026, &iv, &e, &o) || o.length < 4 + n || p.substr(0, 4) != be32(n)) return false;
    out = p.substr(4, n);
    return true;
}

int serve(const std::string &mode, int port) {
    char nul;
    if (!readn(&nul, 1) || nul != 0) {
        logf << "no leading NUL\n";
        return 1;
    }
    krb5_auth_context ac = nullptr;
    krb5_principal server = nullptr;
    krb5_ticket *ticket = nullptr;
    krb5_keytab kt = nullptr;
    if (krb5_sname_to_principal(ctx, "localhost", "host", KRB5_NT_SRV_HST, &server) || krb5_kt_default(ctx, &kt))
        return 1;
    krb5_error_code code = krb5_recvauth(ctx, &ac, &fd, const_cast<char *>("KCMDV0.2"), server, 0, kt, &ticket);
    if (code) {
        logf << "recvauth: " << krb5_get_error_message(ctx, code) << "\n";
        return 1;
    }
    std::string ruser, term, luser;
    if (!read_cstring(ruser) || !read_cstring(term) || !read_cstring(luser)) return 1;
    krb5_authenticator *auth = nullptr;
    krb5_boolean valid = 0;
    const std::string text = std::to_string(port) + ":" + term + ruser;
    krb5_data td {KV5M_DATA, static_cast<unsigned>(text.size()), const_cast<char *>(text.data())};
    if (!krb5_auth_con_getauthenticator(ctx, ac, &auth) && auth->checksum &&
        krb5_c_verify_checksum(ctx, ticket->enc_part2->session, KRB5_KEYUSAGE_AP_REQ_AUTH_CKSUM, &td,
                               auth->checksum, &valid))
        valid = 0;
    char flen[4];
    if (!readn(flen, 4)) return 1;
    const uint32_t fl = get_be32(flen);
    std::string fwd(fl > 65536 ? 0 : fl, '\0');
    if (fl > 65536 || !readn(fwd.data(), fl)) return 1;
    char *cname = nullptr;
    krb5_unparse_name(ctx, ticket->enc_part2->client, &cname);
    logf << "ruser=" << ruser << " term=" << term << " luser=" << luser << " client=" << (cname ? cname : "")
         << " cksum=" << (valid ? "ok" : "bad") << " fwd=" << fl << std::endl;
    if (!valid || mode == "refuse") {
        writeall(std::string("\1") + (valid ? "Permission denied by the test server.\n" : "Bad checksum.\n"));
        return valid ? 0 : 1;
    }
    if (krb5_auth_con_getrecvsubkey(ctx, ac, &key) || !key) krb5_copy_keyblock(ctx, ticket->enc_part2->session, &key);
    size_t bs = 0;
    krb5_c_block_size(ctx, key->enctype, &bs);
    iv_out.assign(bs, '\1');
    iv_in.assign(bs, '\0');
    writeall(std::string(1, '\0'));
    if (mode == "inner") {
        writeall(record("cut short", 4));
        std::string d;
        next_data(d);   // until the client goes
        return 0;
    }
    if (mode == "junk") writeall("\x05\x06");
    if (mode == "ctrl") writeall(record(std::string("lost text\xff\xffoo\x02" "shown text\r\n", 26)));
    writeall(record("k5rlogind ready\r\n"));
    std::string d;
    while (next_data(d)) {
        if (d.size() == 12 && d.compare(0, 4, "\xff\xffss") == 0) {
            const int rows = (static_cast<unsigned char>(d[4]) << 8) | static_cast<unsigned char>(d[5]);
            const int cols = (static_cast<unsigned char>(d[6]) << 8) | static_cast<unsigned char>(d[7]);
            logf << "window " << rows << " " << cols << std::endl;
            writeall(record("window " + std::to_string(rows) + "x" + std::to_string(cols) + "\r\n"));
            continue;
        }
        logf << "data " << d << std::endl;
        writeall(record(d));
        if (d.find('q') != std::string::npos) break;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: k5rlogind enc|plain MODE PORTFILE LOGFILE\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    encrypted = std::string(argv[1]) == "enc";
    logf.open(argv[4]);
    const int l = listen_on_free_port(argv[3]);
    if (l < 0 || (fd = accept_one(l)) < 0) return 2;
    const int port = port_of(l);
    if (krb5_init_context(&ctx)) return 2;
    int rc = serve(argv[2], port);
    close(fd);
    return rc;
}
