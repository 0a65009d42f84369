// The service daemon's login (see ztvlogin.h).
#include "app/ztvlogin.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <grp.h>
#include <security/pam_appl.h>
#include <shadow.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "connect/netlookup.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "interp/prompted.h"
#include "protocol/xferdisp.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/outgather.h"
#include "core/ttio.h"
#include "core/vxstring.h"
#include "app/xopts.h"
#include "core/zname.h"
#include "core/ztvdb.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interp/queries.h"
#include "interp/recall.h"
#include "protocol/proto.h"
#include "protocol/statemachine.h"
#include "protocol/window.h"
#include "security/authstate.h"
#include "security/tls.h"
#include "security/k5telnet.h"
#include "security/telauth.h"

// Set to 1 by zvuser when a name may go on to a password, and cleared by the first zvpass or by
// zvrefuse. One accepted name thus allows one password attempt.
int askpasswd = 0;
char zvuname[64] = "";
char zvhome[4097] = "";
char *home = nullptr;
// Holds a password just while PAM runs: zvpass and zvrefuse fill it, pam_cb reads it, and wipe
// clears and frees it. Null tells pam_cb to ask the client instead.
char *pam_pw = nullptr;
// 0 means not open. Once open, the descriptor is kept, so that the logout record can still be
// written after chroot has hidden the file's path.
int wtmpfd = 0;
// Built from the process number at login and used again at logout, so the two wtmp records can be
// paired.
char vxsysline[32] = "";
int defumask = 022;
int ztv_retry = 3;
int ztv_timo = 300;

namespace {

// The handle lives from zvuser through zvpass to pamdone, since account, credential and session
// steps must use the transaction that was authenticated. pam_session notes whether there is a
// session to close.
pam_handle_t *pamh = nullptr;
bool pam_session = false;

// A client's text as it may reach syslog, wtmp or the database.
std::string clip(const char *s, size_t max) {
    // The cut comes after cleaning, so max limits the text that is really written, even if
    // cleaning changes its length. A null pointer gives an empty text.
    std::string t = logclean(s ? s : "");
    if (t.size() > max) t.resize(max);
    return t;
}

const char *hostname() { return clienthost && *clienthost ? clienthost : "(unknown host)"; }

bool syslogging() { return vxxsyslog > 0 && vxxlogging; }

void loginlog(int ok, const std::string &text1, const std::string &text2) {
    if (syslogging()) vxsyslog(1, ok, "login", text1.c_str(), text2.c_str());
}

void wipe(char *&p) {
    if (!p) return;
    // explicit_bzero is used because a plain memset just before free may be optimised away. The
    // pointer is taken by reference and set to null, so a second call does nothing.
    explicit_bzero(p, std::strlen(p));
    std::free(p);
    p = nullptr;
}

void pamdone() {
    if (!pamh) return;
    // The session is closed and the credentials removed before pam_end, which invalidates the
    // handle. With no handle the call does nothing, so it can be made before any new attempt.
    if (pam_session) {
        pam_close_session(pamh, 0);
        pam_setcred(pamh, PAM_DELETE_CRED);
        pam_session = false;
    }
    pam_end(pamh, PAM_SUCCESS);
    pamh = nullptr;
}

// Refuses a PAM step: its text to the client, the session ended.
int pamfail(int rc) {
    // Both messages need the handle, so they come before pam_end. The name and account are cleared
    // so that nothing of the refused attempt is left for the next one. The result is 0, which
    // callers hand on as "not logged in".
    vxxprintf("%s\r\n", pam_strerror(pamh, rc));
    loginlog(0, clip(zvuname, 63) + " refused by PAM \"" + pam_strerror(pamh, rc) + "\":",
             clip(hostname(), 255));
    pam_end(pamh, rc);
    pamh = nullptr;
    pam_session = false;
    wipe(pam_pw);
    zvuname[0] = '\0';
    pw = nullptr;
    return 0;
}

bool isanon(const char *name) { return !std::strcmp(name, "ftp") || !std::strcmp(name, "anonymous"); }

// Reads waiting input before a prompt: Telnet commands are answered, data bytes typed
// ahead are kept for the line.  0, or -1 when the attempt must end (the client started
// the protocol or left).
int logindrain() {
    // Typed-ahead bytes are collected here and given to the line editor after the loop, in the
    // order they came. On a Telnet line, byte 255 starts a command and goes to tn_doop; a result
    // of 3 means it was a data byte 255 and is kept.
    std::string kept;
    int rc = 0;
    while (ttchk() > 0) {
        int c = ttinc(1);
        if (c < 0) doexit(0, -1);
        if (c == 255 && sstelnet) {
            int r = tn_doop(255, vxxech, ttinc);
            if (r == 1) vxxech = 1;
            else if (r == 2) vxxech = 0;
            else if (r == 3) kept += static_cast<char>(255);
            else if ((r == 4 && telopt_states[TELOPT_TOLVEX].u_start) || r == 6 || r < 0) {
                rc = -1;
                break;
            }
            continue;
        }
        kept += static_cast<char>(c);
    }
    if (!kept.empty()) le_puts(kept.data(), static_cast<int>(kept.size()));
    return rc;
}

}  // namespace

