// SET TELNET, SET TELOPT and SET LOGIN: the negotiation policy of every Telnet option in
// both roles, what the program tells a Telnet server, and the login user id, password and
// prompt.  The settings belong to the Telnet engine (connect/telnet.h) and the console
// layer (uidbuf, pwbuf, prmbuf); this file only parses and stores them.
//
// Every field is read and the command confirmed before anything is stored.  A setting a
// connection attempt saves for slrestor is handed to slkeep once it changes here, so a
// failed attempt never puts an older value back.  The password is kept out of recall,
// history, LEARN and the logs by its KW_NORECALL row, and never echoed in a message.
#include "commands/set/setcmd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

#include "commands/docmd.h"
#include "connect/cxopen.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "protocol/proto.h"
#include "security/encrypt.h"
#include "security/telauth.h"
#include "core/keywords.h"

namespace {

template <size_t N> constexpr int rows(const keyword_entry (&)[N]) { return static_cast<int>(N); }

enum : int {
    TN_ECHO = 0, TN_TERM = 1, TN_NL = 2, TN_BM = 3, TN_BUG = 4, TN_ENV = 5, TN_LOC = 6,
    TN_AU = 7, TN_ENC = 8, TN_ZTV = 9, TN_RE = 10, TN_STL = 11, TN_XDL = 12, TN_NAWS = 13,
    TN_WAIT = 14, TN_BX = 23, TN_PUID = 24, TN_NE = 25, TN_DEB = 27, TN_FX = 28,
    TN_DSB = 29, TN_SFU = 30,
};
constexpr int IA = KW_INVISIBLE | KW_ABBREV;
constexpr int I = KW_INVISIBLE;

const keyword_entry tntab[] = {
    {"authentication", TN_AU, 0},
    {"b", TN_BM, IA},
    {"bi", TN_BM, IA},
    {"bin", TN_BM, IA},
    {"bina", TN_BM, IA},
    {"binar", TN_BM, IA},
    {"binary", TN_BM, IA},
    {"binary-", TN_BM, IA},
    {"binary-mode", TN_BM, I},
    {"binary-transfer-mode", TN_BX, 0},
    {"binary-xfer-mode", TN_BX, I},
    {"bug", TN_BUG, 0},
    {"debug", TN_DEB, 0},
    {"delay-sb", TN_DSB, 0},
    {"echo", TN_ECHO, 0},
    {"encryption", TN_ENC, 0},
    {"environment", TN_ENV, 0},
    {"forward-x", TN_FX, 0},
    {"location", TN_LOC, 0},
    {"naws", TN_NAWS, I},
    {"newline-mode", TN_NL, 0},
    {"no-encrypt-during-xfer", TN_NE, I},
    {"prompt-for-userid", TN_PUID, 0},
    {"remote-echo", TN_RE, 0},
    {"sfu-compatibility", TN_SFU, I},
    {"start-tls", TN_STL, I},
    {"terminal-type", TN_TERM, 0},
    {"tolvex", TN_ZTV, I},
    {"wait-for-negotiations", TN_WAIT, 0},
    {"xdisplay-location", TN_XDL, I},
};

const keyword_entry tnnegtab[] = {
    {"accepted", TN_NG_AC, 0}, {"refused", TN_NG_RF, 0},  {"req", TN_NG_RQ, IA},
    {"requ", TN_NG_RQ, IA},    {"reque", TN_NG_RQ, IA},   {"reques", TN_NG_RQ, IA},
    {"request", TN_NG_RQ, IA}, {"requeste", TN_NG_RQ, IA}, {"requested", TN_NG_RQ, 0},
    {"required", TN_NG_MU, 0},
};

const keyword_entry rltab[] = {
    {"local", 1, 0}, {"off", 0, I}, {"on", 1, I}, {"remote", 0, 0},
};
constexpr int NL_BINARY = 3, NL_NVT = 4;
const keyword_entry tn_nlmtab[] = {
    {"binary-mode", NL_BINARY, 0}, {"nvt", NL_NVT, 0}, {"off", 1, I}, {"on", 2, I},
    {"raw", 0, I},
};
const keyword_entry tnlmtab[] = {
    {"cr", 0, I}, {"cr-lf", 2, I}, {"cr-nul", 1, I}, {"lf", 3, I},
    {"off", 1, 0}, {"on", 2, 0},   {"raw", 0, 0},
};
const keyword_entry tnbugtab[] = {
    {"binary-me-means-u-too", 0, 0}, {"binary-u-means-me-too", 1, 0},
    {"infinite-loop-check", 2, 0},   {"sb-implies-will-do", 3, 0},
};

enum : int {
    ENV_USER = 0, ENV_JOB = 1, ENV_ACCT = 2, ENV_PRINTER = 3, ENV_SYS = 4, ENV_DISP = 5,
    ENV_UVAR = 6, ENV_LOC = 7, ENV_ON = 98, ENV_OFF = 99,
};
const keyword_entry tnenvtab[] = {
    {"acct", ENV_ACCT, 0},     {"display", ENV_DISP, 0},   {"job", ENV_JOB, 0},
    {"location", ENV_LOC, 0},  {"off", ENV_OFF, I},        {"on", ENV_ON, I},
    {"printer", ENV_PRINTER, 0}, {"systemtype", ENV_SYS, 0}, {"user", ENV_USER, 0},
    {"uservar", ENV_UVAR, 0},
};

enum : int { AU_FWD = 4, AU_TYPE = 5, AU_HOW = 8, AU_ENC = 9 };
const keyword_entry tnauthtab[] = {
    {"accepted", TN_NG_AC, I},   {"encrypt-flag", AU_ENC, 0}, {"forwarding", AU_FWD, 0},
    {"how-flag", AU_HOW, 0},     {"refused", TN_NG_RF, I},    {"req", TN_NG_RQ, IA},
    {"requ", TN_NG_RQ, IA},      {"reque", TN_NG_RQ, IA},     {"reques", TN_NG_RQ, IA},
    {"request", TN_NG_RQ, IA},   {"requeste", TN_NG_RQ, IA},  {"requested", TN_NG_RQ, I},
    {"required", TN_NG_MU, I},   {"type", AU_TYPE, 0},
};
constexpr int AUTH_AUTO = 99, AUTH_NONE = 0;
const keyword_entry autyptab[] = {
    {"automatic", AUTH_AUTO, 0}, {"k4", 1, I},        {"k5", 2, I},          {"kerberos4", 1, 0},
    {"kerberos5", 2, 0},         {"kerberos_iv", 1, I}, {"kerberos_v", 2, I}, {"krb4", 1, I},
    {"krb5", 2, I},              {"none", AUTH_NONE, 0}, {"ssl", 7, 0},
};
const keyword_entry auhowtab[] = {{"any", 0, 0}, {"mutual", 2, 0}, {"one-way", 1, 0}};
const keyword_entry auenctab[] = {{"any", 0, 0}, {"none", 1, 0}, {"telopt", 2, 0}, {"tls", 4, 0}};

enum : int { EN_TYPE = 4, EN_START = 5, EN_STOP = 6 };
const keyword_entry tnenctab[] = {
    {"accepted", TN_NG_AC, I}, {"refused", TN_NG_RF, I},  {"req", TN_NG_RQ, IA},
    {"requ", TN_NG_RQ, IA},    {"reque", TN_NG_RQ, IA},   {"reques", TN_NG_RQ, IA},
    {"request", TN_NG_RQ, IA}, {"requeste", TN_NG_RQ, IA}, {"requested", TN_NG_RQ, I},
    {"required", TN_NG_MU, I}, {"start", EN_START, I},    {"stop", EN_STOP, I},
    {"type", EN_TYPE, 0},
};

enum : int { FX_XAUTH = 0, FX_NOENC = 1 };
const keyword_entry tnfwdxtab[] = {{"no-encryption", FX_NOENC, I}, {"xauthority-file", FX_XAUTH, 0}};

// SET TELOPT: the option words, by the code of each row.
const keyword_entry tnopttab[] = {
    {"authentication", 7, 0},
    {"binary-mode", 3, 0},
    {"c", 26, IA},
    {"co", 26, IA},
    {"com", 26, IA},
    {"com-port-control", 26, 0},
    {"comport-control", 26, I},
    {"echo", 0, 0},
    {"encryption", 8, 0},
    {"forward-x", 28, 0},
    {"ibm-sak", 21, I},
    {"lflow", 22, I},
    {"logout", 31, 0},
    {"naws", 13, 0},
    {"new-environment", 5, 0},
    {"pragma-heartbeat", 18, I},
    {"pragma-logon", 19, I},
    {"pragma-sspi", 20, I},
    {"sak", 21, I},
    {"send-location", 6, 0},
    {"sga", 15, IA},
    {"start-tls", 11, 0},
    {"suppress-go-aheads", 15, 0},
    {"terminal-type", 1, 0},
    {"tolvex", 9, 0},
    {"ttype", 1, IA},
    {"xdisplay-location", 12, 0},
};
constexpr int SW_CLIENT = 16, SW_SERVER = 17;
const keyword_entry tnoptsw[] = {{"/client", SW_CLIENT, 0}, {"/server", SW_SERVER, 0}};

// The Telnet option a tnopttab code stands for, -1 none.
int teloptof(int code) {
    static constexpr struct { int code, opt; } map[] = {
        {0, TELOPT_ECHO},        {1, TELOPT_TTYPE},     {3, TELOPT_BINARY},
        {5, TELOPT_NEWENVIRON},  {6, TELOPT_SNDLOC},    {7, TELOPT_AUTHENTICATION},
        {8, TELOPT_ENCRYPTION},  {9, TELOPT_TOLVEX},    {11, TELOPT_START_TLS},
        {12, TELOPT_XDISPLOC},   {13, TELOPT_NAWS},     {15, TELOPT_SGA},
        {18, 140},               {19, 138},             {20, 139},
        {21, TN_SAK},            {22, TELOPT_LFLOW},    {26, TELOPT_COMPORT},
        {28, TELOPT_FORWARD_X},  {31, TELOPT_LOGOUT},
    };
    for (const auto &m : map)
        if (m.code == code) return m.opt;
    return -1;
}

constexpr int TEXTMAX = 63;   // the longest environment value, user id or login text

// An ON/OFF keyword with its own default and the end of the command; 1 or the parse result.
int onofffield(const char *dflt, int &v) {
    int x = cmkey(onoff, nonoff, "", dflt, xxstring);
    if (x < 0) return x;
    v = x;
    x = cmcfm();
    return x < 0 ? x : 1;
}

// ON/OFF into *var: made, or the parse result.
int setflag(int *var, const char *dflt) {
    int v = 0;
    int x = onofffield(dflt, v);
    if (x < 0) return x;
    *var = v;
    return setmade();
}

// A negotiation mode: its name as the default offered, "UNKNOWN" outside the four.
const char *modename(int mode) { return mode >= 0 && mode <= 3 ? telopt_modes[mode] : "UNKNOWN"; }

int negfield(const char *help, const char *dflt) {
    return cmkey(tnnegtab, rows(tnnegtab), help, dflt, xxstring);
}

// The text to the end of the command; "" when none.
int textfield(const char *help, std::string &out, preprocessor_fn f = xxstring) {
    char *s = nullptr;
    int x = cmtxt(help, "", &s, f);
    if (x < 0 && x != -3) return x;
    out = (x == -3 || !s) ? "" : s;
    return 1;
}

// A text field read with backslash quoting off for this field only.
int rawtext(const char *help, std::string &out, preprocessor_fn f) {
    int q = cmdgquo();
    cmdsquo(0);
    int x = textfield(help, out, f);
    cmdsquo(q);
    return x;
}

// A heap copy of text into *p, NULL for empty; false when memory ran out.
bool settext(char **p, const std::string &text) {
    if (text.empty()) {
        makestr(p, nullptr);
        return true;
    }
    return makestr(p, text.c_str()) > 0 && *p;
}

// Both roles' policy of one side of an option: the local side (me) or the peer's (u).
void setpolicy(int opt, bool me, int mode) {
    telopt_state &t = telopt_rec(opt);
    (me ? t.def_server_me_mode : t.def_server_u_mode) = mode;
    (me ? t.def_me_mode : t.def_u_mode) = mode;
}

// A negotiation mode of a sub-parameter table (the modes share their values with tnnegtab).
bool ismode(int y) { return y >= TN_NG_RF && y <= TN_NG_MU; }

// The end of the command, then the mode applied: made, or the parse result.
int setmode(int mode, void (*apply)(int)) {
    int x = cmcfm();
    if (x < 0) return x;
    apply(mode);
    return setmade();
}

// START-TLS, XDISPLAY-LOCATION, NAWS and the program's own option: two modes, for this side
// and for the peer (option 47 asks DO before WILL).
int setpair(int opt) {
    const bool ztv = opt == TELOPT_TOLVEX;
    int a = negfield(ztv ? "DO" : "me", "accept");
    if (a < 0) return a;
    int b = negfield(ztv ? "WILL" : "u", "accept");
    if (b < 0) return b;
    int x = cmcfm();
    if (x < 0) return x;
    setpolicy(opt, true, ztv ? b : a);
    setpolicy(opt, false, ztv ? a : b);
    return setmade();
}

int setnewline() {
    int y = cmkey(tn_nlmtab, rows(tn_nlmtab), "", "nvt", xxstring);
    if (y < 0) return y;
    int z = y;
    if (y == NL_BINARY || y == NL_NVT) {
        z = cmkey(tnlmtab, rows(tnlmtab), "", y == NL_BINARY ? "raw" : "on", xxstring);
        if (z < 0) return z;
    }
    int x = cmcfm();
    if (x < 0) return x;
    (y == NL_BINARY ? tn_b_nlm : tn_nlm) = z;
    return setmade();
}

int setbug() {
    int y = cmkey(tnbugtab, rows(tnbugtab), "", "binary-me-means-u-too", xxstring);
    if (y < 0) return y;
    int v = 0;
    int x = onofffield("off", v);
    if (x < 0) return x;
    int *const vars[] = {&tn_b_meu, &tn_b_ume, &tn_infinite, &tn_sb_bug};
    *vars[y] = v;
    return setmade();
}

// SET TELNET ENVIRONMENT USERVAR name [value]: the eight pairs are matched ignoring case;
// a pair changes only once both fields are read.
int setuservar() {
    char *s = nullptr;
    int x = cmfld("Name of Environment Variable", "", &s, xxstring);
    if (x < 0) return x;
    std::string name = s ? s : "";
    const char *env = std::getenv(name.c_str());
    char *v = nullptr;
    x = cmtxt("Value of Environment Variable", env ? env : "", &v, xxstring);
    if (x < 0 && x != -3) return x;
    std::string value = (x == -3 || !v) ? "" : brstrip(v);
    uservar_entry *found = nullptr, *freerow = nullptr;
    for (auto &e : tn_env_uservar) {
        if (e.name && !strcasecmp(e.name, name.c_str())) {
            found = &e;
            break;
        }
        if (!e.name && !freerow) freerow = &e;
    }
    if (found) {
        if (value.empty()) {
            makestr(&found->name, nullptr);
            makestr(&found->value, nullptr);
        } else if (!settext(&found->value, value)) {
            return setsilent();
        }
        return setmade();
    }
    if (value.empty()) return setmade();   // nothing to remove
    if (!freerow) {
        vxxprintf("?Sorry, no space for variable.\n");
        return -9;
    }
    if (!settext(&freerow->name, name) || !settext(&freerow->value, value)) {
        makestr(&freerow->name, nullptr);
        makestr(&freerow->value, nullptr);
        return setsilent();
    }
    return setmade();
}

int setenvvar() {
    int y = cmkey(tnenvtab, rows(tnenvtab), "", "", xxstring);
    if (y < 0) return y;
    if (y == ENV_ON || y == ENV_OFF) {
        int x = cmcfm();
        if (x < 0) return x;
        if (inserver) return setdisabled(true);
        tn_env_flg = y == ENV_ON;
        return setmade();
    }
    if (y == ENV_UVAR) return setuservar();
    std::string v;
    int x = rawtext("value of telnet environment variable", v, nullptr);
    if (x < 0) return x;
    if (inserver) return setsilent();
    if (v.size() > TEXTMAX) {
        vxxprintf("Sorry, too long\n");
        return -9;
    }
    switch (y) {
    case ENV_USER:
        vxstrncpy(uidbuf, v.c_str(), sizeof uidbuf);
        slkeep(SLK_UID);
        break;
    case ENV_JOB: vxstrncpy(tn_env_job, v.c_str(), sizeof tn_env_job); break;
    case ENV_ACCT: vxstrncpy(tn_env_acct, v.c_str(), sizeof tn_env_acct); break;
    case ENV_PRINTER: vxstrncpy(tn_env_prnt, v.c_str(), sizeof tn_env_prnt); break;
    case ENV_DISP: vxstrncpy(tn_env_disp, v.c_str(), sizeof tn_env_disp); break;
    case ENV_SYS:
        if (!settext(&tn_env_sys, v)) return setsilent();
        break;
    case ENV_LOC:
        if (!settext(&tn_loc, v)) return setsilent();
        break;
    default: return -2;
    }
    return setmade();
}

// SET TELNET AUTHENTICATION TYPE: up to eight distinct types; AUTOMATIC and NONE only alone
// in the first position.
int setauthtype() {
    int list[8];
    int n = 0;
    while (n < 8) {
        int y = cmkey(autyptab, rows(autyptab), "Authentication type", n == 0 ? "automatic" : "",
                      xxstring);
        if (y == -3 && n > 0) break;
        if (y < 0) return y;
        const bool alone = y == AUTH_AUTO || y == AUTH_NONE;
        if (alone && n > 0) {
            vxxprintf("\r\n?Choice may only be used in first position.\r\n");
            return -9;
        }
        for (int i = 0; i < n; i++)
            if (list[i] == y) {
                vxxprintf("\r\n?Choice has already been used.\r\n");
                return -9;
            }
        list[n++] = y;
        if (alone) break;
    }
    int x = cmcfm();
    if (x < 0) return x;
    for (int i = 0; i < n; i++) auth_type_user[i] = list[i];
    if (n < 8) auth_type_user[n] = 0;
    slkeep(SLK_AUTHTYPE);
    return setmade();
}

// A keyword of tab and the end of the command into *var.
int setkeyword(const keyword_entry *tab, int n, const char *help, const char *dflt, int *var) {
    int y = cmkey(tab, n, help, dflt, xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    *var = y;
    return setmade();
}

int setauth() {
    int y = cmkey(tnauthtab, rows(tnauthtab), "", "", xxstring);
    if (y < 0) return y;
    if (ismode(y))
        return setmode(y, [](int m) {
            telopt_state &t = telopt_rec(TELOPT_AUTHENTICATION);
            t.def_server_u_mode = t.def_me_mode = m;
            slkeep(SLK_AUTH_S | SLK_AUTH_C);
        });
    switch (y) {
    case AU_FWD: return setflag(&forward_flag, "on");
    case AU_TYPE: return setauthtype();
    case AU_HOW: return setkeyword(auhowtab, rows(auhowtab), "", "any", &tn_auth_how);
    // An empty field chooses "any", the value the program starts with.
    case AU_ENC: return setkeyword(auenctab, rows(auenctab), "", "any", &tn_auth_enc);
    default: return -2;
    }
}

int setencrypt() {
    int y = cmkey(tnenctab, rows(tnenctab), "", "", xxstring);
    if (y < 0) return y;
    if (ismode(y))
        return setmode(y, [](int m) {
            setpolicy(TELOPT_ENCRYPTION, true, m);
            setpolicy(TELOPT_ENCRYPTION, false, m);
            slkeep(SLK_ENC_S | SLK_ENC_C);
        });
    switch (y) {
    case EN_TYPE: {
        int n = 0;
        const keyword_entry *tab = vx_get_crypt_table(&n);
        if (!tab || n <= 0) {
            vxxprintf("?Oops, types not loaded\n");
            return -9;
        }
        int x = setkeyword(tab, n, "type of encryption", "automatic", &cx_type);
        if (x > 0) slkeep(SLK_CXTYPE);
        return x;
    }
    case EN_START:
    case EN_STOP: {
        int x = cmcfm();
        if (x < 0) return x;
        if (sethostguard()) return setsilent();
        if (y == EN_START) vx_tn_enc_start();
        else vx_tn_enc_stop();
        return setmade();
    }
    default: return -2;
    }
}

int setfwdx() {
    int y = cmkey(tnfwdxtab, rows(tnfwdxtab), "", "xauthority-file", xxstring);
    if (y < 0) return y;
    if (y == FX_NOENC) return setflag(&fwdx_no_encrypt, "on");
    char *s = nullptr;
    int several = 0;
    int x = cmifi("Full path of .Xauthority file", "", &s, &several, xxstring);
    if (x < 0 && x != -3) return x;
    std::string name = (x == -3 || !s) ? "" : s;
    if ((x = cmcfm()) < 0) return x;
    if (!settext(&tn_fwdx_xauthority, name)) return setsilent();
    return setmade();
}

// The prompt for the user id: "%" fields are not expanded, so every "%" must be doubled.
int setpruid() {
    std::string p;
    int x = textfield("Prompt string", p);
    if (x < 0) return x;
    std::vector<char> buf(p.begin(), p.end());
    buf.push_back('\0');
    p = brstrip(buf.data());
    for (size_t i = 0; i < p.size(); i++) {
        if (p[i] != '%') continue;
        if (i + 1 < p.size() && p[i + 1] == '%') {
            i++;
            continue;
        }
        vxxprintf("%% fields are not used in this command.\n");
        return -9;
    }
    if (!settext(&tn_pr_uid, p)) return setsilent();
    return setmade();
}

// WAIT-FOR-NEGOTIATIONS and DELAY-SB: the service configuration file fixes them.
int setlockedflag(int *var) {
    int v = 0;
    int x = onofffield("on", v);
    if (x < 0) return x;
    if (inserver && ztvdcf) return setdisabled(true);
    *var = v;
    if (var == &tn_wait_flg) slkeep(SLK_WAIT);
    return setmade();
}

}  // namespace

int settel(int, int) {
    int y = cmkey(tntab, rows(tntab), "parameter for TELNET negotiations", "", xxstring);
    if (y < 0) return y;
    switch (y) {
    case TN_ECHO:
        return setkeyword(rltab, rows(rltab), "initial TELNET echoing state", "local", &tn_duplex);
    case TN_TERM: {
        std::string t;
        int x = textfield("terminal type for TELNET connections", t);
        if (x < 0) return x;
        if (!settext(&tn_term, t)) return setsilent();
        return setmade();
    }
    case TN_NL: return setnewline();
    case TN_BM: {
        int m = negfield("", "refused");
        if (m < 0) return m;
        return setmode(m, [](int v) {
            setpolicy(TELOPT_BINARY, true, v);
            setpolicy(TELOPT_BINARY, false, v);
        });
    }
    case TN_BUG: return setbug();
    case TN_ENV: return setenvvar();
    case TN_LOC: {
        std::string t;
        int x = textfield("Location string", t);
        if (x < 0) return x;
        if (!settext(&tn_loc, t)) return setsilent();
        return setmade();
    }
    case TN_AU: return setauth();
    case TN_ENC: return setencrypt();
    case TN_ZTV: return setpair(TELOPT_TOLVEX);
    case TN_STL: return setpair(TELOPT_START_TLS);
    case TN_XDL: return setpair(TELOPT_XDISPLOC);
    case TN_NAWS: return setpair(TELOPT_NAWS);
    case TN_RE: return setflag(&tn_rem_echo, "on");
    case TN_WAIT: return setlockedflag(&tn_wait_flg);
    case TN_DSB: return setlockedflag(&tn_delay_sb);
    case TN_BX: return setflag(&tn_b_xfer, "on");
    case TN_PUID: return setpruid();
    case TN_NE: {
        int v = 0;
        int x = onofffield("on", v);
        if (x < 0) return x;
        if (sethostguard()) return setsilent();
        tn_no_encrypt_xfer = v;
        return setmade();
    }
    case TN_DEB: return setflag(&tn_deb, "on");
    case TN_FX: return setfwdx();
    case TN_SFU: return setflag(&tn_sfu, "on");
    default: return -2;
    }
}

int settelopt(int, int) {
    bool server = inserver != 0;
    int code = -1;
    fdb kw, sw;
    cmfdbi(&kw, FDB_KEYWORD, "/client, /server or", "", "", rows(tnopttab), 0, xxstring, tnopttab,
           &sw);
    cmfdbi(&sw, FDB_KEYWORD, "", "", "", rows(tnoptsw), 4, xxstring, tnoptsw, nullptr);
    for (;;) {
        int x = cmfdb(&kw);
        if (x < 0) return x;
        if (cmresult.matched == &sw) {
            char c = cmgbrk();
            if (c == ':' || c == '=') {
                vxxprintf("?This switch does not take arguments\n");
                return -9;
            }
            if (cmresult.nresult == SW_CLIENT || cmresult.nresult == SW_SERVER) {
                server = cmresult.nresult == SW_SERVER;
                continue;
            }
        } else {
            code = cmresult.nresult;
        }
        break;
    }
    const int opt = teloptof(code);
    if (opt < 0) {
        vxxprintf("?Unexpected value - %d\n", cmresult.nresult);
        return -9;
    }
    telopt_state &t = telopt_rec(opt);
    // Which fields a mode keyword sets: the server decides some options, the client drives
    // others, and the rest take two keywords, this side's then the peer's.
    int *first = nullptr, *firstcur = nullptr, *second = nullptr, *secondcur = nullptr;
    const char *help1 = "desired server state", *help2 = nullptr;
    switch (opt) {
    case TELOPT_ECHO:
    case TELOPT_LOGOUT:
    case TELOPT_FORWARD_X:
    case TN_SAK:
        first = server ? &t.def_server_me_mode : &t.def_u_mode;
        firstcur = server ? &t.me_mode : &t.u_mode;
        break;
    case TELOPT_SNDLOC:
    case TELOPT_TTYPE:
    case TELOPT_NAWS:
    case TELOPT_LFLOW:
    case TELOPT_XDISPLOC:
    case TELOPT_AUTHENTICATION:
    case TELOPT_NEWENVIRON:
    case TELOPT_COMPORT:
    case TELOPT_START_TLS:
        help1 = "desired client state";
        first = server ? &t.def_server_u_mode : &t.def_me_mode;
        firstcur = server ? &t.u_mode : &t.me_mode;
        break;
    default:
        help1 = server ? "desired server state" : "desired client state";
        help2 = server ? "desired client state" : "desired server state";
        first = server ? &t.def_server_me_mode : &t.def_me_mode;
        firstcur = &t.me_mode;
        second = server ? &t.def_server_u_mode : &t.def_u_mode;
        secondcur = &t.u_mode;
        break;
    }
    int a = cmkey(tnnegtab, rows(tnnegtab), help1, modename(*first), xxstring);
    if (a < 0) return a;
    int b = -1;
    if (second) {
        b = cmkey(tnnegtab, rows(tnnegtab), help2, modename(*second), xxstring);
        if (b < 0) return b;
    }
    int x = cmcfm();
    if (x < 0) return x;
    *first = *firstcur = a;
    if (second) *second = *secondcur = b;
    if (opt == TELOPT_AUTHENTICATION) slkeep(server ? SLK_AUTH_S : SLK_AUTH_C);
    if (opt == TELOPT_ENCRYPTION) slkeep(server ? SLK_ENC_S : SLK_ENC_C);
    return setmade();
}

extern const keyword_entry logintab[] = {
    {"password", 1, KW_INVISIBLE | KW_NORECALL},
    {"prompt", 2, KW_INVISIBLE},
    {"userid", 0, 0},
};
extern const int nlogintab = static_cast<int>(std::size(logintab));

int setlogin(int, int) {
    int y = cmkey(logintab, nlogintab, "value for login script", "userid", xxstring);
    if (y < 0) return y;
    std::string v;
    int x = y == 1 ? rawtext("text", v, nullptr) : textfield("text", v, nullptr);
    if (x < 0) return x;
    if (inserver) {
        std::fill(v.begin(), v.end(), '\0');
        return setsilent();
    }
    std::vector<char> buf(v.begin(), v.end());
    buf.push_back('\0');
    std::fill(v.begin(), v.end(), '\0');
    std::string t = brstrip(buf.data());
    std::fill(buf.begin(), buf.end(), '\0');
    if (t.size() > TEXTMAX) {
        std::fill(t.begin(), t.end(), '\0');
        vxxprintf("Sorry, too long\n");
        return -9;
    }
    switch (y) {
    case 0:
        vxstrncpy(uidbuf, t.c_str(), sizeof uidbuf);
        slkeep(SLK_UID);
        break;
    case 1:
        vxstrncpy(pwbuf, t.c_str(), sizeof pwbuf);
        if (!t.empty()) {
            pwflg = 1;
            pwcrypt = 0;
        }
        break;
    default: vxstrncpy(prmbuf, t.c_str(), sizeof prmbuf); break;
    }
    std::fill(t.begin(), t.end(), '\0');
    return setmade();
}
