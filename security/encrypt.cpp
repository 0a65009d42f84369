// The Telnet ENCRYPT option engine, both roles: the types offered and agreed, the key
// handed to every type, each direction switched on and off, and the line layer's
// encrypt/decrypt calls.  A received subnegotiation is trusted for nothing: every
// handler checks the length it was given before reading a byte.  A direction's hook
// and type in the connection's kstream are set exactly while the engine runs that
// direction's cipher: every place that starts or ends one does both.
#include "security/encrypt.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "connect/telnet.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/keywords.h"
#include "security/authstate.h"
#include "security/k5telnet.h"

namespace {

constexpr int MAXKEYLEN = 64;

// The key ID in use for one direction. A keylen of 0 means none is agreed; dir is fixed at
// start-up and tells encrypt_keyid which mode and cipher the record belongs to.
struct keyid_info {
    unsigned char keyid[MAXKEYLEN];
    int keylen;
    int dir;
};

// Bit masks built with typemask. A type is usable when its support bit is set and its wont bit is
// not; the wont bits collect types withdrawn later in the connection.
unsigned i_support_encrypt, i_support_decrypt, i_wont_support_encrypt, i_wont_support_decrypt;
// The first is rebuilt from each SUPPORT list the peer sends; the second gains a bit with each IS
// for a type in 1..11.
unsigned remote_supports_decrypt, remote_supports_encrypt;
int encrypt_mode, decrypt_mode;
// A non-null pointer here is what counts as a running direction. The two modes above only remember
// the type, and outlive an END so that the direction can be resumed.
void (*encrypt_output)(unsigned char *, int);
int (*decrypt_input)(int);
// Cleared when a cipher reports failure on an IS or REPLY, so that the engine stops starting that
// direction by itself.
int autoencrypt = 1, autodecrypt = 1;
int havesessionkey;
int EncryptType;
kstream *EncryptKSGlobalHack;   // the connection's record, owned by the authentication state
int warned_weak;
keyid_info ki[2] = {{{}, 0, DIR_ENCRYPT}, {{}, 0, DIR_DECRYPT}};

// Type 1 gives bit 0 and type 3 gives 4. A type outside 1..31 gives 0, which fails the support
// tests and avoids an invalid shift.
constexpr unsigned typemask(int t) { return t >= 1 && t <= 31 ? 1u << (t - 1) : 0; }

// The restriction of the connection.  Automatic leaves out the 40-bit types: a user
// who wants one names it.
bool passes(int type) {
    if (EncryptType == 0) return type != 8 && type != 9;
    return EncryptType == type;
}

const encryption_entry *row_of(int type) {
    for (int i = 0; i < nencryptions; i++)
        if (encryptions[i].type == type) return &encryptions[i];
    return nullptr;
}

// Finds the cipher for our output: supported here, not withdrawn, and named in the peer's last
// SUPPORT list. Null means that the type must not be used now, even if it was chosen earlier.
const encryption_entry *findencryption(int type) {
    unsigned m = typemask(type);
    if (type <= 0 || !(i_support_encrypt & m) || (i_wont_support_encrypt & m) ||
        !(remote_supports_decrypt & m))
        return nullptr;
    return row_of(type);
}

// The mirror for our input. The remote mask is filled by encrypt_is, so a type is not found until
// the peer has sent an IS for it.
const encryption_entry *finddecryption(int type) {
    unsigned m = typemask(type);
    if (type <= 0 || !(i_support_decrypt & m) || (i_wont_support_decrypt & m) ||
        !(remote_supports_encrypt & m))
        return nullptr;
    return row_of(type);
}

void ks_set_output(int (*hook)(ks_block *), int type) {
    if (!EncryptKSGlobalHack) return;
    EncryptKSGlobalHack->encrypt = hook;
    EncryptKSGlobalHack->encrypt_type = type;
}

void ks_set_input(int (*hook)(ks_block *), int type) {
    if (!EncryptKSGlobalHack) return;
    EncryptKSGlobalHack->decrypt = hook;
    EncryptKSGlobalHack->decrypt_type = type;
}

// fmt must hold exactly one %s, which takes the type's name. The ENC_WEAK_FMT notice follows only
// the first announcement of a connection, whichever direction comes first; encrypt_wipe re-arms
// it.
void announce(const char *fmt, int type) {
    char line[96];
    std::snprintf(line, sizeof line, fmt, enc_type_name(type));
    vxxprintf("%s\r\n", line);
    dodebug(DEB_LABEL, line);
    if (!warned_weak) {
        warned_weak = 1;
        vxxprintf(ENC_WEAK_FMT, enc_type_name(type));
        vxxprintf("\r\n");
    }
}

void encrypt_start_output(int type) {
    if (encrypt_sending_held()) return;
    const encryption_entry *ep = findencryption(type);
    if (!ep) return;
    // Zero from start means the cipher is ready; another value means it has failed or still waits
    // for the peer, and output stays as it is.
    if (ep->start(DIR_ENCRYPT, 0) != 0) return;
    // The cipher is already running, so no second START goes out.
    if (encrypt_output == ep->encrypt) return;
    encrypt_trace("TELNET SENT SB ENCRYPTION START " + encrypt_hex(ki[0].keyid, ki[0].keylen) + "IAC SE");
    // START must go out before the new hook is installed: the peer changes its decryption on
    // reading START, so START itself can't be under the new cipher.
    encrypt_send_sb(ENCRYPT_START, ki[0].keyid, ki[0].keylen);
    encrypt_output = ep->encrypt;
    ks_set_output(encrypt_ks_stream, type);
    encrypt_mode = type;
    announce("Output is now encrypted with type %s", type);
}

// The peer's opening message for the data it will encrypt: d[0] is the type and the rest belongs
// to the cipher. A negative result is a failure, 0 means ready, and a positive one leaves the
// exchange open without asking for START.
int encrypt_is(const unsigned char *d, int n) {
    if (n < 1) return -1;
    int type = d[0];
    // Recorded before the lookup because finddecryption tests this very bit.
    if (type >= 1 && type <= 11) remote_supports_encrypt |= typemask(type);
    const encryption_entry *ep = finddecryption(type);
    if (!ep) return -1;
    int r = ep->is(d + 1, n - 1);
    if (r < 0) {
        autodecrypt = 0;
        return -1;
    }
    decrypt_mode = type;
    if (r == 0 && autodecrypt) encrypt_send_request_start();
    return 0;
}

// The peer's order decides: the first type that passes the restriction and is supported here is
// chosen. In automatic mode a list of 9, 3, 1 skips 9 and chooses 3, if 3 is supported and not
// withdrawn; the mask still collects the later usable types.
int encrypt_support(const unsigned char *d, int n) {
    // A new list replaces the old one. If nothing in it is usable the mask stays 0 and
    // findencryption refuses every type.
    remote_supports_decrypt = 0;
    int chosen = 0;
    unsigned remote_offers = 0;
    for (int i = 0; i < n; i++) {
        int t = d[i];
        // Counts what the peer offered before any filtering, so that the message below blames the
        // host only when the named type was really absent.
        remote_offers |= typemask(t);
        if (t < 1 || t > 11 || !passes(t)) continue;
        if (!(i_support_encrypt & typemask(t)) || (i_wont_support_encrypt & typemask(t))) continue;
        remote_supports_decrypt |= typemask(t);
        if (!chosen) chosen = t;
    }
    if (!chosen) {
        dodebug(DEB_LABEL, "encrypt_support failed");
        // The user named the type: the host's list is why there is no session.
        if (!sstelnet && EncryptType > 0 && EncryptType < 12 && !(remote_offers & typemask(EncryptType)))
            vxxprintf("?Encryption type %s not offered by the host\r\n", enc_type_name(EncryptType));
        return -1;
    }
    const encryption_entry *ep = findencryption(chosen);
    if (!ep) {
        dodebug(DEB_LABEL, "encrypt_support findencryption == NULL");
        return -1;
    }
    int r = ep->start(DIR_ENCRYPT, 0);
    if (r < 0) {
        dodebug(DEB_LABEL, "encrypt_support type < 0");
        return -1;
    }
    // Remembered even when the cipher is still waiting (r above 0), so that a later REQUEST-START
    // knows which type to start.
    encrypt_mode = chosen;
    if (r == 0) encrypt_start_output(chosen);
    dodebug(DEB_LABEL, "encrypt_support success");
    return 0;
}

// The peer's answer about our output cipher, the counterpart of encrypt_is: a result of 0 starts
// output at once unless autoencrypt was cleared, and a positive one waits for more.
int encrypt_reply(const unsigned char *d, int n) {
    if (n < 1) return -1;
    int type = d[0];
    const encryption_entry *ep = findencryption(type);
    if (!ep) return -1;
    int r = ep->reply(d + 1, n - 1);
    if (r < 0) {
        autoencrypt = 0;
        return -1;
    }
    encrypt_mode = type;
    if (r == 0 && autoencrypt) encrypt_start_output(type);
    return 0;
}

int encrypt_start(const unsigned char *, int) {
    // No IS has succeeded, so there is no cipher for what follows; the peer is asked to stop
    // encrypting.
    if (!decrypt_mode) {
        encrypt_send_request_end();
        vxxprintf("Kerberos authentication error!\r\n%s\r\n", "Warning, Cannot decrypt input stream!!!");
        return -1;
    }
    // Looked up again because the type may have been withdrawn since its IS, for example by
    // encrypt_session_key.
    const encryption_entry *ep = finddecryption(decrypt_mode);
    if (!ep) {
        char t[96];
        std::snprintf(t, sizeof t, "Warning, Cannot decrypt type %s (%d)!!!",
                      decrypt_mode <= 11 ? enc_type_name(decrypt_mode) : "(unknown)", decrypt_mode);
        vxxprintf("Kerberos authentication error!\r\n%s\r\n", t);
        encrypt_send_request_end();
        return -1;
    }
    // A repeated START for the running cipher changes nothing and is not announced again.
    if (decrypt_input == ep->decrypt) return 0;
    decrypt_input = ep->decrypt;
    ks_set_input(decrypt_ks_stream, ep->type);
    announce("Input is now decrypted with type %s", decrypt_mode);
    return 0;
}

int encrypt_end() {
    // decrypt_mode is kept, so a later START can switch the same type on again without a new IS.
    decrypt_input = nullptr;
    ks_set_input(nullptr, 0);
    vxxprintf("Input is now clear text\r\n");
    dodebug(DEB_LABEL, "Input is now clear text");
    return 0;
}

// A received ENC_KEYID works on the decrypt record, DEC_KEYID on the encrypt one.
int encrypt_keyid(keyid_info &kp, const unsigned char *keyid, int len) {
    int mode = kp.dir == DIR_ENCRYPT ? encrypt_mode : decrypt_mode;
    const encryption_entry *ep = kp.dir == DIR_ENCRYPT ? findencryption(mode) : finddecryption(mode);
    // Our answer goes the other way: to an ENC_KEYID we answer DEC_KEYID.
    int answer = kp.dir == DIR_ENCRYPT ? ENCRYPT_ENC_KEYID : ENCRYPT_DEC_KEYID;
    // Without a usable cipher a non-empty ID is answered with an empty one. An empty ID gets no
    // answer, which keeps two such ends from answering each other for ever.
    if (!ep) {
        if (len == 0) return -1;
        kp.keylen = 0;
    } else if (len == 0 || len > MAXKEYLEN) {
        // An empty or oversized ID drops the stored one and is answered once; with nothing stored
        // there is nothing to drop and no answer. This branch also keeps a length above 64 away
        // from the memcpy below.
        if (kp.keylen == 0) return -1;
        kp.keylen = 0;
        int zero = 0;
        ep->keyid(kp.dir, kp.keyid, &zero);
    } else if (len == kp.keylen && std::memcmp(keyid, kp.keyid, len) == 0) {
        // The peer repeated the stored ID, so it is agreed: no answer is sent, and output may
        // start. The cipher gets a copy of the length, leaving the stored one alone.
        int l = kp.keylen;
        if (ep->keyid(kp.dir, kp.keyid, &l) == 0 && kp.dir == DIR_ENCRYPT && autoencrypt)
            encrypt_start_output(mode);
        return 0;
    } else {
        std::memcpy(kp.keyid, keyid, len);
        kp.keylen = len;
        // Here the cipher gets the stored length itself, so a change it makes shows in the answer.
        // A new ID is thus stored and sent back, and the peer's repeat of it ends the exchange
        // above.
        ep->keyid(kp.dir, kp.keyid, &kp.keylen);
    }
    encrypt_trace(std::string("TELNET SENT SB ENCRYPTION ") +
          (answer == ENCRYPT_ENC_KEYID ? "ENC-KEYID " : "DEC-KEYID ") + encrypt_hex(kp.keyid, kp.keylen) +
          "IAC SE");
    encrypt_send_sb(answer, kp.keyid, kp.keylen);
    return 0;
}

}  // namespace

