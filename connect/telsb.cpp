// Telnet subnegotiations: reading IAC SB ... IAC SE into `sb`, tracing it,
// handing it to its option, the senders of the simple options, both sides of
// NEW-ENVIRONMENT, the answers DELAY-SB holds back, and START-TLS FOLLOWS.
//
// Invariants:
// - `sb` holds at most TN_SBSIZ bytes with its closing IAC SE; a longer
//   subnegotiation is read to its end and ignored whole, so none of it becomes
//   data (FORWARD-X DATA goes on in pieces).  A handler that needs the data
//   past the next read copies it.
// - Every sender doubles a data byte 255, and nothing framed is longer than
//   TN_SBSIZ: what does not fit is left out or refused, never cut mid-byte.
#include "connect/telnet.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "connect/netlookup.h"
#include "connect/rlogin.h"
#include "connect/comport.h"
#include "connect/fwdx.h"
#include "connect/tcpconn.h"
#include "connect/netsec.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/timers.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/queries.h"

// tn_sb() fills this and tn_sbhandle() hands pointers into it to the option handlers. Doubled 255s
// are already reduced to one here, and the next subnegotiation overwrites the contents, so a
// pointer into it must not be kept.
unsigned char sb[TN_SBSIZ];

namespace {

constexpr int TN_MSGSIZ = 12292;
char sbmsg[TN_MSGSIZ];       // the trace of a received subnegotiation
char sbmsg_out[TN_MSGSIZ];   // of a sent one

constexpr int NE_VAR = 0, NE_VALUE = 1, NE_ESC = 2, NE_USERVAR = 3;   // NEW-ENVIRONMENT
constexpr int MAXTTYPEASKS = 16;   // a client's list is walked no further
// Counts the terminal type requests sent by tn_ttype_ask(); tn_sbreset() sets it back to 0 so that
// the full allowance is there again.
int ttype_asks = 0;

// ---- Trace words ------------------------------------------------------------------------

const char *word(const char *const *names, int n, int code) {
    // Codes come straight from the peer, so one that is out of range and one that falls on a
    // nullptr gap in a table both give "UNKNOWN" instead of a bad read.
    return code >= 0 && code < n && names[code] ? names[code] : "UNKNOWN";
}

const char *const w_generic[] = {"IS", "SEND"};
const char *const w_lflow[] = {"OFF", "ON", "RESTART-ANY", "RESTART-XON"};
const char *const w_env[] = {"IS", "SEND", "INFO"};
// The index is the code itself, so the order is fixed. w_comport_s below must keep the same order,
// because sbwords() looks it up with the code less 100.
const char *const w_comport[] = {
    "SIGNATURE", "SET-BAUDRATE", "SET-DATASIZE", "SET-PARITY", "SET-STOPSIZE", "SET-CONTROL",
    "NOTIFY-LINESTATE", "NOTIFY-MODEMSTATE", "FLOWCONTROL-SUSPEND", "FLOWCONTROL-RESUME",
    "SET-LINESTATE-MASK", "SET-MODEMSTATE-MASK", "PURGE-DATA"};
const char *const w_comport_s[] = {
    "S_SIGNATURE", "S_SET-BAUDRATE", "S_SET-DATASIZE", "S_SET-PARITY", "S_SET-STOPSIZE",
    "S_SET-CONTROL", "S_NOTIFY-LINESTATE", "S_NOTIFY-MODEMSTATE", "S_FLOWCONTROL-SUSPEND",
    "S_FLOWCONTROL-RESUME", "S_SET-LINESTATE-MASK", "S_SET-MODEMSTATE-MASK", "S_PURGE-DATA"};
const char *const w_starttls[] = {"IS", "FOLLOWS"};
// The nullptr entries keep the later words at their codes: 5 to 7 have no word and trace as
// "UNKNOWN", while 8 is RESP-START.
const char *const w_tolvex[] = {"START", "STOP", "REQ-START", "REQ-STOP", "SOP",
                                nullptr, nullptr, nullptr, "RESP-START", "RESP-STOP"};
const char *const w_fwdx[] = {"SCREEN", "OPEN", "CLOSE", "DATA", "OPTIONS", "OPTION_DATA", "XOFF", "XON"};
const char *const w_auth[] = {"IS", "SEND", "REPLY", "NAME"};
const char *const w_enc[] = {"IS", "SUPPORT", "REPLY", "START", "END", "REQUEST-START",
                             "REQUEST-END", "ENC-KEYID", "DEC-KEYID"};
const char *const w_fb64[] = {nullptr, "FB64_IV", "FB64_IV_OK", "FB64_IV_BAD", "FB64_CHALLENGE",
                              "FB64_RESPONSE"};
// Works on real arrays, not on pointers. The cast gives word() a signed limit to compare with its
// signed code.
#define NW(a) static_cast<int>(std::size(a))

// The word for the byte after an authentication type pair.
const char *authsub(int type, int code, bool is) {
    // The type numbers whose codes differ from the common words. The same code means different
    // things by type: 3 is RESPONSE for KV5 but CHALLENGE for KV4 and SRP.
    enum { KV4 = 1, KV5 = 2, SRP = 5, SSL_T = 7, NTLM = 15 };
    // For this type the direction matters too: code 1 is START in an IS, but in a REPLY it falls
    // through to the common REJECT. Codes 0 and 2 read the same both ways.
    if (is && type == SSL_T && (code == 1 || code == 3)) return code == 1 ? "START" : "REJECT";
    static const char *const ntlm[] = {"NTLM_AUTH", "NTLM_CHALLENGE", "NTLM_RESPONSE",
                                       "NTLM_ACCEPT", "NTLM_REJECT"};
    if (type == NTLM && code >= 0 && code <= 4) return ntlm[code];
    switch (code) {
    case 0: return "AUTH";
    case 1: return "REJECT";
    case 2: return "ACCEPT";
    case 3: return type == KV5 ? "RESPONSE" : (type == KV4 || type == SRP) ? "CHALLENGE" : "UNKNOWN";
    case 4: return type == KV5 ? "FORWARD" : (type == KV4 || type == SRP) ? "RESPONSE" : "UNKNOWN";
    case 5: return type == KV5 ? "FORWARD_ACCEPT" : type == SRP ? "FORWARD" : "UNKNOWN";
    case 6: return type == KV5 ? "FORWARD_REJECT" : type == SRP ? "FORWARD_ACCEPT" : "UNKNOWN";
    case 7: return type == KV5 ? "TLS_VERIFY" : type == SRP ? "FORWARD_REJECT" : "UNKNOWN";
    case 8: return type == SRP ? "EXP" : "UNKNOWN";
    case 9: return type == SRP ? "PARAMS" : "UNKNOWN";
    default: return "UNKNOWN";
    }
}

// Appends the decoded leading words of d[0..n) to out; the bytes they used.
int sbwords(int opt, const unsigned char *d, int n, std::string &out) {
    // A window size is bare numbers with no leading code word, so nothing is consumed and the
    // caller dumps its four bytes.
    if (n <= 0 || opt == TELOPT_NAWS) return 0;
    auto add = [&](const char *w) { out += w, out += ' '; };
    int c = d[0];
    // Limits how many words a long list may add to a trace line. Bytes past the limit are not
    // counted as used, so the caller still accounts for them.
    constexpr int MAXWORDS = 15;   // besides the first
    switch (opt) {
    case TELOPT_LFLOW: add(word(w_lflow, NW(w_lflow), c)); return 1;
    case TELOPT_NEWENVIRON: add(word(w_env, NW(w_env), c)); return 1;
    case TELOPT_COMPORT:
        // The S_ words sit 100 above the plain ones: code 101 looks up index 1 and gives
        // S_SET-BAUDRATE, while code 1 gives SET-BAUDRATE.
        add(c >= 100 ? word(w_comport_s, NW(w_comport_s), c - 100) : word(w_comport, NW(w_comport), c));
        return 1;
    case TELOPT_START_TLS: add(word(w_starttls, NW(w_starttls), c)); return 1;
    case TELOPT_TOLVEX: add(word(w_tolvex, NW(w_tolvex), c)); return 1;
    case TELOPT_FORWARD_X: add(word(w_fwdx, NW(w_fwdx), c)); return 1;
    case TELOPT_AUTHENTICATION: {
        add(word(w_auth, NW(w_auth), c));
        int i = 1;
        // IS and REPLY carry one type, one mode and then a code whose meaning depends on the type.
        // Each step checks i against n, since the peer may stop after any byte.
        if (c == 0 || c == 2) {
            if (i < n) add(word(authtype_names, 17, d[i])), i++;
            if (i < n) add(word(authmode_names, 32, d[i])), i++;
            // An IS for type 0 has no code after its pair, so whatever follows is left to the
            // count. Reading d[1] is in bounds, because i below n here means that at least the
            // type byte came before.
            if (i < n && !(c == 0 && d[1] == 0)) add(authsub(d[1], d[i], c == 0)), i++;
        } else if (c == 1) {
            // SEND lists type and mode pairs. Two words go in per turn, so with a limit of 15 the
            // loop stops after 7 pairs, at w = 14. An odd last byte is left over as unused.
            for (int w = 0; i + 1 < n && w + 2 <= MAXWORDS; i += 2, w += 2) {
                if (d[i] < 17) {
                    add(authtype_names[d[i]]);
                    add(word(authmode_names, 32, d[i + 1]));
                } else {
                    char a[40];
                    // The raw numbers are shown beside the words here, as a type outside the name
                    // table could not be told from another otherwise.
                    std::snprintf(a, sizeof a, "UNKNOWN=%d %s=%d", d[i], word(authmode_names, 32, d[i + 1]),
                                  d[i + 1]);
                    add(a);
                }
            }
        }
        return i;
    }
    case TELOPT_ENCRYPTION: {
        add(word(w_enc, NW(w_enc), c));
        int i = 1;
        if (c == 0 || c == 2) {
            if (i < n) add(word(enctype_names, 12, d[i])), i++;
            if (i < n) add(word(w_fb64, NW(w_fb64), d[i])), i++;
        } else if (c == 1) {
            // SUPPORT is a plain list of type bytes, so one word is added for each byte up to the
            // limit.
            for (int w = 0; i < n && w < MAXWORDS; i++, w++) add(word(enctype_names, 12, d[i]));
        }
        return i;
    }
    default: add(word(w_generic, NW(w_generic), c)); return 1;
    }
}

// A non-empty `how` means that the caller has already worded the leading code and passes d from
// behind it, so no words are decoded here. tn_sb() does this for the pieces of a long FORWARD-X
// DATA.
void trace_rcvd(int opt, const unsigned char *d, int n, const char *tail, const char *how = "") {
    if (!tn_tracing()) return;
    std::string words;
    int used = *how ? 0 : sbwords(opt, d, n, words);
    int len = std::snprintf(sbmsg, sizeof sbmsg, "TELNET RCVD SB %s %s%s", telopt_name(opt), how, words.c_str());
    if (len >= static_cast<int>(sizeof sbmsg)) len = sizeof sbmsg - 1;
    // X11 data (which may carry a cookie) shows its channel and a count only.
    const int keep = opt == TELOPT_FORWARD_X && n - used > 2 && (*how || d[0] == 3) ? 2 : 0;
    if ((opt == TELOPT_AUTHENTICATION && n - used > 0) || keep) {
        // Authentication data (tickets, replies) are shown as a count, never dumped.
        tn_hex(sbmsg, sizeof sbmsg, d + used, keep);
        char count[32];
        std::snprintf(count, sizeof count, "<%d bytes> ", n - used - keep);
        vxstrncat(sbmsg, count, sizeof sbmsg);
    } else {
        tn_hex(sbmsg, sizeof sbmsg, d + used, n - used);
    }
    vxstrncat(sbmsg, tail, sizeof sbmsg);
    tn_trace(sbmsg, opt);
}

// ---- Framing ----------------------------------------------------------------------------

// IAC SB opt payload IAC SE with every 255 doubled: the framed bytes, or empty
// when they would not fit TN_SBSIZ.
std::string frame(int opt, const unsigned char *p, int n) {
    // The opening bytes are put in undoubled, and so are the closing two below; only payload bytes
    // equal to 255 are doubled, which is how the reader tells data from the end marker.
    std::string f = {static_cast<char>(TN_IAC), static_cast<char>(TN_SB), static_cast<char>(opt)};
    for (int i = 0; i < n; i++) {
        f += static_cast<char>(p[i]);
        if (p[i] == TN_IAC) f += static_cast<char>(TN_IAC);
    }
    f += static_cast<char>(TN_IAC);
    f += static_cast<char>(TN_SE);
    // The size is tested after doubling, so a payload of 255s reaches the limit at about half the
    // length of ordinary text. The empty string is a clear sign of refusal, since a real frame has
    // at least 5 bytes.
    if (f.size() > static_cast<size_t>(TN_SBSIZ)) f.clear();
    return f;
}

// 1 written, -1 too long or a short write.
int sbsend(int opt, const unsigned char *p, int n) {
    std::string f = frame(opt, p, n);
    if (f.empty()) {
        dodebug(DEB_NUM, "Unable to Send TELNET SB - data too long", nullptr, opt);
        return -1;
    }
    int len = static_cast<int>(f.size());
    // A partial write counts as failure, because the peer would be left inside an unfinished
    // subnegotiation and take later bytes as part of it.
    return ttol(f.data(), len) < len ? -1 : 1;
}
int sbsend(int opt, const std::string &p) {
    return sbsend(opt, reinterpret_cast<const unsigned char *>(p.data()), static_cast<int>(p.size()));
}

// The size a payload byte takes framed.
int framed(unsigned char b) { return b == TN_IAC ? 2 : 1; }

// Sending is allowed: a Telnet line, the option on for the side that sends,
// no START-TLS FOLLOWS of ours outstanding.
bool may_send(int opt, int peer) {
    // After our FOLLOWS the next bytes on the line belong to the TLS handshake, so a Telnet
    // message in between would break it.
    if (!tn_isline() || telopt_states[TELOPT_START_TLS].me_follows) return false;
    const telopt_state &t = telopt_rec(opt);
    // `peer` picks whose side of the option counts: 0 asks whether we have it on, as for
    // TERMINAL-TYPE, and 1 whether the other end has, as when tn_sndfwdx() sends SCREEN.
    return peer ? t.u : t.me;
}

void trace_sent(const std::string &text, int opt) {
    // Leaving early saves the formatting when nothing is traced. The text goes into sbmsg_out, so
    // a trace of something sent cannot overwrite a received one in sbmsg.
    if (!tn_tracing()) return;
    std::snprintf(sbmsg_out, sizeof sbmsg_out, "TELNET SENT SB %s %s IAC SE", telopt_name(opt), text.c_str());
    tn_trace(sbmsg_out, opt);
}

// The NEW-ENVIRONMENT list as a trace shows it.
std::string envtext(const unsigned char *d, int n) {
    std::string t;
    for (int i = 0; i < n; i++) {
        switch (d[i]) {
        case NE_VAR: t += " VAR "; break;
        case NE_VALUE: t += " VALUE "; break;
        case NE_USERVAR: t += " USERVAR "; break;
        case TN_IAC: t += " IAC "; break;
        case NE_ESC:
            t += " ESC ";
            // The byte after ESC is taken here and shown in hex, so that an escaped 0 to 3 is not
            // mistaken for VAR, VALUE, ESC or USERVAR on the next turn.
            if (i + 1 < n) t += vxctox(d[++i], 0);
            break;
        default: t += static_cast<char>(d[i]);
        }
    }
    return t;
}

// ---- Terminal types -----------------------------------------------------------------------

// A name a server may put into TERM: letters, digits and "-+._", not
// beginning with ".", so that it can never name a path or an escape.
bool ttype_ok(const char *s) {
    // An empty name is refused as well, which also covers a TERMINAL-TYPE IS with nothing after
    // it.
    if (!*s || *s == '.') return false;
    for (; *s; s++)
        if (!std::isalnum(static_cast<unsigned char>(*s)) && !std::strchr("-+._", *s)) return false;
    return true;
}

// TERMINAL-TYPE IS received by a server.
int ttype_is(const unsigned char *d, int n) {
    char name[40];
    int k = 0;
    // Stops at 39 characters to leave room for the closing zero. A longer name is cut, and the cut
    // name is what gets checked and stored.
    for (int i = 0; i < n && d[i] != TN_IAC && k < 39; i++) name[k++] = static_cast<char>(d[i]);
    name[k] = '\0';
    // Lowered before both the check and the comparison below, so that VT220 and vt220 count as the
    // same type.
    vxlower(name);
    if (!ttype_ok(name)) {
        dodebug(DEB_TEXT, "TELNET TERMINAL-TYPE refused", name);
        // A refused name does not end the matter: the client is asked for the next type on its
        // list, until tn_ttype_ask() reaches its limit.
        return tn_ttype_ask();
    }
    const char *prev = std::getenv("TERM");
    // Worked out before setenv(), which may invalidate the pointer getenv() returned. A name equal
    // to the present TERM is taken as the end of the client's list, as clients repeat their last
    // type there.
    bool repeated = prev && !std::strcmp(prev, name);
    setenv("TERM", name, 1);
    // Asks again only for a name that is new and that tn_termknown() answers with 0. Without the
    // repeat test a client with one unknown type would be asked over and over up to the limit.
    if (!repeated && tn_termknown(name) == 0) return tn_ttype_ask();
    return 0;
}

// ---- NEW-ENVIRONMENT --------------------------------------------------------------------

struct envvar {
    int type;                // VAR or USERVAR
    std::string name, value;
};

// Appends the variable unless it is there already or would not fit the frame.
void envadd(std::vector<envvar> &sel, int &room, int type, const std::string &name,
            const std::string &value) {
    if (value.empty()) return;
    // The first entry with a given type and name wins. A request may name USER and also ask for
    // the whole list, and the variable must still go out once.
    for (const auto &v : sel)
        if (v.type == type && v.name == name) return;
    int need = 2;   // type and VALUE
    for (const std::string *s : {&name, &value})
        for (unsigned char b : *s) need += (b <= NE_USERVAR ? 1 : 0) + framed(b);
    // A variable that is too big is passed over without using up room, so a smaller one after it
    // can still go.
    if (need > room) return;
    room -= need;
    sel.push_back({type, name, value});
}

void envwellknown(std::vector<envvar> &sel, int &room, const std::string &want) {
    std::string user = uidbuf;
    if (vx_lcname)
        for (char &c : user) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // With FORWARD-X on at the other end no DISPLAY is reported; tn_sxdisploc() makes the same
    // choice. envadd() then drops the empty value.
    const char *disp = telopt_states[TELOPT_FORWARD_X].u ? nullptr : tn_get_display();
    const std::pair<const char *, std::string> known[] = {
        {"USER", user},
        {"JOB", tn_env_job},
        {"ACCT", tn_env_acct},
        {"PRINTER", tn_env_prnt},
        {"SYSTEMTYPE", tn_env_sys ? tn_env_sys : ""},
        {"DISPLAY", disp ? disp : ""},
    };
    // An empty `want` stands for a request without a name and offers the whole table; otherwise
    // the name must match exactly, case included.
    for (const auto &[n, v] : known)
        if (want.empty() || want == n) envadd(sel, room, NE_VAR, n, v);
}

void envuser(std::vector<envvar> &sel, int &room, const std::string &want) {
    // The user's own variables go in ahead of the built-in ones below, so by the duplicate rule in
    // envadd() a LOCATION set here takes the place of tn_loc.
    for (const auto &u : tn_env_uservar)
        if (u.name && u.value && (want.empty() || want == u.name)) envadd(sel, room, NE_USERVAR, u.name, u.value);
    if (tn_sfu) {
        if (want.empty() || want == "SFUTLNTVER") envadd(sel, room, NE_USERVAR, "SFUTLNTVER", "2");
        if (want.empty() || want == "SFUTLNTMODE") envadd(sel, room, NE_USERVAR, "SFUTLNTMODE", "console");
    }
    if (tn_loc && (want.empty() || want == "LOCATION")) envadd(sel, room, NE_USERVAR, "LOCATION", tn_loc);
}

void envput(std::string &out, const std::string &s) {
    for (unsigned char b : s) {
        // Bytes 0 to 3 would read as VAR, VALUE, ESC or USERVAR, so each gets an ESC in front.
        // Doubling 255 is not done here but in frame(), and doing it twice would corrupt the
        // value.
        if (b <= NE_USERVAR) out += static_cast<char>(NE_ESC);
        out += static_cast<char>(b);
    }
}

// START-TLS FOLLOWS received: the connection goes on inside TLS, negotiating
// again without START-TLS and ENCRYPTION.  -3 when it was closed.
int starttls_follows() {
    telopt_state &st = telopt_states[TELOPT_START_TLS];
    telopt_state &en = telopt_states[TELOPT_ENCRYPTION];
    st.u_follows = 1;
    // The default modes, not the current ones, are changed, and those of the role we play, because
    // tn_ini() below negotiates afresh. The old settings are kept in `saved`, since the refusal is
    // meant for this one negotiation.
    int *modes[4] = {sstelnet ? &st.def_server_me_mode : &st.def_me_mode,
                     sstelnet ? &st.def_server_u_mode : &st.def_u_mode,
                     sstelnet ? &en.def_server_me_mode : &en.def_me_mode,
                     sstelnet ? &en.def_server_u_mode : &en.def_u_mode};
    int saved[4];
    for (int i = 0; i < 4; i++) {
        saved[i] = *modes[i];
        *modes[i] = TN_NG_RF;
    }
    auto restore = [&](int from, int to) {
        for (int i = from; i < to; i++) *modes[i] = saved[i];
    };
    auto close = [&]() {
        ttclos(0);
        whyclosed = 2;
        ttnproto = NP_TELNET;
        if (tn_endhook) tn_endhook();
        return -3;
    };
    ttnproto = NP_TLS;
    // Negotiation starts over inside TLS, so the marks of the one held in clear are taken back
    // before tn_ini() is called.
    tn_init = tn_begun = 0;
    // The handshake writes the socket itself: Telnet bytes gathered before it go first.
    if (ttoflush() < 0) return close();
    int x = netsecops.tls_negotiate();
    if (x >= 0) {
        if (netsecops.auth_valid() == 4) {
            telopt_state &a = telopt_states[TELOPT_AUTHENTICATION];
            // With the TLS step having left a validity of 4, a server no longer insists on or asks
            // for the AUTHENTICATION option but merely accepts it.
            a.def_server_me_mode = a.def_server_u_mode = TN_NG_AC;
        }
        ttnproto = NP_TELNET;
        int r = tn_ini();
        // Restored after tn_ini(), not before, or START-TLS and ENCRYPTION would be offered again
        // within TLS.
        restore(0, 4);
        // A failed start of negotiation is an error only when the line is gone as well; if ttchk()
        // still finds it up, the session goes on.
        if (r < 0) return ttchk() < 0 ? -1 : 0;
        return 0;
    }
    if (sstelnet) {
        vxxprintf("TLS failed:  Disconnecting.\n");
        restore(0, 4);
        return close();
    }
    vxxprintf("TLS failed:  Disconnecting...\n");
    // Never again in clear on its own: what was to be protected would cross unprotected
    // without the user having said so.
    vxxprintf("?TLS negotiation failed; not reconnecting without TLS (SET TELOPT START-TLS REFUSED to connect in clear)\n");
    restore(0, 4);
    return close();
}

}  // namespace

