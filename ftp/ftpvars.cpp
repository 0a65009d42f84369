/*
 * Maps a built-in variable's code to text taken from the FTP session's globals and query functions
 * at the moment of the call, so nothing is cached here. Sources that may be null pass through nz.
 */
#include "ftp/ftpvars.h"

#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "interp/bicodes.h"
#include "interp/builtins.h"

#include <cctype>

namespace {

const char *nz(const char *s) { return s ? s : ""; }

}  // namespace

const char *ftpvar(int code) {
    switch (code) {
    case VN_FTP_CODE: return nvnum(ftpcode);
    case VN_FTP_MESSAGE: {
        const char *m = ftp_reply_str;
        // "230 Logged in" yields "Logged in", while "230-Welcome" stays whole because its fourth
        // character is a hyphen. The tests stop at the string's end.
        if (std::isdigit(static_cast<unsigned char>(m[0])) && std::isdigit(static_cast<unsigned char>(m[1])) &&
            std::isdigit(static_cast<unsigned char>(m[2])) && m[3] == ' ')
            m += 4;
        return m;
    }
    case VN_FTP_SERVER: return ftp_srvtyp;
    case VN_FTP_HOST: return nz(ftp_host);
    case VN_FTP_CONNECTED: return ftpisconnected() ? "1" : "0";
    case VN_FTP_LOGGEDIN: return ftpisloggedin() ? "1" : "0";
    case VN_FTP_GETPUTREMOTE: return ftpget == 1 ? "ftp" : ftpget == 2 ? "auto" : "tolvex";
    case VN_FTP_CPL: return nz(ftp_cpl_mode());
    case VN_FTP_DPL: return nz(ftp_dpl_mode());
    case VN_FTP_SECURITY: return nz(ftp_authtype());
    default: return "";
    }
}