void encrypt_trace(const std::string &t) {
    dodebug(DEB_LABEL, t.c_str());
    if (tn_deb || debses) tn_debug(t.c_str());
}

// Every byte ends in a space, so FF 00 becomes "FF 00 " and the callers can append "IAC SE"
// directly. The buffer holds two digits, the space and the terminator.
std::string encrypt_hex(const unsigned char *p, int n) {
    std::string s;
    char b[4];
    for (int i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, "%02X ", p[i]);
        s += b;
    }
    return s;
}


const char *enc_type_name(int type) {
    return type >= 0 && type < 12 ? enctype_names[type] : "UNKNOWN";
}

// While this holds, no ENCRYPT subnegotiation is sent. encrypt_start_output and encrypt_send_end
// test it before touching the cipher state, so that our state never changes without the peer being
// told.
bool encrypt_sending_held() { return telopt_rec(TELOPT_START_TLS).me_follows != 0; }

bool encrypt_send_sb(int cmd, const unsigned char *data, int n) {
    if (encrypt_sending_held()) return false;
    // The braces build the string byte by byte, so a command byte of 0 is kept; a C string would
    // end there.
    std::string m = {'\xff', '\xfa', static_cast<char>(TELOPT_ENCRYPTION), static_cast<char>(cmd)};
    for (int i = 0; i < n; i++) {
        m += static_cast<char>(data[i]);
        // A data byte of 255 is doubled so that the peer does not take it for IAC: 01 FF travels
        // as 01 FF FF.
        if (data[i] == 255) m += '\xff';
    }
    m += "\xff\xf0";
    return ttol(m.data(), static_cast<int>(m.size())) >= 0;
}

