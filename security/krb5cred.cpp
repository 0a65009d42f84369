// Kerberos 5 credentials: finding caches, getting (validating, renewing) initial tickets,
// destroying and listing caches, the ticket queries of the built-in functions, the realm
// of a host and the ticket-granting ticket got on demand.
//
// Every operation makes a library context of its own and releases it, with every cache
// handle and principal it made, before it returns; queries never write a cache.  A
// password lives in a buffer this module zeroes (or in a record it wipes) as soon as the
// request is made, and no password or key is ever shown or logged.
#include "security/kerberos.h"

#include "connect/tcpconn.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/timers.h"
#include "core/vxstring.h"
#include "interp/prompted.h"
#include "interp/queries.h"

#include <krb5/krb5.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Wraps the Kerberos 5 library behind functions that answer with plain ints and C strings. A call
// makes a k5context, opens a cache into a k5cache through k5_get_ccache or k5_quiet_ccache, and
// reads credentials with k5_walk, often by way of k5_find; the destructors then undo this in
// reverse order. Getting, destroying and listing tickets leave their outcome in krb5_errno and
// krb5_errmsg, while the ticket queries answer through their return value. Several string results
// sit in static storage that the next call of the same function overwrites. vx_krb5_get_tkts fills
// the list that vx_krb5_get_next_tkt then steps through.
int krb4_errno = 0, krb5_errno = 0;
char *krb4_errmsg = nullptr, *krb5_errmsg = nullptr;

