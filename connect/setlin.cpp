// SET LINE, SET HOST and the connection commands: the switches, the operand
// (a device, a host with its service, a command), the SSH command line, and
// the hand-over to cx_serial or cx_net.
//
// Switches that take a value require it, except /PASSWORD and /USERID, which
// do nothing without one.  Password text is never logged: debug records are
// suspended while it is parsed, and the copy is wiped after the call.
#include "connect/setlin.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "connect/cxopen.h"
#include "connect/linesec.h"
#include "connect/telnet.h"
#include "connect/tcpconn.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "core/keywords.h"

namespace {

// Codes the switch tables below give their keywords. One switch statement in setlin serves several
// tables, so a code must mean the same in each of them; alternative spellings share a code.
enum : int {
    SL_CNCT = 0, SL_SERV = 1, SL_TMO = 9, SL_CMD = 10, SL_PSW = 11, SL_NET = 13, SL_ENC = 14,
    SL_KRB4 = 15, SL_KRB5 = 16, SL_UID = 20, SL_AUTH = 21, SL_WAIT = 22, SL_NOWAIT = 23,
    SL_PTY = 24,
};

// Longest texts accepted. A password or user id over its limit is refused, but a service name is
// cut to SVCMAX.
constexpr int PSWMAX = 255, UIDMAX = 63, SVCMAX = 62;
// Used when sshcmd is null or empty. "-e none" turns off ssh's own escape character, so no typed
// or transferred byte is taken as a command to ssh.
constexpr const char *SSHDEFAULT = "ssh -e none";

void setmsg(const char *text) { makestr(&slmsg, text); }

// Records the reason in slmsg, prints the message and gives -9, the value this file returns once
// an error has been reported.
int refuse(const char *reason, const char *message) {
    setmsg(reason);
    vxxprintf("%s", message);
    return -9;
}

// The default protocol switch for the current ttnproto, and its code.
const char *dflt_switch(int p) {
    // Each text must be a name in tcprawtab, because setlin looks it up there and also offers it
    // as the default. NP_TOLVEX has no switch of its own and shares /telnet.
    switch (p) {
    case NP_TELNET: case NP_TOLVEX: return "/telnet";
    case NP_RLOGIN: return "/rlogin";
    case NP_K4LOGIN: return "/k4login";
    case NP_EK4LOGIN: return "/ek4login";
    case NP_K5LOGIN: return "/k5login";
    case NP_EK5LOGIN: return "/ek5login";
    default: return "/default";
    }
}

// Overwrites the string's characters when the scope ends, whichever return is taken. It holds a
// reference, so it covers the value the string has at that moment, not the one it had at
// construction.
struct wipe_on_exit {
    std::string &s;
    ~wipe_on_exit() { std::fill(s.begin(), s.end(), '\0'); }
};

// SET LINE and SET PORT.
int serial_line(int setcmd, int connect) {
    int server = 0;
    std::string device;
    // Each pass reads one switch or the device name; the name, an empty rest of the command or an
    // error ends the loop.
    for (;;) {
        fdb sw, tx;
        // The text field is set up first because the keyword field links to it as the alternative:
        // what is not a switch is read as the device name.
        cmfdbi(&tx, FDB_TEXT, "", dftty, "", 0, 0, xxstring, nullptr, nullptr);
        cmfdbi(&sw, FDB_KEYWORD, "Device name, or switch", dftty, "", npsl, 4, xxstring, psltab, &tx);
        int x = cmfdb(&sw);
        // -3 means nothing was entered. That is acceptable once the command is confirmed, and
        // device then stays empty.
        if (x == -3) {
            if ((x = cmcfm()) < 0) return x;
            break;
        }
        if (x < 0) return x;
        if (cmresult.fcode == FDB_KEYWORD) {
            // The two switches exclude each other and the last one wins: "/connect /server" leaves
            // connect 0 and server 1.
            if (cmresult.nresult == SL_CNCT) connect = 1, server = 0;
            else server = 1, connect = 0;
            continue;
        }
        if (cmresult.fcode != FDB_TEXT) {
            setmsg("Internal error");
            vxxprintf("?Internal parsing error\n");
            return -9;
        }
        device = cmresult.text ? cmresult.text : "";
        break;
    }
    vxstrncpy(tmpbuf, device.c_str(), LINBUFSIZ);
    return cx_serial(tmpbuf, connect, server, 0, setcmd, 0);
}

// Builds one command line from the ssh command and the user's text, then runs it as a
// pseudoterminal connection. Switches in the text are not parsed here; they go to ssh as typed.
int ssh_line(int setcmd) {
    char *s = nullptr;
    int x = cmtxt("Optional switches and hostname", "", &s, xxstring);
    // An empty answer is let through so that the check below can report it with its own message.
    if (x < 0 && x != -3) return x;
    std::string text = s ? s : "";
    if (text.find_first_not_of(" \t") == std::string::npos) {
        vxxprintf("?SSH to where?\n");
        return -9;
    }
    std::string cmd = sshcmd && *sshcmd ? sshcmd : SSHDEFAULT;
    // The blank is added before the length test so that it is counted. With the default command,
    // cmd is 12 characters here, which leaves room for a text shorter than LINBUFSIZ - 14.
    cmd += " ";
    // A command cut short would run something else: it must fit whole.
    if (cmd.size() + text.size() >= LINBUFSIZ - 2) {
        vxxprintf("?Too long\n");
        return -9;
    }
    cmd += text;
    vxstrncpy(line, cmd.c_str(), LINBUFSIZ);
    // 15 is the pseudoterminal type of netcmd. The three -1 leave authentication, encryption and
    // waiting unspecified, and the 1, 0 after them ask for connect mode and not server mode.
    return cx_net(15, 0, line, nullptr, nullptr, nullptr, nullptr, -1, -1, -1, 1, 0, setcmd, 0);
}

}  // namespace

