// The Kerberos settings, the records one ticket operation is handed, and the AUTHENTICATE
// command that fills them (cp_auth) and carries them out (doauth).
//
// The records are rebuilt from the settings by ini_kerb before every operation; a
// password given on the command line lives only in krb5_init.password (wiped by the
// operation) and the command that carried it stays out of recall, LEARN and the logs.
#include "security/kerberos.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/vxstring.h"
#include "interp/dates.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "core/keywords.h"
#include "interp/lexer.h"

#include <arpa/inet.h>
#include <krb5/krb5.h>

#include <cctype>
#include <cstring>
#include <string_view>
#include <iterator>
#include <string>
#include <vector>

// These defaults outlive a single command, and a null string means nothing has been set. ini_kerb
// fills an unset cache name, realm or principal from Kerberos and stores the answer here.
// Lifetimes are in minutes, so 600 is ten hours.
char *krb5_d_principal = nullptr, *krb5_d_realm = nullptr, *krb5_d_cc = nullptr;
char *krb5_d_srv = nullptr, *krb5_d_instance = nullptr;
int krb5_d_lifetime = 600, krb5_d_forwardable = 0, krb5_d_proxiable = 0, krb5_d_renewable = 0;
int krb5_autoget = 1, krb5_autodel = 0, krb5_d_getk4 = 0, krb5_checkaddrs = 1;
int krb5_d_no_addresses = 0;
// The list ends at the first null or empty entry, and ini_kerb copies at most 16 of them.
char *krb5_d_addrs[17] = {};
char *k5_keytab = nullptr, *k5prprompt = nullptr, *k5pwprompt = nullptr;

char *krb4_d_principal = nullptr, *krb4_d_realm = nullptr, *krb4_d_instance = nullptr;
char *krb4_d_srv = nullptr;
int krb4_d_lifetime = 600, krb4_d_preauth = 1, krb4_autoget = 1, krb4_autodel = 0;
int krb4_checkaddrs = 1;
char *k4_keytab = nullptr, *k4prprompt = nullptr, *k4pwprompt = nullptr;

krb_op_settings krb_op;
krb5_init_settings krb5_init = {};
krb4_init_settings krb4_init = {};
krb5_list_options krb5_lc = {};
// -1 means that no command is waiting. Zero cannot serve for that, because it is the code of
// INITIALIZE.
int krb_action = -1;

// Overwrites the characters up to the terminator before makestr drops the string, since releasing
// it alone could leave the password readable in memory. A string that is already null is skipped.
void krb_wipe(char **p) {
    if (p && *p) std::memset(*p, 0xFF, std::strlen(*p));
    makestr(p, nullptr);
}

// Resets both records to the defaults so that nothing from an earlier command carries over. The
// order matters: the cache name is settled first because the realm and principal lookups take it
// as their argument. Whatever a lookup finds goes back into the defaults, so the next call does
// not ask again.
void ini_kerb() {
    krb_op.version = 0;
    makestr(&krb_op.cache, nullptr);
    krb_action = -1;

    krb5_init.forwardable = krb5_d_forwardable;
    krb5_init.proxiable = krb5_d_proxiable;
    krb5_init.lifetime = krb5_d_lifetime;
    krb5_init.renew = 0;
    krb5_init.renewable = krb5_d_renewable;
    krb5_init.validate = 0;
    krb5_init.no_addresses = krb5_d_no_addresses;
    makestr(&krb5_init.postdate, nullptr);
    makestr(&krb5_init.service, nullptr);
    // Declared ahead of the first lookup and alive until the function returns, so it spans every
    // Kerberos 5 query below.
    const k5_query_run one_configuration_read;
    if (!krb5_d_cc || !*krb5_d_cc) {
        const char *n = vx_krb5_get_cc_name();
        makestr(&krb5_d_cc, n && *n ? n : nullptr);
    }
    if (!krb5_d_realm || !*krb5_d_realm) {
        const char *r = vx_krb5_getrealm(krb5_d_cc);
        makestr(&krb5_d_realm, r && *r ? r : nullptr);
    }
    makestr(&krb5_init.instance, krb5_d_instance);
    makestr(&krb5_init.realm, krb5_d_realm);
    krb_wipe(&krb5_init.password);
    // Only a null principal is looked up; an empty one is kept, unlike an empty realm or cache
    // name. The principal of the cache comes first, then the local user name in uidbuf, and if
    // both are empty the default stays null.
    if (!krb5_d_principal) {
        const char *p = vx_krb5_getprincipal(krb5_d_cc);
        makestr(&krb5_d_principal, p && *p ? p : (uidbuf[0] ? uidbuf : nullptr));
    }
    makestr(&krb5_init.principal, krb5_d_principal);
    // Every entry is cleared before the copy. Otherwise a default list cut from three addresses to
    // one would leave the old second and third in the record.
    for (auto &a : krb5_init.addrs) makestr(&a, nullptr);
    for (int i = 0; i < 16 && krb5_d_addrs[i] && *krb5_d_addrs[i]; i++)
        makestr(&krb5_init.addrs[i], krb5_d_addrs[i]);

    krb4_init.lifetime = krb4_d_lifetime;
    krb4_init.preauth = krb4_d_preauth;
    makestr(&krb4_init.instance, krb4_d_instance);
    if (!krb4_d_realm || !*krb4_d_realm) {
        const char *r = vx_krb4_getrealm();
        makestr(&krb4_d_realm, r && *r ? r : nullptr);
    }
    makestr(&krb4_init.realm, krb4_d_realm);
    krb_wipe(&krb4_init.password);
    // Kerberos 4 has no cache to ask here, so the local user name is the only fallback.
    if (!krb4_d_principal) makestr(&krb4_d_principal, uidbuf[0] ? uidbuf : nullptr);
    makestr(&krb4_init.principal, krb4_d_principal);
}