namespace {

// Seconds of tolerance that vx_krb5_tkt_isvalid grants at both ends of a ticket's life;
// vx_krb5_tkt_time grants none.
constexpr int CLOCK_SKEW = 300;

// Whether a k5_query_run lives, and the context it lends once a query has made it.
bool in_run = false;
// Stays null until a borrowing query needs it. The k5_query_run that owns the run frees it, so a
// borrowed copy must not outlive that run.
krb5_context run_context = nullptr;

// One library context, released with the object (a query run's is only borrowed).
struct k5context {
    // Declare a k5context before any k5cache or k5principal made from it: locals are destroyed in
    // reverse order, and their handles need a live context to be freed with. Check code before
    // using c.
    krb5_context c = nullptr;
    krb5_error_code code = 0;
    bool borrowed = false;
    k5context() { code = krb5_init_context(&c); }
    // Passing true lets the object share the run's context while a k5_query_run lives; outside a
    // run it still makes its own. vx_krb5_get_cc_name, vx_krb5_getrealm and vx_krb5_getprincipal
    // ask for this.
    explicit k5context(bool may_borrow) {
        if (!may_borrow || !in_run) {
            code = krb5_init_context(&c);
            return;
        }
        // The run's context is made by its first query, so a run that asks nothing costs nothing.
        if (!run_context && krb5_init_context(&run_context) != 0) run_context = nullptr;
        if (!run_context) {
            code = krb5_init_context(&c);   // what the query would have met on its own
            return;
        }
        // code keeps its initial 0 here, so callers test a borrowed context just as they test one
        // of their own.
        c = run_context;
        borrowed = true;
    }
    ~k5context() {
        if (c && !borrowed) krb5_free_context(c);
    }
    // A copy would free the same context a second time, hence no copying; k5own forbids it for the
    // same reason.
    k5context(const k5context &) = delete;
    k5context &operator=(const k5context &) = delete;
};

// A library handle released with the object (unless taken back by setting it to null).
template <typename T, auto Free>
struct k5own {
    krb5_context c;
    // Library calls write the handle straight into v through &x.v. Once the library itself has
    // released the handle, v must be set to null, or the destructor would release it again.
    T v = nullptr;
    explicit k5own(krb5_context ctx) : c(ctx) {}
    ~k5own() {
        if (v) Free(c, v);
    }
    k5own(const k5own &) = delete;
    k5own &operator=(const k5own &) = delete;
};
using k5cache = k5own<krb5_ccache, krb5_cc_close>;
using k5principal = k5own<krb5_principal, krb5_free_principal>;

// Copies the text first because the library's message has to be given back with
// krb5_free_error_message before returning.
std::string k5message(krb5_context c, krb5_error_code code) {
    const char *m = krb5_get_error_message(c, code);
    std::string s = m ? m : "unknown error";
    krb5_free_error_message(c, m);
    return s;
}

// The library's complaint as "who: message what".
void k5report(krb5_context c, const char *who, krb5_error_code code, const std::string &what) {
    vxxprintf("%s: %s %s\r\n", who, k5message(c, code).c_str(), what.c_str());
}

// Records the outcome for later readers of krb5_errno and krb5_errmsg. It needs the context the
// code came from, so it has to run while that context is alive; a code of 0 is stored with the
// text "OK".
void k5result(krb5_context c, krb5_error_code code) {
    krb5_errno = code;
    makestr(&krb5_errmsg, code ? k5message(c, code).c_str() : "OK");
}

// For cases where the message is fixed, such as a context that could not be made and so cannot be
// asked for its own text.
void k5result_text(int code, const char *text) {
    krb5_errno = code;
    makestr(&krb5_errmsg, text);
}

// Zeroes a password buffer whatever happens to the request.
struct wiped_buffer {
    char b[128] = {};
    // explicit_bzero rather than memset, since a compiler may drop a plain memset of memory that
    // is about to go out of scope.
    ~wiped_buffer() { explicit_bzero(b, sizeof b); }
};

// Picks the cache in the order: the name given, then krb5_d_cc, then the library's default. An
// empty string counts as not given at either step. On success the caller owns *cc and must close
// it, usually by resolving into a k5cache.
krb5_error_code k5_get_ccache(krb5_context c, krb5_ccache *cc, const char *name) {
    const char *n = name && *name ? name : (krb5_d_cc && *krb5_d_cc ? krb5_d_cc : nullptr);
    if (n) {
        std::string full = k5_cc_fullname(n);
        krb5_error_code code = krb5_cc_resolve(c, full.c_str(), cc);
        if (code) k5report(c, "k5_get_ccache", code, "resolving ccache " + full);
        return code;
    }
    krb5_error_code code = krb5_cc_default(c, cc);
    if (code) k5report(c, "k5_get_ccache", code, "while getting default ccache");
    return code;
}

// The same resolution without a word to the user: the queries fail quietly.
krb5_error_code k5_quiet_ccache(krb5_context c, krb5_ccache *cc, const char *name) {
    const char *n = name && *name ? name : (krb5_d_cc && *krb5_d_cc ? krb5_d_cc : nullptr);
    if (n) return krb5_cc_resolve(c, k5_cc_fullname(n).c_str(), cc);
    return krb5_cc_default(c, cc);
}

// Walks a cache, calling f for every credential until it returns false.  The library's
// code for a failed walk, 0 when the end was reached (or f stopped it).
template <typename F>
krb5_error_code k5_walk(krb5_context c, krb5_ccache cc, F f) {
    // The cursor exists only after a successful start, so a failed start returns before
    // krb5_cc_end_seq_get could be handed an unset one.
    krb5_cc_cursor cur;
    krb5_error_code code = krb5_cc_start_seq_get(c, cc, &cur);
    if (code) return code;
    krb5_creds cr;
    while ((code = krb5_cc_next_cred(c, cc, &cur, &cr)) == 0) {
        // The contents are freed as soon as f returns, so f must copy whatever it wants to keep
        // from the credential.
        bool more = f(cr);
        krb5_free_cred_contents(c, &cr);
        if (!more) break;
    }
    krb5_cc_end_seq_get(c, cc, &cur);
    // Running off the end is the normal way out of the loop and becomes 0. When f stops the walk,
    // code is already 0 from the last successful read.
    if (code == KRB5_CC_END || code == KRB5_CC_NOTFOUND) code = 0;
    return code;
}

// Returns an empty string when the name cannot be produced, and callers test for that instead of
// an error code. The library's string is freed after the copy.
std::string unparse(krb5_context c, krb5_const_principal p) {
    char *s = nullptr;
    if (krb5_unparse_name(c, p, &s) != 0 || !s) return {};
    std::string r = s;
    krb5_free_unparsed_name(c, s);
    return r;
}

// A cached credential whose service principal is `name`, found by f; 0 found, 1 not
// found, -1 error.
template <typename F>
int k5_find(const char *cache, const char *name, F f) {
    // A missing or empty name is answered as "not found" without opening a cache.
    if (!name || !*name) return 1;
    k5context ctx;
    if (ctx.code) return -1;
    k5cache cc(ctx.c);
    if (k5_quiet_ccache(ctx.c, &cc.v, cache)) return -1;
    bool found = false;
    krb5_error_code code = k5_walk(ctx.c, cc.v, [&](krb5_creds &cr) {
        if (unparse(ctx.c, cr.server) != name) return true;
        found = true;
        f(ctx.c, cr);
        return false;
    });
    if (code) return -1;
    return found ? 0 : 1;
}

// Fills the ticket's life and flags into the options from the record; false after a
// message about a bad interval.
bool k5_interval(const char *what, int minutes, krb5_deltat *out) {
    // Minutes are turned into text for the library's own parser: 600 becomes "600m" and comes back
    // in *out as 36000 seconds. A result of zero is refused along with unparsable text. what is
    // used as a printf format and must hold exactly one %s.
    std::string text = std::to_string(minutes) + "m";
    if (krb5_string_to_deltat(const_cast<char *>(text.c_str()), out) != 0 || *out == 0) {
        vxxprintf(what, text.c_str());
        return false;
    }
    return true;
}

// The host's own addresses followed by those listed; NULL-ended, for the ticket request.
struct k5addrs {
    krb5_context c;
    // own belongs to the library and is released by the destructor, whereas extra and raw are
    // plain vectors. list holds only pointers into both, so this object has to stay alive until
    // the ticket request has been made.
    krb5_address **own = nullptr;
    std::vector<krb5_address *> list;
    std::vector<krb5_address> extra;
    std::vector<in_addr> raw;
    explicit k5addrs(krb5_context ctx) : c(ctx) {}
    ~k5addrs() {
        if (own) krb5_free_addresses(c, own);
    }
    bool build(char *const *texts) {
        // Failing to learn the local addresses is tolerated: the list then holds just the
        // addresses given as text.
        if (krb5_os_localaddr(c, &own) != 0) own = nullptr;
        for (int i = 0; own && own[i]; i++) list.push_back(own[i]);
        int n = 0;
        while (n < 16 && texts[n] && *texts[n]) n++;
        // Both vectors get their final size before any element's address is taken. Growing them
        // inside the loop could move the elements and leave dangling pointers in list and in
        // contents.
        raw.resize(n);
        extra.resize(n);
        for (int i = 0; i < n; i++) {
            // One text that is not a dotted IPv4 address fails the whole build, and the caller
            // then gives up the request.
            if (inet_pton(AF_INET, texts[i], &raw[i]) != 1) return false;
            extra[i].magic = KV5M_ADDRESS;
            extra[i].addrtype = ADDRTYPE_INET;
            extra[i].length = 4;
            extra[i].contents = reinterpret_cast<krb5_octet *>(&raw[i]);
            list.push_back(&extra[i]);
        }
        // The library finds the end of the list by this null entry, not by a count.
        list.push_back(nullptr);
        return true;
    }
};

// Substitutes the template's "%s" by principal then realm and "%%" by "%"; never used as
// a format, so a stray "%" in a setting cannot reach printf.
std::string k5prompt(const char *tmpl, const std::string &princ, const std::string &realm) {
    std::string defp = "Kerberos 5 Password for " + princ + "@" + realm + ": ";
    // Both kinds of prompt are held to about 64 characters: the built-in one is cut off, while a
    // template whose result would be too long is dropped in favour of the built-in one.
    if (defp.size() > 64) defp.resize(64);
    if (!tmpl || !*tmpl) return defp;
    // The 4 stands for the two "%s" that vanish on substitution. With "Password for %s@%s: " (20
    // characters), "olga" and "EXAMPLE.COM" the sum is 20 + 4 + 11 - 4 = 31, so the template is
    // used.
    if (std::strlen(tmpl) + princ.size() + realm.size() - 4 >= 64) return defp;
    std::string out;
    int used = 0;
    for (const char *p = tmpl; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            // The first "%s" gives the principal and the second the realm; a third or later one
            // gives nothing.
            out += used == 0 ? princ : used == 1 ? realm : "";
            used++;
            p++;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}

// The prompter the library asks through when it needs an answer from the user.
krb5_error_code vx_krb5_prompter(krb5_context, void *, const char *name, const char *banner,
                                 int num, krb5_prompt prompts[]) {
    if (name && *name) vxxprintf("%s\r\n", name);
    if (banner && *banner) vxxprintf("%s\r\n", banner);
    for (int i = 0; i < num; i++) {
        // reply->length is the room in the buffer on entry and the length of the answer on return.
        // A prompt without a usable buffer is passed over and its reply left untouched.
        krb5_data *r = prompts[i].reply;
        if (!r || !r->data || r->length == 0) continue;
        std::memset(r->data, 0, r->length);
        std::string q = std::string(prompts[i].prompt ? prompts[i].prompt : "") + ": ";
        int size = static_cast<int>(r->length);
        // Questions marked hidden go through readpass and the others through readtext, so a prompt
        // for a secret must keep its hidden flag.
        if (prompts[i].hidden) readpass(q.c_str(), r->data, size);
        else readtext(q.c_str(), r->data, size);
        r->length = static_cast<unsigned int>(std::strlen(r->data));
    }
    return 0;
}

// Shared by vx_krb5_get_tkts, which refills tktlist and resets tktnext, and vx_krb5_get_next_tkt,
// which advances tktnext. tktlast holds the string last handed out, so that pointer survives a
// refill of the list.
std::vector<std::string> tktlist;
size_t tktnext = 0;
std::string tktlast;

}  // namespace

// A name that already starts with one of the listed types is returned unchanged; anything else is
// taken as a file path. "MEMORY:x" stays as it is and "/tmp/tkt" becomes "FILE:/tmp/tkt". Null is
// treated like an empty name.
std::string k5_cc_fullname(const char *name) {
    static constexpr std::string_view types[] = {"FILE:", "MEMORY:", "API:", "STDIO:"};
    std::string n = name ? name : "";
    for (auto t : types)
        if (n.compare(0, t.size(), t) == 0) return n;
    return "FILE:" + n;
}

int vx_krb5_is_installed() { return 1; }
int vx_krb4_is_installed() { return 0; }

// Asks the library first and accepts its first realm only if it contains a dot; otherwise it falls
// back on the host name itself. Returns null when neither works. The string is static, so a caller
// that goes on to other lookups should copy it, as vx_krb5_connection_realm does.
const char *vx_krb5_realmofhost(const char *host) {
    static std::string result;
    if (!host || !*host) return nullptr;
    result.clear();
    k5context ctx;
    if (ctx.code) return nullptr;
    char **realms = nullptr;
    std::string first;
    if (krb5_get_host_realm(ctx.c, host, &realms) == 0 && realms) {
        if (realms[0]) first = realms[0];
        krb5_free_host_realm(ctx.c, realms);
    }
    if (first.find('.') != std::string::npos) {
        result = first;
        return result.c_str();
    }
    std::string h = host;
    if (std::count(h.begin(), h.end(), '.') != 1) return nullptr;
    // The cast to unsigned char matters, because toupper is undefined for negative values and char
    // may be signed.
    for (char &ch : h) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    result = h;
    return result.c_str();
}

// Nonzero silences the "Can't find realm" message on the screen; krb5_errno and krb5_errmsg are
// set all the same.
int k5_hush = 0;

// Succeeds as soon as the realm is known. Getting a ticket is an extra whose outcome does not
// change the return value, so true does not promise that a ticket exists.
bool vx_krb5_connection_realm(const char *host, std::string &realm) {
    const char *r = vx_krb5_realmofhost(host);
    if (!r) {
        std::string t = std::string("Can't find realm for host \"") + (host ? host : "") + "\"";
        if (!k5_hush) vxxprintf("?Kerberos 5 error: %s\r\n", t.c_str());
        krb5_errno = KRB5_ERR_HOST_REALM_UNKNOWN;
        makestr(&krb5_errmsg, t.c_str());
        return false;
    }
    realm = r;
    const std::string tgt = "krbtgt/" + realm + "@" + realm;
    // Anything below 1 counts as lacking the ticket, errors (-1) included. A valid ticket-granting
    // ticket for the default realm also suffices, and then nobody is asked for a password.
    if (krb5_autoget && vx_krb5_tkt_isvalid(nullptr, tgt.c_str()) < 1 && !vx_krb5_is_tgt_valid())
        vx_krb5_autoget_TGT(realm.c_str());
    return true;
}

// Returns 1 when a ticket was obtained and 0 otherwise, including when a question would be needed
// but cannot be asked. A principal typed here is kept in krb5_init for later requests; the realm
// is put back and the passwords are wiped.
int vx_krb5_autoget_TGT(const char *realm) {
    ini_kerb();
    // Hidden questions to no terminal would wait for an answer nobody can type.
    const bool can_ask = !backgrd && isatty(0);
    wiped_buffer pw;
    bool typed = false;
    if (!krb5_init.principal || !*krb5_init.principal) {
        if (!can_ask) return 0;
        char who[128] = "";
        const char *q = k5prprompt && *k5prprompt ? k5prprompt : "Kerberos 5 Principal: ";
        uq_txt(nullptr, q, 2, nullptr, who, sizeof who, nullptr);
        if (!*who) return 0;
        makestr(&krb5_init.principal, who);
        typed = true;
    }
    std::string saved = krb5_init.realm ? krb5_init.realm : "";
    // Remembers whether the realm was null, which saved alone cannot tell from an empty string, so
    // that the setting is restored exactly.
    bool had = krb5_init.realm != nullptr;
    if (realm && *realm) makestr(&krb5_init.realm, realm);
    std::string r = krb5_init.realm ? krb5_init.realm : "";
    // The password in pwbuf is used only with a principal that was already set. For one typed a
    // moment ago the password is asked for as well.
    if (!typed && pwflg && pwbuf[0]) {
        vxstrncpy(pw.b, pwbuf, sizeof pw.b);
    } else if (can_ask) {
        std::string q = k5prompt(k5pwprompt, krb5_init.principal, r);
        uq_txt(nullptr, q.c_str(), 2, nullptr, pw.b, sizeof pw.b, nullptr);
    }
    // Stays -1 when no password came from either source, so the request is skipped and the
    // function returns 0.
    int rc = -1;
    if (pw.b[0]) {
        makestr(&krb5_init.password, pw.b);
        if (krb5_d_getk4) {
            krb5_init.getk4 = 1;
            makestr(&krb4_init.principal, krb5_init.principal);
            makestr(&krb4_init.password, pw.b);
            makestr(&krb4_init.realm, realm);
            rc = vx_krb5_initTGT(&krb_op, &krb5_init, &krb4_init);
        } else {
            rc = vx_krb5_initTGT(&krb_op, &krb5_init, nullptr);
        }
        // Both records are wiped whatever the result. This must come after vx_krb5_initTGT, which
        // reads the passwords from them.
        krb_wipe(&krb5_init.password);
        krb_wipe(&krb4_init.password);
    }
    makestr(&krb5_init.realm, had ? saved.c_str() : nullptr);
    return rc == 0 ? 1 : 0;
}

// Gets an initial ticket, or validates or renews one already in the cache, depending on
// in->validate and in->renew. The principal comes from the record or, if none is set there, from
// the cache. Returns 0 or -1, or the result of vx_krb4_initTGT when version 4 tickets are wanted
// too.
int vx_krb5_initTGT(krb_op_settings *op, krb5_init_settings *in, krb4_init_settings *k4) {
    if (!in) return -1;
    k5context ctx;
    const char *who = "krb5_kinit";
    if (ctx.code) {
        vxxprintf("%s: %s while init_context\r\n", who, std::strerror(errno));
        k5result_text(ctx.code, "while init_context");
        return -1;
    }
    krb5_context c = ctx.c;
    std::string realm = in->realm && *in->realm ? in->realm : (krb5_d_realm ? krb5_d_realm : "");
    krb5_error_code code = 0;
    krb5_timestamp now = 0;
    krb5_get_init_creds_opt *opts = nullptr;
    k5cache cc(c);
    k5principal me(c), server(c);
    std::string myname;
    krb5_creds creds;
    // Zeroed so that the structure starts with null pointers; have_creds decides whether there is
    // anything in it to free.
    std::memset(&creds, 0, sizeof creds);
    bool have_creds = false;
    // All three are in seconds, so the default life of 36000 is ten hours. start is counted from
    // now and is used only when postdated is set.
    krb5_deltat life = 36000, rlife = 0, start = 0;
    bool postdated = false;
    std::string failwhat;

    // Every exit from here on has to call this once, with code already set, because it publishes
    // code through krb5_errno. It also zeroes the caller's password in place, so the record cannot
    // serve a second request without a new one.
    auto finish = [&]() {
        if (have_creds) krb5_free_cred_contents(c, &creds);
        if (opts) krb5_get_init_creds_opt_free(c, opts);
        if (in->password) explicit_bzero(in->password, std::strlen(in->password));
        k5result(c, code);
    };

    if ((code = krb5_timeofday(c, &now))) {
        k5report(c, who, code, "while getting time of day");
        finish();
        return -1;
    }
    if ((code = krb5_get_init_creds_opt_alloc(c, &opts))) {
        k5report(c, who, code, "while allocating options");
        finish();
        return -1;
    }
    if (in->renewable > 0) {
        if (k5_interval("Bad renewable time value %s\r\n", in->renewable, &rlife)) {
            krb5_get_init_creds_opt_set_renew_life(opts, rlife);
        } else {
            // A bad interval is reported but does not end the request: the ticket is asked for
            // without renewal, just as a bad lifetime leaves the default in force.
            rlife = 0;
        }
    }
    if (in->proxiable) krb5_get_init_creds_opt_set_proxiable(opts, 1);
    if (in->forwardable) krb5_get_init_creds_opt_set_forwardable(opts, 1);
    if (in->lifetime > 0) {
        krb5_deltat l = 0;
        if (k5_interval("Bad lifetime value %s\r\n", in->lifetime, &l)) life = l;
    }
    krb5_get_init_creds_opt_set_tkt_life(opts, life);
    if (in->postdate && *in->postdate) {
        // The text is tried as a date first and as an interval second. With now at 12:00:00, a
        // date of 13:00:00 the same day gives start = 3600. A date that is already past leaves
        // postdated false, and the ticket is requested for immediate use.
        time_t t = -1;
        if (struct tm *tm = cmdate2tm(in->postdate, 0)) t = std::mktime(tm);
        if (t > 0) {
            start = static_cast<krb5_deltat>(t - now);
            postdated = start > 0;
        } else {
            krb5_deltat d = 0;
            if (krb5_string_to_deltat(in->postdate, &d) == 0 && d > 0) {
                start = d;
                postdated = true;
            } else {
                vxxprintf("Bad postdate start time value %s\r\n", in->postdate);
            }
        }
    }
    if ((code = k5_get_ccache(c, &cc.v, op ? op->cache : nullptr))) {
        finish();
        return -1;
    }
    if (in->principal && *in->principal) {
        std::string name = in->principal;
        if (in->instance && *in->instance) name += std::string("/") + in->instance;
        if (!realm.empty()) name += "@" + realm;
        if (name.size() > 255) {
            code = KRB5_PARSE_MALFORMED;
            k5report(c, who, code, "when parsing name");
            finish();
            return -1;
        }
        if ((code = krb5_parse_name(c, name.c_str(), &me.v))) {
            k5report(c, who, code, "when parsing name");
            finish();
            return -1;
        }
    } else {
        // With no principal given, the cache's own one is used, so this path needs a cache that
        // already exists and can be read.
        if (krb5_cc_get_principal(c, cc.v, &me.v) != 0 || !me.v) {
            vxxprintf("Unable to identify user\r\n");
            code = KRB5_CC_NOTFOUND;
            finish();
            return -1;
        }
    }
    // Takes the realm the library settled on. The length is passed because krb5_data is a counted
    // buffer and need not end in a NUL.
    if (realm.empty()) realm.assign(me.v->realm.data, me.v->realm.length);
    myname = unparse(c, me.v);
    if (myname.empty()) {
        code = KRB5_PARSE_MALFORMED;
        k5report(c, who, code, "when unparsing name");
        finish();
        return -1;
    }
    std::string service;
    if (in->service && *in->service) {
        // Parsing serves as a check here: the request itself takes the service as text, so a
        // malformed name is caught before anything is sent.
        if ((code = krb5_parse_name(c, in->service, &server.v))) {
            k5report(c, who, code, "while parsing service name");
            finish();
            return -1;
        }
        service = in->service;
    } else {
        if ((code = krb5_build_principal(c, &server.v, static_cast<unsigned>(realm.size()),
                                         realm.c_str(), "krbtgt", realm.c_str(), nullptr))) {
            k5report(c, who, code, "while building server name");
            finish();
            return -1;
        }
        service = unparse(c, server.v);
    }

    if (in->validate || in->renew) {
        // The postdated or renewable ticket is replaced by what the KDC gives back, so that
        // the validated or renewed ticket is the one the user goes on with.
        bool v = in->validate != 0;
        code = v ? krb5_get_validated_creds(c, &creds, me.v, cc.v, service.c_str())
                 : krb5_get_renewed_creds(c, &creds, me.v, cc.v, service.c_str());
        if (code) {
            k5report(c, who, code, v ? "validating tgt" : "while renewing tgt");
        } else {
            have_creds = true;
            // Initializing empties the cache, so it must follow the exchange above, which reads
            // the old ticket from that same cache. If the exchange fails, the cache keeps what it
            // had.
            if ((code = krb5_cc_initialize(c, cc.v, me.v)))
                k5report(c, who, code, "when initializing cache " + k5_cc_fullname(op && op->cache ? op->cache : ""));
            else if ((code = krb5_cc_store_cred(c, cc.v, &creds)))
                k5report(c, who, code, "while storing credentials");
        }
    } else {
        // Three cases: no_addresses asks for a ticket bound to no address, listed addresses are
        // added to the host's own, and with neither set the option is left alone and the library
        // decides.
        k5addrs addrs(c);
        if (in->no_addresses) {
            // An empty list, not none: none would leave the choice to the library.
            static krb5_address *none[] = {nullptr};
            krb5_get_init_creds_opt_set_address_list(opts, none);
        } else if (in->addrs[0] && *in->addrs[0]) {
            if (!addrs.build(in->addrs)) {
                code = ENOMEM;
                k5report(c, who, code, "while building the address list");
                finish();
                return -1;
            }
            krb5_get_init_creds_opt_set_address_list(opts, addrs.list.data());
        }
        wiped_buffer answer;
        // Left null when no password is known, which makes the library ask through
        // vx_krb5_prompter.
        const char *password = nullptr;
        if (in->password && *in->password) {
            password = in->password;
        } else if (k4 && in->getk4) {
            // Asked here instead of through the prompter because the version 4 request needs the
            // same password, and an answer given to the prompter never reaches this function.
            std::string q = k5prompt(k5pwprompt, in->principal ? in->principal : myname, realm);
            readpass(q.c_str(), answer.b, 81);
            password = answer.b;
            if (!k4->password || !*k4->password) makestr(&k4->password, answer.b);
        }
        code = krb5_get_init_creds_password(c, &creds, me.v, password, vx_krb5_prompter, nullptr,
                                            postdated ? start : 0, service.c_str(), opts);
        if (code == 0) {
            have_creds = true;
            // The old cache contents are discarded only once the new ticket has arrived, so a
            // wrong password or an unreachable KDC does not cost the user the tickets already
            // held.
            code = krb5_cc_initialize(c, cc.v, me.v);
            if (code == KRB5_CC_BADNAME) {
                krb5_cc_destroy(c, cc.v);
                // Destroying the cache released its handle, so it is cleared before the name is
                // resolved afresh. If that fails, cc.v stays null, which the error message below
                // allows for.
                cc.v = nullptr;
                if ((code = k5_get_ccache(c, &cc.v, op ? op->cache : nullptr)) == 0)
                    code = krb5_cc_initialize(c, cc.v, me.v);
            }
            if (code) {
                k5report(c, who, code, std::string("when initializing cache ") +
                                           (cc.v ? krb5_cc_get_name(c, cc.v) : ""));
            } else if ((code = krb5_cc_store_cred(c, cc.v, &creds))) {
                k5report(c, who, code, "while storing credentials");
            }
        } else if (code == KRB5KRB_AP_ERR_BAD_INTEGRITY || code == KRB5KDC_ERR_PREAUTH_FAILED) {
            // The KDC of a realm that asks for pre-authentication says so for a wrong
            // password where an older one could only fail the decryption.
            vxxprintf("Password incorrect\r\n");
        } else if (code == KRB5KRB_AP_ERR_V4_REPLY && k4 && in->getk4) {
            vxxprintf("Kerberos 5 Tickets not support by server.  ");
            vxxprintf("A version 4 Ticket will be requested.\r\n");
        } else {
            k5report(c, who, code, "while getting initial credentials");
        }
    }
    // Has to come before the lines below, which read krb5_errno and krb5_errmsg as it sets them.
    finish();
    if (k4 && in->getk4) return vx_krb4_initTGT(op, k4);
    vxxprintf("Result from realm %s: %s\r\n", realm.c_str(), krb5_errmsg ? krb5_errmsg : "");
    return krb5_errno == 0 ? 0 : -1;
}

// Returns 0 only when a cache was really destroyed. Having none to destroy also gives -1, with a
// milder message, and the library's code is left in krb5_errno.
int vx_krb5_destroy(krb_op_settings *op) {
    k5context ctx;
    if (ctx.code) {
        k5result_text(ctx.code, "while init_context");
        return -1;
    }
    k5cache cc(ctx.c);
    krb5_error_code code = k5_get_ccache(ctx.c, &cc.v, op ? op->cache : nullptr);
    if (code) {
        k5result(ctx.c, code);
        return -1;
    }
    code = krb5_cc_destroy(ctx.c, cc.v);
    if (code == 0) {
        cc.v = nullptr;   // destroying released the handle
        vxxprintf("Tickets destroyed.\r\n");
        k5result(ctx.c, 0);
        return 0;
    }
    // The library releases the handle whatever the outcome of the destroy.
    cc.v = nullptr;
    if (code == KRB5_FCC_NOFILE || code == KRB5_CC_NOTFOUND) vxxprintf("No ticket cache to destroy.\r\n");
    else vxxprintf("Ticket cache NOT destroyed!\r\n");
    k5result(ctx.c, code);
    return -1;
}

// Numbers not in the table come back as text in one static buffer, for instance "etype 18". A
// second such call overwrites the first, so two names must not be fetched for use in a single
// printf.
const char *k5_etype_name(int e) {
    static char other[12];
    switch (e) {
    case 0: return "NULL";
    case 1: return "DES-CBC-CRC";
    case 2: return "DES-CBC-MD4";
    case 3: return "DES-CBC-MD5";
    case 4: return "DES-CBC-RAW";
    case 5: return "DES3-CBC-SHA";
    case 6: return "DES3-CBC-RAW";
    case 8: return "DES-HMAC-SHA1";
    case 16: return "DES3-CBC-SHA1";
    case 511: return "UNKNOWN";
    case 28679: return "LOCAL-DES3-HMAC-SHA1";
    default: std::snprintf(other, sizeof other, "etype %d", e); return other;
    }
}

// Letters come out in table order, not in strict bit order. Flags 0x40400000 have bits 30 and 22
// set and give "FI". The eleven letters and the NUL fit the 16 bytes; a longer table needs a check
// of that size. The static buffer is overwritten by the next call.
const char *k5_flag_letters(int flags) {
    static char buf[16];
    static constexpr struct {
        int bit;
        char c;
    } letters[] = {{30, 'F'}, {29, 'f'}, {28, 'P'}, {27, 'p'}, {26, 'D'}, {25, 'd'},
                   {24, 'i'}, {23, 'R'}, {22, 'I'}, {20, 'H'}, {21, 'A'}};
    int n = 0;
    for (auto l : letters)
        if (static_cast<unsigned>(flags) & (1u << l.bit)) buf[n++] = l.c;
    buf[n] = '\0';
    return buf;
}

namespace {

// Pads the text with blanks up to width so that the columns line up; longer text is not cut, and a
// width of 0 means no padding.
std::string k5time(krb5_timestamp t, int width) {
    char buf[64];
    std::string s;
    if (krb5_timestamp_to_sfstring(t, buf, sizeof buf, nullptr) == 0) {
        s = buf;
    } else {
        // Going through uint32_t reads the 32-bit timestamp as unsigned, so times past January
        // 2038 do not turn negative.
        time_t tt = static_cast<time_t>(static_cast<uint32_t>(t));
        char cbuf[32];
        // ctime_r gives text like "Wed Jun 30 21:49:08 1993\n"; 15 characters from offset 4 are
        // "Jun 30 21:49:08", without weekday and year.
        s = std::string(ctime_r(&tt, cbuf)).substr(4, 15);
    }
    if (static_cast<int>(s.size()) < width) s.append(width - s.size(), ' ');
    return s;
}

std::string k5addr_text(const krb5_address *a) {
    char buf[300];
    if (a->addrtype == ADDRTYPE_INET && a->length == 4) {
        const unsigned char *b = a->contents;
        std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        // With tcp_rdns set, each address costs a name lookup, which can make a listing slow.
        // NI_NAMEREQD makes the lookup fail when there is no name, and the plain dotted form is
        // returned instead.
        if (tcp_rdns) {
            sockaddr_in sin {};
            sin.sin_family = AF_INET;
            std::memcpy(&sin.sin_addr, b, 4);
            char host[256];
            if (getnameinfo(reinterpret_cast<sockaddr *>(&sin), sizeof sin, host, sizeof host, nullptr,
                            0, NI_NAMEREQD) == 0)
                return std::string(host) + " (" + buf + ")";
        }
        return buf;
    }
    std::snprintf(buf, sizeof buf, "unknown addr type %d", a->addrtype);
    return buf;
}

// Prints one credential: a line with times and service, then optional details gathered in extra
// and written out in one or two lines, then the addresses if asked for.
void k5show_cred(krb5_context c, krb5_creds &cr, const std::string &defname, int width,
                 const krb5_list_options &lc, krb5_timestamp now) {
    std::string client = unparse(c, cr.client), server = unparse(c, cr.server);
    if (client.empty() || server.empty()) {
        k5result_text(KRB5_PARSE_MALFORMED, "unparsing a credential's names");
        return;
    }
    // A ticket may carry no start time of its own; the time of authentication is shown in its
    // place.
    krb5_timestamp st = cr.times.starttime ? cr.times.starttime : cr.times.authtime;
    std::string line = k5time(st, width) + "  ";
    line += cr.times.endtime > now ? k5time(cr.times.endtime, width) : std::string("** expired ** ");
    line += "  " + server + "\r\n";
    conol(line.c_str());
    std::string extra;
    // A rough measure of how full the detail line is: a foreign client or the flags count 1, the
    // renewal time 2. Renewal and flags make 3, so the line is ended before the encryption types;
    // client and flags make 2, and the types follow on the same line.
    int units = 0;
    bool shown = false;
    // Puts a comma between items, or the indent before the first one. Clearing shown after a line
    // break makes the next item start with the indent again.
    auto lead = [&] {
        extra += shown ? ", " : "   ";
        shown = true;
    };
    if (client != defname) {
        extra += "   for client " + client;
        shown = true;
        units++;
    }
    if (cr.times.renew_till) {
        lead();
        extra += "renew until " + k5time(cr.times.renew_till, 0);
        units += 2;
    }
    const char *fl = k5_flag_letters(cr.ticket_flags);
    if (lc.flags && *fl) {
        lead();
        extra += std::string("Flags: ") + fl;
        units++;
    }
    if (units > 2) {
        extra += "\r\n";
        conol(extra.c_str());
        extra.clear();
        shown = false;
    }
    if (lc.etypes) {
        krb5_ticket *t = nullptr;
        if (krb5_decode_ticket(&cr.ticket, &t) == 0) {
            lead();
            char buf[80];
            // The two names are formatted in separate steps because k5_etype_name may return the
            // same static buffer for both.
            std::snprintf(buf, sizeof buf, "Etype (skey, tkt): %s, ", k5_etype_name(cr.keyblock.enctype));
            extra += buf;
            std::snprintf(buf, sizeof buf, "%s ", k5_etype_name(t->enc_part.enctype));
            extra += buf;
            krb5_free_ticket(c, t);
        }
    }
    if (shown) extra += "\r\n";
    conol(extra.c_str());
    if (lc.addrs) {
        if (!cr.addresses || !cr.addresses[0]) {
            conol("\tAddresses: (none)\r\n");
        } else {
            for (int i = 0; cr.addresses[i]; i++) {
                std::string a = (i == 0 ? "   Addresses: " : std::string(14, ' ')) +
                                k5addr_text(cr.addresses[i]) + "\r\n";
                conol(a.c_str());
            }
        }
    }
}

}  // namespace

// Prints the cache's name, its default principal and each ticket in it. lc may be null, which
// leaves the options at their defaults. Returns 0, or -1 when the cache cannot be opened or read
// to its end.
int vx_krb5_list_creds(krb_op_settings *op, krb5_list_options *lc) {
    k5context ctx;
    if (ctx.code) return -1;
    krb5_context c = ctx.c;
    krb5_list_options o = lc ? *lc : krb5_list_options {};
    krb5_timestamp now = 0;
    krb5_timeofday(c, &now);
    int width = 15;
    char probe[8192];
    // Finds the column width by formatting the current time, trying a 20-byte limit first so that
    // a short form is preferred. If both tries fail, the width stays at 15, the length of the
    // fallback text in k5time.
    if (krb5_timestamp_to_sfstring(now, probe, 20, nullptr) == 0 ||
        krb5_timestamp_to_sfstring(now, probe, sizeof probe, nullptr) == 0)
        width = static_cast<int>(std::strlen(probe));
    k5cache cc(c);
    krb5_error_code code = k5_get_ccache(c, &cc.v, op ? op->cache : nullptr);
    k5principal me(c);
    if (!code) code = krb5_cc_get_principal(c, cc.v, &me.v);
    if (code) {
        vxxprintf("No ticket File.\r\n");
        k5result(c, code);
        return -1;
    }
    std::string defname = unparse(c, me.v);
    vxxprintf("Ticket cache:      %s:%s\r\nDefault principal: %s\r\n\r\n", krb5_cc_get_type(c, cc.v),
              krb5_cc_get_name(c, cc.v), defname.c_str());
    // Each title fills a column of width plus the two blanks that follow it. For width 15, "Valid
    // starting" (14) takes 3 blanks and "Expires" (7) takes 10, which is 17 both times. The 1
    // keeps titles apart if the width is very small.
    std::string head = "Valid starting" + std::string(width > 12 ? width - 12 : 1, ' ') + "Expires" +
                       std::string(width > 5 ? width - 5 : 1, ' ') + "Service principal\r\n";
    conol(head.c_str());
    code = k5_walk(c, cc.v, [&](krb5_creds &cr) {
        // The library's configuration entries are not tickets.
        if (!krb5_is_config_principal(c, cr.server)) k5show_cred(c, cr, defname, width, o, now);
        return true;
    });
    conol("\r\n");
    k5result(c, code);
    return code ? -1 : 0;
}

// Collects the service names of the tickets in the cache and returns how many there are, or -1.
// The list is emptied before anything can fail, so after an error vx_krb5_get_next_tkt returns
// null at once and does not hand out names from an earlier call.
int vx_krb5_get_tkts(const char *cache) {
    tktlist.clear();
    tktnext = 0;
    k5context ctx;
    if (ctx.code) return -1;
    k5cache cc(ctx.c);
    if (k5_quiet_ccache(ctx.c, &cc.v, cache)) return -1;
    krb5_error_code code = k5_walk(ctx.c, cc.v, [&](krb5_creds &cr) {
        if (!krb5_is_config_principal(ctx.c, cr.server)) tktlist.push_back(unparse(ctx.c, cr.server));
        return true;
    });
    if (code) {
        // A walk that broke off would leave a partial list, which is dropped so that the list
        // agrees with the -1 returned.
        tktlist.clear();
        return -1;
    }
    return static_cast<int>(tktlist.size());
}

const char *vx_krb5_get_next_tkt() {
    if (tktnext >= tktlist.size()) return nullptr;
    tktlast = tktlist[tktnext++];
    return tktlast.c_str();
}

// An empty string can mean a ticket with none of the known flags, no such ticket or an unreadable
// cache; this function does not tell them apart.
const char *vx_krb5_tkt_flags(const char *cache, const char *principal) {
    static std::string letters;
    letters.clear();
    k5_find(cache, principal, [&](krb5_context, krb5_creds &cr) { letters = k5_flag_letters(cr.ticket_flags); });
    return letters.c_str();
}

// Returns 1 for a usable ticket, 0 for one that is missing, expired or invalid, and -1 when the
// cache or the local addresses cannot be read. With krb5_checkaddrs set, a ticket that lists
// addresses must also share at least one with this host.
int vx_krb5_tkt_isvalid(const char *cache, const char *principal) {
    int valid = 0;
    bool addrcheck = false;
    std::vector<std::pair<int, std::string>> tktaddrs;   // type and bytes
    int r = k5_find(cache, principal, [&](krb5_context c, krb5_creds &cr) {
        krb5_timestamp now = 0;
        krb5_timeofday(c, &now);
        // For a ticket running from 10:00:00 to 20:00:00 the skew accepts any time from 09:55:00
        // up to but not including 20:05:00. A ticket still flagged invalid, such as a postdated
        // one not yet validated, is refused whatever the time.
        if (cr.times.starttime > 0 && now >= cr.times.starttime - CLOCK_SKEW &&
            now < cr.times.endtime + CLOCK_SKEW && !(cr.ticket_flags & TKT_FLG_INVALID))
            valid = 1;
        if (valid && krb5_checkaddrs && cr.addresses && cr.addresses[0]) {
            addrcheck = true;
            for (int i = 0; cr.addresses[i]; i++) {
                const krb5_address *a = cr.addresses[i];
                // Copied as type and bytes, since the credential is freed as soon as this callback
                // returns and the comparison happens afterwards.
                tktaddrs.emplace_back(a->addrtype, std::string(reinterpret_cast<char *>(a->contents), a->length));
            }
        }
    });
    if (r < 0) return -1;
    if (r > 0 || !valid) return 0;
    if (!addrcheck) return 1;
    k5context ctx;
    if (ctx.code) return -1;
    krb5_address **mine = nullptr;
    if (krb5_os_localaddr(ctx.c, &mine) != 0) {
        k5report(ctx.c, "vx_krb5_tkt_isvalid", errno, "retrieving my IP address");
        return -1;
    }
    bool ok = false;
    // One match between any local address and any ticket address is enough. Type and length are
    // compared before the bytes, so memcmp stays within both buffers.
    for (int i = 0; mine && mine[i] && !ok; i++)
        for (size_t j = 0; j < tktaddrs.size() && !ok; j++)
            ok = mine[i]->addrtype == tktaddrs[j].first && mine[i]->length == tktaddrs[j].second.size() &&
                 std::memcmp(mine[i]->contents, tktaddrs[j].second.data(), tktaddrs[j].second.size()) == 0;
    krb5_free_addresses(ctx.c, mine);
    return ok ? 1 : 0;
}

// Uses krb5_d_realm if set and otherwise what vx_krb5_getrealm returns. An error while checking
// the ticket counts as not valid, so the answer is only ever 1 or 0.
int vx_krb5_is_tgt_valid() {
    std::string realm = krb5_d_realm && *krb5_d_realm ? krb5_d_realm : vx_krb5_getrealm(krb5_d_cc);
    if (realm.empty()) return 0;
    std::string tgt = "krbtgt/" + realm + "@" + realm;
    return vx_krb5_tkt_isvalid(krb5_d_cc, tgt.c_str()) == 1 ? 1 : 0;
}

// Gives the seconds left, 0 when there is no usable ticket and -1 on error. There is no skew
// allowance here, so a ticket that ended a minute ago gives 0 although vx_krb5_tkt_isvalid may
// still accept it.
int vx_krb5_tkt_time(const char *cache, const char *principal) {
    int left = 0;
    int r = k5_find(cache, principal, [&](krb5_context c, krb5_creds &cr) {
        krb5_timestamp now = 0;
        krb5_timeofday(c, &now);
        // A ticket issued this very second has its whole life left, not none.
        if (cr.times.starttime && cr.times.starttime <= now && now < cr.times.endtime &&
            !(cr.ticket_flags & TKT_FLG_INVALID))
            left = cr.times.endtime - now;
    });
    if (r < 0) return -1;
    return left;
}

// Reports KRB5CCNAME as it stands if it is set, otherwise the library's default cache as
// type:name. krb5_d_cc is not consulted. Returns an empty string, never null, when the default
// cannot be found.
const char *vx_krb5_get_cc_name() {
    static char name[4097];
    name[0] = '\0';
    if (const char *e = std::getenv("KRB5CCNAME")) {
        vxstrncpy(name, e, 4096);
    } else {
        k5context ctx(true);
        if (ctx.code) return name;
        krb5_ccache cc = nullptr;
        krb5_error_code code = krb5_cc_default(ctx.c, &cc);
        if (code) {
            k5report(ctx.c, "vx_krb5_get_cc_name", code, "while getting default ccache");
            return name;
        }
        std::snprintf(name, sizeof name, "%s:%s", krb5_cc_get_type(ctx.c, cc), krb5_cc_get_name(ctx.c, cc));
        krb5_cc_close(ctx.c, cc);
    }
    // Backslashes are turned into slashes for FILE: names only; in other types they are left
    // alone.
    if (std::strncmp(name, "FILE:", 5) == 0)
        for (char *p = name; *p; p++)
            if (*p == '\\') *p = '/';
    return name;
}

// The cache only has to resolve; the realm returned is the library's default realm, not one read
// from the cache's principal. The result is an empty string on any failure.
const char *vx_krb5_getrealm(const char *cache) {
    static char realm[256];
    realm[0] = '\0';
    k5context ctx(true);
    if (ctx.code) return realm;
    k5cache cc(ctx.c);
    if (k5_quiet_ccache(ctx.c, &cc.v, cache)) return realm;
    char *def = nullptr;
    if (krb5_get_default_realm(ctx.c, &def) == 0 && def) {
        vxstrncpy(realm, def, sizeof realm);
        krb5_free_default_realm(ctx.c, def);
    }
    return realm;
}

const char *vx_krb5_getprincipal(const char *cache) {
    static char princ[257];
    princ[0] = '\0';
    k5context ctx(true);
    if (ctx.code) return princ;
    k5cache cc(ctx.c);
    if (k5_quiet_ccache(ctx.c, &cc.v, cache)) return princ;
    k5principal me(ctx.c);
    if (krb5_cc_get_principal(ctx.c, cc.v, &me.v) != 0) return princ;
    std::string n = unparse(ctx.c, me.v);
    vxstrncpy(princ, n.substr(0, n.find('@')).c_str(), sizeof princ);
    return princ;
}

// Runs may be nested: only the outermost becomes the owner, and inner ones change nothing, so the
// shared context lasts until the outermost ends.
k5_query_run::k5_query_run() {
    if (in_run) return;
    owner = in_run = true;
}

k5_query_run::~k5_query_run() {
    if (!owner) return;
    if (run_context) krb5_free_context(run_context);
    // Cleared along with in_run so that the next run makes a fresh context and does not borrow the
    // freed one.
    run_context = nullptr;
    in_run = false;
}

// Kerberos IV is not part of this system: every operation answers as for an empty cache.
int vx_krb4_initTGT(krb_op_settings *, krb4_init_settings *) { return -1; }
int vx_krb4_destroy(krb_op_settings *) { return -1; }
int vx_krb4_list_creds(krb_op_settings *) { return -1; }
int vx_krb4_get_tkts() { return 0; }
const char *vx_krb4_get_next_tkt() { return nullptr; }
int vx_krb4_tkt_isvalid(const char *) { return -1; }
int vx_krb4_is_tgt_valid() { return 0; }
int vx_krb4_tkt_time(const char *) { return -1; }
// Empty strings, not null, as in the version 5 counterparts when they fail; null is kept for the
// end of the ticket list.
const char *vx_krb4_getrealm() { return ""; }
const char *vx_krb4_getprincipal() { return ""; }
