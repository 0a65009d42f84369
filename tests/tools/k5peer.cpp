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
// Other options are refused; AUTHENTICATION is agreed when the peer asks.  Every received
// subnegotiation and the data are written to standard output.  A wait that ends without
// its match (10 seconds of nothing) exits 1, a Kerberos failure 2; the end of the script 0.
#include "loopback.h"

#include <krb5/krb5.h>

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
#include <vector>

namespace {

constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr int AUTH = 37;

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
std::vector<std::pair<int, int>> cmds;
size_t cmds_seen = 0;
// Our side of each option (RFC 1143 without the queue): on, and whether a refusal was
// sent, so that nothing is answered twice.
bool will_on[256], do_on[256], wont_sent[256], dont_sent[256];

void put(const std::string &s) {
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

void send_sb(const std::string &body) {
    std::string s{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(AUTH)};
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

// Parser state kept across reads.
enum { S_DATA, S_IAC, S_CMD, S_SB, S_SB_IAC } st = S_DATA;
int st_cmd = 0;
std::string st_sb;

void answer(int cmd, int opt) {
    cmds.emplace_back(cmd, opt);
    switch (cmd) {
    case DO:
        if (will_on[opt]) break;
        if (opt == AUTH) neg(WILL, opt);
        else if (!wont_sent[opt]) wont_sent[opt] = true, neg(WONT, opt);
        break;
    case WILL:
        if (do_on[opt]) break;
        if (opt == AUTH) neg(DO, opt);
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
