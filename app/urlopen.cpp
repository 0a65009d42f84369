// What a command-line URL does: a "ztvd:" URL's requests to the service (`dourl`) and the
// start of an FTP personality's connection (`xx_ftp`).  The parse is core/url.h's.
#include "app/urlopen.h"

#include <cstring>
#include <string>

#include "commands/transfer/transfer.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/ttline.h"
#include "core/url.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "ftp/ftpdata.h"
#include "ftp/ftpfile.h"
#include "ftp/ftpopen.h"
#include "ftp/ftpsession.h"
#include "interp/prompted.h"
#include "protocol/proto.h"
#include "protocol/xferdisp.h"

namespace {

// One client request of the protocol: a generic command (letter and fields) or a GET;
// the transaction's outcome.  The fields are data in the request packet, never commands.
int urlrequest(char start, const char *arg) {
    cmarg = const_cast<char *>(arg);
    sstate = start;
    proto();
    sstate = 0;
    return success;
}

[[noreturn]] void urlfail(const char *fmt, const char *arg) {
    vxxprintf(fmt, arg ? arg : "");
    doexit(1, -1);
    std::exit(1);
}

// Logs in, fetches the path and says goodbye; ends the program with the GET's status.
[[noreturn]] void urlfetch(const std::string &user, std::string &pass, const std::string &path) {
    // Nothing of the login request reaches a log: debug records stay off while it runs.
    int savdeb = debok;
    debok = 0;
    int g = setgen('I', user.c_str(), pass.c_str(), "");
    int ok = g == 'g' ? urlrequest('g', cmarg) : 0;
    if (g == 'g' && cmarg) explicit_bzero(cmarg, std::strlen(cmarg));
    explicit_bzero(pass.data(), pass.size());
    debok = savdeb;
    if (!ok) {
        vxxprintf("ZTVD login failed\n");
        doexit(1, -1);
    }
    fdispla = 4;   // brief
    std::string spec = path;
    int got = urlrequest('r', spec.data());
    if (setgen('L', "", "", "") == 'g') urlrequest('g', cmarg);
    doexit(got ? 0 : 1, -1);
    std::exit(1);
}

}  // namespace

void dourl() {
    const char *svc = g_url.service ? g_url.service : "";
    for (const char *s : {"telnet", "telnets", "ftp", "ftps"})
        if (!vxstrcmp(svc, s, -1, 0)) return;
    if (vxstrcmp(svc, "ztvd", -1, 0) && vxstrcmp(svc, "tolvex", -1, 0))
        urlfail("?Sorry, %s URLs not supported\n", svc);
    if (!g_url.hos || !*g_url.hos) urlfail("?Incomplete ZTVD URL\n", nullptr);

    std::string user = g_url.usr ? g_url.usr : "anonymous";
    std::string pass;
    if (g_url.psw) {
        pass = g_url.psw;
    } else if (user == "anonymous") {
        const char *me = whoami();
        pass = std::string(me ? me : "") + "@" + myhost;
    } else {
        char buf[1025] = "";
        readpass(" Password:", buf, sizeof buf);
        pass = buf;
        explicit_bzero(buf, sizeof buf);
    }
    // The URL as it may be shown: without its password.  Its copies are no longer needed.
    std::string shown = g_url.saved ? g_url.saved : "";
    if (g_url.psw) {
        std::string secret = ":" + std::string(g_url.psw) + "@";
        size_t at = shown.find(secret);
        if (at != std::string::npos) shown.replace(at, secret.size(), "@");
        if (g_url.saved) explicit_bzero(g_url.saved, std::strlen(g_url.saved));
        makestr(&g_url.saved, shown.c_str());
        explicit_bzero(g_url.psw, std::strlen(g_url.psw));
        makestr(&g_url.psw, nullptr);
    }

    ttnproto = 1;
    nettype = 1;
    mdmtyp = -1;
    local = 1;
    vxstrncpy(uidbuf, user.c_str(), sizeof uidbuf);
    std::string name = std::string(g_url.hos) + ":" + (g_url.port ? g_url.port : "tolvex");
    vxstrncpy(ttname, name.c_str(), sizeof ttname);
    if (ttopen(ttname, &local, mdmtyp, 0) < 0) urlfail("?Connection failed: %s\n", shown.c_str());
    network = 1;
    exitonclose = 1;
    dolognet();
    if (!g_url.path || !*g_url.path) {
        explicit_bzero(pass.data(), pass.size());
        cflg = 1;
        return;
    }
    urlfetch(user, pass, g_url.path);
}

namespace {

// The colon that separates a port from the host text: the one after "[address]", or the
// only one; none in a bare IPv6 address.
size_t hostportcolon(const std::string &h) {
    if (!h.empty() && h[0] == '[') {
        size_t e = h.find("]:");
        return e == std::string::npos ? std::string::npos : e + 1;
    }
    size_t c = h.find(':');
    return c != std::string::npos && h.find(':', c + 1) == std::string::npos ? c : std::string::npos;
}

}  // namespace

int xx_ftp(const char *host, const char *port) {
    if (port && !*port) port = nullptr;
    if (!host || !*host) return 0;
    ftp_cmdlin = nfils > 0 ? 2 : 1;
    if (haveurl && g_url.usr && !*g_url.usr) {
        uidbuf[0] = '\0';
        haveftpuid = 0;
        makestr(&ftp_logname, nullptr);
    }
    if (haveftpuid) makestr(&ftp_logname, uidbuf);
    std::string p;
    if (port) {
        p = port;
    } else if (size_t c = ftp_host ? hostportcolon(ftp_host) : std::string::npos;
               c != std::string::npos) {
        std::string h = ftp_host;
        p = h.substr(c + 1);
        h.erase(c);
        makestr(&ftp_host, h.c_str());
        host = ftp_host;
    } else if (haveurl) {
        p = g_url.port ? g_url.port : (g_url.service ? g_url.service : "ftp");
    } else {
        p = "ftp";
    }
    int tls = haveurl && g_url.service && !vxstrcmp(g_url.service, "ftps", -1, 0);
    int r = ftpopen(host, p.c_str(), tls);
    // The command line's password served this connection only.
    if (ftp_tmp) explicit_bzero(ftp_tmp, std::strlen(ftp_tmp));
    makestr(&ftp_tmp, nullptr);
    if (r <= 0) return -1;
    if (nfils <= 0) return 1;
    if (ftp_action == 'g') return cmdlinget(stayflg);
    if (ftp_action == 'p' || ftp_action == 's') return cmdlinput(stayflg);
    return 1;
}
