// Placeholders for parts of the FTP client nobody is building yet.
#include "ftp/placeholders.h"

#include "ftp/ftpdata.h"

#include "commands/docmd.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/placeholders.h"
#include "core/vxstring.h"
#include "interp/evaluate.h"
#include "interp/fields.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>

// Least behaviour until the FTP personality is built: no options acted on.
int ftp_cmdlin = 0;
int ftp_action = 0;
int doftparg(char) { return 0; }

// Least behaviour until FTP OPEN is built: host, optional port or service, confirmation.
int openftp(const char *host, int tls) {
    if (!host || !*host) return -2;
    std::string h = host;
    char *s = nullptr;
    int x = cmfld("Service name or port", "", &s, xxstring);
    if (x < 0 && x != -3) return x;
    std::string svc = x == -3 || !s ? "" : s;
    if ((x = cmcfm()) < 0) return x;
    makestr(&ftp_logname, nullptr);
    anonymous = 0;
    ftp_noinit = 0;
    int r = ftpopen(h.c_str(), svc.c_str(), tls);
    if (ftp_tmp) std::memset(ftp_tmp, 0, std::strlen(ftp_tmp));
    makestr(&ftp_tmp, nullptr);
    success = r > 0;
    return r;
}

// Least behaviour until the command-line transfers are built: they fail.
int cmdlinget(int) { return -1; }
int cmdlinput(int) { return -1; }