// ---- Reading --------------------------------------------------------------------------------

namespace {
// Reads to the IAC SE (or IAC DONT) that ends a subnegotiation: 0, or negative from readfn.
int sbskip(int (*readfn)(int), bool logdeb) {
    for (bool iac = false;;) {
        int c = tn_nextbyte(readfn);
        if (c < 0) return c;
        if (logdeb) logchar(static_cast<char>(c));
        if (iac && (c == TN_SE || c == TN_DONT)) return 0;
        // A second IAC clears the flag, so 255 255 240 is a data byte 255 followed by a data byte
        // 240 and not the end. Without this a doubled 255 before a 240 would stop the skipping too
        // early.
        iac = !iac && c == TN_IAC;
    }
}
}  // namespace

// Returns 1 with `sb` filled and *len counting the closing IAC SE, 0 when the subnegotiation was
// dropped, and the negative result of the read when that fails. *len is set only when 1 is
// returned.
int tn_sb(int opt, int *len, int (*readfn)(int)) {
    const bool logdeb = seslog && sessft == 99;
    int n = 0;
    bool dont = false;
    for (;;) {
        int c = tn_nextbyte(readfn);
        if (c < 0) return c;
        if (logdeb) logchar(static_cast<char>(c));
        // An IAC is judged by the byte after it: SE or DONT ends the data, and a second IAC means
        // one data byte 255, for which c still holds the right value when it is stored below.
        if (c == TN_IAC) {
            int d = tn_nextbyte(readfn);
            if (d < 0) return d;
            if (logdeb) logchar(static_cast<char>(d));
            if (d == TN_SE || d == TN_DONT) {
                dont = d == TN_DONT;
                break;
            }
            if (d != TN_IAC) {
                dodebug(DEB_NUM, "TELNET Subnegotiation prematurely broken", nullptr, opt);
                if (tn_deb || debses) {
                    char m[96];
                    std::snprintf(m, sizeof m, "TELNET %s Subnegotiation prematurely broken", telopt_name(opt));
                    tn_debug(m);
                }
                return 0;
            }
        }
        // Two places are held back for the IAC SE added at the end. The byte in hand, doubled or
        // not, has been read completely, so sbskip() can start with no IAC pending.
        if (n >= TN_SBSIZ - 2) {
            // What does not fit is still the subnegotiation's, never typed input: all
            // of it is passed over up to its end and the whole of it is ignored.
            dodebug(DEB_NUM, "TELNET Subnegotiation too long, discarded", nullptr, opt);
            if (tn_deb || debses) {
                char m[96];
                std::snprintf(m, sizeof m, "TELNET %s Subnegotiation too long, discarded", telopt_name(opt));
                tn_debug(m);
            }
            return sbskip(readfn, logdeb);
        }
        sb[n++] = static_cast<unsigned char>(c);
        // Long FORWARD-X DATA goes on in pieces that keep DATA and the channel.
        if (opt == TELOPT_FORWARD_X && sb[0] == 3 && n > TN_SBSIZ - 5) {
            sb[n] = TN_IAC;
            sb[n + 1] = TN_SE;
            trace_rcvd(opt, sb + 1, n - 1, " IAC SE", "DATA(buffer-full) ");
            if (fwdx_tn_sb(sb, n + 2) < 0) dodebug(DEB_LABEL, "fxdx_tn_sb() failed");
            // The first three bytes, the DATA code and the two channel bytes, stay in place, so
            // the next piece is a complete message for the same channel.
            n = 3;
        }
    }
    if (dont) {
        dodebug(DEB_LABEL, "TELNET Subnegotiation error - used DONT instead of SE!");
        // Such an ending is reported but the data are still used, as the end of the subnegotiation
        // is clear enough.
        if (tn_deb || debses) tn_debug("TELNET Subnegotiation error - used DONT instead of SE!");
    }
    sb[n] = TN_IAC;
    sb[n + 1] = TN_SE;
    *len = n + 2;
    trace_rcvd(opt, sb, n, dont ? " IAC DONT" : " IAC SE");
    return 1;
}

