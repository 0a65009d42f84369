// SET LINE, SET PORT, SET HOST, SET NETWORK, SET TCP and the directory-list parser.
//
// Settings change only after the command is confirmed; a list of directories replaces
// the one in use only when every name in it was accepted.
#include "commands/setconn.h"

#include "commands/set/setcmd.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "connect/netdir.h"
#include "connect/netlookup.h"
#include "connect/setlin.h"
#include "connect/tcpconn.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/translog.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/builtins.h"
#include "interp/cmdloop.h"
#include "protocol/sendfile.h"
#include "connect/dialdir.h"

namespace {

// Parses the rest of SET LINE, SET HOST, SET NETWORK and SET TCP and applies it to settings held
// in globals. A handler reads its keywords and values into locals and returns a negative parse
// result at once. In SET TCP the usual order is value, confirmation, setlocked(), and then a
// socket call on ttyfd or a stored string. LINE and HOST hand their parsing to setlin, and NETWORK
// DIRECTORY goes to parsdir. Command codes from the tables, such as NK_TYPE and TO_LINGER, select
// the branch taken.
enum : int { NK_DIRECTORY = 99, NK_TYPE = 100 };
enum : int {
    TO_NODELAY = 1, TO_SENDBUF = 2, TO_LINGER = 3, TO_RECVBUF = 4, TO_KEEPALIVE = 5,
    TO_NAGLE = 7, TO_RDNS = 8, TO_ADDRESS = 9, TO_DNSSRV = 10, TO_DONTROUTE = 11,
    TO_PROXY = 13,
};
// Limits RECVBUF only; SENDBUF has no upper bound here. The test is n > RECVBUF_MAX, so 52248
// itself passes.
constexpr int RECVBUF_MAX = 52248;

// The values 1 and 2 tell proxy() which string the argument goes to: 1 is the user name, anything
// else the password.
const keyword_entry userpass[] = {{"/password", 2, KW_ARG}, {"/user", 1, KW_ARG}};

// An ON/OFF keyword with its own default and the end of the command: 0 with the value,
// or the parse result.
int onofffield(const char *dflt, int &v) {
    // v is written before the end of the command is confirmed, so a failed confirmation can still
    // leave a new value in it. Callers must test for a negative return before using v.
    int x = cmkey(onoff, nonoff, "", dflt, xxstring);
    if (x < 0) return x;
    v = x;
    return cmcfm();
}

// The result of a socket setter as the command's.
int setter(int r) {
    // Zero and negative results both become 0, so a failing socket call that gives -1 is not
    // mistaken for a negative parse result by the caller.
    success = r > 0 ? 1 : 0;
    return success;
}

// 11 and 15 are the codes setnettab gives to pipe and pseudoterminal, the types that setnetcmd
// refuses when nopush is set.
bool shelltype(int t) { return t == 11 || t == 15; }

// Gathers switches and host in locals, so an error halfway leaves the stored proxy settings as
// they were. Switches may come in either order before the host, and a repeated one replaces its
// earlier value.
int proxy() {
    std::string user, pwd, host;
    bool gothost = false;
    for (;;) {
        fdb sw, fl;
        cmfdbi(&fl, FDB_FIELD, "HTTP proxy server host[:port]", "", "", 0, 0, xxstring, nullptr,
               nullptr);
        // fl is linked behind sw, so a single cmfdb call accepts either a switch or the host;
        // cmresult.fcode then tells which one was read.
        cmfdbi(&sw, FDB_KEYWORD, "HTTP proxy server host[:port] or switch", "", "",
               static_cast<int>(std::size(userpass)), 4, xxstring, userpass, &fl);
        int x = cmfdb(&sw);
        // -3 means the line ended here. If only switches were given, gothost is still false and
        // the missing host is reported below.
        if (x == -3) break;
        if (x < 0) return x;
        if (cmresult.fcode == FDB_FIELD) {
            host = brstrip(cmresult.text);
            gothost = true;
            break;
        }
        const int v = cmresult.nresult;
        char *s = nullptr;
        x = cmfld(v == 1 ? "Username" : "Password", "", &s, xxstring);
        if (x < 0 && x != -3) return x;
        // A missing value counts as an empty string, which is later stored as null. Longer values
        // are cut: 300 characters keep the first 256.
        std::string t = (x == -3 || !s) ? "" : std::string(s).substr(0, 256);
        (v == 1 ? user : pwd) = t;
    }
    // gothost is tested rather than host.empty(), because a field that is empty after brstrip is
    // accepted and stores a null proxy host.
    if (!gothost) {
        vxxprintf("?Hostname required\n");
        return -9;
    }
    int x = cmcfm();
    if (x < 0) return x;
    if (setlocked()) return setsilent();
    makestr(&tcp_http_proxy_user, user.empty() ? nullptr : user.c_str());
    makestr(&tcp_http_proxy_pwd, pwd.empty() ? nullptr : pwd.c_str());
    makestr(&tcp_http_proxy, host.empty() ? nullptr : host.c_str());
    std::fill(pwd.begin(), pwd.end(), '\0');
    success = 1;
    return 1;
}

}  // namespace

