// Placeholders for parts of the security subsystem nobody is building yet.
#include "security/placeholders.h"

// Least behaviour until Telnet encryption is built: never encrypting.
int vx_tn_encrypting() { return 0; }
// Least behaviour until Telnet encryption is built: never decrypting.
int vx_tn_decrypting() { return 0; }
// Least behaviour until SSL/TLS is built: never active.
int ssl_active_flag = 0;
int tls_active_flag = 0;