// ---- Handling ---------------------------------------------------------------------------------

void tn_sbreset() { ttype_asks = 0; }

int tn_ttype_ask() {
    // Reaching the limit is no error: the last type stored in TERM simply stands. Without it a
    // client that never repeats a name could keep the exchange going for good.
    if (ttype_asks >= MAXTTYPEASKS) return 0;
    ttype_asks++;
    if (tn_ssbopt(TELOPT_TTYPE, 1, nullptr, 0) < 0) return -1;
    telopt_states[TELOPT_TTYPE].unanswered_sb = 1;
    return 0;
}

int tn_sbhandle(int opt, int len) {
    const int n = len - 2;   // the data, without the closing IAC SE
    if (n < 0) return 0;
    // Once we have sent FOLLOWS, anything but START-TLS itself belongs to the clear session being
    // left and is ignored.
    if (telopt_states[TELOPT_START_TLS].me_follows && opt != TELOPT_START_TLS) return 0;
    if (!telopt_known(opt)) {
        dohexdump("unknown telnet subnegotiation", reinterpret_cast<const char *>(sb), len);
        return 0;
    }
    telopt_state &t = telopt_rec(opt);
    if (!t.me && !t.u) {
        dohexdump("telnet option not negotiated", reinterpret_cast<const char *>(sb), len);
        // Data for an option that is on at neither end are dropped. With tn_sb_bug set, an
        // unanswered WILL or DO of ours is taken as accepted instead, for peers that send the data
        // ahead of their answer, unless the mode refuses the option.
        if (!tn_sb_bug) return 0;
        char m[128];
        if (t.unanswered_will && t.me_mode != TN_NG_RF) {
            t.unanswered_will = t.me_opp = 0;
            t.me = 1;
            std::snprintf(m, sizeof m, "TELNET DO %s(implied by receipt of SB - protocol error ignored)",
                          telopt_name(opt));
        } else if (t.unanswered_do && t.u_mode != TN_NG_RF) {
            t.unanswered_do = t.u_opp = 0;
            t.u = 1;
            std::snprintf(m, sizeof m, "TELNET WILL %s (implied by receipt of SB - protocol error ignored)",
                          telopt_name(opt));
        } else {
            return 0;
        }
        tn_trace(m, opt);
    }
    telopt_rec(opt).unanswered_sb = 0;
    // -1 stands for an empty subnegotiation. It matches no code below, so the cases that test for
    // 0 or 1 may count on at least one byte and n - 1 is not negative there.
    const int code = n > 0 ? sb[0] : -1;
    const bool srv = sstelnet || inserver;
    int r = 0;
    switch (opt) {
    case TELOPT_SNDLOC: {
        std::string loc(reinterpret_cast<const char *>(sb), static_cast<size_t>(n));
        dodebug(DEB_TEXT, "TELNET Send-Location", loc.c_str());
        return 0;
    }
    case TELOPT_TTYPE:
        // Direction is checked along with the code: SEND is answered only by a client and IS is
        // believed only by a server.
        if (code == 1 && !srv) {
            // While answers are being held back only a mark is made; tn_sdsb() sends the answer
            // later, from the values that hold at that time.
            if (tn_defer_sb()) telopt_rec(opt).need_to_send = 1;
            else r = tn_sttyp();
        } else if (code == 0 && srv) {
            r = ttype_is(sb + 1, n - 1);
        }
        break;
    case TELOPT_NAWS:
        // A window size is two 16-bit numbers, nothing else.
        if (srv && n == 4) {
            // High byte first: 0 120 0 40 gives 120 columns by 40 rows. A zero means that the
            // client does not know the size, so 80 or 24 takes its place.
            int w = sb[0] << 8 | sb[1], h = sb[2] << 8 | sb[3];
            tn_setwinsize(w ? w : 80, h ? h : 24);
        }
        return 0;
    case TELOPT_XDISPLOC:
        if (code == 1) {
            if (tn_defer_sb()) telopt_rec(opt).need_to_send = 1;
            else r = tn_sxdisploc();
        } else if (code == 0) {
            std::string d(reinterpret_cast<const char *>(sb + 1), static_cast<size_t>(n - 1));
            dodebug(DEB_TEXT, "TELNET SB XDISPLOC IS", d.c_str());
        }
        break;
    case TELOPT_AUTHENTICATION: {
        if (netsecops.sb_auth(sb, len) >= 0) {
            // More messages are still to come, so nothing that depends on the outcome may be done
            // yet.
            if (netsecops.auth_in_progress()) return 0;
            if (authentication_version == 7) {
                telopt_state &e = telopt_states[TELOPT_ENCRYPTION];
                e.me_mode = e.u_mode = TN_NG_RF;
            }
            telopt_state &e = telopt_states[TELOPT_ENCRYPTION];
            // An encryption SUPPORT that had to wait for authentication goes out now. The mark is
            // cleared first so that it is sent once.
            if (e.need_to_send) {
                e.need_to_send = 0;
                netsecops.enc_send_support();
            }
            return 0;
        }
        telopt_state &a = telopt_rec(opt);
        // From here on authentication has failed. The side that counts is the client's, which is u
        // for a server and me for a client; where it is required the connection ends instead of
        // going on without it.
        if ((sstelnet && a.u_mode == TN_NG_MU) || (!sstelnet && a.me_mode == TN_NG_MU)) return tn_close();
        // Requesting becomes accepting, so that switching the option off below does not lead to
        // our asking for it again.
        if (a.me_mode == TN_NG_RQ) a.me_mode = TN_NG_AC;
        if (a.u_mode == TN_NG_RQ) a.u_mode = TN_NG_AC;
        // A client that answered IS NULL NULL has told the server; a WONT after it
        // leaves some servers waiting for good.
        if (a.me && !(auth_null_sent && !sstelnet) && tn_req(opt, 0, 0) < 0) return -1;
        // The record is looked up anew because tn_req() may have changed the state in the
        // meantime.
        if (telopt_rec(opt).u && tn_req(opt, 1, 0) < 0) return -1;
        return tn_no_encrypt();
    }
    case TELOPT_ENCRYPTION: {
        if (netsecops.sb_encrypt(sb, len) >= 0) return 0;
        telopt_state &e = telopt_rec(opt);
        // Unlike authentication, encryption required in either direction is enough to close the
        // connection.
        if (e.me_mode == TN_NG_MU || e.u_mode == TN_NG_MU) return tn_close();
        if (e.me_mode == TN_NG_RQ) e.me_mode = TN_NG_AC;
        if (e.u_mode == TN_NG_RQ) e.u_mode = TN_NG_AC;
        if (e.me && tn_req(opt, 0, 0) < 0) return -1;
        if (telopt_rec(opt).u && tn_req(opt, 1, 0) < 0) return -1;
        return 0;
    }
    case TELOPT_NEWENVIRON:
        if (code == 1) {
            if (srv) return 0;
            if (tn_defer_sb()) {
                telopt_state &e = telopt_rec(opt);
                // A newer request replaces one still waiting; the old copy is owned by the record
                // and must be freed first.
                std::free(e.env_req);
                e.env_reqlen = n;   // the list and the IAC after it
                // The copy is needed because `sb` will be reused before tn_sdsb() runs. Its n
                // bytes are the n - 1 after the SEND code plus one IAC: for SEND VAR n is 2, and
                // the copy holds VAR and IAC.
                e.env_req = static_cast<char *>(std::malloc(static_cast<size_t>(n)));
                if (e.env_req) {
                    std::memcpy(e.env_req, sb + 1, static_cast<size_t>(n - 1));
                    e.env_req[n - 1] = static_cast<char>(TN_IAC);
                    e.need_to_send = 1;
                } else {
                    e.env_reqlen = 0;
                }
                return 0;
            }
            // Length n from sb + 1 takes in the IAC of the closing pair, which is where the list
            // parser stops.
            r = tn_snenv(sb + 1, n);
        } else if (code == 0 || code == 2) {
            dodebug(DEB_LABEL, code == 0 ? "tn_doop NEW-ENV SB IS" : "tn_doop NEW-ENV SB INFO");
            if (srv) r = tn_rnenv(sb + 1, n);
        }
        break;
    case TELOPT_COMPORT:
        // The length passed differs by handler: this one gets the data alone, while FORWARD-X and
        // the security handlers get len with the closing IAC SE.
        return tnc_tn_sb(sb, n);
    case TELOPT_START_TLS:
        // Returned directly, so that the -3 of a closed connection reaches the caller; the common
        // exit at the end would turn it into -1.
        return code == 1 ? starttls_follows() : 0;
    case TELOPT_TOLVEX:
        return ztv_tn_sb(sb, n);
    case TELOPT_FORWARD_X:
        // A bad X11 message costs its channel at most, never the connection.
        if (fwdx_tn_sb(sb, len) < 0) dodebug(DEB_LABEL, "fxdx_tn_sb() failed");
        return 0;
    default:
        return 0;
    }
    // Senders give 1 for a message written and 0 for nothing to send; to the caller both are plain
    // success.
    return r < 0 ? -1 : 0;
}

