// SET AUTHENTICATION KERBEROS4 / KERBEROS5 and SET SSH.
//
// Nothing is stored before the whole parameter is parsed and confirmed and has passed
// the service-mode lock and the host-command guard; a refused command leaves every
// setting as it was (an address list changes only when every address is valid).
#include "commands/set/setkrb.h"

#include "commands/set/setcmd.h"
#include "commands/show/showcmd.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "security/kerberos.h"

#include <arpa/inet.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads the Kerberos IV and Kerberos 5 defaults and the ssh command from SET commands and stores
// them in globals. setkerb turns the keyword into a KP_ code, a numbering both versions share, and
// hands it to the routine for text, numbers, on/off flags or addresses. That routine parses into
// locals, confirms the line and calls setauthguards just before it writes to the variable of the
// chosen version. A zero from setauthguards means returning its exit code without storing.
enum : int {
    KP_PRINCIPAL = 0, KP_REALM = 1, KP_CC = 2, KP_SERVICE = 3, KP_DEBUG = 4, KP_LIFETIME = 5,
    KP_PREAUTH = 6, KP_INSTANCE = 7, KP_FORWARDABLE = 8, KP_PROXIABLE = 9, KP_RENEWABLE = 10,
    KP_AUTOGET = 11, KP_AUTODEL = 12, KP_GETK4 = 13, KP_PROMPT = 14, KP_CHECKADDR = 15,
    KP_NOADDRS = 16, KP_ADDRS = 17, KP_KEYTAB = 18,
};
constexpr int I = KW_INVISIBLE;
// -e none turns off ssh's escape character, so typed data can't trigger it. The same text is the
// parse default, the replacement for an empty command and what SHOW SSH falls back on.
constexpr const char *SSHDEFCMD = "ssh -e none";

}  // namespace

// Rows stay sorted for the keyword lookup. The invisible autodel is another name for autodestroy
// and gives the same code.
const keyword_entry k4tab[] = {
    {"autodel", KP_AUTODEL, I},       {"autodestroy", KP_AUTODEL, 0}, {"autoget", KP_AUTOGET, 0},
    {"check-address", KP_CHECKADDR, 0}, {"debug", KP_DEBUG, I},     {"instance", KP_INSTANCE, 0},
    {"keytab", KP_KEYTAB, 0},         {"lifetime", KP_LIFETIME, 0},   {"preauth", KP_PREAUTH, 0},
    {"principal", KP_PRINCIPAL, 0},   {"prompt", KP_PROMPT, 0},       {"realm", KP_REALM, 0},
    {"service-name", KP_SERVICE, 0},
};
const int nk4tab = static_cast<int>(std::size(k4tab));

// Has codes the version IV table lacks, such as KP_CC, KP_RENEWABLE and KP_ADDRS, so their
// handlers can write the Kerberos 5 variables without testing the version.
const keyword_entry k5tab[] = {
    {"addresses", KP_ADDRS, 0},         {"autodelete", KP_AUTODEL, I},  {"autodestroy", KP_AUTODEL, 0},
    {"autoget", KP_AUTOGET, 0},         {"cc", KP_CC, I},               {"check-address", KP_CHECKADDR, 0},
    {"credentials-cache", KP_CC, 0},    {"forwardable", KP_FORWARDABLE, 0}, {"get-k4-tgt", KP_GETK4, 0},
    {"instance", KP_INSTANCE, 0},       {"keytab", KP_KEYTAB, 0},       {"lifetime", KP_LIFETIME, 0},
    {"no-addresses", KP_NOADDRS, 0},    {"principal", KP_PRINCIPAL, 0}, {"prompt", KP_PROMPT, 0},
    {"proxiable", KP_PROXIABLE, 0},     {"realm", KP_REALM, 0},         {"renewable", KP_RENEWABLE, 0},
    {"service-name", KP_SERVICE, 0},
};
const int nk5tab = static_cast<int>(std::size(k5tab));

const keyword_entry kdestab[] = {{"never", 0, 0}, {"no", 0, I}, {"on-close", 1, 0}, {"on-exit", 2, 0}};
const int nkdestab = static_cast<int>(std::size(kdestab));
const keyword_entry krbprmtab[] = {{"password", 1, 0}, {"principal", 2, 0}};
const int nkrbprmtab = static_cast<int>(std::size(krbprmtab));
const keyword_entry sshtab[] = {{"command", 1, 0}};
const int nsshtab = static_cast<int>(std::size(sshtab));

// The lock counts only in service mode and is tested first; the host guard applies in either mode.
// *exitcode is written only on refusal, so it must not be read after a 1.
int setauthguards(int *exitcode) {
    if (inserver && setlocked()) {
        *exitcode = setdisabled(false);
        return 0;
    }
    if (sethostguard()) {
        *exitcode = setsilent();
        return 0;
    }
    return 1;
}

