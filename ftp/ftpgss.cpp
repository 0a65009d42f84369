// GSSAPI for FTP (RFC 2228 with Kerberos 5): the ADAT exchange after AUTH GSSAPI, the
// sealing of commands, the unsealing of 631-633 replies, and the protected data buffers.
//
// Owned here: the security context, replaced by each exchange.  A token from the server is
// used only after its base64 decoded cleanly into a bounded buffer and the library
// accepted it; a reply or buffer that claims privacy must unseal with confidentiality.
#include "ftp/ftpsec.h"

#include "core/console.h"
#include "core/globals.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpprot.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "security/kerberos.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

namespace {

// Shared by the ADAT exchange and every later wrap or unwrap. It lasts after a successful exchange
// because commands, replies and data buffers all need it, and wrap returns -1 while it is
// GSS_C_NO_CONTEXT.
gss_ctx_id_t gcontext = GSS_C_NO_CONTEXT;
// Bounds both the base64 text and the decoded bytes of one token. Base64 turns 3 bytes into 4
// characters, so a token sent from a buffer of this size can hold at most 10240 / 4 * 3 = 7680 raw
// bytes.
constexpr int B64LEN = 10240;
// Tried in this order by ftp_gss_auth; errors that merely lead on to the next name stay quiet
// until the last entry.
constexpr const char *gss_trials[] = {"ftp", "host"};

void dropcontext() {
    OM_uint32 minor;
    if (gcontext != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &gcontext, GSS_C_NO_BUFFER);
    gcontext = GSS_C_NO_CONTEXT;
}

// Owns a buffer that the GSSAPI library allocated, so each early return releases it. Copying is
// disabled because two owners would release the same memory twice.
struct gbuf {
    gss_buffer_desc b{0, nullptr};
    gbuf() = default;
    gbuf(const gbuf &) = delete;
    gbuf &operator=(const gbuf &) = delete;
    ~gbuf() {
        OM_uint32 minor;
        if (b.value) gss_release_buffer(&minor, &b);
    }
};

// Wraps (seal) or unwraps in with the context; conf: confidentiality asked for, or (unwrap)
// required.  0 with out, -1 after the error was reported with what.
int wrap(bool seal, bool conf, const void *in, size_t n, std::string &out, const char *what) {
    if (gcontext == GSS_C_NO_CONTEXT) return -1;
    gss_buffer_desc ib{n, const_cast<void *>(in)};
    gbuf ob;
    OM_uint32 minor = 0, major;
    int state = 0;
    if (seal)
        major = gss_wrap(&minor, gcontext, conf ? 1 : 0, GSS_C_QOP_DEFAULT, &ib, &state, &ob.b);
    else
        major = gss_unwrap(&minor, gcontext, &ib, &ob.b, &state, nullptr);
    // Compared with GSS_S_COMPLETE rather than tested by GSS_ERROR, so that supplementary bits
    // such as GSS_S_DUPLICATE_TOKEN or GSS_S_OLD_TOKEN also count as failure.
    if (major != GSS_S_COMPLETE) {
        user_gss_error(major, minor, what);
        return -1;
    }
    // The library can complete a call without confidentiality, and state tells what was really
    // applied. When conf is false, either kind of message is accepted.
    if (conf && !state) {
        vxxfprintf(stderr, seal ? "GSSAPI didn't encrypt message\n"
                                : "GSSAPI: the server's message was not encrypted\n");
        return -1;
    }
    // Copied by length because wrapped data is binary and may contain NUL bytes; the copy must be
    // made before ob releases the library's memory.
    out.assign(static_cast<const char *>(ob.b.value), ob.b.length);
    return 0;
}

// Levels of 3 and above ask for encryption, lower ones for integrity protection only: level 2
// gives conf = false. dataunseal uses the same threshold, so both directions agree.
int dataseal(int level, const unsigned char *in, int n, std::string &out) {
    return wrap(true, level >= 3, in, static_cast<size_t>(n), out,
                level >= 3 ? "GSSAPI seal failed" : "GSSAPI sign failed");
}
int dataunseal(int level, const unsigned char *in, int n, std::string &out) {
    return wrap(false, level >= 3, in, static_cast<size_t>(n), out,
                level >= 3 ? "failed unsealing ENC message" : "failed unsealing MIC message");
}
const ftp_sealer gss_sealer = {dataseal, dataunseal};

// The channel bindings of the control connection (IPv4 only).
bool bindings(gss_channel_bindings_struct &cb, in_addr &me, in_addr &him) {
    if (krb5_d_no_addresses || myctladdr.ss_family != AF_INET || hisctladdr.ss_family != AF_INET)
        return false;
    me = reinterpret_cast<const sockaddr_in &>(myctladdr).sin_addr;
    him = reinterpret_cast<const sockaddr_in &>(hisctladdr).sin_addr;
    std::memset(&cb, 0, sizeof cb);
    cb.initiator_addrtype = GSS_C_AF_INET;
    // The structure stores pointers, not copies, so me and him must live as long as cb is used;
    // trial therefore declares them beside it, outside its loop. 4 is the length of an IPv4
    // address in bytes.
    cb.initiator_address = {4, &me};
    cb.acceptor_addrtype = GSS_C_AF_INET;
    cb.acceptor_address = {4, &him};
    return true;
}

void tgtfirst() {
    const char *realm = vx_krb5_realmofhost(ftp_user_host);
    if (!realm || !*realm || !krb5_autoget) return;
    std::string r = realm;
    std::string tgt = "krbtgt/" + r + "@" + r;
    if (tgt.size() > 255) return;
    if (vx_krb5_tkt_isvalid(nullptr, tgt.c_str()) == 1 || vx_krb5_is_tgt_valid()) return;
    vx_krb5_autoget_TGT(r.c_str());
}

// One service's exchange: 1 succeeded, 0 failed (try the next), -1 failed (stop).
int trial(const char *service, bool last) {
    std::string target = std::string(service) + "@" + ftp_user_host;
    if (ftp_deb) vxxfprintf(stderr, "Authenticating to <%s>...\n", target.c_str());
    gss_buffer_desc nb{target.size(), const_cast<char *>(target.c_str())};
    gss_name_t name = GSS_C_NO_NAME;
    OM_uint32 minor = 0;
    OM_uint32 major = gss_import_name(&minor, &nb, GSS_C_NT_HOSTBASED_SERVICE, &name);
    if (GSS_ERROR(major)) {
        user_gss_error(major, minor, "parsing name");
        vxxfprintf(stderr, "name parsed <%s>\n", target.c_str());
        return 0;
    }
    // Releases the imported name on every way out of the loop below.
    struct namehold {
        gss_name_t &n;
        ~namehold() {
            OM_uint32 m;
            gss_release_name(&m, &n);
        }
    } hold{name};
    gss_channel_bindings_struct cb;
    in_addr me{}, him{};
    const bool withcb = bindings(cb, me, him);
    // gss_init_sec_context takes an existing handle as an exchange to continue, so a context left
    // from an earlier login or service must go before the first call.
    dropcontext();
    std::string intoken;
    bool have_in = false;
    OM_uint32 flags = GSS_C_MUTUAL_FLAG | GSS_C_REPLAY_FLAG | (ftp_cfw ? GSS_C_DELEG_FLAG : 0);
    for (;;) {
        if (ftp_deb) vxxfprintf(stderr, "calling gss_init_sec_context\n");
        // Points into intoken, which therefore may change only after the library call; it is
        // reassigned at the end of the round. In the first round have_in is false and no input
        // token is passed.
        gss_buffer_desc ib{intoken.size(), intoken.data()};
        gbuf ob;
        major = gss_init_sec_context(&minor, GSS_C_NO_CREDENTIAL, &gcontext, name,
                                     const_cast<gss_OID>(gss_mech_krb5), flags, 0,
                                     withcb ? &cb : GSS_C_NO_CHANNEL_BINDINGS,
                                     have_in ? &ib : GSS_C_NO_BUFFER, nullptr, &ob.b, nullptr,
                                     nullptr);
        if (major != GSS_S_COMPLETE && major != GSS_S_CONTINUE_NEEDED) {
            if (last) user_gss_error(major, minor, "initializing context");
            dropcontext();
            return 0;
        }
        // The library may return a last token together with GSS_S_COMPLETE. The server still needs
        // it, so sending comes before the test for completion.
        if (ob.b.length) {
            unsigned char enc[B64LEN];
            int n = sizeof enc;
            kerror = radix_encode(static_cast<const unsigned char *>(ob.b.value), enc,
                                  static_cast<int>(ob.b.length), &n, 0);
            if (kerror) {
                vxxfprintf(stderr, "Base 64 encoding failed: %s\n", radix_error(kerror));
                return -1;
            }
            static char want[] = "ADAT=";
            // Set before the command as the prefix to look for in the reply. Afterwards the
            // pointer is read as the server's base64 text, or as null when there was none.
            reply_parse = want;
            int r = ftpcmd("ADAT", reinterpret_cast<char *>(enc), -1, -1, 0);
            if (r != 2) {
                reply_parse = nullptr;
                if (last) vxxfprintf(stderr, "GSSAPI ADAT failed\n");
                // A new AUTH GSSAPI must be answered with a 3xx reply before another service can
                // start its own ADAT exchange; otherwise -1 stops the trials.
                if (!connected || ftpcmd("AUTH", "GSSAPI", -1, -1, 0) != 3) {
                    vxxfprintf(stderr, "GSSAPI ADAT failed, AUTH restart failed\n");
                    return -1;
                }
                dropcontext();
                return 0;
            }
            if (!reply_parse) {
                vxxfprintf(stderr, "No authentication data received from server\n");
                // A reply without a token is enough once the context is complete; if the library
                // still wanted input, the exchange cannot go on.
                if (major == GSS_S_COMPLETE) {
                    vxxfprintf(stderr, "...but no more was needed\n");
                    return 1;
                }
                user_gss_error(major, minor, "no reply, huh?");
                return -1;
            }
            unsigned char dec[B64LEN];
            int dn = sizeof dec;
            kerror = radix_encode(reinterpret_cast<const unsigned char *>(reply_parse), dec,
                                  static_cast<int>(std::strlen(reply_parse)), &dn, 1);
            // Cleared only after the decoding, which reads through it.
            reply_parse = nullptr;
            if (kerror) {
                vxxfprintf(stderr, "Base 64 decoding failed: %s\n", radix_error(kerror));
                return -1;
            }
            intoken.assign(reinterpret_cast<char *>(dec), static_cast<size_t>(dn));
            have_in = true;
        }
        if (major == GSS_S_COMPLETE) return 1;
    }
}

}  // namespace