// ---- Reading a login answer ------------------------------------------------------------

int loginline(const char *prompt, int echo, char *buf, int size) {
    // The buffer is emptied first, so any nonzero return leaves an empty answer. Results -4, -10
    // and -3 go to the caller, while other parse errors ask again.
    buf[0] = '\0';
    for (;;) {
        cmsetp(prompt);
        concb(static_cast<char>(escape));
        cmini(echo);
        if (logindrain() < 0) return -1;
        if (pflag) ::prompt(nullptr);
        char *s = nullptr;
        int x = cmtxt(echo ? "Your username, or \"ftp\", or \"anonymous\"" : "", "", &s, nullptr);
        if (x == -4 || x == -10 || x == -3) return x;
        // A nonzero sstate means the input was the start of a protocol exchange, not an answer.
        // The state is left set so that ztvlogin can run proto with it.
        if (sstate) return -3;
        if (x < 0) continue;
        vxstrncpy(buf, s ? s : "", size);
        return 0;
    }
}

namespace {
[[noreturn]] void logincancel(int x) {
    vxxprintf("\r\n%sLogin cancelled\n", x == -10 ? "Timed out: " : "");
    doexit(0, -1);
    std::exit(0);
}

bool loginstarted = false;   // the client started the protocol through the Telnet option

// Out of attempts or of time: status 1 after a pause, the client's protocol told.
[[noreturn]] void loginfailed() {
    // loginstarted is set once the client has begun the protocol through the Telnet option; such a
    // client is sent an error packet. The function must not return, as ztvlimit also installs it
    // as the time limit's handler.
    if (loginstarted) errpkt("Login Timeout");
    ttoflush();   // the client is told before the pause, not after it
    msleep(500);
    doexit(1, -1);
}

std::time_t loginbegan = 0;   // when the whole-login limit started, 0 not yet
}  // namespace

void ztvlimit() {
    // A second call changes nothing, so the limit runs from the first start and cannot be extended
    // by starting the login again.
    if (loginbegan) return;
    loginbegan = std::time(nullptr);
    ttsetlimit(logintimo, loginfailed);
}

void ztvended() {
    ttoflush();
    doexit(1, -1);
}

// ---- The front end -----------------------------------------------------------------