namespace {

enum : int { KV_4 = 1, KV_5 = 2 };
// INITIALIZE is 0, so a failed or absent action has to be negative and must be tested with a
// comparison against zero, never as true or false.
enum : int { KA_INIT = 0, KA_DESTROY = 1, KA_LIST = 2 };
// These codes are both the values in the switch tables and the indexes into authwork::sw. A new
// code must therefore stay below KS_SLOTS, or that has to grow with it.
enum : int {
    KS_FORWARDABLE = 0, KS_LIFETIME = 1, KS_POSTDATE = 2, KS_PROXIABLE = 3, KS_RENEWABLE = 4,
    KS_RENEW = 5, KS_SERVICE = 6, KS_VALIDATE = 7, KS_REALM = 8, KS_INSTANCE = 9,
    KS_PASSWORD = 10, KS_PREAUTH = 11, KS_VERBOSE = 12, KS_BRIEF = 13, KS_NOFORWARD = 14,
    KS_NOPROXY = 15, KS_NOPREAUTH = 16, KS_K4 = 17, KS_NOK4 = 18, KS_ADDRS = 20,
    KS_NOADDRS = 21, KS_SLOTS = 22,
};
constexpr int A = KW_ARG, I = KW_INVISIBLE;
// The password switch keeps the whole command out of recall, LEARN and the logs.
constexpr int PW = KW_ARG | KW_NORECALL;

}  // namespace

const keyword_entry kerbvertab[] = {
    {"k4", KV_4, I},         {"k5", KV_5, I},   {"kerberos4", KV_4, 0},
    {"kerberos5", KV_5, 0},  {"krb4", KV_4, I}, {"krb5", KV_5, I},
};
const keyword_entry k5swtab[] = {{"/cache", 1, A}};
const keyword_entry kerbacttab[] = {
    {"destroy", KA_DESTROY, 0}, {"initialize", KA_INIT, 0}, {"list-credentials", KA_LIST, 0}};