int vx_gssapi_is_installed() { return 1; }

// One status code can carry several messages: each call returns one, and ctx stays nonzero while
// more remain. A failing call ends the loop, as ctx might never reach zero. The text is printed by
// its length, since a GSSAPI buffer need not end in NUL.
void user_gss_error(unsigned major, unsigned minor, const char *text) {
    auto show = [](OM_uint32 code, int type, const char *label) {
        OM_uint32 ctx = 0, m;
        do {
            gss_buffer_desc msg{0, nullptr};
            if (GSS_ERROR(gss_display_status(&m, code, type, GSS_C_NULL_OID, &ctx, &msg))) break;
            vxxfprintf(stderr, "GSSAPI error %s: %.*s\n", label, static_cast<int>(msg.length),
                       static_cast<const char *>(msg.value));
            gss_release_buffer(&m, &msg);
        } while (ctx);
    };
    show(major, GSS_C_GSS_CODE, "major");
    show(minor, GSS_C_MECH_CODE, "minor");
    vxxfprintf(stderr, "GSSAPI error: %s\n", text ? text : "");
}

int ftp_gss_auth() {
    tgtfirst();
    int ok = 0;
    const int n = static_cast<int>(std::size(gss_trials));
    for (int i = 0; i < n && !ok; i++) {
        int r = trial(gss_trials[i], i == n - 1);
        // ok is still 0 here, so a hard stop takes the same failure path as running out of
        // services.
        if (r < 0) break;
        ok = r;
    }
    reply_parse = nullptr;
    if (!ok) {
        // A half-built context must not remain, as wrap tests only whether a handle exists.
        dropcontext();
        vxxfprintf(stderr, "GSSAPI authentication failed\n");
        return 0;
    }
    vxxprintf("GSSAPI authentication succeeded\n");
    // Static because auth_type keeps pointing at it after the return.
    static char mech[] = "GSSAPI";
    auth_type = mech;
    ftp_setsealer(&gss_sealer);
    return 1;
}