void ztvlogin() {
    if (inserver) {
        // x_login says that a login is required and x_logged that it has been done. A plain Telnet
        // server gets 0 and 1, so it prints the greeting and leaves at the inserver test below.
        x_login = 1;
        x_logged = 0;
        if (!ztvprompt) makestr(&ztvprompt, "(\\v(dir)) ZTVD>");
        cmsetp(ztvprompt);
        en_who = en_hos = en_mai = en_pri = 0;
    } else if (sstelnet) {
        x_login = 0;
        x_logged = 1;
    } else {
        return;
    }
    nolocal = 1;
    fdispla = 0;
    const char *peer = vxgetpeer();
    makestr(&clienthost, peer);
    char *now = nullptr;
    ztime(&now);

    if (x_login) {
        int level = vx_tn_auth_valid();
        int type = vx_tn_authenticated();
        auto announce = [type](const char *tag) {
            // The type is checked against 0 to 16 before it indexes authtype_names; anything else
            // is shown as "UNKNOWN".
            const char *tname = type >= 0 && type <= 16 ? authtype_names[type] : "UNKNOWN";
            std::string who = clip(szUserNameAuthenticated, 255);
            if ((!ssl_active_flag && !tls_active_flag) ||
                (telopt_states[37].u && type != 0 && type != 99)) {
                vxxprintf("Authenticated using %s\r\n", tname);
                if (syslogging()) vxsyslog(1, 1, tag, tname, who.c_str());
            } else {
                vxxprintf("Authenticated using X.509 certificate\r\n");
                if (syslogging()) vxsyslog(1, 1, tag, "X.509 certificate", who.c_str());
            }
        };
        // At level 4 the empty password is enough, because zvpass makes the same test and leaves
        // out pam_authenticate; the name still has to pass zvuser and PAM's account check. At
        // level 3 just "anonymous" is let in directly, with the authenticated name as the nonempty
        // password a guest must give. Everyone else goes on to the prompts.
        if (level == 4) {
            announce("AUTH_VALID");
            zvuser(uidbuf);
            x_logged = zvpass("");
        } else if (level == 3 && !std::strcmp(uidbuf, "anonymous")) {
            zvuser(uidbuf);
            x_logged = zvpass(szUserNameAuthenticated);
            if (!x_logged) uidbuf[0] = '\0';
            else announce("AUTH_USER");
        } else if (level == 3) {
            if (syslogging())
                vxsyslog(1, 0, "AUTH_USER", type >= 0 && type <= 16 ? authtype_names[type] : "UNKNOWN",
                         clip(szUserNameAuthenticated, 255).c_str());
            x_logged = 0;
        } else {
            x_logged = 0;
            if (!std::strcmp(uidbuf, "(unknown)")) uidbuf[0] = '\0';
        }
    }

    // The greeting, each prompt with the echo of the field before it, and what a login
    // says leave in one write each instead of one per piece: a read writes what was
    // gathered before it waits, and so does the end of the dialogue or of the program.
    std::optional<gather_output> together(std::in_place);
    vxxprintf(inserver ? "\r\nInternet Tolvex Service ready at %s%s\r\n" : "\r\nTolvex ready at %s%s\r\n",
              now ? now : "", versio ? versio : "");
    if (myhost[0]) vxxprintf("%s\r\n", myhost);
    vxxprintf("\r\n");
    if (!inserver) return;

    loginstarted = false;
    // The dialogue's writes go out at once, not held back until the client acknowledges
    // the one before.  A logged-in client's greeting and first prompt are several writes
    // it answers only after the last, so the setting comes back only for a refused one.
    const int nodelay = tcp_nodelay;
    no_delay(ttyfd, 1);
    timelimit = srvidl = logintimo;
    // The whole login is timed on a clock of its own: the field parsers restart the shared
    // timer for every field they read, and the line ends every read by the limit.
    ztvlimit();
    const std::time_t began = loginbegan;
    // A client may ask for help and be told to log in as often as the time limit lets
    // it: only a failed login or a packet the service does not know uses up an attempt.
    for (int tries = 0; tries < ztv_retry && !x_logged; tries++) {
        // Leaving the loop here ends in loginfailed, just like running out of attempts.
        if (logintimo > 0 && std::time(nullptr) - began > logintimo) break;
        // Only a client that agreed to the Tolvex option can still start the protocol
        // through it; with nothing unanswered either, what it sent already is taken as the
        // wait would take it, without a second's read for more before the prompt.
        if (telopt_states[TELOPT_TOLVEX].u || tn_outst(0)) tn_wait("login loop");
        else tn_flui();
        tn_push();
        what = 0;
        if (telopt_states[TELOPT_TOLVEX].u_start) {
            loginstarted = true;
            // The protocol is entered directly instead of through a prompt. sstate goes back to 0
            // afterwards so that the next round does not mistake it for a new start by the client.
            sstate = 'x';
            arg_x = 1;
            qloginfree = 0;
            proto();
            sstate = 0;
            // The decrement cancels the loop's own increment, so the round is free. With ztv_retry
            // at 3, two such rounds followed by failures still leave three real attempts.
            if (qloginfree && !x_logged) tries--;
        } else {
            x_logged = vxxlogin(uidbuf, "", "", 1);
            // vxxlogin can return 0 with sstate set, when a packet arrived in place of an answer;
            // the exchange is then run here.
            if (sstate) {
                qloginfree = 0;
                proto();
                sstate = 0;
                if (qloginfree && !x_logged) tries--;
            }
            if (!x_logged) {
                vxxprintf("Access denied.\n");
                // vxxlogin leaves the tried name in uidbuf and does not prompt when it is given a
                // name, so without this the next round would try the same name again.
                uidbuf[0] = '\0';
            }
        }
    }
    together.reset();   // the login macro may start programs that write to the line themselves
    // The login limit is cancelled before anything else runs, or its handler could end a session
    // that has already logged in.
    ttsetlimit(0, nullptr);
    timelimit = srvidl = ztv_timo;
    if (!x_logged) {
        no_delay(ttyfd, nodelay);
        loginfailed();
    }
    what = 0;
    int x = mlook(mactab, "on_login", nmac);
    if (x >= 0) {
        int saved = ztvdcf;
        // While the macro runs, ztvdcf is 0, so SET ZTV commands in it are not refused. The old
        // value comes back afterwards, and the macro is deleted so that it cannot be run again
        // from the session.
        ztvdcf = 0;
        int level = maclvl;
        if (dodo(x, nullptr, 0) > 0) {
            // Commands are run until the macro level is back where it was before dodo. A state
            // returned by parser starts a protocol exchange, after which the macro goes on; a
            // pending interrupt stops it early.
            while (maclvl > level) {
                sstate = static_cast<char>(parser(1));
                if (sstate) proto();
                if (sig_int_pending) break;
            }
        }
        ztvdcf = saved;
        delmac("on_login", 1);
    }
}