// ---- Sending ------------------------------------------------------------------------------------

int tn_ssbopt(int opt, int qual, const unsigned char *data, int len) {
    if (!tn_isline()) return 0;
    // A null `data` is fine with length 0, as tn_ttype_ask() passes it for a message that is just
    // its qualifier.
    if (!telopt_known(opt) || len < 0 || (len > 0 && !data)) return -1;
    // Nothing is sent while our FOLLOWS is outstanding. The result then tells just whether the
    // line is still up.
    if (telopt_states[TELOPT_START_TLS].me_follows) return ttchk() < 0 ? -1 : 1;
    std::string p(1, static_cast<char>(qual));
    if (len > 0) p.append(reinterpret_cast<const char *>(data), static_cast<size_t>(len));
    // Framed once only to learn whether it fits, so that a message too long to send does not show
    // up in the trace as sent.
    if (frame(opt, reinterpret_cast<const unsigned char *>(p.data()), static_cast<int>(p.size())).empty()) {
        dodebug(DEB_NUM, "Unable to Send TELNET SB - data too long", nullptr, opt);
        return -1;
    }
    if (tn_tracing()) {
        if (opt == TELOPT_START_TLS && qual == 1) {
            trace_sent("FOLLOWS", opt);
        } else if (opt == TELOPT_TTYPE && qual == 1) {
            trace_sent("SEND", opt);
        } else if (opt == TELOPT_NEWENVIRON) {
            trace_sent(std::string(word(w_env, NW(w_env), qual)) + envtext(data, len), opt);
        } else {
            // Data of other options are not spelled out; the trace shows the qualifier in hex and
            // a placeholder.
            trace_sent(std::string(vxctox(qual, 0)) + " <data>", opt);
        }
    }
    return sbsend(opt, p);
}

