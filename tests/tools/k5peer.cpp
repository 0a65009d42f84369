// A scripted Telnet AUTHENTICATION peer for the Kerberos 5 tests, in either role:
//
//   k5peer connect PORT SCRIPT     the client of a server on 127.0.0.1:PORT
//   k5peer listen PORTFILE SCRIPT  a server: writes its port to PORTFILE, takes one client
//
// The script is one command a line ('#' starts a comment):
//   do|will|dont|wont OPT     a negotiation command
//   sb B...                   IAC SB AUTHENTICATION B... IAC SE (decimal bytes, 255 doubled)
//   name TEXT                 NAME with TEXT
//   auth MODE [FILE]          IS KERBEROS_V5 MODE AUTH with an AP-REQ for host/localhost
//                             from the default cache, bound by its checksum to (2, MODE);
//                             with FILE the AP-REQ is kept there, or sent again from there
//                             when the file exists (a replay)
//   forward MODE [CCNAME]     IS KERBEROS_V5 MODE FORWARD with the TGT of CCNAME (default
//                             cache), over the exchange's keys (none before "auth")
//   line TEXT                 TEXT and CR LF as data
//   expect-sb B...            waits for an AUTHENTICATION subnegotiation beginning B...
//   expect-opt CMD OPT        waits for IAC CMD OPT (CMD 251..254)
//   expect TEXT               waits for TEXT in the data received
//   accept MODE               as a server: waits for IS KERBEROS_V5 MODE AUTH, reads the
//                             AP-REQ with the default keytab, answers RESPONSE (an AP-REP,
//                             when MODE asks for mutual) and ACCEPT, and keeps the key;
//                             the authenticator's checksum is not checked (the client is
//                             what is under test)
//   encrypt TYPE              before "accept": ENCRYPT is agreed both ways and spoken as a
//                             server with TYPE (1 DES_CFB64, 3 DES3_CFB64, 10 CAST128_CFB64,
//                             11 CAST128_OFB64): the IV exchange, key ids, START, END and
//                             the requests for them are answered on their own
//   enc-sb B...               IAC SB ENCRYPT B... IAC SE
//   enc-end, enc-start        ends or restarts the encryption of what this peer sends
//   expect-enc B...           waits for an ENCRYPT subnegotiation beginning B...
//   expect-encrypted          waits until both directions are encrypted
// Other options are refused; AUTHENTICATION is agreed when the peer asks.  Every received
// subnegotiation and the data are written to standard output.  A wait that ends without
// its match (10 seconds of nothing) exits 1, a Kerberos failure 2; the end of the script 0.
//
// The ciphers are written here from the wire format over the library's bare block
// functions, apart from the program's own, so that the program's streams are checked
// against code that is not theirs.  No key bytes are ever printed.
#include "loopback.h"

#include <krb5/krb5.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <initializer_list>
#include <vector>

namespace {

constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr int AUTH = 37, ENCRYPT = 38;
enum { E_IS, E_SUPPORT, E_REPLY, E_START, E_END, E_REQUEST_START, E_REQUEST_END, E_ENC_KEYID, E_DEC_KEYID };
enum { FB64_IV = 1, FB64_IV_OK = 2, FB64_IV_BAD = 3 };

int fd = -1;
krb5_context ctx = nullptr;
krb5_auth_context ac = nullptr;
krb5_principal service = nullptr;

// What has come in, parsed: data, subnegotiations, negotiation commands.  Each wait
// consumes what it matched, so a later wait looks only further on.
std::string data;
size_t data_seen = 0;
std::vector<std::string> sbs;
size_t sbs_seen = 0;
std::vector<std::string> encsbs;
size_t encsbs_seen = 0;
std::vector<std::pair<int, int>> cmds;
size_t cmds_seen = 0;
// Our side of each option (RFC 1143 without the queue): on, and whether a refusal was
// sent, so that nothing is answered twice.
bool will_on[256], do_on[256], wont_sent[256], dont_sent[256];

// One direction's 64-bit feedback stream over an ECB context that does the block step.
struct Fb64 {
    EVP_CIPHER_CTX *ecb = nullptr;
    bool ofb = false;
    bool has_iv = false;
    unsigned char reg[8] {}, kb[8] {};
    int pos = 8;