// The values are the network types setlin compares with: 1 takes a host, 11 and 15 take a command
// to run.
const keyword_entry netcmd[] = {
    {"command", 11, KW_INVISIBLE},
    {"pipe", 11, 0},
    {"pseudoterminal", 15, 0},
    {"pty", 15, KW_INVISIBLE},
    {"tcp/ip", 1, 0},
};
const int nnets = static_cast<int>(std::size(netcmd));

// Used twice by setlin: to turn the text from dflt_switch into a protocol code, and to parse the
// switch that may follow host and service.
const keyword_entry tcprawtab[] = {
    {"/default", NP_DEFAULT, KW_INVISIBLE},
    {"/ek4login", NP_EK4LOGIN, 0},
    {"/ek5login", NP_EK5LOGIN, 0},
    {"/k4login", NP_K4LOGIN, 0},
    {"/k5login", NP_K5LOGIN, 0},
    {"/k5user2user", NP_K5USER2USER, 0},
    {"/no-telnet-init", NP_NONE, 0},
    {"/none", NP_NONE, KW_INVISIBLE},
    {"/raw-socket", NP_RAW_SOCKET, 0},
    {"/rlogin", NP_RLOGIN, 0},
    {"/ssl", NP_SSL, 0},
    {"/ssl-telnet", NP_SSL_TELNET, 0},
    {"/telnet", NP_TELNET, 0},
    {"/tls", NP_TLS, 0},
    {"/tls-telnet", NP_TLS_TELNET, 0},
};
const int ntcpraw = static_cast<int>(std::size(tcprawtab));

const keyword_entry psltab[] = {{"/connect", SL_CNCT, 0}, {"/server", SL_SERV, 0}};
const int npsl = static_cast<int>(std::size(psltab));