int tn_sttyp() {
    if (!may_send(TELOPT_TTYPE, 0)) return 0;
    std::string name;
    if (tn_term && *tn_term) {
        name = tn_term;
    } else if (const char *e = std::getenv("TERM")) {
        name = e;
        // A name from TERM is sent in capitals, the usual form on the wire, whereas one set in
        // tn_term goes out just as the user wrote it.
        for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The leading zero byte is the IS code. It is built with a count because a literal "\0" would
    // be taken as an empty string.
    std::string p = std::string(1, '\0') + name;
    if (name.empty() || frame(TELOPT_TTYPE, reinterpret_cast<const unsigned char *>(p.data()),
                              static_cast<int>(p.size())).empty()) {
        // A SEND must be answered even when there is no name or it is too long for a frame, since
        // the server may be waiting for the reply.
        name = "UNKNOWN";
        p = std::string(1, '\0') + name;
    }
    trace_sent("IS " + name, TELOPT_TTYPE);
    return sbsend(TELOPT_TTYPE, p);
}

int tn_sxdisploc() {
    if (!may_send(TELOPT_XDISPLOC, 0)) return 0;
    const char *disp = telopt_states[TELOPT_FORWARD_X].u ? nullptr : tn_get_display();
    // With no display to report, the option is switched off with a WONT in place of an answer.
    if (!disp) return tn_req(TELOPT_XDISPLOC, 0, 0) < 0 ? -1 : 0;
    std::string p = std::string(1, '\0') + disp;
    trace_sent(std::string("IS ") + disp, TELOPT_XDISPLOC);
    return sbsend(TELOPT_XDISPLOC, p);
}

int tn_sndloc() {
    if (!may_send(TELOPT_SNDLOC, 0)) return 0;
    std::string p;
    // Five bytes go to IAC SB, the option and IAC SE, as this option has no IS code. Charging each
    // byte at its framed size cuts a long location between characters and never between the two
    // halves of a doubled 255.
    int room = TN_SBSIZ - 5;
    for (const char *s = tn_loc ? tn_loc : ""; *s; s++) {
        room -= framed(static_cast<unsigned char>(*s));
        if (room < 0) break;
        p += *s;
    }
    trace_sent(p, TELOPT_SNDLOC);
    return sbsend(TELOPT_SNDLOC, p) < 0 ? -1 : 0;
}

int tn_snaws() {
    if (!may_send(TELOPT_NAWS, 0)) return 0;
    // Each dimension must fit 16 bits, and a negative or larger value would otherwise lose its
    // high bits in the casts below.
    auto clamp = [](int v) { return v < 0 ? 0 : v > 65535 ? 65535 : v; };
    int w = clamp(tt_cols), h = clamp(tt_rows);
    telopt_state &t = telopt_states[TELOPT_NAWS];
    // A size equal to the last one recorded is not sent again, so this can be called freely,
    // whether or not the window has changed.
    if (w == t.naws_w && h == t.naws_h) return 0;
    t.naws_w = w;
    t.naws_h = h;
    // High byte first: 300 columns become 1 and 44. A byte of 255, as for 255 columns, is doubled
    // later by frame().
    const unsigned char p[4] = {static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w),
                                static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h)};
    if (tn_tracing()) {
        std::snprintf(sbmsg_out, sizeof sbmsg_out, "TELNET SENT SB NAWS %d %d IAC SE", w, h);
        tn_trace(sbmsg_out, TELOPT_NAWS);
    }
    return sbsend(TELOPT_NAWS, p, 4) < 0 ? -1 : 0;
}