// The token is raw binary, not base64 text, and uses the same level threshold as the data buffers.
int ftp_gss_seal(const std::string &plain, int level, std::string &token) {
    return wrap(true, level >= 3, plain.data(), plain.size(), token,
                level >= 3 ? "gss_seal ENC didn't complete" : "gss_seal MIC didn't complete");
}

int sec_unseal_reply(int code, const char *b64, char *out, int size) {
    unsigned char dec[B64LEN];
    int n = sizeof dec;
    kerror = radix_encode(reinterpret_cast<const unsigned char *>(b64 ? b64 : ""), dec,
                          static_cast<int>(std::strlen(b64 ? b64 : "")), &n, 1);
    if (kerror) {
        vxxprintf("Can't decode base 64 reply %d (%s)\n\"%s\"\n", code, radix_error(kerror),
                  b64 ? b64 : "");
        return -1;
    }
    std::string plain;
    // 632 and 633 claim privacy: an integrity-only token under them is refused.
    if (wrap(false, code != 631, dec, static_cast<size_t>(n), plain, "failed unsealing reply") < 0)
        return -1;
    // The text ends at its NUL, and its own line end is dropped (ours is added).
    plain = plain.substr(0, plain.find('\0'));
    while (!plain.empty() && (plain.back() == '\n' || plain.back() == '\r')) plain.pop_back();
    // Longer text is cut to size bytes without an error.
    if (static_cast<int>(plain.size()) > size) plain.resize(static_cast<size_t>(size));
    std::memcpy(out, plain.data(), plain.size());
    // No NUL is written to out, so the caller must go by the returned length; 0 means an empty
    // text, not a failure.
    return static_cast<int>(plain.size());
}