void encrypt_init(kstream *ks, int type) {
    // Must run while the old record is still set and alive, because it clears that record's hooks
    // too. It also zeroes the masks that the loop below only adds bits to.
    encrypt_wipe();
    ttclos_wipe = encrypt_wipe;   // the keys this connection gets go when its line closes
    EncryptKSGlobalHack = ks;
    ks_set_output(nullptr, 0);
    ks_set_input(nullptr, 0);
    // Set before the loop, since passes() reads it. A type that fails the restriction gets no
    // support bits, but its init still runs.
    EncryptType = type;
    for (int i = 0; i < nencryptions; i++) {
        if (passes(encryptions[i].type)) {
            i_support_encrypt |= typemask(encryptions[i].type);
            i_support_decrypt |= typemask(encryptions[i].type);
        }
        encryptions[i].init(0);
    }
}

namespace {
// Whether the library's DES ciphers load is asked only when a connection deals in
// ENCRYPT: loading them costs a new connection more than everything else it does, and
// most connections never encrypt.
bool des_checked = false;

void withdraw_missing_des() {
    if (des_checked) return;
    // Set before the query, so a connection asks at most once. Types 1 to 4 are withdrawn in both
    // directions if the ciphers are not available.
    des_checked = true;
    if (!fb64_des_available())
        for (int t : {1, 2, 3, 4}) {
            i_wont_support_encrypt |= typemask(t);
            i_wont_support_decrypt |= typemask(t);
        }
}
}  // namespace