// The values are bits that cp_auth ORs together, so /addresses with /flags gives 4 + 2 = 6. A
// further switch needs the next free bit.
const keyword_entry k5lstab[] = {{"/addresses", 4, 0}, {"/encryption", 1, 0}, {"/flags", 2, 0}};
// Several spellings share one code, so the parser sees only the code. The entries marked A or PW
// here and in k4inittab are the ones for which takes_value returns true; change both together, or
// the check for a missing or surplus value will contradict the table.
const keyword_entry k5inittab[] = {
    {"/addresses", KS_ADDRS, A},       {"/forwardable", KS_FORWARDABLE, 0},
    {"/instance", KS_INSTANCE, A},     {"/k4", KS_K4, I},
    {"/kerberos4", KS_K4, 0},          {"/krb4", KS_K4, I},
    {"/lifetime", KS_LIFETIME, A},     {"/no-addresses", KS_NOADDRS, 0},
    {"/no-k4", KS_NOK4, I},            {"/no-kerberos4", KS_NOK4, 0},
    {"/no-krb4", KS_NOK4, I},          {"/not-forwardable", KS_NOFORWARD, 0},
    {"/not-proxiable", KS_NOPROXY, 0}, {"/password", KS_PASSWORD, PW},
    {"/postdate", KS_POSTDATE, A},     {"/proxiable", KS_PROXIABLE, 0},
    {"/proxyable", KS_PROXIABLE, I},   {"/realm", KS_REALM, A},
    {"/renew", KS_RENEW, 0},           {"/renewable", KS_RENEWABLE, A},
    {"/service", KS_SERVICE, A},       {"/validate", KS_VALIDATE, 0},
};
const keyword_entry k4inittab[] = {
    {"/brief", KS_BRIEF, 0},       {"/instance", KS_INSTANCE, A}, {"/lifetime", KS_LIFETIME, A},
    {"/not-preauth", KS_NOPREAUTH, 0}, {"/password", KS_PASSWORD, PW},
    {"/preauth", KS_PREAUTH, 0},   {"/realm", KS_REALM, A},       {"/verbose", KS_VERBOSE, 0},
};

const int nkerbvertab = static_cast<int>(std::size(kerbvertab));
const int nk5swtab = static_cast<int>(std::size(k5swtab));
const int nkerbacttab = static_cast<int>(std::size(kerbacttab));
const int nk5lstab = static_cast<int>(std::size(k5lstab));
const int nk5inittab = static_cast<int>(std::size(k5inittab));
const int nk4inittab = static_cast<int>(std::size(k4inittab));