int tn_sndfwdx() {
    if (!may_send(TELOPT_FORWARD_X, 1)) return 0;
    int screen = 0;
    // The dot is looked for after the colon, so dots in the host name do not count: host.dom:0.1
    // gives screen 1. With no display, colon or dot it stays 0, and the mask fits it to the one
    // byte sent.
    if (const char *d = tn_get_display())
        if (const char *c = std::strchr(d, ':'))
            if (const char *dot = std::strchr(c, '.')) screen = std::atoi(dot + 1) & 0xff;
    const unsigned char p[2] = {0, static_cast<unsigned char>(screen)};
    trace_sent(std::string("SCREEN ") + vxctox(screen, 0), TELOPT_FORWARD_X);
    return sbsend(TELOPT_FORWARD_X, p, 2) < 0 ? -1 : 0;
}

int tn_snenv(const unsigned char *list, int len) {
    if (!list || len < 0) return -1;
    // The entries asked for, up to the IAC that ends the list.
    std::vector<envvar> ask;
    // First the request is split into entries, then the variables are chosen, and last they are
    // encoded. Testing for IAC lets the caller include the closing byte in len.
    for (int i = 0; i < len && list[i] != TN_IAC; i++) {
        unsigned char b = list[i];
        if (b == NE_VAR || b == NE_USERVAR) {
            ask.push_back({b, "", ""});
            continue;
        }
        if (b == NE_VALUE) {
            dodebug(DEB_LABEL, "TELNET Subnegotiation error - VALUE in SEND");
            if (tn_deb || debses) tn_debug("TELNET Subnegotiation error - VALUE in SEND");
            // A VALUE has no place in a request, so the whole of it is left unanswered but the
            // connection goes on.
            return 0;
        }
        if (b == NE_ESC) {
            if (++i >= len) break;
            // The escaped byte is taken as part of the name even when its value is that of VAR or
            // VALUE.
            b = list[i];
        }
        // Bytes before the first VAR or USERVAR have no entry to join and are dropped. Names are
        // cut at 16 bytes, which bounds what a peer can make us store.
        if (!ask.empty() && ask.back().name.size() < 16) ask.back().name += static_cast<char>(b);
    }
    std::vector<envvar> sel;
    int room = TN_SBSIZ - 6;   // IAC SB opt IS ... IAC SE
    // A bare SEND asks for everything, so both groups are offered, the well-known ones first as
    // room may run out.
    if (ask.empty()) {
        envwellknown(sel, room, "");
        envuser(sel, room, "");
    }
    for (size_t k = 0; k < ask.size(); k++) {
        const envvar &a = ask[k];
        if (a.type == NE_VAR) {
            envwellknown(sel, room, a.name);
            // A nameless VAR at the end of the list also brings in the user variables. In VAR
            // USERVAR the VAR is not last, and the USERVAR entry brings them instead.
            if (a.name.empty() && k + 1 == ask.size()) envuser(sel, room, "");
        } else {
            envuser(sel, room, a.name);
        }
    }
    std::string out;
    for (const envvar &v : sel) {
        out += static_cast<char>(v.type);
        envput(out, v.name);
        out += static_cast<char>(NE_VALUE);
        envput(out, v.value);
    }
    // The answer is sent even when nothing was selected: an IS with an empty list tells the server
    // not to wait.
    return tn_ssbopt(TELOPT_NEWENVIRON, 0, reinterpret_cast<const unsigned char *>(out.data()),
                     static_cast<int>(out.size()));
}

