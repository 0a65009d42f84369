// Telnet ENCRYPT option: the engine (negotiation, both directions, the key) and the
// feedback-mode cipher types it drives.  One connection at a time; every reset wipes
// keys and cipher registers.  No key byte is ever traced or logged.
#pragma once

#include <string>

#include "connect/netsec.h"   // the encryption type names

struct keyword_entry;
struct kstream;    // the connection's encryption-stream record (security/authstate.h)
struct ks_block;

// The session key authentication hands over: type 1 is a plain 8-byte DES key.
struct session_key_info {
    int type;
    int length;
    const unsigned char *data;
};

// One row of the encryption types (the table is in security/encrypt.cpp).
struct encryption_entry {
    const char *name;
    int type;
    void (*encrypt)(unsigned char *buf, int n);
    int (*decrypt)(int c);
    void (*init)(int role);
    int (*start)(int dir, int role);
    int (*is)(const unsigned char *data, int n);
    int (*reply)(const unsigned char *data, int n);
    int (*session)(const session_key_info *key, int server);
    int (*keyid)(int dir, const unsigned char *kp, int *lenp);
    void (*printsub)(const unsigned char *data, int n);
};

constexpr int ENCRYPT_IS = 0, ENCRYPT_SUPPORT = 1, ENCRYPT_REPLY = 2, ENCRYPT_START = 3,
              ENCRYPT_END = 4, ENCRYPT_REQSTART = 5, ENCRYPT_REQEND = 6,
              ENCRYPT_ENC_KEYID = 7, ENCRYPT_DEC_KEYID = 8;
constexpr int DIR_DECRYPT = 1, DIR_ENCRYPT = 2;
constexpr int ENCTYPE_NONE_SETTING = 999;

// Engine.
// Resets the engine for a new connection, whose record ks gets a direction's hook and
// type while that direction runs; with no record the line stays clear whatever is
// negotiated.  The engine keeps ks until the next call, so it must outlive that.
void encrypt_init(kstream *ks, int type);
// The hooks the engine installs into the record: each works the block in place with
// the running cipher and gives 1, or 0 when its direction is clear.
int encrypt_ks_stream(ks_block *b);
int decrypt_ks_stream(ks_block *b);
void encrypt_send_support();
int encrypt_parse(const unsigned char *buf, int n);   // from the SB byte on
int encrypt_session_key(const session_key_info *key, int server);
void encrypt_send_end();
void encrypt_send_request_start();
void encrypt_send_request_end();
int encrypt_request_start();
int encrypt_is_encrypting();
int encrypt_is_decrypting();
int encrypt_send_keyid(int dir, const unsigned char *keyid, int len, int saveit);
void encrypt_wipe();          // the session ends: every key and register zeroed
// Sends IAC SB ENCRYPT cmd data IAC SE, doubling 255; false while START_TLS follows.
bool encrypt_send_sb(int cmd, const unsigned char *data, int n);
bool encrypt_sending_held();  // START_TLS FOLLOWS sent: nothing may be sent
const char *enc_type_name(int type);
// A trace line: the debug log, and the screen under Telnet or session debugging.
void encrypt_trace(const std::string &t);
std::string encrypt_hex(const unsigned char *p, int n);   // "0A FF "...

// What the rest of the program calls, all through the connection's record: a direction
// is active only while the record's hook for it is set and the engine runs its cipher.
// The Telnet encryption type in use for output, respectively input; 0 none.
int vx_tn_encrypting();
int vx_tn_decrypting();
// In place, through the record's hook; nothing while that direction is not active.
void vx_tn_encrypt(char *buf, int n);
void vx_tn_decrypt(char *buf, int n);
// Decrypts in place up to and including the first byte that comes out as IAC: what
// follows a Telnet command may be under another cipher state.  The count done; 0 while
// input is not active.
int vx_tn_decrypt_to_iac(unsigned char *buf, int n);
// Around a file transfer: both directions go clear, then resume on the same streams.
void vx_tn_enc_stop();
void vx_tn_enc_start();
int vx_tn_enc_available();        // 1: the Telnet reset may offer ENCRYPTION
int vx_crypt_is_installed();      // 1: Telnet encryption is part of this system
extern const char *vxcrpv;        // this module's version text (SHOW VERSIONS)
// A received ENCRYPT subnegotiation from its command byte on, its closing IAC SE
// counted in len: 0 accepted, -1.
int vx_tn_sb_encrypt(const unsigned char *data, int len);
void vx_encrypt_send_support();   // the ENCRYPT SUPPORT list
// The session key from authentication: type 1 is a plain 8-byte DES key; role 1 server.
void vx_encrypt_session_key(int type, int length, const unsigned char *key, int role);
// The encryption type keywords, sorted ("automatic" 0, "none" 999, the ciphers), with
// their count in n.
const keyword_entry *vx_get_crypt_table(int *n);
// Shown wherever a type in use is named: these ciphers are kept for their peers only.
constexpr const char *ENC_WEAK_FMT =
    "Warning: Telnet encryption with %s is weak by today's standards and detects no tampering";

// Cipher types (security/fbciphers.cpp): the rows' members and the table.
extern const encryption_entry encryptions[];
extern const int nencryptions;
void fb64_wipe_all();
// The block ciphers DES and triple DES are available (the library loaded them).
bool fb64_des_available();