namespace {

// The texts and numbers of one AUTHENTICATE command, released however it ends.
struct authwork {
    // One slot for each KS_ code: n holds a number or flag, s a text. cp_auth seeds some numbers
    // with defaults, and set marks a value switch that was really typed, which lets it override
    // the default.
    struct slot {
        int n = 0;
        std::string s;
        bool set = false;
    } sw[KS_SLOTS];
    std::string cache, instance, principal, realm;
    std::string password;
    std::vector<std::string> addrs;
    int lsflags = 0;
    // cp_auth has many early returns, and the destructor covers them all. The password can be in
    // two places, the switch slot and the copy taken from it, so both are cleared; explicit_bzero
    // is used because an ordinary memset on dying storage may be optimized away.
    ~authwork() {
        explicit_bzero(password.data(), password.size());
        explicit_bzero(sw[KS_PASSWORD].s.data(), sw[KS_PASSWORD].s.size());
    }
};

// inet_pton takes only the full form of four decimal numbers, so host names, shortened forms and
// IPv6 are all refused.
bool dotted_ipv4(const std::string &s) {
    in_addr a;
    return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

const char *kerb_action_name(int a) {
    for (const auto &k : kerbacttab)
        if (k.value == a) return k.word;
    return "(none)";
}

// A value switch without ":" or a flag switch with one: the parser's complaint, -9.
int switch_arg_check(bool wants, bool given, const char *nomsg) {
    if (wants && !given) {
        vxxprintf("?This switch requires an argument\n");
        return -9;
    }
    if (!wants && given) {
        vxxprintf("%s", nomsg);
        return -9;
    }
    return 0;
}

// Reads the value of one INITIALIZE switch, for Kerberos 4 as well as 5, and files it in the slot
// of its code. The result is 0, or a negative parser code that cp_auth hands straight to its
// caller. Nothing reaches the global records from here.
int parse_k5_init_switch(authwork &w, int code, int version) {
    char *s = nullptr;
    int x = 0;
    auto &sl = w.sw[code];
    switch (code) {
    case KS_LIFETIME:
    case KS_RENEWABLE: {
        // The number already in the slot is offered as the default: the configured lifetime, or
        // the value of an earlier use of the same switch.
        std::string d = std::to_string(sl.n);
        int n = 0;
        if ((x = cmnum(code == KS_LIFETIME ? "TGT lifetime (minutes)" : "TGT renewable lifetime (minutes)",
                       d.c_str(), 10, &n, xxstring)) < 0)
            return x;
        sl.n = n;
        sl.set = true;
        return 0;
    }
    case KS_POSTDATE: {
        // A date and time, or an interval from now ("2h", "1d3h", "90m").
        if ((x = cmfld("Date and time, or interval, to start the ticket", "", &s, xxstring)) < 0) return x;
        std::string text = s ? s : "";
        krb5_deltat d = 0;
        // A date is tried first and stored as cmcvtdate returns it. Failing that, the text must
        // parse as an interval above zero: "2h" gives 7200 seconds and passes. The seconds serve
        // only as a test, and the typed text is what gets stored.
        if (const char *when = cmcvtdate(text.c_str(), 1)) {
            sl.s = when;
        } else if (!text.empty() && krb5_string_to_deltat(text.data(), &d) == 0 && d > 0) {
            sl.s = text;
        } else {
            vxxprintf("?Bad postdate start time value %s\n", text.c_str());
            return -9;
        }
        sl.set = true;
        return 0;
    }
    case KS_SERVICE:
    case KS_REALM:
    case KS_INSTANCE:
    case KS_PASSWORD: {
        const char *help = code == KS_SERVICE   ? "Name of service"
                           : code == KS_REALM   ? "Name of realm"
                           : code == KS_INSTANCE ? "Instance name"
                                                 : "Password (no echo)";
        std::string d = code == KS_REALM ? w.realm : code == KS_INSTANCE ? w.instance : "";
        int saved = debok;
        if (code == KS_PASSWORD) debok = 0;   // the password never reaches the debug log
        x = cmfld(help, d.c_str(), &s, xxstring);
        // Restored before the result is examined, so the early return below cannot leave debug
        // logging switched off.
        if (code == KS_PASSWORD) debok = saved;
        // -3 means nothing was entered. For a password that is allowed and stored as an empty
        // text, which later becomes a null password in the record; for the other switches it ends
        // the command.
        if (x < 0 && !(x == -3 && code == KS_PASSWORD)) return x;
        sl.s = s && x != -3 ? s : "";
        sl.set = true;
        return 0;
    }
    case KS_ADDRS: {
        if ((x = cmfld("List of IP addresses", "", &s, xxstring)) < 0) return x;
        std::string list = s ? s : "";
        if (!list.empty()) list = brstrip(list.data());
        w.addrs.clear();
        size_t at = 0;
        // Splits at commas and blanks and skips empty items. In "A, B" the comma ends A, the blank
        // after it yields an empty item, and B follows. Reading stops after 16 addresses, so text
        // beyond the sixteenth is not checked.
        while (at < list.size() && w.addrs.size() < 16) {
            size_t e = list.find_first_of(", ", at);
            std::string item = list.substr(at, e == std::string::npos ? std::string::npos : e - at);
            if (!item.empty()) {
                if (!dotted_ipv4(item)) {
                    vxxprintf("invalid ip address: %s\n", item.c_str());
                    return -9;
                }
                w.addrs.push_back(item);
            }
            if (e == std::string::npos) break;
            at = e + 1;
        }
        // /addresses and /no-addresses cancel each other, here and in the KS_NOADDRS case, so the
        // one typed last wins.
        w.sw[KS_NOADDRS].n = 0;
        sl.set = true;
        return 0;
    }
    // A negative switch has no result of its own but clears the slot of its positive partner, the
    // only one cp_auth reads. "/forwardable /not-forwardable" thus ends as 0, and the reverse
    // order as 1.
    case KS_NOFORWARD: w.sw[KS_FORWARDABLE].n = 0; return 0;
    case KS_NOPROXY: w.sw[KS_PROXIABLE].n = 0; return 0;
    case KS_NOPREAUTH: w.sw[KS_PREAUTH].n = 0; return 0;
    case KS_NOK4: w.sw[KS_K4].n = 0; return 0;
    case KS_NOADDRS: sl.n = 1; w.addrs.clear(); w.sw[KS_ADDRS].set = false; return 0;
    // cp_auth derives verbosity from the KS_BRIEF slot alone, so clearing that slot is what gives
    // this switch its effect.
    case KS_VERBOSE: sl.n = 1; w.sw[KS_BRIEF].n = 0; return 0;
    default:
        if (code < 0 || code >= KS_SLOTS) {
            vxxprintf("?Unexpected switch value - internal error\n");
            return -9;
        }
        (void)version;
        sl.n = 1;
        return 0;
    }
}

bool takes_value(int code) {
    switch (code) {
    case KS_LIFETIME: case KS_RENEWABLE: case KS_POSTDATE: case KS_SERVICE: case KS_REALM:
    case KS_INSTANCE: case KS_PASSWORD: case KS_ADDRS: return true;
    default: return false;
    }
}

// Turns an empty text into null, the form in which the records express "not given". The pointer
// belongs to s and is good only while s lives unchanged.
const char *nz(const std::string &s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

// Parses one command in stages: type, action, then the arguments of that action up to the
// confirmation. Typed values collect in w and are copied to the global records only after
// everything has been accepted. A command that fails leaves krb_action at -1, so doauth has
// nothing to run. Returns 0 or a negative parser code.
int cp_auth() {
    krb_action = -1;
    authwork w;
    int version = cmkeyx(kerbvertab, nkerbvertab, "authentication type", "",
                         xxstring);
    if (version == -3) {
        vxxprintf("?Authentication type not specified - nothing happens\n");
        return -9;
    }
    // An unknown type is reported here and becomes -9. Other negative codes are passed on
    // unchanged below.
    if (version == -9 || version == -2) {
        vxxprintf("?Authentication type not supported: \"%s\"\n", atmbuf ? atmbuf : "");
        return -9;
    }
    if (version < 0) return version;
    // Must precede the copies below, because it is what fills in the default realm, principal and
    // cache name that w starts from.
    ini_kerb();
    const bool k5 = version == KV_5;
    w.realm = (k5 ? krb5_d_realm : krb4_d_realm) ? (k5 ? krb5_d_realm : krb4_d_realm) : "";
    w.principal = (k5 ? krb5_d_principal : krb4_d_principal) ? (k5 ? krb5_d_principal : krb4_d_principal) : "";
    w.instance = (k5 ? krb5_d_instance : krb4_d_instance) ? (k5 ? krb5_d_instance : krb4_d_instance) : "";
    if (k5 && krb5_d_cc) w.cache = krb5_d_cc;
    if (k5) {
        w.sw[KS_FORWARDABLE].n = krb5_d_forwardable;
        w.sw[KS_LIFETIME].n = krb5_d_lifetime;
        w.sw[KS_PROXIABLE].n = krb5_d_proxiable;
        w.sw[KS_RENEWABLE].n = krb5_d_renewable;
        w.sw[KS_K4].n = krb5_d_getk4;
        w.sw[KS_NOADDRS].n = krb5_d_no_addresses;
    } else {
        w.sw[KS_LIFETIME].n = krb4_d_lifetime;
        w.sw[KS_PREAUTH].n = krb4_d_preauth;
    }

    int action = -1;
    int x;
    if (!k5) {
        action = cmkey(kerbacttab, nkerbacttab, "Kerberos 4 action", "", xxstring);
    } else {
        static const char help[] = "Kerberos 5 action, one of the following:\n "
                                   "destroy  initialize  list-credentials\nor switch";
        fdb sw, kw;
        cmfdbi(&sw, FDB_KEYWORD, help, "", "", nk5swtab, 4, xxstring, k5swtab, &kw);
        cmfdbi(&kw, FDB_KEYWORD, help, "", "", nkerbacttab, 0, xxstring, kerbacttab,
               nullptr);
        for (;;) {
            x = cmfdb(&sw);
            if (x < 0) {
                action = x;
                break;
            }
            // Both blocks in the chain are keyword blocks, so the function code cannot tell a
            // switch from an action; the address of the matched block can. The loop allows /cache
            // to be repeated before the action, and the last name counts.
            if (cmresult.matched == &kw) {
                action = cmresult.nresult;
                break;
            }
            char c = cmgbrk();
            if (c != ':' && c != '=') {
                vxxprintf("?This switch requires an argument\n");
                return -9;
            }
            char *s = nullptr;
            // An empty answer is accepted: it clears the name, and krb_op.cache then becomes null.
            if ((x = cmofi("Name of cache file", w.cache.c_str(), &s, xxstring)) < 0 && x != -3) return x;
            w.cache = x == -3 || !s ? "" : s;
        }
    }
    if (action == -3) {
        vxxprintf("?Action not specified - nothing happens.\n");
        return -9;
    }
    if (action < 0) return action;

    // These forms take no further arguments, so only the end of the command may follow. Listing
    // switches exist for Kerberos 5 alone.
    if (action == KA_DESTROY || (action == KA_LIST && !k5)) {
        if ((x = cmcfm()) < 0) return x;
    } else if (action == KA_LIST) {
        fdb sw, cf;
        cmfdbi(&sw, FDB_KEYWORD, "Switch", "", "", nk5lstab, 4, xxstring, k5lstab, &cf);
        cmfdbi(&cf, FDB_CONFIRM, "", "", "", 0, 0, nullptr, nullptr, nullptr);
        for (;;) {
            if ((x = cmfdb(&sw)) < 0) return x;
            if (cmresult.fcode == FDB_CONFIRM) break;
            w.lsflags |= cmresult.nresult;
        }
    } else if (action == KA_INIT) {
        const keyword_entry *tab = k5 ? k5inittab : k4inittab;
        int ntab = k5 ? nk5inittab : nk4inittab;
        fdb sw, fl;
        cmfdbi(&sw, FDB_KEYWORD, "Principal,\n or optional INITIALIZE switch(es)", "", "", ntab, 4, xxstring, tab,
               &fl);
        cmfdbi(&fl, FDB_FIELD, "Principal", w.principal.c_str(), "", 0, 0, xxstring, nullptr, nullptr);
        for (;;) {
            x = cmfdb(&sw);
            // Reached when nothing was typed and there is no default principal either. The empty
            // name is refused below, after the command has been confirmed.
            if (x == -3) {
                w.principal.clear();
                break;
            }
            if (x < 0) return x;
            if (cmresult.fcode == FDB_FIELD) {
                w.principal = cmresult.text ? cmresult.text : "";
                break;
            }
            int code = cmresult.nresult;
            // The character that ended the switch tells whether a value follows, as in "/realm:X".
            // It is checked before the value is parsed, so a flag with a value and a value switch
            // without one both stop here.
            char c = cmgbrk();
            bool given = c == ':' || c == '=';
            if ((x = switch_arg_check(takes_value(code), given, "?This switch does not take a value\n")) < 0)
                return x;
            if ((x = parse_k5_init_switch(w, code, version)) < 0) return x;
        }
        // A principal may carry its realm: "amy@EX" becomes principal "amy" and realm "EX". The
        // realm has to be taken before the name is cut short. The default principal is split in
        // the same way, and "@EX" leaves an empty name, which is refused below.
        size_t at = w.principal.find('@');
        if (at != std::string::npos) {
            w.realm = w.principal.substr(at + 1);
            w.principal.resize(at);
        }
        if ((x = cmcfm()) < 0) return x;
        if (w.principal.empty()) {
            vxxprintf("?Principal name required\n");
            return -9;
        }
        // Renewing and validating work on a ticket that already exists, so a password typed with
        // them is not passed on.
        if (!w.sw[KS_RENEW].n && !w.sw[KS_VALIDATE].n) w.password = w.sw[KS_PASSWORD].s;
    } else {
        vxxprintf("?Unexpected action - internal error\n");
        return -9;
    }

    // No step from here on can fail, so the records are never left half filled by a rejected
    // command.
    krb_action = action;
    krb_op.version = k5 ? 5 : 4;
    makestr(&krb_op.cache, nz(w.cache));
    if (action == KA_LIST && k5) {
        // Each field is assigned outright, so no choice survives from an earlier listing. A value
        // of 5 turns on encryption types and addresses and turns flags off.
        krb5_lc.etypes = (w.lsflags & 1) != 0;
        krb5_lc.flags = (w.lsflags & 2) != 0;
        krb5_lc.addrs = (w.lsflags & 4) != 0;
    }
    if (action != KA_INIT) return 0;
    // A realm given by switch outranks one written after "@", which in turn has already replaced
    // the default.
    const std::string realm = w.sw[KS_REALM].set ? w.sw[KS_REALM].s : w.realm;
    const std::string inst = w.sw[KS_INSTANCE].set ? w.sw[KS_INSTANCE].s : w.instance;
    if (k5) {
        krb5_init.forwardable = w.sw[KS_FORWARDABLE].n;
        krb5_init.lifetime = w.sw[KS_LIFETIME].n;
        krb5_init.proxiable = w.sw[KS_PROXIABLE].n;
        krb5_init.renew = w.sw[KS_RENEW].n;
        krb5_init.renewable = w.sw[KS_RENEWABLE].n;
        krb5_init.validate = w.sw[KS_VALIDATE].n;
        makestr(&krb5_init.postdate, nz(w.sw[KS_POSTDATE].s));
        makestr(&krb5_init.service, nz(w.sw[KS_SERVICE].s));
        makestr(&krb5_init.realm, nz(realm));
        makestr(&krb5_init.instance, nz(inst));
        makestr(&krb5_init.principal, nz(w.principal));
        krb_wipe(&krb5_init.password);
        makestr(&krb5_init.password, nz(w.password));
        krb5_init.getk4 = w.sw[KS_K4].n;
        // With /k4 the same name, realm, lifetime and password also go to the Kerberos 4 record.
        // Its instance stays as ini_kerb set it, and preauth comes from the default because the
        // Kerberos 5 table has no switch for it.
        if (krb5_init.getk4) {
            krb4_init.lifetime = w.sw[KS_LIFETIME].n;
            makestr(&krb4_init.realm, nz(realm));
            krb4_init.preauth = krb4_d_preauth;
            krb4_init.verbose = !w.sw[KS_BRIEF].n;
            makestr(&krb4_init.principal, nz(w.principal));
            krb_wipe(&krb4_init.password);
            makestr(&krb4_init.password, nz(w.password));
        }
        krb5_init.no_addresses = w.sw[KS_NOADDRS].n;
        // Without /addresses the defaults copied by ini_kerb remain. With it all 16 entries are
        // written, so the unused ones become null and no default is left behind a shorter list.
        if (w.sw[KS_ADDRS].set)
            for (int i = 0; i < 16; i++)
                makestr(&krb5_init.addrs[i], i < static_cast<int>(w.addrs.size()) ? w.addrs[i].c_str() : nullptr);
    } else {
        krb4_init.lifetime = w.sw[KS_LIFETIME].n;
        makestr(&krb4_init.realm, nz(realm));
        makestr(&krb4_init.instance, nz(inst));
        krb4_init.preauth = w.sw[KS_PREAUTH].n;
        krb4_init.verbose = !w.sw[KS_BRIEF].n;
        makestr(&krb4_init.principal, nz(w.principal));
        krb_wipe(&krb4_init.password);
        makestr(&krb4_init.password, nz(w.password));
    }
    return 0;
}

// Runs the operation cp_auth recorded and returns 1 for success, 0 for failure. Library results of
// zero or more count as success.
int doauth(int) {
    if (krb_op.version == 4) {
        vxxprintf("?Kerberos 4 is not installed\n");
        return 0;
    }
    if (krb_op.version != 5) return 0;
    if (!vx_krb5_is_installed()) {
        vxxprintf("?Kerberos 5 is not installed\n");
        return 0;
    }
    // Stays negative when krb_action names no known action, so that case is reported as a failure.
    int r = -1;
    switch (krb_action) {
    case KA_INIT: r = vx_krb5_initTGT(&krb_op, &krb5_init, krb5_init.getk4 ? &krb4_init : nullptr); break;
    case KA_DESTROY: r = vx_krb5_destroy(&krb_op); break;
    case KA_LIST: r = vx_krb5_list_creds(&krb_op, &krb5_lc); break;
    default: break;
    }
    // Done whether or not the operation worked. The Kerberos 4 record is included because /k4 puts
    // a second copy of the password there.
    krb_wipe(&krb5_init.password);
    krb_wipe(&krb4_init.password);
    return r >= 0 ? 1 : 0;
}

// Scans the raw command text, before any parsing, and returns 1 if it holds the password switch or
// an abbreviation of it. "/PASS:x" is lowered and cut at the colon to "/pass", a prefix of
// "/password", so it matches; "/path" does not. The search starts at "/pa" because "/p" alone also
// begins /postdate and /proxiable.
int authnorecall(const char *rest) {
    std::string s = rest ? rest : "";
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which plain char can produce for bytes above 127.
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static constexpr std::string_view pw = "/password";
    for (size_t at = 0; (at = s.find("/pa", at)) != std::string::npos; at++) {
        size_t e = s.find_first_of(":= \t\r\n", at);
        std::string_view w(s.data() + at, (e == std::string::npos ? s.size() : e) - at);
        if (w.size() <= pw.size() && pw.compare(0, w.size(), w) == 0) return 1;
    }
    return 0;
}

const char *krb_action_word(int a) { return a < 0 ? "(none)" : kerb_action_name(a); }