// setnettab repeats these two words with the same codes. 99 and 100 differ from its network types
// 1, 11 and 15, so one parse result can mean either a subcommand or a type.
const keyword_entry netkey[] = {{"directory", NK_DIRECTORY, 0}, {"type", NK_TYPE, 0}};
const int nnetkey = static_cast<int>(std::size(netkey));

namespace {
// SET NETWORK's first field: a word of netkey, or directly a network type of netcmd.
const keyword_entry setnettab[] = {
    {"command", 11, KW_INVISIBLE}, {"directory", NK_DIRECTORY, 0}, {"pipe", 11, 0},
    {"pseudoterminal", 15, 0},     {"pty", 15, KW_INVISIBLE},       {"tcp/ip", 1, 0},
    {"type", NK_TYPE, 0},
};
}  // namespace

// nagle and nodelay drive the same socket option in opposite senses. A new row also needs a case
// in settcpcmd, or the command falls through to its final -2.
const keyword_entry tcpopt[] = {
    {"address", TO_ADDRESS, 0},
    {"dns-service-records", TO_DNSSRV, 0},
    {"dontroute", TO_DONTROUTE, 0},
    {"http-proxy", TO_PROXY, KW_NORECALL},   // /PASSWORD may be on the line
    {"keepalive", TO_KEEPALIVE, 0},
    {"linger", TO_LINGER, 0},
    {"nagle", TO_NAGLE, KW_INVISIBLE},
    {"nodelay", TO_NODELAY, 0},
    {"recvbuf", TO_RECVBUF, 0},
    {"reverse-dns-lookup", TO_RDNS, 0},
    {"sendbuf", TO_SENDBUF, 0},
};
const int ntcpopt = static_cast<int>(std::size(tcpopt));

int setlinecmd(int, int) {
    int x = setlin(15, 1, 0);
    // A result of 0 is counted as well; only a negative one leaves didsetlin alone.
    if (x >= 0) didsetlin++;
    return x;
}

int sethostcmd(int, int) {
    // setlin runs with ttnproto at 0. The old value comes back only when no connection was made;
    // after a positive result, whatever setlin left there stays.
    const int saved = ttnproto;
    ttnproto = 0;
    int x = setlin(44, 1, 0);
    didsetlin++;
    if (x > 0) return x;
    success = 0;
    ttnproto = saved;
    return x;
}

int setnetcmd(int, int) {
    int x = cmkey2(setnettab, static_cast<int>(std::size(setnettab)), "", "", "", xxstring, 0);
    if (x == -2 || (x == -9 && cmflgs == -9)) {   // ambiguous, or no match (said nothing)
        vxxprintf("?No keywords match: \"%s\"\n", atmbuf);
        return -9;
    }
    if (x < 0) return x;
    int type = x;
    if (type == NK_DIRECTORY) return parsdir(1);
    if (type == NK_TYPE) {
        if ((x = cmkey(netcmd, nnets, "", "tcp/ip", xxstring)) < 0) return x;
        // SET NETWORK TYPE with a type and SET NETWORK with the type directly meet here, so both
        // get the same confirmation and nopush check.
        type = x;
    }
    if ((x = cmcfm()) < 0) return x;
    if (shelltype(type) && nopush) {
        vxxprintf("\n?Sorry, access to external commands is disabled\n");
        return -9;
    }
    nettype = type;
    return setmade();
}

