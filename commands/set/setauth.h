// SET AUTHENTICATION and its keyword tables: the authentication types, the SSL/TLS
// parameters and the verification modes.
#pragma once

#include "core/keywords.h"

enum : int { AUTH_K4 = 1, AUTH_K5 = 2, AUTH_SSL = 7, AUTH_TLS = 98 };
// SSL/TLS parameter codes (ssltab values).
enum : int {
    XA_RSA_CERT = 0, XA_CERTS_OK = 1, XA_CIPHERS = 3, XA_DEBUG = 4, XA_RSA_KEY = 5, XA_ONLY = 7,
    XA_VERBOSE = 9, XA_VERIFY = 10, XA_DUMMY = 11, XA_DSA_CERT = 12, XA_DSA_KEY = 13,
    XA_DH_PARAM = 14, XA_CRL_FILE = 15, XA_CRL_DIR = 16, XA_VERIFY_FILE = 17, XA_VERIFY_DIR = 18,
    XA_RANDOM = 19, XA_DSA_CHAIN = 20, XA_RSA_CHAIN = 21,
};

extern const keyword_entry setauthtab[], ssltab[], sslvertab[];   // sorted
extern const int nsetauthtab, nssltab, nsslvertab;

int setauth(int cx, int remote);   // the SET handler of AUTHENTICATION