// Switches accepted when setcmd is set. KW_ARG marks those that take a value after ":" or "=", and
// setlin's argument checks rest on that flag.
const keyword_entry shtab[] = {
    {"/command", SL_CMD, KW_INVISIBLE},
    {"/connect", SL_CNCT, 0},
    {"/network-type", SL_NET, KW_ARG},
    {"/nowait", SL_NOWAIT, 0},
    {"/password", SL_PSW, KW_ARG},
    {"/pipe", SL_CMD, 0},
    {"/pty", SL_PTY, 0},
    {"/server", SL_SERV, 0},
    {"/timeout", SL_TMO, KW_ARG},
    {"/userid", SL_UID, KW_ARG},
    {"/wait", SL_WAIT, 0},
};
const int nsh = static_cast<int>(std::size(shtab));

// Switches for a direct Telnet command. /connect and /server are absent: with setcmd 0, setlin has
// already chosen to connect.
const keyword_entry shteltab[] = {
    {"/auth", SL_AUTH, KW_ARG},
    {"/encrypt", SL_ENC, KW_ARG},
    {"/nowait", SL_NOWAIT, 0},
    {"/password", SL_PSW, KW_ARG},
    {"/timeout", SL_TMO, KW_ARG},
    {"/userid", SL_UID, KW_ARG},
    {"/wait", SL_WAIT, 0},
};
const int nshtel = static_cast<int>(std::size(shteltab));

// No entry has KW_ARG, so a value after any of these is refused. Here /encrypt only selects an
// encrypted protocol, while in the Telnet table it names a cipher type.
const keyword_entry shrlgtab[] = {
    {"/encrypt", SL_ENC, 0},
    {"/k4", SL_KRB4, KW_INVISIBLE},
    {"/k5", SL_KRB5, KW_INVISIBLE},
    {"/kerberos4", SL_KRB4, 0},
    {"/kerberos5", SL_KRB5, 0},
    {"/kerberos_iv", SL_KRB4, KW_INVISIBLE},
    {"/kerberos_v", SL_KRB5, KW_INVISIBLE},
    {"/krb4", SL_KRB4, KW_INVISIBLE},
    {"/krb5", SL_KRB5, KW_INVISIBLE},
};
const int nshrlg = static_cast<int>(std::size(shrlgtab));

// The numbers are Telnet authentication types, the same ones that index authtype_names (1
// KERBEROS_V4, 2 KERBEROS_V5, 7 SSL); 99 lies outside that table and stands for automatic.
const keyword_entry autyptab[] = {
    {"automatic", 99, 0},
    {"k4", 1, KW_INVISIBLE},
    {"k5", 2, KW_INVISIBLE},
    {"kerberos4", 1, 0},
    {"kerberos5", 2, 0},
    {"kerberos_iv", 1, KW_INVISIBLE},
    {"kerberos_v", 2, KW_INVISIBLE},
    {"krb4", 1, KW_INVISIBLE},
    {"krb5", 2, KW_INVISIBLE},
    {"none", 0, 0},
    {"ssl", 7, 0},
};
const int nautyp = static_cast<int>(std::size(autyptab));

// The network type in force before /pipe, /command or /pty; setlin puts it back into nettype at
// its next start. Negative means none was saved.
int netsave = -1;
char *sshcmd = nullptr;
// With the two flags below, a copy of pwbuf, pwflg and pwcrypt. A negative g_pflg says that no
// copy has been taken.
char *g_pswd = nullptr;
int g_pflg = -1, g_pcpt = -1;