// Returns the engine to its unnegotiated state. It runs both when a connection starts and when its
// line closes, so it must bear being called twice. The record pointer and the type restriction
// stay.
void encrypt_wipe() {
    fb64_wipe_all();
    i_support_encrypt = i_support_decrypt = i_wont_support_encrypt = i_wont_support_decrypt = 0;
    remote_supports_decrypt = remote_supports_encrypt = 0;
    encrypt_mode = decrypt_mode = 0;
    encrypt_output = nullptr;
    decrypt_input = nullptr;
    ks_set_output(nullptr, 0);
    ks_set_input(nullptr, 0);
    autoencrypt = autodecrypt = 1;
    havesessionkey = 0;
    warned_weak = 0;
    // The withdrawals were just cleared with the masks, so the check must run again for the next
    // connection or missing ciphers would be offered.
    des_checked = false;
    for (auto &k : ki) {
        std::memset(k.keyid, 0, sizeof k.keyid);
        k.keylen = 0;
    }
}

// Offers the types we can decrypt, in table order, which matters because a peer that chooses as
// encrypt_support does takes the first it can use. The REQUEST-START goes out ahead of the list.
void encrypt_send_support() {
    if (encrypt_sending_held()) return;
    withdraw_missing_des();
    std::vector<unsigned char> list;
    std::string t = "TELNET SENT SB ENCRYPTION SUPPORT ";
    for (int i = 0; i < nencryptions; i++) {
        int ty = encryptions[i].type;
        if (!passes(ty) || (i_wont_support_decrypt & typemask(ty))) continue;
        list.push_back(static_cast<unsigned char>(ty));
        t += encryptions[i].name;
        t += ' ';
    }
    if (autodecrypt) encrypt_send_request_start();
    encrypt_trace(t + "IAC SE");
    encrypt_send_sb(ENCRYPT_SUPPORT, list.data(), static_cast<int>(list.size()));
}

