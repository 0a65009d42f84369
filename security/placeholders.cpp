// Placeholders for parts of the security subsystem nobody is building yet.
#include "security/placeholders.h"

#include "core/debuglog.h"
#include "core/console.h"

// Least behaviour until the security subsystem is built: the support it will provide.
int vx_ntlm_is_installed() { return 0; }
int vx_srp_is_installed() { return 0; }
int vx_crypt_is_installed() { return 1; }

// The names the Telnet traces show, until the module that owns them is built.
const char *const enctype_names[12] = {
    "ANY", "DES_CFB64", "DES_OFB64", "DES3_CFB64", "DES3_OFB64", "UNKNOWN-5", "UNKNOWN-6",
    "UNKNOWN-7", "CAST5_40_CFB64", "CAST5_40_OFB64", "CAST128_CFB64", "CAST128_OFB64"};
// Least behaviour until authentication, encryption and SSL/TLS are built: their version texts.
const char *vxathv = "Authentication, 8.0.214, 21 June 2002";
const char *vxcrpv = "Encryption Engine, 8.0.111, 22 Jun 2002";
const char *vxsslv = "SSL/TLS support, 8.0.203,  9 Jul 2002";