// Parses the rest of the command and opens the connection. cmd 44 takes the network path and 156
// the SSH one; any other value goes to serial_line. The result is a negative parse code, -9 after
// a reported error, or what cx_serial or cx_net returns.
int setlin(int cmd, int setcmd, int conncmd) {
    if (nolocal)
        return refuse("Making connections is disabled", "?Sorry, making connections is disabled\n");
    // Switches change this copy and leave nettype alone.
    int mynet = nettype;
    if (netsave >= 0) nettype = netsave;
    int connect = (conncmd == 1 || setcmd == 0) ? 1 : 0, server = 0;
    // On the TCP path line is filled only when a host was given, so without one cx_net receives an
    // empty string.
    line[0] = '\0';
    autoflow = 1;
    if (cmd != 44 && cmd != 156) return serial_line(setcmd, connect);

    const char *noshell = "?Sorry, access to external commands is disabled\n";
    // Tested before any switch is read. SSH is included because it too starts an external program.
    if ((mynet == 11 || mynet == 15 || cmd == 156) && nopush)
        return refuse("Access to external commands is disabled", noshell);
    if (cmd == 156) return ssh_line(setcmd);

    // Taken once: while g_pflg is not negative, a later command cannot overwrite the first copy.
    if (g_pflg < 0) {
        makestr(&g_pswd, pwbuf);
        g_pflg = pwflg;
        g_pcpt = pwcrypt;
    }
    std::string password, userid;
    // Declared after password so that it is destroyed first, while the string still exists.
    wipe_on_exit wipe{password};
    // -1 stands for a switch not given; wait starts from the Telnet setting and /wait or /nowait
    // overrides it.
    int authtype = -1, enctype = -1, wait = tn_wait_flg, timeout = 0;
    // encwanted remembers an /encrypt that came before the Kerberos version was known; gotrest
    // says the operand already holds the whole rest of the line.
    bool encwanted = false, gotrest = false;
    std::string operand;
    // The switches are those of the command as it began.
    const keyword_entry *tab = nullptr;
    int ntab = 0;
    // With none of these cases tab stays null, and the operand is parsed alone, without switches.
    if (setcmd) {
        tab = shtab;
        ntab = nsh;
    } else if (mynet == 1 && (ttnproto == NP_TELNET || ttnproto == NP_TOLVEX)) {
        tab = shteltab;
        ntab = nshtel;
    } else if (mynet == 1 && ttnproto == NP_RLOGIN) {
        tab = shrlgtab;
        ntab = nshrlg;
    }
    for (;;) {
        // Worked out anew on each pass, because /pipe, /pty or /network-type can change mynet.
        // After one of them the operand is the whole remaining text instead of a single word.
        const bool command = mynet == 11 || mynet == 15;
        const char *help = command ? "Command, or switch"
                           : mynet == 1 ? "Hostname, ip-address, or switch"
                                        : "Host or switch";
        fdb sw, op;
        if (command)
            cmfdbi(&op, FDB_TEXT, "Command", "", "", 0, 0, xxstring, nullptr, nullptr);
        else
            cmfdbi(&op, FDB_FIELD, "Host", "", "", 0, 0, xxstring, nullptr, nullptr);
        if (tab) cmfdbi(&sw, FDB_KEYWORD, help, "", "", ntab, 4, xxstring, tab, &op);
        int x = cmfdb(tab ? &sw : &op);
        if (x == -3) {
            if ((x = cmcfm()) < 0) return x;
            break;
        }
        if (x < 0) return x;
        if (cmresult.fcode != FDB_KEYWORD) {
            operand = cmresult.text ? cmresult.text : "";
            gotrest = cmresult.fcode == FDB_TEXT;
            break;
        }
        const int v = cmresult.nresult;
        // The character that ended the keyword tells whether a value follows: "/timeout:20" breaks
        // at ":", so hasarg is true and the 20 is still to be read.
        const char brk = cmgbrk();
        const bool hasarg = brk == ':' || brk == '=';
        const bool takes = (cmgkwflgs() & KW_ARG) != 0;
        if (hasarg && !takes) {
            vxxprintf("?This switch does not take arguments\n");
            return -9;
        }
        if (!hasarg && takes && v != SL_PSW && v != SL_UID) {
            vxxprintf("?This switch requires an argument\n");
            return -9;
        }
        char *s = nullptr;
        switch (v) {
        case SL_CNCT: connect = 1; server = 0; break;
        case SL_SERV: connect = 0; server = 1; break;
        case SL_CMD: netsave = mynet; mynet = 11; break;
        case SL_PTY: netsave = mynet; mynet = 15; break;
        case SL_NET:
            if ((x = cmkey(netcmd, nnets, "network type", "", xxstring)) < 0) return x;
            mynet = x;
            break;
        case SL_PSW:
        case SL_UID: {
            if (!hasarg) break;
            const bool psw = v == SL_PSW;
            if (psw) debok = 0;
            x = cmfld(psw ? "Password" : "Userid", "", &s, xxstring);
            if (x < 0 && x != -3) return x;
            const char *t = brstrip(x == -3 ? const_cast<char *>("") : s);
            // The length is measured after brstrip, so what it removes does not count. A
            // 64-character user id is refused, not shortened.
            const size_t max = psw ? PSWMAX : UIDMAX;
            if (std::strlen(t) > max) {
                setmsg("Internal error");
                vxxprintf("?Sorry, too long - max = %d\n", static_cast<int>(max));
                return -9;
            }
            (psw ? password : userid) = t;
            break;
        }
        case SL_AUTH:
            if ((x = cmkey(autyptab, nautyp, "type of authentication", "automatic", xxstring)) < 0)
                return x;
            authtype = x;
            break;
        // For Telnet the value is a type from the security layer's list. For rlogin the switch
        // moves ttnproto to the encrypted variant, or, while no Kerberos version is chosen, only
        // sets encwanted for /krb4 or /krb5 to use.
        case SL_ENC:
            if (ttnproto == NP_TELNET || ttnproto == NP_TOLVEX) {
                int n = 0;
                const keyword_entry *et = linesec.crypttable(&n);
                if (!et || n <= 0) {
                    setmsg("Internal error");
                    vxxprintf("?Oops, types not loaded\n");
                    return -9;
                }
                if ((x = cmkey(et, n, "type of encryption", "automatic", xxstring)) < 0) return x;
                enctype = x;
            } else if (ttnproto == NP_K4LOGIN) {
                ttnproto = NP_EK4LOGIN;
                encwanted = true;
            } else if (ttnproto == NP_K5LOGIN) {
                ttnproto = NP_EK5LOGIN;
                encwanted = true;
            } else if (ttnproto == NP_RLOGIN) {
                encwanted = true;
            }
            break;
        // Changing the version keeps the encryption. "/encrypt /krb4" and "/krb4 /encrypt" both
        // end at NP_EK4LOGIN, and a later /krb5 moves that to NP_EK5LOGIN.
        case SL_KRB4:
            authtype = 1;
            if (ttnproto == NP_RLOGIN) ttnproto = encwanted ? NP_EK4LOGIN : NP_K4LOGIN;
            else if (ttnproto == NP_K5LOGIN) ttnproto = NP_K4LOGIN;
            else if (ttnproto == NP_EK5LOGIN) ttnproto = NP_EK4LOGIN;
            break;
        case SL_KRB5:
            authtype = 2;
            if (ttnproto == NP_RLOGIN) ttnproto = encwanted ? NP_EK5LOGIN : NP_K5LOGIN;
            else if (ttnproto == NP_K4LOGIN) ttnproto = NP_K5LOGIN;
            else if (ttnproto == NP_EK4LOGIN) ttnproto = NP_EK5LOGIN;
            break;
        case SL_WAIT: wait = 1; break;
        case SL_NOWAIT: wait = 0; break;
        case SL_TMO:
            if ((x = cmnum("Seconds to wait for the connection", "", 10, &timeout, xxstring)) < 0)
                return x;
            if (timeout < 0) timeout = 0;
            break;
        }
    }
    debok = 1;

    if (mynet == 11 || mynet == 15) {
        // A switch may have made it a command after the check above.
        if (nopush) return refuse("Access to external commands is disabled", noshell);
        std::string text = operand;
        if (!gotrest && !operand.empty()) {
            char *s = nullptr;
            int x = cmtxt("Rest of command", "", &s, xxstring);
            if (x < 0 && x != -3) return x;
            if (s && *s) text += std::string(" ") + s;
        }
        vxstrncpy(line, text.c_str(), LINBUFSIZ);
        char *cmdtext = brstrip(line);
        // brstrip may return a pointer into line itself, so the text goes through a separate
        // string rather than being copied onto itself.
        std::string c = cmdtext;
        vxstrncpy(line, c.c_str(), LINBUFSIZ);
        // A command has no host, so service is empty, and user id, password, authentication,
        // encryption and wait settings are not handed on.
        return cx_net(mynet, 0, line, "", nullptr, nullptr, nullptr, 0, 0, 0, connect, server,
                      setcmd, 0);
    }

    int protocol = NP_NONE;
    std::string service;
    if (!operand.empty()) {
        std::string host, rest;
        bool br;
        netsplit_host(operand.c_str(), host, rest, br);
        // rest begins with its separator, which is dropped: "myhost:2023" gives service "2023". A
        // lone ":" gives no service, yet rest is not empty, so no service name is asked for below.
        if (rest.size() > 1) service = rest.substr(1, SVCMAX);
        // Saved now because the fields parsed below can change cmflgs; it tells whether the
        // command ended right after the host.
        const bool ended = cmflgs == 1;
        if (np_rlogin(ttnproto)) {
            uidflag = 0;
            // A service given with the host wins; otherwise the protocol decides between the
            // plain, Kerberos and encrypted Kerberos login services.
            if (service.empty())
                service = ttnproto == NP_RLOGIN ? "login"
                          : (ttnproto == NP_K4LOGIN || ttnproto == NP_K5LOGIN) ? "klogin"
                                                                                : "eklogin";
            if (!ended) {
                char *s = nullptr;
                // For the rlogin family the second word is a user id, not a service. What is read
                // here replaces the value of /userid.
                int x = cmfld("Userid on remote system", uidbuf, &s, xxstring);
                if (x < 0 && x != -3) return x;
                std::string u = x == -3 || !s ? "" : s;
                if (u.size() >= 64) {
                    setmsg("Internal error");
                    vxxprintf("Sorry, too long\n");
                    return -9;
                }
                userid = u;
            }
        } else if (rest.empty() && !ended) {
            char *s = nullptr;
            // Only NP_TOLVEX has a default service name, and an operand that begins with "*" gets
            // none.
            const char *d = ttnproto == NP_TOLVEX && operand[0] != '*' ? "tolvex" : "";
            int x = cmfld("TCP service name or number", d, &s, xxstring);
            if (x < 0 && x != -3) return x;
            if (x != -3 && s && *s) service = std::string(s).substr(0, SVCMAX);
        }
        const char *d = dflt_switch(ttnproto);
        int look = lookup(tcprawtab, d, ntcpraw, nullptr);
        protocol = look < 0 ? NP_DEFAULT : look;
        // Tested afresh, not through ended: the service or user id just read may have been the
        // last word. Without a switch the default protocol found above stands.
        if (cmflgs != 1) {
            int x = cmswi(tcprawtab, ntcpraw, "Switch", d, xxstring);
            if (x < 0 && x != -3) return x;
            if (x >= 0) protocol = x;
        }
        // The command is confirmed before the host reaches line, so an unconfirmed one opens
        // nothing.
        int x = cmcfm();
        if (x < 0) return x;
        vxstrncpy(line, host.c_str(), LINBUFSIZ);
    }
    // The timeout travels in a global, set just for this call and cleared afterwards, so /timeout
    // does not carry over to the next connection.
    net_timeout = timeout;
    int r = cx_net(1, protocol, line, service.c_str(), userid.c_str(), password.c_str(), nullptr,
                   authtype, enctype, wait, connect, server, setcmd, 0);
    net_timeout = 0;
    return r;
}