// buf[0] is the SB byte, buf[1] the command, and the body starts at buf + 2, so a bare command has
// n = 2 and an empty body. An unknown command gives -1.
int encrypt_parse(const unsigned char *buf, int n) {
    if (!buf || n < 2) return -1;
    withdraw_missing_des();
    const unsigned char *d = buf + 2;
    int len = n - 2;
    switch (buf[1]) {
    case ENCRYPT_IS: return encrypt_is(d, len);
    case ENCRYPT_SUPPORT: return encrypt_support(d, len);
    case ENCRYPT_REPLY: return encrypt_reply(d, len);
    case ENCRYPT_START: return encrypt_start(d, len);
    case ENCRYPT_END: return encrypt_end();
    case ENCRYPT_REQSTART: return encrypt_request_start();
    case ENCRYPT_REQEND: encrypt_send_end(); return 0;
    // The peer's encryption is our decryption, so the indexes are crossed.
    case ENCRYPT_ENC_KEYID: return encrypt_keyid(ki[1], d, len);
    case ENCRYPT_DEC_KEYID: return encrypt_keyid(ki[0], d, len);
    default: return -1;
    }
}

// Only the first key of a connection is handed out; later calls change nothing. A type that
// refuses the key is withdrawn in both directions, while the others remain usable.
int encrypt_session_key(const session_key_info *key, int server) {
    if (havesessionkey) return 0;
    withdraw_missing_des();
    havesessionkey = 1;
    for (int i = 0; i < nencryptions; i++) {
        if (encryptions[i].session(key, server) < 0) {
            i_wont_support_encrypt |= typemask(encryptions[i].type);
            i_wont_support_decrypt |= typemask(encryptions[i].type);
            dodebug(DEB_LABEL, "encrypt_session_key withdrawn", encryptions[i].name);
        }
    }
    return 0;
}

void encrypt_send_end() {
    if (!encrypt_output || encrypt_sending_held()) return;
    encrypt_trace("TELNET SENT SB ENCRYPTION END IAC SE");
    // END is sent before the hook is removed, so it still goes out under the cipher that the peer
    // is decrypting with. encrypt_mode stays, for encrypt_request_start to resume.
    encrypt_send_sb(ENCRYPT_END, nullptr, 0);
    encrypt_output = nullptr;
    ks_set_output(nullptr, 0);
    vxxprintf("Output is now clear text\r\n");
    dodebug(DEB_LABEL, "Output is now clear text");
}