namespace {

// A prompt text the ticket code substitutes itself: "%%" and (for the password prompt)
// at most two "%s"; anything else is refused here so that the text is never a format.
int prompt_ok(const std::string &t, bool password) {
    int ns = 0;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] != '%') continue;
        // A % at the very end gives NUL, which is neither % nor s, so "100%" is refused. Stepping
        // over the second character makes "%%s" a literal percent sign followed by s, not a field.
        char n = i + 1 < t.size() ? t[i + 1] : '\0';
        i++;
        if (n == '%') continue;
        if (!password) {
            vxxprintf("%% fields are not used in this command.\n");
            return -9;
        }
        if (n != 's') {
            vxxprintf("Only %%s fields are permitted.\n");
            return -9;
        }
        // "%s at %s" brings ns to 2 and passes; a third %s makes it 3 and fails.
        if (++ns > 2) {
            vxxprintf("Only two %%s fields are permitted.\n");
            return -9;
        }
    }
    return 0;
}

// The common end of the text parameters: an empty value makes the setting null. Callers must have
// confirmed the line already, as the guards run here.
int store_text(char **setting, const std::string &v) {
    int r;
    if (!setauthguards(&r)) return r;
    makestr(setting, v.empty() ? nullptr : v.c_str());
    return setmade();
}

int set_text_param(int code, bool k5) {
    char *s = nullptr;
    int x;
    std::string v;
    switch (code) {
    case KP_PRINCIPAL:
        if ((x = cmtxt("User ID", uidbuf, &s, xxstring)) < 0) return x;
        v = s ? s : "";
        if (!v.empty()) v = brstrip(v.data());
        return store_text(k5 ? &krb5_d_principal : &krb4_d_principal, v);
    case KP_REALM:
    case KP_INSTANCE:
    case KP_SERVICE: {
        const char *help = code == KP_REALM ? "Name of realm" : code == KP_INSTANCE ? "Instance name"
                                                                                     : "Name of service to use in ticket";
        const char *dflt = code == KP_SERVICE ? (k5 ? "host" : "rcmd") : "";
        // -3 means an empty field and is accepted, so giving no realm or instance clears that
        // setting.
        if ((x = cmfld(help, dflt, &s, xxstring)) < 0 && x != -3) return x;
        v = x == -3 || !s ? "" : s;
        if ((x = cmcfm()) < 0) return x;
        char **p = code == KP_REALM      ? (k5 ? &krb5_d_realm : &krb4_d_realm)
                   : code == KP_INSTANCE ? (k5 ? &krb5_d_instance : &krb4_d_instance)
                                         : (k5 ? &krb5_d_srv : &krb4_d_srv);
        return store_text(p, v);
    }
    case KP_CC:
        if ((x = cmofi("Filename", "", &s, xxstring)) < 0 && x != -3) return x;
        v = x == -3 || !s ? "" : s;
        if ((x = cmcfm()) < 0) return x;
        return store_text(&krb5_d_cc, v);
    case KP_KEYTAB: {
        int wild = 0;
        if ((x = cmifi("Filename", "", &s, &wild, xxstring)) < 0 && x != -3) return x;
        if (wild) {
            vxxprintf("?Wildcards not allowed\n");
            return -9;
        }
        v = x == -3 || !s ? "" : s;
        if ((x = cmcfm()) < 0) return x;
        return store_text(k5 ? &k5_keytab : &k4_keytab, v);
    }
    default: return -2;
    }
}

int set_number(int code, bool k5) {
    int n = 0;
    int x = setnumfield(code == KP_LIFETIME ? "TGT lifetime" : "TGT renewable lifetime",
                        code == KP_LIFETIME ? "600" : "0", &n);
    if (x < 0) return x;
    if ((x = cmcfm()) < 0) return x;
    if (n < 0) {
        vxxprintf("?A positive number or zero, please\n");
        return -9;
    }
    int r;
    if (!setauthguards(&r)) return r;
    // For KP_LIFETIME the version chooses the variable; KP_RENEWABLE comes only from k5tab and so
    // needs no test of k5.
    int *v = code == KP_RENEWABLE ? &krb5_d_renewable : k5 ? &krb5_d_lifetime : &krb4_d_lifetime;
    *v = n;
    return setmade();
}

// Maps the code to its variable, with null for a code the version does not have. Null gives -9
// before the on/off word is read, and without a message. A new flag keyword therefore needs a case
// here as well as a table row.
int set_flag(int code, bool k5) {
    int *v = nullptr;
    switch (code) {
    case KP_PREAUTH: v = k5 ? nullptr : &krb4_d_preauth; break;
    case KP_FORWARDABLE: v = k5 ? &krb5_d_forwardable : nullptr; break;
    case KP_PROXIABLE: v = k5 ? &krb5_d_proxiable : nullptr; break;
    case KP_GETK4: v = k5 ? &krb5_d_getk4 : nullptr; break;
    case KP_NOADDRS: v = k5 ? &krb5_d_no_addresses : nullptr; break;
    case KP_AUTOGET: v = k5 ? &krb5_autoget : &krb4_autoget; break;
    case KP_CHECKADDR: v = k5 ? &krb5_checkaddrs : &krb4_checkaddrs; break;
    default: break;
    }
    if (!v) return -9;
    // Parsed into a copy: a locked or guarded setting keeps its value.
    int y = 0;
    int x = seton(&y);
    if (x < 0) return x;
    int r;
    if (!setauthguards(&r)) return r;
    *v = y;
    return setmade();
}

