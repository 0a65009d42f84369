// Placeholders for parts of the security subsystem nobody is building yet.
#include "security/placeholders.h"

#include "core/debuglog.h"
#include "core/console.h"

// Least behaviour until the security subsystem is built: the support it will provide.
int vx_ntlm_is_installed() { return 0; }
int vx_srp_is_installed() { return 0; }
int vx_crypt_is_installed() { return 1; }

// Least behaviour until authentication, encryption and SSL/TLS are built: their version texts.
const char *vxathv = "Authentication, 8.0.214, 21 June 2002";
const char *vxcrpv = "Encryption Engine, 8.0.111, 22 Jun 2002";
const char *vxsslv = "SSL/TLS support, 8.0.203,  9 Jul 2002";