int tn_rnenv(const unsigned char *list, int len) {
    if (!list) return -1;
    if (len <= 0 || list[0] == TN_IAC) return 1;
    std::string name, value;
    bool invalue = false, have = false;
    auto done = [&]() {
        // Called at the start of each new entry and once after the loop, when name and value are
        // complete. Variables other than USER are read but have no effect.
        if (!have || name != "USER") return;
        const char *u = value.c_str();
        bool tlsok = false;
        // The user name differs from the one that reached validity 4, so the result goes back to 3
        // and returns to 4 only if tls_user_valid() accepts the new name. The comparison must come
        // before uidbuf is overwritten.
        if (netsecops.auth_valid() == 4 && std::strcmp(u, uidbuf)) {
            vxstrncpy(uidbuf, u, sizeof uidbuf);
            vxstrncpy(szUserNameRequested, u, sizeof szUserNameRequested);
            netsecops.auth_finished(3);
            if (netsecops.tls_user_valid(u)) netsecops.auth_finished(4);
            return;
        }
        vxstrncpy(szUserNameRequested, u, sizeof szUserNameRequested);
        vxstrncpy(uidbuf, u, sizeof uidbuf);
        tlsok = netsecops.tls_user_valid(u) != 0;
        if (tlsok) {
            vxstrncpy(szUserNameAuthenticated, u, sizeof szUserNameAuthenticated);
            netsecops.auth_finished(4);
        }
    };
    for (int i = 0; i < len && list[i] != TN_IAC; i++) {
        unsigned char b = list[i];
        if (b == NE_VAR || b == NE_USERVAR) {
            done();
            name.clear();
            value.clear();
            invalue = false;
            have = true;
            continue;
        }
        if (b == NE_VALUE) {
            invalue = true;
            continue;
        }
        if (b == NE_ESC) {
            if (++i >= len) break;
            b = list[i];
        }
        if (!have) continue;
        if (invalue) {
            // The limits of 64 and 16 bytes drop the excess without ending the entry. A name cut
            // to 16 bytes can still not be mistaken for USER.
            if (value.size() < 64) value += static_cast<char>(b);
        } else if (name.size() < 16) {
            name += static_cast<char>(b);
        }
    }
    // The last variable has no VAR after it to close it, so it is handled here; a lone USER entry
    // would otherwise be lost.
    done();
    return 0;
}