int set_addresses() {
    char *s = nullptr;
    int x = cmfld("List of IP addresses", "", &s, xxstring);
    if (x < 0 && x != -3) return x;
    std::string list = x == -3 || !s ? "" : s;
    if (!list.empty()) list = brstrip(list.data());
    if ((x = cmcfm()) < 0) return x;
    std::vector<std::string> words;
    size_t at = 0;
    // At most 16 addresses are taken, which leaves the last of the 17 slots in krb5_d_addrs null.
    while (at < list.size() && words.size() < 16) {
        // Comma and blank both separate. "a, b" gives a, then an empty word between comma and
        // blank, which is dropped, then b.
        size_t e = list.find_first_of(", ", at);
        std::string w = list.substr(at, e == std::string::npos ? std::string::npos : e - at);
        if (!w.empty()) words.push_back(w);
        if (e == std::string::npos) break;
        at = e + 1;
    }
    for (const auto &w : words) {
        in_addr a;
        // inet_pton with AF_INET takes dotted IPv4 only, so host names and IPv6 fail. The binary
        // form is not used; the text is what gets stored.
        if (inet_pton(AF_INET, w.c_str(), &a) != 1) {
            vxxprintf("invalid ip address: %s\n", w.c_str());
            return -9;
        }
    }
    int r;
    if (!setauthguards(&r)) return r;
    // All the slots are rewritten, so a shorter list leaves nothing of the old one and an empty
    // list clears them all.
    for (int i = 0; i < 17; i++)
        makestr(&krb5_d_addrs[i], i < static_cast<int>(words.size()) ? words[i].c_str() : nullptr);
    return setmade();
}

}  // namespace

// Version 2 selects Kerberos 5 and any other number version IV. The keyword table limits which
// codes can arrive, and what the switch does not name goes to set_flag.
int setkerb(int version) {
    const bool k5 = version == 2;
    int code = k5 ? cmkey(k5tab, nk5tab, "Kerberos parameter", "", xxstring)
                  : cmkey(k4tab, nk4tab, "Kerberos parameter", "", xxstring);
    if (code < 0) return code;
    int x, r;
    switch (code) {
    case KP_PRINCIPAL: case KP_REALM: case KP_INSTANCE: case KP_SERVICE: case KP_CC: case KP_KEYTAB:
        return set_text_param(code, k5);
    case KP_LIFETIME:
    case KP_RENEWABLE: return set_number(code, k5);
    case KP_AUTODEL: {
        int y = cmkey(kdestab, nkdestab, "Auto Destroy Tickets", "never", xxstring);
        if (y < 0) return y;
        if ((x = cmcfm()) < 0) return x;
        if (!setauthguards(&r)) return r;
        (k5 ? krb5_autodel : krb4_autodel) = y;
        return setmade();
    }
    case KP_PROMPT: {
        int y = cmkey(krbprmtab, nkrbprmtab, "", "", xxstring);
        if (y < 0) return y;
        char *s = nullptr;
        const bool pw = y == 1;
        if ((x = cmtxt(pw ? "Text of prompt;\nmay contain \"%s\" to be replaced by principal name"
                          : "Text of prompt",
                       "", &s, xxstring)) < 0)
            return x;
        std::string t = s ? s : "";
        if (!t.empty()) t = brstrip(t.data());
        // The text is checked before store_text, with %s allowed in the password prompt only.
        if ((x = prompt_ok(t, pw)) < 0) return x;
        char **p = pw ? (k5 ? &k5pwprompt : &k4pwprompt) : (k5 ? &k5prprompt : &k4prprompt);
        return store_text(p, t);
    }
    case KP_ADDRS: return set_addresses();
    case KP_DEBUG:
        if ((x = cmcfm()) < 0) return x;
        if (!setauthguards(&r)) return r;
        return setmade();
    default: return set_flag(code, k5);
    }
}

// The keyword table has a single entry, so y is only checked for a parse error. An empty text
// stores the default command instead of null.
int setsshcmd(int, int) {
    int y = cmkey(sshtab, nsshtab, "", "command", xxstring);
    if (y < 0) return y;
    char *s = nullptr;
    int x = cmtxt("Command to start ssh", SSHDEFCMD, &s, xxstring);
    if (x < 0) return x;
    int r;
    if (!setauthguards(&r)) return r;
    makestr(&sshcmd, s && *s ? s : SSHDEFCMD);
    return setmade();
}

void shossh() {
    vxxprintf("\n SSH is external.\n\n");
    // A null or empty sshcmd shows the default, the same fallback setsshcmd uses.
    vxxprintf(" ssh command: %s\n", showstring(sshcmd && *sshcmd ? sshcmd : SSHDEFCMD));
    vxxprintf("\n");
}
