// The protocol engine's and the transfer display's tables, filled with the interpreter's,
// the connection's, the security layer's and the FTP client's functions.
#include "app/register.h"

#include "connect/conect.h"
#include "connect/netlookup.h"
#include "connect/telnet.h"
#include "core/vxstring.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/lexer.h"
#include "interp/queries.h"
#include "protocol/proto.h"
#include "protocol/xferdisp.h"
#include "security/encrypt.h"

// Fills one callback table for the protocol engine and one for the transfer display, registering
// each once complete. Telnet option states and FTP settings go in as lambdas that read the globals
// when called, so later changes show.
void vxregister_xfer() {
    proto_sessionops p{};
    p.tnstart = tn_xferstart;
    p.tnend = tn_xferend;
    p.encpause = vx_tn_enc_stop;
    p.encresume = vx_tn_enc_start;
    p.tnbinary = [] { return telopt_states[TELOPT_BINARY].me; };
    p.tnnewline = [](int binary) { return binary ? tn_b_nlm : tn_nlm; };
    p.serving = [] { return telopt_states[TELOPT_TOLVEX].me_start; };
    p.peerserving = [] { return telopt_states[TELOPT_TOLVEX].u_start; };
    proto_register(p);

    xferdisp_ops d{};
    d.ftpdebug = [] { return ftp_deb; };
    d.ftphost = []() -> const char * { return ftp_host; };
    d.ftpsystem = []() -> const char * { return ftp_srvtyp; };
    // Both pointers are written without a test, so the caller must pass two valid addresses.
    d.ftpcharsets = [](int *local, int *remote) {
        *local = ftp_csl;
        *remote = ftp_csx;
    };
    d.ftpsecure = ftpissecure;
    // Looked up on first need and kept in myipaddr; while that stays empty, the next call tries
    // again.
    d.localaddr = []() -> const char * {
        if (!myipaddr[0]) getlocalipaddr();
        return myipaddr;
    };
    xferdisp_register(d);
}