int tn_sdsb() {
    // Reads and clears the mark in one go, before the sender runs, so that each held answer is
    // tried once even if sending it fails.
    auto take = [](int opt) {
        telopt_state &t = telopt_rec(opt);
        int x = t.need_to_send;
        t.need_to_send = 0;
        return x != 0;
    };
    int r = 0;
    if (take(TELOPT_TTYPE) && tn_sttyp() < 0) r = -1;
    // The mark is cleared without being asked, because what decides here is whether a saved
    // request exists.
    take(TELOPT_NEWENVIRON);
    if (telopt_state &e = telopt_states[TELOPT_NEWENVIRON]; e.env_req) {
        char *req = e.env_req;
        int n = e.env_reqlen;
        // The saved request is taken out of the record before it is used, so the record never
        // points at the memory freed below.
        e.env_req = nullptr;
        e.env_reqlen = 0;
        // A failure is remembered in r but does not stop the rest, so the remaining held answers
        // are still tried.
        if (tn_snenv(reinterpret_cast<unsigned char *>(req), n) < 0) r = -1;
        std::free(req);
    }
    if (take(TELOPT_XDISPLOC) && tn_sxdisploc() < 0) r = -1;
    if (take(TELOPT_NAWS) && tn_snaws() < 0) r = -1;
    if (take(TELOPT_SNDLOC) && tn_sndloc() < 0) r = -1;
    // take() stands first on purpose: the mark is cleared on a client too, although only a server
    // sends the options.
    if (take(TELOPT_FORWARD_X) && sstelnet && fwdx_send_options() < 0) r = -1;
    if (take(TELOPT_COMPORT) && tn_sndcomport() < 0) r = -1;
    return r;
}

const char *tn_get_display() {
    // Shared by all calls, so a result may be overwritten by the next one; a caller that needs it
    // longer copies it. Nothing here is allocated for the caller to free.
    static char disp[256];
    if (tn_env_disp[0]) {
        const char *v = tn_env_disp;
        const char *colon = std::strchr(v, ':');
        if (!colon) {
            // A setting without a colon is taken as the display number alone: 1.0 becomes our
            // address followed by :1.0.
            std::snprintf(disp, sizeof disp, "%s:%s", myipaddr, v);
            return disp;
        }
        // These forms name the local machine and would point the remote host at itself. The host
        // part is replaced by our address and the rest is kept, so localhost:10.0 keeps display
        // 10.0.
        if (std::strstr(v, "localhost:") || std::strstr(v, "unix:") || std::strstr(v, "127.0.0.1:") ||
            !std::strncmp(v, "0:", 2) || v[0] == ':') {
            std::snprintf(disp, sizeof disp, "%s:%s", myipaddr, colon + 1);
            return disp;
        }
        return tn_env_disp;
    }
    // Without a setting, display 0.0 at our address is assumed, but only when XDISPLOC is on for
    // us or FORWARD-X for the peer; otherwise the callers get a null pointer and must allow for
    // it.
    if (telopt_states[TELOPT_XDISPLOC].me || telopt_states[TELOPT_FORWARD_X].u) {
        std::snprintf(disp, sizeof disp, "%s:0.0", myipaddr);
        return disp;
    }
    return nullptr;
}