// ---- The prompted login ----------------------------------------------------------------

int vxxlogin(const char *user, const char *pass, const char *, int interactive) {
    isguest = 0;
    on_recall = 0;
    const int savsys = vxxsyslog;
    char savprompt[1024] = "";
    const bool ask = interactive && (!user || !*user || !pass || !*pass);
    if (ask) cmsavp(savprompt, sizeof savprompt);
    // This may run more than once on a path, since it just puts saved values back. The prompt is
    // restored only if it was saved.
    auto restore = [&]() {
        if (ask) cmsetp(savprompt);
        vxxsyslog = savsys;
    };

    char name[256] = "";
    char addr[512] = "";
    if (user && *user) {
        vxstrncpy(name, user, sizeof name);
    } else {
        if (!interactive) return 0;
        int x = loginline("Username: ", 1, name, sizeof name);
        if (x == -4 || x == -10) logincancel(x);
        if (x < 0) {
            restore();
            return 0;
        }
    }
    int ok = zvuser(name);
    if (pass && *pass) vxstrncpy(addr, pass, sizeof addr);
    // Just guests are asked here. For another account addr stays empty, pam_pw stays null, and PAM
    // asks for the password through pam_cb. A refused name follows the same route in zvrefuse, so
    // both see the same kind of prompt.
    if (ok && guest && !*addr && interactive) {
        vxxsyslog = 0;
        std::string prompt;
        int echo = 1;
        if (isanon(name)) {
            prompt = "Enter e-mail address as Password: ";
        } else {
            prompt = std::strlen(name) < 60 ? std::string("Enter ") + name + "'s Password: "
                                            : "Enter Password: ";
            echo = 0;
        }
        int savdeb = debok;
        if (!echo) debok = 0;
        int x = loginline(prompt.c_str(), echo, addr, sizeof addr);
        debok = savdeb;
        if (x == -4 || x == -10) logincancel(x);
        vxxprintf("\r\n");
        if (x < 0) {
            explicit_bzero(addr, sizeof addr);
            restore();
            return 0;
        }
    } else {
        restore();
    }
    int r = ok ? zvpass(addr) : zvrefuse(addr);
    explicit_bzero(addr, sizeof addr);
    vxstrncpy(uidbuf, name, sizeof uidbuf);
    restore();
    return r;
}

void vxxlogout() {
    doexit(0, -1);
    std::exit(0);
}

// ---- The account checks ----------------------------------------------------------------

int checkuser(const char *name) {
    // An empty name counts as listed and is refused. A list that cannot be opened forbids nobody.
    if (!name || !*name) return 1;
    FILE *f = std::fopen(userfile && *userfile ? userfile : "/etc/ftpusers", "re");
    if (!f) return 0;
    char line[258];
    int found = 0;
    while (std::fgets(line, sizeof line, f)) {
        size_t n = std::strlen(line);
        bool whole = n > 0 && line[n - 1] == '\n';
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
        // The tail of an overlong line is read away so that it is not compared as a name of its
        // own. A last line without a newline is not overlong, which is what the feof test tells
        // apart.
        if (!whole && !std::feof(f)) {   // longer than a line may be: skip its rest
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {}
        }
        // This skips empty lines and those starting with a space, '#' or any other character below
        // '$'.
        if (static_cast<unsigned char>(line[0]) < '$') continue;
        if (!std::strcmp(line, name)) {
            found = 1;
            break;
        }
    }
    std::fclose(f);
    return found;
}

char *sgetsave(const char *text) {
    // The result is never null: null input gives an empty string, and a failed allocation ends the
    // program. The caller owns the copy.
    char *p = static_cast<char *>(std::malloc(std::strlen(text ? text : "") + 1));
    if (!p) {
        vxxprintf("?Local resource failure: malloc\n");
        ttoflush();
        std::exit(1);
    }
    std::strcpy(p, text ? text : "");
    return p;
}

struct passwd *sgetpwnam(const char *name) {
    // The result points at this one static record, so the next successful lookup overwrites what
    // pw refers to. An account without a shadow entry is treated as unknown.
    static struct passwd save;
    if (!name || !*name) return nullptr;
    struct spwd *sp = getspnam(name);
    if (!sp) return nullptr;
    std::string shadow = sp->sp_pwdp ? sp->sp_pwdp : "";
    struct passwd *p = getpwnam(name);
    if (!p) {
        explicit_bzero(shadow.data(), shadow.size());
        return nullptr;
    }
    for (char **f : {&save.pw_name, &save.pw_passwd, &save.pw_gecos, &save.pw_dir, &save.pw_shell}) {
        // The previous account's fields, its password hash among them, are cleared before they are
        // freed. On the first call all the pointers are null and the loop does nothing.
        if (*f) explicit_bzero(*f, std::strlen(*f));
        std::free(*f);
        *f = nullptr;
    }
    save.pw_uid = p->pw_uid;
    save.pw_gid = p->pw_gid;
    save.pw_name = sgetsave(p->pw_name);
    save.pw_passwd = sgetsave(shadow.c_str());
    save.pw_gecos = sgetsave(p->pw_gecos);
    save.pw_dir = sgetsave(p->pw_dir);
    save.pw_shell = sgetsave(p->pw_shell);
    explicit_bzero(shadow.data(), shadow.size());
    return &save;
}