void encrypt_send_request_start() {
    encrypt_trace("TELNET SENT SB ENCRYPTION REQUEST-START " + encrypt_hex(ki[1].keyid, ki[1].keylen) + "IAC SE");
    encrypt_send_sb(ENCRYPT_REQSTART, ki[1].keyid, ki[1].keylen);
}

void encrypt_send_request_end() {
    encrypt_trace("TELNET SENT SB ENCRYPTION REQEND IAC SE");
    encrypt_send_sb(ENCRYPT_REQEND, nullptr, 0);
}

int encrypt_request_start() {
    // With no type agreed yet the request is ignored and still counts as handled.
    if (encrypt_mode) encrypt_start_output(encrypt_mode);
    return 0;
}

int encrypt_is_encrypting() { return encrypt_output ? 1 : 0; }
int encrypt_is_decrypting() { return decrypt_input ? 1 : 0; }

int encrypt_send_keyid(int dir, const unsigned char *keyid, int len, int saveit) {
    keyid_info &kp = ki[dir == DIR_ENCRYPT ? 0 : 1];
    // Saving the ID lets encrypt_keyid recognise the peer's repeat of it as agreement. A length
    // outside 0..64 is not stored.
    if (saveit && len >= 0 && len <= MAXKEYLEN) {
        std::memcpy(kp.keyid, keyid, len);
        kp.keylen = len;
    }
    encrypt_trace(std::string("TELNET SENT SB ENCRYPTION ") +
          (dir == DIR_ENCRYPT ? "ENC-KEYID " : "DEC-KEYID ") + encrypt_hex(keyid, len) + "IAC SE");
    encrypt_send_sb(dir == DIR_ENCRYPT ? ENCRYPT_ENC_KEYID : ENCRYPT_DEC_KEYID, keyid, len);
    return 0;
}

// Replaces the block in place. 0 means that no cipher is running and the bytes are untouched; an
// empty block with a running cipher still gives 1.
int encrypt_ks_stream(ks_block *b) {
    if (!encrypt_output) return 0;
    if (b && b->ptr && b->length > 0) encrypt_output(b->ptr, b->length);
    return 1;
}

int decrypt_ks_stream(ks_block *b) {
    if (!decrypt_input) return 0;
    if (b && b->ptr)
        for (int i = 0; i < b->length; i++) b->ptr[i] = static_cast<unsigned char>(decrypt_input(b->ptr[i]));
    return 1;
}

// What the Telnet engine and the line layer call.
int vx_tn_encrypting() {
    const kstream *ks = EncryptKSGlobalHack;
    // Both the record's hook and the engine's cipher must be set. A result above 0 therefore also
    // tells vx_tn_encrypt that the record exists and its hook can be called.
    return ks && ks->encrypt && encrypt_is_encrypting() ? ks->encrypt_type : 0;
}
int vx_tn_decrypting() {
    const kstream *ks = EncryptKSGlobalHack;
    return ks && ks->decrypt && encrypt_is_decrypting() ? ks->decrypt_type : 0;
}
void vx_tn_encrypt(char *buf, int n) {
    if (!buf || n <= 0 || !vx_tn_encrypting()) return;
    ks_block b{reinterpret_cast<unsigned char *>(buf), n};
    EncryptKSGlobalHack->encrypt(&b);
}
void vx_tn_decrypt(char *buf, int n) {
    if (!buf || n <= 0 || !vx_tn_decrypting()) return;
    ks_block b{reinterpret_cast<unsigned char *>(buf), n};
    EncryptKSGlobalHack->decrypt(&b);
}
// Byte by byte with the running cipher, not through the hook, which cannot stop at an
// IAC; active exactly when the hook is.
int vx_tn_decrypt_to_iac(unsigned char *buf, int n) {
    if (!buf || !vx_tn_decrypting()) return 0;
    int i = 0;
    while (i < n) {
        buf[i] = static_cast<unsigned char>(decrypt_input(buf[i]));
        // The IAC is counted and the bytes after it stay encrypted, because the command it opens
        // may end or change the decryption. If the third of five bytes decrypts to 255, the result
        // is 3.
        if (buf[i++] == 255) break;
    }
    return i;
}
int vx_tn_enc_available() { return 1; }
int vx_crypt_is_installed() { return 1; }