int settcpcmd(int, int) {
    int opt = cmkey(tcpopt, ntcpopt, "TCP option", "nodelay", xxstring);
    if (opt < 0) return opt;
    int v = 0, n = 0, x;
    // Every option but these two is locked once the service configuration has run.
    auto locked = [] {
        // The result of setsilent is dropped, because each caller returns 0 itself when this gives
        // true.
        if (!setlocked()) return false;
        setsilent();
        return true;
    };
    switch (opt) {
    case TO_NODELAY:
    case TO_NAGLE:
        // The defaults are opposite because the options are: nodelay defaults to off and passes v,
        // nagle defaults to on and passes !v, so both ask no_delay for 0.
        if ((x = onofffield(opt == TO_NODELAY ? "off" : "on", v)) < 0) return x;
        if (locked()) return 0;
        return setter(no_delay(ttyfd, opt == TO_NODELAY ? v : !v));
    case TO_KEEPALIVE:
    case TO_DONTROUTE:
        if ((x = onofffield(opt == TO_KEEPALIVE ? "on" : "off", v)) < 0) return x;
        if (locked()) return 0;
        return setter(opt == TO_KEEPALIVE ? keepalive(ttyfd, v) : dontroute(ttyfd, v));
    case TO_SENDBUF:
    case TO_RECVBUF:
        x = cmnum(opt == TO_SENDBUF ? "Send buffer size, bytes" : "Receive buffer size, bytes",
                  "8192", 10, &n, xxstring);
        if (x < 0) return x;
        if ((x = cmcfm()) < 0) return x;
        if (opt == TO_RECVBUF && n > RECVBUF_MAX) {
            vxxprintf("?Warning: receive buffers larger than 52248 bytes\n");
            vxxprintf(" may not be understood by all hosts.  Performance\n");
            vxxprintf(" may suffer.\n");
            return -9;
        }
        if (locked()) return 0;
        return setter(opt == TO_SENDBUF ? sendbuf(ttyfd, n) : recvbuf(ttyfd, n));
    case TO_LINGER:
        if ((x = cmkey(onoff, nonoff, "", "on", xxstring)) < 0) return x;
        v = x;
        // The timeout is asked for only after "on"; with "off" the confirmation follows directly
        // and n is 0.
        if (v && (x = cmnum("Linger timeout in 10th of a millisecond", "0", 10, &n, xxstring)) < 0)
            return x;
        if (!v) n = 0;
        if ((x = cmcfm()) < 0) return x;
        if (locked()) return 0;
        return setter(vx_linger(ttyfd, v, n));
    case TO_RDNS:
        return setonaut(&tcp_rdns);   // keeps success
    case TO_DNSSRV:
        if ((x = seton(&tcp_dns_srv)) > 0) success = 1;
        return x;
    case TO_ADDRESS: {
        char *s = nullptr;
        // cmtxt takes the rest of the line, so no separate confirmation follows. -3 is let through
        // because an empty text is valid: it removes the stored address.
        x = cmtxt("preferred IP Address for TCP connections", "", &s, xxstring);
        if (x < 0 && x != -3) return x;
        if (locked()) return 0;
        makestr(&tcp_address, nullptr);
        if (s && *s) {
            makestr(&tcp_address, s);
            // A null pointer after makestr means no copy was stored. The old address is already
            // gone by then, and the command reports refusal.
            if (!tcp_address) return setsilent();
        }
        return setmade();
    }
    case TO_PROXY:
        return proxy();
    }
    return -2;
}