    void key(const EVP_CIPHER *c, const std::string &k) {
        ecb = EVP_CIPHER_CTX_new();
        if (!ecb || !EVP_EncryptInit_ex2(ecb, c, reinterpret_cast<const unsigned char *>(k.data()), nullptr, nullptr) ||
            !EVP_CIPHER_CTX_set_padding(ecb, 0)) {
            std::printf("ENCRYPT cannot key the cipher\n");
            std::exit(1);
        }
    }
    void block(const unsigned char *in, unsigned char *out) {
        unsigned char t[16];
        int n = 0;
        if (!EVP_EncryptUpdate(ecb, t, &n, in, 8) || n != 8) {
            std::printf("ENCRYPT block failed\n");
            std::exit(1);
        }
        std::memcpy(out, t, 8);
    }
    // The OFB64 key stream does not start from the IV: the far ends of this option run it
    // on from a zero block for the whole connection, so the IV only moves the position.
    void iv(const unsigned char *v) {
        if (!ofb) std::memcpy(reg, v, 8);
        pos = 8;
        has_iv = true;
    }
    unsigned char step(unsigned char b, bool encrypting) {
        if (pos == 8) {
            if (ofb) block(kb, kb);
            else block(reg, kb);
            pos = 0;
        }
        unsigned char r = b ^ kb[pos];
        if (!ofb) reg[pos] = encrypting ? r : b;
        pos++;
        return r;
    }
};

struct Enc {
    int type = 0;                 // 0: ENCRYPT refused
    const EVP_CIPHER *cipher = nullptr;
    bool keyed = false, start_pending = false, out_ready = false;
    bool encrypting = false, decrypting = false;
    unsigned char iv_offer[8] {};
    Fb64 out, in;
} enc;

void put(const std::string &clear) {
    std::string s = clear;
    if (enc.encrypting)
        for (char &c : s) c = static_cast<char>(enc.out.step(static_cast<unsigned char>(c), true));
    if (!loopback::write_all(fd, s)) {
        std::printf("write failed\n");
        std::exit(1);
    }
}

void neg(int cmd, int opt) {
    if (cmd == WILL || cmd == WONT) will_on[opt] = cmd == WILL;
    if (cmd == DO || cmd == DONT) do_on[opt] = cmd == DO;
    put(std::string{static_cast<char>(IAC), static_cast<char>(cmd), static_cast<char>(opt)});
}

void send_sb(const std::string &body, int opt = AUTH) {
    std::string s{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(opt)};
    for (char c : body) {
        s += c;
        if (static_cast<unsigned char>(c) == IAC) s += c;
    }
    s += static_cast<char>(IAC);
    s += static_cast<char>(SE);
    put(s);
}

void fail(const char *what, krb5_error_code code) {
    const char *m = krb5_get_error_message(ctx, code);
    std::printf("KERBEROS %s: %s\n", what, m);
    std::fflush(stdout);
    std::exit(2);
}

void send_enc(const std::string &body) { send_sb(body, ENCRYPT); }

std::string enc_msg(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

void start_output() {
    if (!enc.keyed) {
        enc.start_pending = true;
        return;
    }
    if (RAND_bytes(enc.iv_offer, 8) != 1) {
        std::printf("ENCRYPT no random IV\n");
        std::exit(1);
    }
    send_enc(enc_msg({E_IS, enc.type, FB64_IV}) + std::string(reinterpret_cast<char *>(enc.iv_offer), 8));
}

void start_encrypting() {
    send_enc(enc_msg({E_START, 0}));
    enc.encrypting = true;
}

void stop_encrypting() {
    send_enc(enc_msg({E_END}));   // itself still encrypted: the far end stops after it
    enc.encrypting = false;
}

void set_parity(std::string &k) {
    for (char &c : k) {
        unsigned char b = static_cast<unsigned char>(c) & 0xfe;
        b |= (__builtin_popcount(b) & 1) ^ 1;
        c = static_cast<char>(b);
    }
}

// The key of each direction from the session key, as both ends derive it: with
// enough key bytes the server's output and the client's output are under different keys.
void install_key(const std::string &key, bool server) {
    if (!enc.type) return;
    const int type = key.size() == 8 ? 1 : 0;
    auto d = [&](size_t i) { return key.substr(8 * i, 8); };
    std::string server_out, client_out;
    if (enc.type == 1) {
        if (key.size() < 8) return;
        const bool split = type != 1 && key.size() >= 16;
        client_out = d(0);
        server_out = split ? d(1) : d(0);
        if (type != 1) set_parity(client_out), set_parity(server_out);
    } else if (enc.type == 3) {
        const size_t n = key.size() / 8;
        if (n < 2 || type == 1) return;
        std::string a = n == 2 ? d(0) + d(1) + d(0) : d(0) + d(1) + d(2);
        std::string b;
        switch (n) {
        case 2: b = d(1) + d(0) + d(1); break;
        case 3: b = d(1) + d(2) + d(0); break;
        case 4: b = d(1) + d(3) + d(0); break;
        case 5: b = d(1) + d(3) + d(4); break;
        case 6: b = d(3) + d(4) + d(5); break;
        default: b = a; break;
        }
        set_parity(a), set_parity(b);
        server_out = a;
        client_out = b;
    } else {
        if (key.size() < 16) return;
        client_out = key.substr(0, 16);
        server_out = key.size() >= 32 ? key.substr(16, 16) : client_out;
    }
    enc.out.key(enc.cipher, server ? server_out : client_out);
    enc.in.key(enc.cipher, server ? client_out : server_out);
    enc.out.ofb = enc.in.ofb = enc.type == 11;
    enc.keyed = true;
    std::printf("ENCRYPT keyed for type %d from a %zu-byte key\n", enc.type, key.size());
    if (enc.start_pending) {
        enc.start_pending = false;
        start_output();
    }
}

void enc_sb(const std::string &body) {
    std::printf("ENC");
    for (unsigned char c : body) std::printf(" %d", c);
    std::printf("\n");
    encsbs.push_back(body);
    if (body.empty() || !enc.type) return;
    const auto at = [&](size_t i) { return i < body.size() ? static_cast<unsigned char>(body[i]) : -1; };
    switch (at(0)) {
    case E_SUPPORT:
        if (body.find(static_cast<char>(enc.type), 1) != std::string::npos) start_output();
        break;
    case E_IS:
        if (at(1) != enc.type) break;
        if (at(2) == FB64_IV && body.size() == 11) {
            enc.in.iv(reinterpret_cast<const unsigned char *>(body.data()) + 3);
            send_enc(enc_msg({E_REPLY, enc.type, FB64_IV_OK}));
        } else {
            send_enc(enc_msg({E_REPLY, enc.type, FB64_IV_BAD}));
        }
        break;
    case E_REPLY:
        if (at(1) == enc.type && at(2) == FB64_IV_OK) {
            enc.out.iv(enc.iv_offer);
            send_enc(enc_msg({E_ENC_KEYID, 0}));
        }
        break;
    case E_ENC_KEYID:
        send_enc(body == enc_msg({E_ENC_KEYID, 0}) ? enc_msg({E_DEC_KEYID, 0}) : enc_msg({E_DEC_KEYID}));
        break;
    case E_DEC_KEYID:
        if (body == enc_msg({E_DEC_KEYID, 0}) && enc.out.has_iv) {
            enc.out_ready = true;
            if (!enc.encrypting) start_encrypting();
        }
        break;
    case E_START:
        if (enc.in.has_iv) enc.decrypting = true;
        else std::printf("ENCRYPT START before an IV\n");
        break;
    case E_END:
        enc.decrypting = false;
        break;
    case E_REQUEST_START:
        if (enc.out_ready && !enc.encrypting) start_encrypting();
        break;
    case E_REQUEST_END:
        if (enc.encrypting) stop_encrypting();
        break;
    }
}

// Parser state kept across reads.
enum { S_DATA, S_IAC, S_CMD, S_SB, S_SB_IAC } st = S_DATA;
int st_cmd = 0;
std::string st_sb;

void answer(int cmd, int opt) {
    cmds.emplace_back(cmd, opt);
    switch (cmd) {
    case DO:
        if (will_on[opt]) break;
        if (opt == AUTH || (opt == ENCRYPT && enc.type)) neg(WILL, opt);
        else if (!wont_sent[opt]) wont_sent[opt] = true, neg(WONT, opt);
        break;
    case WILL:
        if (do_on[opt]) break;
        if (opt == AUTH || (opt == ENCRYPT && enc.type)) neg(DO, opt);
        else if (!dont_sent[opt]) dont_sent[opt] = true, neg(DONT, opt);
        break;
    case DONT:
        if (will_on[opt]) neg(WONT, opt);
        break;
    case WONT:
        if (do_on[opt]) neg(DONT, opt);
        break;
    }
}

void take(unsigned char b) {
    if (enc.decrypting) b = enc.in.step(b, false);
    switch (st) {
    case S_DATA:
        if (b == IAC) st = S_IAC;
        else data += static_cast<char>(b);
        break;
    case S_IAC:
        if (b == SB) {
            st = S_SB;
            st_sb.clear();
        } else if (b >= WILL) {
            st_cmd = b;
            st = S_CMD;
        } else {
            if (b == IAC) data += static_cast<char>(b);
            st = S_DATA;
        }
        break;
    case S_CMD:
        answer(st_cmd, b);
        st = S_DATA;
        break;
    case S_SB:
        if (b == IAC) st = S_SB_IAC;
        else st_sb += static_cast<char>(b);
        break;
    case S_SB_IAC:
        if (b == SE) {
            st = S_DATA;
            if (!st_sb.empty() && static_cast<unsigned char>(st_sb[0]) == ENCRYPT) enc_sb(st_sb.substr(1));
            if (st_sb.empty() || static_cast<unsigned char>(st_sb[0]) != AUTH) break;
            std::string body = st_sb.substr(1);
            std::printf("SB");
            for (unsigned char c : body.substr(0, 4)) std::printf(" %d", c);
            if (body.size() > 4) std::printf(" <%s>", body.substr(4).c_str());
            std::printf("\n");
            sbs.push_back(body);
        } else {
            st_sb += static_cast<char>(b);
            st = S_SB;
        }
        break;
    }
}

// Reads until cond holds; false after 10 seconds of silence or at the peer's end.
template <class F> bool wait_for(F cond, const std::string &what) {
    while (!cond()) {
        pollfd p{fd, POLLIN, 0};
        unsigned char buf[4096];
        ssize_t n = poll(&p, 1, 10000) > 0 ? read(fd, buf, sizeof buf) : -1;
        if (n <= 0) {
            std::printf("DATA <%s>\nNOT SEEN: %s\n", data.c_str(), what.c_str());
            std::fflush(stdout);
            return false;
        }
        for (ssize_t i = 0; i < n; i++) take(buf[i]);
    }
    return true;
}

std::string bytes_of(std::istringstream &in) {
    std::string s;
    int b;
    while (in >> b) s += static_cast<char>(b);
    return s;
}

std::string krb_data(const krb5_data &d) { return std::string(d.data, d.length); }

void need_context() {
    if (!ctx && krb5_init_context(&ctx)) {
        std::printf("KERBEROS no context\n");
        std::exit(2);
    }
    krb5_error_code code;
    if (!service && (code = krb5_sname_to_principal(ctx, "localhost", "host", KRB5_NT_SRV_HST, &service)))
        fail("service principal", code);
}

std::string apreq(int mode) {
    need_context();
    krb5_ccache cc = nullptr;
    krb5_creds in {}, *out = nullptr;
    krb5_error_code code;
    if ((code = krb5_cc_default(ctx, &cc))) fail("default cache", code);
    if ((code = krb5_cc_get_principal(ctx, cc, &in.client))) fail("cache principal", code);
    in.server = service;
    if ((code = krb5_get_credentials(ctx, 0, cc, &in, &out))) fail("service ticket", code);
    in.server = nullptr;
    if (ac) krb5_auth_con_free(ctx, ac);
    ac = nullptr;
    if ((code = krb5_auth_con_init(ctx, &ac))) fail("auth context", code);
    krb5_auth_con_setflags(ctx, ac, KRB5_AUTH_CONTEXT_RET_TIME);
    std::string ck{static_cast<char>(2), static_cast<char>(mode)};
    krb5_data ckd {};
    ckd.data = ck.data();
    ckd.length = 2;
    krb5_data req {};
    krb5_flags opts = AP_OPTS_USE_SUBKEY | ((mode & 2) ? AP_OPTS_MUTUAL_REQUIRED : 0);
    if ((code = krb5_mk_req_extended(ctx, &ac, opts, &ckd, out, &req))) fail("AP-REQ", code);
    std::string r = krb_data(req);
    krb5_free_data_contents(ctx, &req);
    krb5_free_creds(ctx, out);
    krb5_free_principal(ctx, in.client);
    krb5_cc_close(ctx, cc);
    return r;
}

std::string forwarded(const std::string &ccname) {
    need_context();
    krb5_ccache cc = nullptr;
    krb5_principal client = nullptr;
    krb5_error_code code = ccname.empty() ? krb5_cc_default(ctx, &cc) : krb5_cc_resolve(ctx, ccname.c_str(), &cc);
    if (code) fail("forwarding cache", code);
    if ((code = krb5_cc_get_principal(ctx, cc, &client))) fail("forwarding principal", code);
    if (!ac && (code = krb5_auth_con_init(ctx, &ac))) fail("auth context", code);
    krb5_auth_con_genaddrs(ctx, ac, fd, KRB5_AUTH_CONTEXT_GENERATE_LOCAL_FULL_ADDR);
    krb5_data out {};
    if ((code = krb5_fwd_tgt_creds(ctx, ac, const_cast<char *>("localhost"), client, service, cc, 1, &out)))
        fail("KRB-CRED", code);
    std::string r = krb_data(out);
    krb5_free_data_contents(ctx, &out);
    krb5_free_principal(ctx, client);
    krb5_cc_close(ctx, cc);
    return r;
}

// The AP-REQ of body (IS KERBEROS_V5 MODE AUTH ...) read with the default keytab; the
// AP-REP when MODE asks for mutual, ACCEPT, and the key: the client's subkey, else the
// ticket's session key.
void accept_apreq(int mode, const std::string &body) {
    need_context();
    if (ac) krb5_auth_con_free(ctx, ac);
    ac = nullptr;
    krb5_error_code code;
    if ((code = krb5_auth_con_init(ctx, &ac))) fail("auth context", code);
    krb5_data req {};
    std::string r = body.substr(4);
    req.data = r.data();
    req.length = static_cast<unsigned>(r.size());
    krb5_ticket *tkt = nullptr;
    if ((code = krb5_rd_req(ctx, &ac, &req, nullptr, nullptr, nullptr, &tkt))) fail("reading the AP-REQ", code);
    if (mode & 2) {
        krb5_data rep {};
        if ((code = krb5_mk_rep(ctx, ac, &rep))) fail("AP-REP", code);
        send_sb(std::string{2, 2, static_cast<char>(mode), 3} + krb_data(rep));
        krb5_free_data_contents(ctx, &rep);
    }
    send_sb(std::string{2, 2, static_cast<char>(mode), 2});
    krb5_keyblock *sub = nullptr;
    krb5_auth_con_getrecvsubkey(ctx, ac, &sub);
    const krb5_keyblock *k = sub ? sub : tkt->enc_part2->session;
    install_key(std::string(reinterpret_cast<const char *>(k->contents), k->length), true);
    if (sub) krb5_free_keyblock(ctx, sub);
    krb5_free_ticket(ctx, tkt);
}

// The type's block cipher, from a library context of the peer's own with the legacy
// provider beside the default one (single DES and CAST5 live only in the former).
void use_type(int type) {
    static OSSL_LIB_CTX *lib = nullptr;
    if (!lib) {
        lib = OSSL_LIB_CTX_new();
        if (!lib || !OSSL_PROVIDER_load(lib, "legacy") || !OSSL_PROVIDER_load(lib, "default")) {
            std::printf("ENCRYPT no legacy provider\n");
            std::exit(1);
        }
    }
    const char *name = type == 1 ? "DES-ECB" : type == 3 ? "DES-EDE3-ECB" : type == 10 || type == 11 ? "CAST5-ECB" : nullptr;
    if (!name || !(enc.cipher = EVP_CIPHER_fetch(lib, name, nullptr))) {
        std::printf("ENCRYPT type %d not spoken here\n", type);
        std::exit(1);
    }
    enc.type = type;
}

int run(std::istream &script) {
    std::string line;
    while (std::getline(script, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string op;
        in >> op;
        std::string rest;
        std::getline(in >> std::ws, rest);
        std::istringstream args(rest);
        if (op == "do" || op == "will" || op == "dont" || op == "wont") {
            int opt = std::atoi(rest.c_str());
            // An option the far end already asked for and had agreed is not offered again.
            if ((op == "will" && will_on[opt]) || (op == "do" && do_on[opt])) continue;
            neg(op == "do" ? DO : op == "will" ? WILL : op == "dont" ? DONT : WONT, opt);
        } else if (op == "sb") {
            send_sb(bytes_of(args));
        } else if (op == "name") {
            send_sb(std::string(1, 3) + rest);
        } else if (op == "auth") {
            int mode = 0;
            std::string file;
            args >> mode >> file;
            std::string req;
            std::ifstream kept(file, std::ios::binary);
            if (!file.empty() && kept) {
                req.assign(std::istreambuf_iterator<char>(kept), {});
            } else {
                req = apreq(mode);
                if (!file.empty()) std::ofstream(file, std::ios::binary) << req;
            }
            send_sb(std::string{0, 2, static_cast<char>(mode), 0} + req);
        } else if (op == "forward") {
            int mode = 0;
            std::string cc;
            args >> mode >> cc;
            send_sb(std::string{0, 2, static_cast<char>(mode), 4} + forwarded(cc));
        } else if (op == "line") {
            put(rest + "\r\n");
        } else if (op == "expect-sb") {
            std::string want = bytes_of(args);
            bool ok = wait_for([&] {
                for (; sbs_seen < sbs.size(); sbs_seen++)
                    if (sbs[sbs_seen].compare(0, want.size(), want) == 0) return ++sbs_seen, true;
                return false;
            }, line);
            if (!ok) return 1;
        } else if (op == "accept") {
            int mode = 0;
            args >> mode;
            const std::string want{0, 2, static_cast<char>(mode), 0};
            std::string body;
            bool ok = wait_for([&] {
                for (; sbs_seen < sbs.size(); sbs_seen++)
                    if (sbs[sbs_seen].compare(0, 4, want) == 0) return body = sbs[sbs_seen++], true;
                return false;
            }, line);
            if (!ok) return 1;
            accept_apreq(mode, body);
        } else if (op == "encrypt") {
            use_type(std::atoi(rest.c_str()));
        } else if (op == "enc-sb") {
            send_enc(bytes_of(args));
        } else if (op == "enc-end") {
            stop_encrypting();
        } else if (op == "enc-start") {
            start_encrypting();
        } else if (op == "expect-enc") {
            std::string want = bytes_of(args);
            bool ok = wait_for([&] {
                for (; encsbs_seen < encsbs.size(); encsbs_seen++)
                    if (encsbs[encsbs_seen].compare(0, want.size(), want) == 0) return ++encsbs_seen, true;
                return false;
            }, line);
            if (!ok) return 1;
        } else if (op == "expect-encrypted") {
            if (!wait_for([] { return enc.encrypting && enc.decrypting; }, line)) return 1;
        } else if (op == "expect-opt") {
            int cmd = 0, opt = 0;
            args >> cmd >> opt;
            bool ok = wait_for([&] {
                for (; cmds_seen < cmds.size(); cmds_seen++)
                    if (cmds[cmds_seen] == std::pair{cmd, opt}) return ++cmds_seen, true;
                return false;
            }, line);
            if (!ok) return 1;
        } else if (op == "expect") {
            bool ok = wait_for([&] {
                size_t at = data.find(rest, data_seen);
                if (at == std::string::npos) return false;
                data_seen = at + rest.size();
                return true;
            }, line);
            if (!ok) return 1;
        } else {
            std::printf("bad script line: %s\n", line.c_str());
            return 1;
        }
        std::fflush(stdout);
    }
    std::printf("DATA <%s>\nDONE\n", data.c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: k5peer connect PORT SCRIPT | listen PORTFILE SCRIPT\n");
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::ifstream script(argv[3]);
    if (!script) return 1;
    if (std::strcmp(argv[1], "connect") == 0) {
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) return 1;
    } else {
        // Our client speaks first (its WILLs), so a silent prober is passed over.
        int l = loopback::listen_on_free_port(argv[2]);
        if (l < 0 || (fd = loopback::accept_one(l)) < 0) return 1;
        close(l);
    }
    int r = run(script);
    std::fflush(stdout);
    if (ac) krb5_auth_con_free(ctx, ac);
    if (service) krb5_free_principal(ctx, service);
    if (ctx) krb5_free_context(ctx);
    close(fd);
    return r;
}