const char *vxcrpv = "Encryption Engine, 8.0.111, 22 Jun 2002";   // SHOW VERSIONS

void vx_encrypt_session_key(int type, int length, const unsigned char *key, int role) {
    // The key bytes are not copied here; key must stay valid until the call returns.
    session_key_info k{type, length, key};
    encrypt_session_key(&k, role);
}

// Around a file transfer: both directions go clear and come back on the same streams.
void vx_tn_enc_stop() {
    telopt_state &o = telopt_rec(TELOPT_ENCRYPTION);
    if (!o.me && !o.u) return;
    // Already stopped, or both directions are clear: there is nothing to switch off.
    if (o.stop || (!encrypt_is_encrypting() && !encrypt_is_decrypting())) return;
    o.stop = 1;
    // We can only ask the peer to end what it encrypts, but we end our own output ourselves.
    if (o.u && encrypt_is_decrypting()) encrypt_send_request_end();
    if (o.me && encrypt_is_encrypting()) encrypt_send_end();
    tn_wait("encrypt stop");
    tn_push();
}

void vx_tn_enc_start() {
    telopt_state &o = telopt_rec(TELOPT_ENCRYPTION);
    if (!o.me && !o.u) return;
    if (!o.stop && !(encrypt_is_encrypting() && encrypt_is_decrypting())) return;
    o.stop = 0;
    // Our output restarts with the remembered type; for our input the peer is asked, and
    // decryption begins when its START arrives.
    if (o.me && !encrypt_is_encrypting()) encrypt_request_start();
    if (o.u && !encrypt_is_decrypting()) encrypt_send_request_start();
    tn_wait("encrypt start");
    tn_push();
}
void vx_encrypt_send_support() { encrypt_send_support(); }

// A REQUEST-END means the peer is switching encryption off around a transfer: the
// Telnet engine's waits then expect it to stop.
int vx_tn_sb_encrypt(const unsigned char *data, int len) {
    // The Telnet engine gives the body from the command byte on, with its closing
    // IAC SE counted; the parser takes it from the SB byte on.
    int n = len - 2;
    // A command without a body arrives with len = 3, giving n = 1 and a two-byte buffer of SB and
    // command.
    if (!data || n < 1) return -1;
    std::vector<unsigned char> b(static_cast<size_t>(n) + 1);
    b[0] = 250;
    std::memcpy(b.data() + 1, data, static_cast<size_t>(n));
    if (b[1] == ENCRYPT_REQEND) telopt_rec(TELOPT_ENCRYPTION).stop = 1;
    else if (b[1] == ENCRYPT_REQSTART) telopt_rec(TELOPT_ENCRYPTION).stop = 0;
    return encrypt_parse(b.data(), static_cast<int>(b.size()));
}

// The type keywords, sorted: "automatic" and "none" and every row in lower case.
const keyword_entry *vx_get_crypt_table(int *n) {
    static std::vector<std::string> words;
    static std::vector<keyword_entry> tab;
    if (tab.empty()) {
        words.push_back("automatic");
        words.push_back("none");
        for (int i = 0; i < nencryptions; i++) {
            std::string w = encryptions[i].name;
            for (char &c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            words.push_back(w);
        }
        std::vector<std::pair<std::string, int>> rows;
        rows.emplace_back("automatic", 0);
        rows.emplace_back("none", ENCTYPE_NONE_SETTING);
        // The first two words are the fixed keywords, so row i of the table has its lower-case
        // name at i + 2.
        for (int i = 0; i < nencryptions; i++) rows.emplace_back(words[i + 2], encryptions[i].type);
        std::sort(rows.begin(), rows.end());
        words.clear();
        for (auto &r : rows) words.push_back(r.first);
        // The entries point into the strings of words, so this waits until words is complete: a
        // later push_back could move the strings and leave the pointers dangling. Both vectors are
        // static, so the returned table stays valid between calls.
        for (size_t i = 0; i < rows.size(); i++) tab.push_back({words[i].c_str(), rows[i].second, 0});
    }
    if (n) *n = static_cast<int>(tab.size());
    return tab.data();
}
