// The commands that talk to a server on the other side (BYE, FINISH, LOGIN, LOGOUT,
// REMOTE), that serve or send an error packet (SERVER, E-PACKET), that send from a byte
// position (PSEND), that set the transfer mode and byte width (ASCII, TEXT, BINARY,
// EIGHTBIT), and ADD and REMOVE of the send and pattern lists.  A command that needs a
// transaction leaves its start letter in sstate and returns 0.
#include "commands/docmd.h"
#include "commands/handlers.h"

#include <string>

#include "commands/ftphandoff.h"
#include "commands/transfer/transfer.h"
#include "commands/transfer/xferutil.h"
#include "connect/telnet.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "protocol/proto.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/statemachine.h"
#include "protocol/xferfile.h"

namespace {

bool ftprouted() { return ftphandoff.locus() != 0; }

// A server answers on the other side (the Telnet peer is asked to start one).
bool serverup() {
    if (ztv_wait(2, 1)) return true;
    vxxprintf("?A Tolvex Server is not available to process this command\n");
    return false;
}

// Value 0 makes doaddrem call addsend; 1 and 2 go on to doadd as the pattern list's code. cmkey is
// given a count of 3, so the empty last entry is not offered.
const keyword_entry addtab[] = {
    {"binary-patterns", 1, 0}, {"send-list", 0, 0}, {"text-patterns", 2, 0}, {"", 0, 0},
};

}  // namespace

int dobye(int) {
    int x = cmcfm();
    if (x < 0) return x;
    if (ftprouted()) {
        success = ftphandoff.bye();
        int status = ftphandoff.endstatus();
        // Ends the program only when the FTP side gave a status of 0 or more, stayflg is clear and
        // local is not set; otherwise control returns to the caller with the result of the FTP
        // bye.
        if (status >= 0 && !stayflg && !local) doexit(status, -1);
        return success;
    }
    if (!local) {
        vxxprintf("?No connection - use EXIT to quit.\n");
        return -9;
    }
    if (protocol != 0) {
        vxxprintf("?Sorry, BYE only works with Tolvex protocol\n");
        return -9;
    }
    // Asked last, after the refusals that can be decided without the other side.
    if (!serverup()) return -9;
    bye_active = 1;
    // setgen gets the generic command letter with three empty arguments, and its result is the
    // start letter the transaction begins with.
    sstate = static_cast<char>(setgen('L', "", "", ""));
    ttflui();
    return 0;
}

int dofinish(int) {
    int x = cmcfm();
    if (x < 0) return x;
    if (!serverup()) return -9;
    sstate = static_cast<char>(setgen('F', "", "", ""));
    if (local) ttflui();
    return 0;
}

int dologin(int) {
    if (inserver) {
        vxxprintf("?Already logged in\n");
        return -9;
    }
    // No cmcfm here: the rest of the line is still unread and is left to dormt, which gets 7 as
    // the command code.
    return dormt(7);
}

int dologout(int) {
    if (inserver) {
        int x = cmcfm();
        if (x < 0) return x;
        doexit(0, xitsta);
    }
    // ttchk is asked on network connections only; a negative answer counts as no connection even
    // though local is set.
    if (!local || (network && ttchk() < 0)) {
        vxxprintf("?No connection.\n");
        return -9;
    }
    return dormt(8);
}

int doremote(int) {
    int x = cmkey(remcmd, nrmt, "Remote Tolvex server command", "", xxstring);
    if (x == -3) {
        vxxprintf("?You must specify a command for the remote server\n");
        return -9;
    }
    return dormt(x);
}

int doserver(int) {
    int x = cmcfm();
    if (x < 0) return x;
    sstate = 'x';
    if (local) displa = 1;
    return 0;
}

int doepacket(int) {
    int x = cmcfm();
    if (x < 0) return x;
    ttflui();
    sstate = 'a';
    epktflg = 1;
    return 0;
}

// Parses the file, the start position and the as-name in that order, then applies the refusals,
// and writes sstate only when nothing can fail any more, so a refused PSEND starts no transaction.
int dopsend(int) {
    cmarg = cmarg2 = const_cast<char *>("");
    char *s = nullptr;
    int wild = 0;
    int x = cmifi("File to partially send", "", &s, &wild, xxstring);
    if (x == -3) {
        vxxprintf("?A file specification is required\n");
        return -9;
    }
    if (x < 0) return x;
    nfils = -1;
    addlist = 0;
    filenext = nullptr;
    // s is reused by cmtxt below, so the name is copied into line now; cmarg points there at the
    // end.
    vxstrncpy(line, s, LINBUFSIZ);
    dodebug(DEB_TEXT, "PSEND line", line);
    if (wild) {
        vxxprintf("?Sorry, wildcards not permitted in this command\n");
        return -9;
    }
    long start = 0;
    if ((x = swcount("starting position (byte number)", "", -1, start)) < 0) return x;
    {
        // fspec gets the full path when zfnqfp can build one, else the name as it was entered.
        std::string full(ZMAXPATH + 1, '\0');
        makestr(&fspec, zfnqfp(line, ZMAXPATH, full.data()) ? full.c_str() : line);
    }
    if ((x = cmtxt("Name to send it with", "", &s, nullptr)) < 0) return x;
    vxstrncpy(tmpbuf, s, LINBUFSIZ);
    if (srvdenied(en_get)) {
        vxxprintf("?Sorry, sending files is disabled\n");
        return -9;
    }
    if (sndfilter) {
        vxxprintf("?Sorry, no PSEND while SEND FILTER selected\n");
        return -9;
    }
    if (protocol != 0) {
        vxxprintf("Sorry, PSEND works only with Tolvex protocol\n");
        return -9;
    }
    // cmarg2 points into tmpbuf from here on, so tmpbuf must stay untouched until the transfer has
    // used the name.
    cmarg2 = brstrip(tmpbuf);
    cmarg = line;
    dodebug(DEB_TEXT, "PSEND filename", cmarg);
    dodebug(DEB_TEXT, "PSEND as-name", cmarg2);
    sstate = 's';
    addlist = 0;
    sendstart = start;
    filenext = nullptr;
    sendmode = 3;
    if (local) displa = 1;
    return 0;
}

int domode(int cx) {
    int x = cmcfm();
    if (x < 0) return x;
    // Every code but XXBINARY selects text, so ASCII and TEXT need no test of their own.
    binary = cx == XXBINARY ? 1 : 0;
    success = 1;
    return 1;
}

int doeightbit(int) {
    int x = cmcfm();
    if (x < 0) return x;
    parity = 0;
    // 255 is binary 11111111, so both masks let all eight bits through; with parity 0 the top bit
    // counts as data.
    cmask = cmdmsk = 255;
    success = 1;
    return 1;
}

int doaddrem(int cx) {
    int x = cmkey(addtab, 3, cx == XXADD ? "Add to which list?" : "Remove from which list?", "",
                  xxstring);
    if (x < 0) return x;
    return x == 0 ? addsend(cx) : doadd(cx, x);
}