namespace {
int pam_cb(int n, const struct pam_message **msg, struct pam_response **resp, void *) {
    if (n <= 0 || n > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    // PAM takes over this array and its strings when the call succeeds, so they must come from
    // malloc or calloc. The zero fill leaves a null response for messages that merely show text.
    auto *r = static_cast<pam_response *>(std::calloc(static_cast<size_t>(n), sizeof(pam_response)));
    if (!r) return PAM_BUF_ERR;
    for (int i = 0; i < n; i++) {
        const char *text = msg[i]->msg ? msg[i]->msg : "";
        char buf[512] = "";
        switch (msg[i]->msg_style) {
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO: vxxprintf("%s\r\n", text); continue;
        case PAM_PROMPT_ECHO_OFF:
            // A password already given answers every hidden prompt; otherwise the client is asked
            // with PAM's own text.
            if (pam_pw) vxstrncpy(buf, pam_pw, sizeof buf);
            else readpass(text, buf, sizeof buf);
            break;
        case PAM_PROMPT_ECHO_ON: readtext(text, buf, sizeof buf); break;
        default: break;
        }
        r[i].resp = strdup(buf);
        explicit_bzero(buf, sizeof buf);
        r[i].resp_retcode = 0;
        if (!r[i].resp) {
            // On failure PAM takes nothing, so the answers made so far are cleared and freed here.
            // Entry i needs no care, as its copy is the one that failed.
            for (int j = 0; j < i; j++) {
                if (r[j].resp) {
                    explicit_bzero(r[j].resp, std::strlen(r[j].resp));
                    std::free(r[j].resp);
                }
            }
            std::free(r);
            return PAM_BUF_ERR;
        }
    }
    *resp = r;
    return PAM_SUCCESS;
}

// The account a refused name is checked against: one that cannot exist, so that the
// name's own password, if it has one, is never tried.
constexpr const char *nobody = "ztvd-refused-login";

bool okshell(const char *shell) {
    bool ok = false;
    // Starts the system's list of permitted shells from the beginning; the shell must match an
    // entry exactly, path included.
    setusershell();
    for (char *s; (s = getusershell()) != nullptr;)
        if (!std::strcmp(s, shell)) {
            ok = true;
            break;
        }
    endusershell();
    return ok;
}
}  // namespace

int zvuser(const char *name) {
    // The checks run from name to account to PAM, and 1 means a password may follow. Each refusal
    // logs its reason but sends the client nothing, and leaves askpasswd at 0, so a following
    // zvpass returns 0.
    zvuname[0] = '\0';
    if (logged_in) return 0;
    if (!name) name = "";
    const std::string who = clip(name, 63), host = clip(hostname(), 255);
    loginlog(1, "user", who);
    guest = askpasswd = 0;
    if (isanon(name)) {
        if (!vxxanon) {
            loginlog(0, "anonymous login not allowed:", host);
            return 0;
        }
        // Either name in the list shuts out both, because "ftp" and "anonymous" lead to the same
        // account. Guests skip the shell test and PAM altogether.
        if (checkuser("ftp") || checkuser("anonymous")) {
            loginlog(0, "anonymous login forbidden by ftpusers file:", host);
            return 0;
        }
        if (!(pw = sgetpwnam("ftp"))) {
            loginlog(0, "anonymous getpwnam(ftp) failed:", host);
            return 0;
        }
        guest = askpasswd = 1;
        vxstrncpy(zvuname, "anonymous", sizeof zvuname);
        return 1;
    }
    if (!(pw = sgetpwnam(name))) {
        loginlog(0, "getpwnam(" + who + ") failed:", host);
        return 0;
    }
    const char *shell = pw->pw_shell && *pw->pw_shell ? pw->pw_shell : "/bin/sh";
    if (!okshell(shell)) {
        loginlog(0, "invalid shell " + clip(shell, 255) + " for " + who, host);
        pw = nullptr;
        return 0;
    }
    if (checkuser(name)) {
        loginlog(0, who + " login forbidden by ftpusers file:", host);
        pw = nullptr;
        return 0;
    }
    // The test is on the user number, so any account with number 0 is covered, not just "root".
    if (!vxxpriv && pw->pw_uid == 0) {
        loginlog(0, "privileged login not allowed: " + who, host);
        pw = nullptr;
        return 0;
    }
    // Ends the transaction of an earlier name that never got as far as a password; otherwise its
    // handle would be lost when pam_start stores the new one.
    pamdone();
    static const struct pam_conv conv = {pam_cb, nullptr};
    vxstrncpy(zvuname, name, sizeof zvuname);
    int rc = pam_start("tolvex", name, &conv, &pamh);
    // Each step runs only if the one before it succeeded, so rc holds the first failure when it
    // reaches pamfail.
    if (rc == PAM_SUCCESS) rc = pam_set_item(pamh, PAM_RHOST, hostname());
    if (rc == PAM_SUCCESS) rc = pam_set_item(pamh, PAM_TTY, "ztvd");
    if (rc != PAM_SUCCESS) return pamfail(rc);
    askpasswd = 1;
    return 1;
}

int zvrefuse(const char *password) {
    if (logged_in) return 0;
    // The client cannot tell a refused name from a wrong password: PAM asks and delays as
    // it does for any account, and its refusal is the one a wrong password gets.
    pamdone();
    static const struct pam_conv conv = {pam_cb, nullptr};
    // A local handle keeps this attempt apart from pamh, so no later step can carry on from it.
    // The result of pam_authenticate is ignored on purpose: the function returns 0 whatever PAM
    // says.
    pam_handle_t *h = nullptr;
    if (pam_start("tolvex", nobody, &conv, &h) != PAM_SUCCESS) {
        if (h) pam_end(h, PAM_ABORT);
        return 0;
    }
    pam_set_item(h, PAM_RHOST, hostname());
    pam_set_item(h, PAM_TTY, "ztvd");
    if (password && *password) pam_pw = sgetsave(password);
    pam_authenticate(h, 0);
    wipe(pam_pw);
    vxxprintf("%s\r\n", pam_strerror(h, PAM_AUTH_ERR));
    pam_end(h, PAM_AUTH_ERR);
    askpasswd = 0;
    return 0;
}

namespace {
// The identity change is all or nothing: any step that fails ends the session.
[[noreturn]] void idfail(const char *what) {
    loginlog(0, std::string("identity change failed: ") + what + ":", std::strerror(errno));
    zvuname[0] = '\0';
    // If logged_in was already set, this writes the closing wtmp record, and it ends the PAM
    // session before the program stops.
    zvlogout();
    vxxprintf("Access denied.\n");
    doexit(1, -1);
    std::exit(1);
}
}  // namespace

int zvpass(const char *password) {
    if (logged_in || !askpasswd) return 0;
    askpasswd = 0;
    if (!password) password = "";
    if (guest && !*password) {
        loginlog(0, "anonymous guests must specify a password", "");
        return 0;
    }
    if (!pw) return 0;
    if (!guest) {
        int rc = PAM_SUCCESS;
        // Level 4 skips just the password. Account, credential and session steps still run, so an
        // expired or locked account can still be refused.
        if (vx_tn_auth_valid() != 4) {
            // The password reaches PAM through the conversation: applications may not set
            // the authentication token themselves.
            if (*password) pam_pw = sgetsave(password);
            rc = pam_authenticate(pamh, 0);
        }
        if (rc == PAM_SUCCESS) rc = pam_acct_mgmt(pamh, 0);
        if (rc == PAM_SUCCESS) rc = pam_setcred(pamh, PAM_ESTABLISH_CRED);
        if (rc == PAM_SUCCESS) {
            rc = pam_open_session(pamh, 0);
            // Marked only after a successful open, so pamdone does not close a session that never
            // existed.
            if (rc == PAM_SUCCESS) pam_session = true;
        }
        wipe(pam_pw);
        if (rc != PAM_SUCCESS) return pamfail(rc);
    }

    // Everything the jail would hide is opened first.
    tzset();
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    // Copies are taken because the identity steps below should not depend on the shared record
    // behind pw.
    const std::string acct = pw->pw_name, dir = pw->pw_dir ? pw->pw_dir : "";
    // Groups must be set while the process is still privileged; after setresuid an ordinary user
    // could no longer change them. initgroups also reads the group database, which chroot would
    // hide.
    if (setresgid(gid, gid, gid) < 0) idfail("setresgid");
    if (initgroups(acct.c_str(), gid) < 0) idfail("initgroups");
    // Set before the wtmp record is written, so that a failure further on makes zvlogout write the
    // matching logout record.
    logged_in = 1;
    if (vxxwtmp) {
        std::snprintf(vxsysline, sizeof vxsysline, "ztv_%04x", static_cast<unsigned>(getpid()));
        logwtmp(vxsysline, guest ? "anonymous" : zvuname, hostname());
    }
    std::string where;
    if (guest) {
        if (!anonroot || !*anonroot) makestr(&anonroot, dir.c_str());
        if (!anonroot || !*anonroot || chroot(anonroot) < 0) idfail("chroot");
        // chroot does not move the current directory, so without this step relative paths would
        // still lead outside the new root.
        if (chdir("/") < 0) idfail("chdir");
        where = "/";
    } else {
        if (dir.empty() || chdir(dir.c_str()) < 0) idfail("chdir");
        where = dir;
    }
    // A guest's forwarded credentials are dropped, while a user's are handed over with the new
    // ids. This comes before setresuid, while the process still has its old rights.
    if (guest) k5_fwd_discard();
    else k5_fwd_handover(uid, gid);
    if (setresuid(uid, uid, uid) < 0) idfail("setresuid");
    uid_t ru, eu, su;
    gid_t rg, eg, sg;
    // The real, effective and saved ids are read back and compared, because a saved id left behind
    // could be used to regain the old identity.
    if (getresuid(&ru, &eu, &su) < 0 || getresgid(&rg, &eg, &sg) < 0 || ru != uid || eu != uid ||
        su != uid || rg != gid || eg != gid || sg != gid)
        idfail("ids");
    // Getting user number 0 back must fail; if it works, the privileges were not really given up.
    // An account that is itself number 0 is left out of the test.
    if (uid != 0 && setuid(0) == 0) idfail("setuid(0) succeeded");

    const std::string host = clip(hostname(), 255);
    if (guest) {
        fncact = 0;   // a guest's upload never replaces a file: it is renamed
        isguest = 1;
        nopush = 1;
        srvcdmsg = 1;
        en_pri = en_mai = en_mkd = en_rmd = en_ena = 0;
        // "anonymous:" is exactly 10 characters, so the field adds no padding and the client's
        // text follows the colon directly.
        std::snprintf(guestpass, sizeof guestpass, "%-10s%s", "anonymous:", clip(password, 200).c_str());
        makestr(&home, "/");
        vxxprintf("Anonymous login.\r\n");
        loginlog(1, "anonymous " + host, clip(password, 200));
    } else {
        makestr(&home, where.c_str());
        isguest = 0;
        vxstrncpy(guestpass, zvuname, sizeof guestpass);
        vxxprintf("User %s logged in.\r\n", zvuname);
        loginlog(1, clip(zvuname, 63), host);
    }
    vxstrncpy(zvhome, home, sizeof zvhome);
    setenv("USER", zvuname, 1);
    setenv("LOGNAME", zvuname, 1);
    setenv("HOME", zvhome, 1);
    vxstrncpy(uidbuf, zvuname, sizeof uidbuf);
    umask(static_cast<mode_t>(defumask));

    if (ztvdbopen) {
        myflags |= DBF_LOGGED;
        if (guest) myflags &= ~DBF_USER;
        else myflags |= DBF_USER;
        const char *who = guest ? guestpass : zvuname;
        dbputnum(DB_ULEN, static_cast<long>(std::strlen(who) > 1024 ? 1024 : std::strlen(who)));
        dbputtxt(DB_USER, who);
        dbputnum(DB_FLAGS, myflags);
        myamode = vx_tn_auth_valid();
        myatype = vx_tn_authenticated();
        dbputnum(DB_AMODE, myamode);
        dbputnum(DB_ATYPE, myatype);
        // Inside the jail the current directory would read as "/", so a guest's record shows the
        // jail's path outside it. A user's record shows the current directory, or the home
        // directory if that cannot be had.
        std::string d = guest ? std::string(anonroot ? anonroot : "") : zgtdir() ? zgtdir() : where;
        dbputnum(DB_DLEN, static_cast<long>(d.size() > 1024 ? 1024 : d.size()));
        dbputtxt(DB_DIR, d.c_str());
        updslot(mydbslot);
    }
    return 1;
}

int zvlogout() {
    if (syslogging()) vxsyslog(1, 1, "logout", clip(uidbuf, 63).c_str(), clip(hostname(), 255).c_str());
    // An empty user and host on the same line name mark the logout. It must come before logged_in
    // is cleared, so that an attempt that never logged in leaves no record.
    if (logged_in) logwtmp(vxsysline, "", "");
    pamdone();
    pw = nullptr;
    logged_in = guest = isguest = 0;
    return 0;
}

// ---- wtmp --------------------------------------------------------------------------------

void mkwtmprec(unsigned char *rec, const char *line, const char *user, const char *host, long when) {
    std::memset(rec, 0, WTMPRECSIZ);
    auto put = [rec](int off, int size, const char *text) {
        // Text is cut to size - 1 and the record starts as zeros, so each field ends in a zero
        // byte. A 40-character line name keeps 31 bytes at offsets 8 to 38, with offset 39 zero.
        std::string t = clip(text, static_cast<size_t>(size - 1));
        std::memcpy(rec + off, t.data(), t.size());
    };
    put(8, 32, line);
    put(44, 32, user);
    put(76, 256, host);
    const uint32_t t = static_cast<uint32_t>(when);
    // The time is stored in 32 bits, lowest byte first, whatever the machine's byte order:
    // 0x01020304 becomes 04 03 02 01 at offsets 340 to 343.
    rec[340] = static_cast<unsigned char>(t & 0xff);
    rec[341] = static_cast<unsigned char>((t >> 8) & 0xff);
    rec[342] = static_cast<unsigned char>((t >> 16) & 0xff);
    rec[343] = static_cast<unsigned char>((t >> 24) & 0xff);
}

void logwtmp(const char *line, const char *user, const char *host) {
    if (!vxxwtmp) return;
    if (wtmpfd <= 0) {
        // The file is not created if it does not exist, and a symbolic link as the last part of
        // the path is refused. A failed open turns wtmp logging off, so later calls return at
        // once.
        wtmpfd = open(wtmpfile && *wtmpfile ? wtmpfile : "/var/log/wtmp",
                      O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (wtmpfd < 0) {
            wtmpfd = 0;
            vxxwtmp = 0;
            return;
        }
    }
    struct stat st {};
    // The size is noted before the write so that a short write can be cut back to it. Otherwise
    // part of a record would stay in the file and shift every later fixed-size record.
    if (fstat(wtmpfd, &st) < 0) return;
    unsigned char rec[WTMPRECSIZ];
    mkwtmprec(rec, line, user, host, static_cast<long>(std::time(nullptr)));
    ssize_t n = write(wtmpfd, rec, sizeof rec);
    if (n != static_cast<ssize_t>(sizeof rec) && ftruncate(wtmpfd, st.st_size) < 0)
        dodebug(DEB_NUM, "logwtmp truncate", nullptr, errno);
}

// ---- System log and SHOW ZTV ------------------------------------------------------------------

void zsyslog() {
    if (!vxxsyslog || vxxlogging) return;
    // LOG_NDELAY connects now instead of at the first message, so the connection already exists
    // when a guest's chroot hides the log socket. vxxlogging then stops a second open and is what
    // syslogging tests.
    openlog(inserver ? "ztvd" : "utolvex", LOG_PID | LOG_NDELAY, LOG_DAEMON);
    vxxlogging = 1;
}

int sho_ztv() {
    // Guests are refused because the listing shows server paths, including the real location of
    // their own root.
    if (isguest) {
        vxxprintf("?Command disabled\r\n");
        return success = 0;
    }
    auto s = [](const char *v) { return v && *v ? v : "<none>"; };
    vxxprintf("ZTV Settings\r\n");
    vxxprintf("  Anonymous Initfile:  %s\r\n", s(anonfile));
    vxxprintf("  Anonymous Login:     %d\r\n", vxxanon);
    vxxprintf("  Anonymous Root:      %s\r\n", s(anonroot));
    vxxprintf("  Bannerfile:          %s\r\n", s(bannerfile));
    int shown = 0;
    for (const char *f : cdmsgfile) {
        // The list is filled from the front, so the first null entry ends it.
        if (!f) break;
        vxxprintf("  CDfile:              %s\r\n", f);
        shown++;
    }
    if (!shown) vxxprintf("  CDfile:              %s\r\n", "<none>");
    vxxprintf("  CDMessage:           %d\r\n", srvcdmsg);
    vxxprintf("  DBfile:              %s\r\n", s(dbfile));
    vxxprintf("  DBenabled:           %d\r\n", dbenabled);
    vxxprintf("  Helpfile:            %s\r\n", s(helpfile));
    vxxprintf("  Initfile:            %s\r\n", s(tolvrc));
    vxxprintf("  No-Initfile:         %d\r\n", noinit);
    vxxprintf("  Privileged Login:    %d\r\n", vxxpriv);
    vxxprintf("  Server-only:         %d\r\n", arg_x);
    vxxprintf("  Syslog:              %d\r\n", vxxsyslog);
    vxxprintf("  Timeout (seconds):   %d\r\n", logintimo);
    vxxprintf("  Userfile:            %s\r\n", s(userfile));
    vxxprintf("  Wtmplog:             %d\r\n", vxxwtmp);
    vxxprintf("  Wtmpfile:            %s\r\n", s(wtmpfile));
    vxxprintf("  Xferfile:            %s\r\n", s(xferfile));
    vxxprintf("  Xferlog:             %d\r\n", xferlog);
    return success = 1;
}
