// GET, REGET, RETRIEVE, MGET and CGET (ask a server for files) and RECEIVE and CRECEIVE
// (wait for a sender): one handler, doxget, that leaves the request in cmarg, the local
// name, directory or command in cmarg2 and the start letter in sstate.
//
// A target directory is entered for the transaction (f_tmpdir, savdir); ftreset or the
// engine returns to savdir afterwards.  When the directory cannot be made or entered,
// or the way back cannot be kept, the command fails: files never land elsewhere.
#include "commands/transfer/transfer.h"
#include "commands/transfer/xferutil.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/docmd.h"
#include "commands/ftphandoff.h"
#include "commands/transfer/xfersave.h"
#include "protocol/xferdisp.h"
#include "connect/conect.h"
#include "connect/telnet.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/ttio.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "protocol/recvfile.h"
#include "protocol/statemachine.h"

namespace {

const keyword_entry onofftab[] = {{"off", 0, 0}, {"on", 1, 0}, {"", 0, 0}};

const char *getname(int cx) {
    switch (cx) {
    case XXREGET: return "REGET";
    case XXRETRIEVE: return "RETRIEVE";
    case XXCGET: return "CGET";
    case XXMGET: return "MGET";
    default: return "GET";
    }
}

// Enters the directory the incoming files go to; 0, or -9 after the message.
int enterdir(const std::string &dir) {
    const char *cwd = zgtdir();
    // A directory too long for savdir is refused as well, because a cut path could not lead back.
    if (!cwd || !std::strcmp(cwd, "./") || std::strlen(cwd) >= sizeof savdir) {
        vxxprintf("?Can't get current directory\n");
        return -9;
    }
    if (!makedir(dir)) {
        vxxprintf("?Can't create %s\n", dir.c_str());
        return -9;
    }
    // Saved before the change of directory. f_tmpdir is set only once zchdir has worked, so the
    // flag means that there is a directory to return from.
    vxstrncpy(savdir, cwd, sizeof savdir);
    if (!zchdir(dir.c_str())) {
        vxxprintf("?Can't access %s\n", dir.c_str());
        return -9;
    }
    f_tmpdir = 1;
    return 0;
}

}  // namespace

// Works in stages: switches collect in pv, the remote and local names are settled in line and
// tmpbuf, the combinations are checked, and only then are the transfer settings changed and sstate
// written. A new refusal belongs before the settings change, where there is nothing to undo but
// the except list.
int doxget(int cx) {
    const bool receive = cx == XXRECEIVE || cx == XXCRECEIVE;
    const bool multi = cx == XXMGET;
    // CGET stays with Tolvex protocol even when gets are routed to FTP; RECEIVE and CRECEIVE wait
    // for a sender and are not routed either.
    if (!receive && cx != XXCGET && ftphandoff.locus())
        return ftphandoff.get(cx);
    oopts = -1;
    omode = -1;
    switchset pv;
    switch (cx) {
    // Some commands are GET or RECEIVE with switches set in advance: REGET starts with SND_BIN and
    // SND_RES, CGET and CRECEIVE with SND_CMD.
    case XXREGET:
        pv[SND_BIN].ival = 1;
        pv[SND_RES].ival = 1;
        break;
    case XXRETRIEVE: pv[SND_DEL].ival = 1; break;
    case XXCGET:
    case XXCRECEIVE: pv[SND_CMD].ival = 1; break;
    default: break;
    }
    // Tests the protocol in force, not a protocol switch on this line, which has not been read
    // yet.
    if (!receive && protocol != PROTO_K) {
        vxxprintf("?Sorry, %s works only with Tolvex protocol\n", getname(cx));
        return -9;
    }

    fdb sw, fl, fc;
    const char *swhelp = receive ? "Optional name/template to store incoming files under, "
                                   "or switch"
                                 : "Remote filename, or switch";
    int proto = protocol;
    // Rebuilds the chain of switch, name and end of line. It runs again when a switch changes the
    // help text or the protocol, since the blocks were filled from the old values.
    auto setchain = [&]() {
        cmfdbi(&sw, FDB_KEYWORD, swhelp, "", "", receive ? nrcvtab : ngettab, 4, xxstring,
               receive ? rcvtab : gettab, &fl);
        if (receive || multi) {
            // RECEIVE's text is evaluated here only under PROTO_X and PROTO_XC; otherwise the
            // parser gets no evaluator for it. MGET's text is evaluated under each protocol.
            bool eval = multi || proto == PROTO_X || proto == PROTO_XC;
            cmfdbi(&fl, FDB_TEXT, receive ? "Output filename or Command" : "File(s) to GET", "",
                   "", 0, 0, eval ? xxstring : nullptr, nullptr, &fc);
        } else {
            // Takes one field only, so a local name or command can follow on the same line.
            cmfdbi(&fl, FDB_FIELD, "Remote filename", "", "", 0, 0, xxstring, nullptr, &fc);
        }
        cmfdbi(&fc, FDB_CONFIRM, "", "", "", 0, 0, nullptr, nullptr, nullptr);
    };
    setchain();

    for (;;) {
        int x = cmfdb(&sw);
        if (x < 0) return x;
        if (cmresult.fcode != FDB_KEYWORD) break;
        const int v = cmresult.nresult;
        // The character that ended the switch word tells whether a value follows, and it must
        // agree with the switch's KW_ARG flag in both directions.
        char c = cmgbrk();
        bool has = c == ':' || c == '=';
        bool takes = (cmresult.kwflags & KW_ARG) != 0;
        if (has && !takes) {
            vxxprintf("?This switch does not take an argument\n");
            return -9;
        }
        if (!has && takes) {
            vxxprintf("?This switch requires an argument\n");
            return -9;
        }
        std::string t;
        switch (v) {
        case SND_BIN:
        case SND_TXT:
            // Both are reset first, so the last of the two switches wins, also over REGET's
            // preset.
            pv[SND_BIN].ival = pv[SND_TXT].ival = -1;
            pv[v].ival = 1;
            break;
        case SND_DEL:
        case SND_SHH:
        case SND_XPA:
        case SND_CAL:
            pv[v].ival = 1;
            break;
        case SND_EXC:
            x = swexcept(pv, v);            if (x < 0) return x;
            break;
        case SND_REC:
            // Turns path handling on too; a pathname switch later on the line overrides this, an
            // earlier one is overwritten.
            pv[SND_PTH].ival = 1;
            pv[v].ival = 1;
            break;
        case SND_CMD:
            if (nopush) {
                vxxprintf("?Sorry, system command access is disabled\n");
                return -9;
            }
            if (rcvfilter) {
                vxxprintf("?Sorry, no GET /COMMAND when RECEIVE FILTER selected\n");
                return -9;
            }
            if (receive) {
                swhelp = "Command, or switch";
                setchain();
            }
            pv[SND_PTH].ival = 1;
            pv[v].ival = 1;
            break;
        case SND_RES:
            pv[SND_BIN].ival = 1;
            pv[v].ival = 1;
            break;
        case SND_PRO:
            x = cmkey(protos, nprotokw, "File-transfer protocol", "", xxstring);
            if (x == -3) x = PROTO_K;
            if (x < 0) return x;
            if (cx == XXCRECEIVE && x != PROTO_K) {
                vxxprintf("?Sorry, this command works only with Tolvex protocol\n");
                return -9;
            }
            pv[v].ival = x;
            proto = x;
            setchain();
            break;
        case SND_ASN:
            if (multi) {
                vxxprintf("?Sorry, as-name not allowed with MGET\n");
                return -9;
            }
            x = swfield("Name to store it under", "", nullptr, t);
            if (x < 0) return x;
            t = unbrace(t);
            if (!t.empty()) {
                pv.settext(v, t.c_str());
                pv[v].ival = 1;
            }
            break;
        case SND_FLT:
            x = swfilter(pv, v, "Filter program to receive through");
            if (x < 0) return x;
            break;
        case SND_PTH:
            x = cmkey(rpathtab, nrpathtab, "", "on", xxstring);
            if (x < 0) return x;
            pv[v].ival = x;
            break;
        case SND_NAM:
            x = cmkey(fntab, nfntab, "", "converted", xxstring);
            if (x < 0) return x;
            pv[v].ival = x;
            break;
        case SND_MOV:
            x = swtext(pv, v, "device and/or directory for source file after sending", xxstring,
                       "?Destination required");
            if (x < 0) return x;
            break;
        case SND_REN:
            x = swtext(pv, v, "new name for source file after sending", nullptr,
                       "?New name required");
            if (x < 0) return x;
            break;
        case SND_PIP:
            x = cmkey(onofftab, 2, "", "on", xxstring);
            if (x < 0) return x;
            // With nopush on, the value is read but dropped without a message.
            if (!nopush) pv[v].ival = x;
            break;
        default: break;
        }
    }

    // 1..4: the remote name and the local one.
    cmarg = line;
    cmarg2 = tmpbuf;
    line[0] = tmpbuf[0] = '\0';
    // Taken out now, because the parse calls below may overwrite cmresult.
    const int fcode = cmresult.fcode;
    const std::string field = cmresult.text ? cmresult.text : "";
    // complete turns false only after a single remote field, where the rest of the line is still
    // to be read; a text field or a confirm has already taken the whole line.
    bool complete = true, asname = false;
    if (fcode == FDB_FIELD) {
        vxstrncpy(line, field.c_str(), LINBUFSIZ);
        complete = false;
    } else if (fcode == FDB_TEXT) {
        if (receive) {
            vxstrncpy(tmpbuf, field.c_str(), LINBUFSIZ);
            asname = !field.empty();
        } else {
            vxstrncpy(line, field.c_str(), LINBUFSIZ);
        }
    } else if (fcode != FDB_CONFIRM) {
        vxxprintf("?Unexpected function code: %d\n", fcode);
        return -9;
    }
    std::string spec = unbrace(line);
    // A name with a blank that came in braces or quotes asks for one file: the server takes
    // an unenclosed name with blanks for a list of names, so it goes in braces.
    const std::string shown = spec;
    // "{my file}" loses its braces, so it differs from line, and it holds a blank, so it goes out
    // as "{my file}" again. For an unenclosed "a b" nothing was stripped and the names stay a
    // list. shown keeps the bare name for fspec.
    if (spec != line && spec.find_first_of(" \t") != std::string::npos)
        spec = "{" + spec + "}";
    vxstrncpy(line, spec.c_str(), LINBUFSIZ);
    const bool command = pv[SND_CMD].ival > 0;
    if (!complete) {
        char *s = nullptr;
        int x;
        if (command) {
            x = cmtxt("Local command to pipe into", "", &s, nullptr);
            if (x < 0) return x;
            vxstrncpy(tmpbuf, s, LINBUFSIZ);
            asname = *tmpbuf != '\0';
        } else {
            x = cmofi("Name or directory for incoming file", "", &s, nullptr);
            // -3 only means that no local name was typed, which is allowed.
            if (x < 0 && x != -3) return x;
            if (x >= 0 && s && *s) {
                vxstrncpy(tmpbuf, s, LINBUFSIZ);
                asname = true;
            }
            if ((x = cmcfm()) < 0) return x;
        }
    }
    // A name given on the line wins over the as-name switch; with neither, tmpbuf ends up empty.
    if (!asname) vxstrncpy(tmpbuf, pv[SND_ASN].text ? pv[SND_ASN].text : "", LINBUFSIZ);
    std::string local2 = unbrace(tmpbuf);
    vxstrncpy(tmpbuf, local2.c_str(), LINBUFSIZ);

    // 5..10: what must be there and what fits together.
    if ((cx == XXGET || cx == XXREGET || cx == XXCGET || multi) && !*cmarg) {
        vxxprintf("?A remote file specification is required\n");
        return -9;
    }
    if (command) {
        if (!*cmarg2) {
            vxxprintf("?Command required\n");
            return -9;
        }
        // Tested again because CGET and CRECEIVE set SND_CMD in advance and so need not pass
        // through the switch's own test.
        if (nopush) {
            vxxprintf("?Sorry, system command access is disabled\n");
            return -9;
        }
        if (rcvfilter) {
            vxxprintf("?Sorry, no GET /COMMAND while RECEIVE FILTER selected\n");
            return -9;
        }
    }
    const bool recover = pv[SND_RES].ival > 0, del = pv[SND_DEL].ival > 0,
               recurse = pv[SND_REC].ival > 0;
    // Recovery combined with deletion or recursion is sent as 'o' with option bits, because the
    // single letters below express one of these at a time.
    const bool opkt = recover && (recurse || del);
    // One slot more than the limit, so that makelist can return a count above NSNDEXCEPT and the
    // excess is noticed.
    char *except[NSNDEXCEPT + 1] = {};
    // except owns its strings until they move to rcvexcept, so a return between the two must call
    // this first.
    auto freeexcept = [&except]() {
        for (char *&p : except) {
            std::free(p);
            p = nullptr;
        }
    };
    int nexcept = 0;
    if (pv[SND_EXC].ival > 0) {
        nexcept = makelist(pv[SND_EXC].text, except, NSNDEXCEPT + 1);
        if (nexcept > NSNDEXCEPT) {
            freeexcept();
            vxxprintf("?Too many patterns - %d is the maximum\n", NSNDEXCEPT);
            return -9;
        }
    }
    // Tests proto, so a switch to another protocol on this line skips the wait for a server.
    if (!receive && proto == PROTO_K && !ztv_wait(2, 1)) {
        freeexcept();
        vxxprintf("?A Tolvex Server is not available to process this command\n");
        return -9;
    }
    // XMODEM carries no file name, so the receiving side has to supply one.
    if (receive && !*cmarg2 && (proto == PROTO_X || proto == PROTO_XC)) {
        freeexcept();
        vxxprintf("Sorry, you must specify a name when receiving a file with XMODEM protocol\n");
        return -9;
    }
    const bool filter = pv[SND_FLT].ival > 0;
    if (apcactive && hostforbids() &&
        (command || filter || pv[SND_PIP].ival > 0 || pv[SND_MOV].ival > 0 ||
         pv[SND_REN].ival > 0)) {
        freeexcept();
        // Fails without a message and with sstate untouched, so no transfer starts.
        success = 0;
        return 0;
    }
    if ((pv[SND_MOV].ival > 0 || pv[SND_REN].ival > 0) && isguest) {
        freeexcept();
        vxxprintf("?Sorry, %s not available to guests\n",
                  pv[SND_MOV].ival > 0 ? "/MOVE-TO" : "/RENAME-TO");
        return -9;
    }
    if (pv[SND_MOV].ival > 0 && !makedir(pv[SND_MOV].text)) {
        freeexcept();
        vxxprintf("?Can't create \"%s\"\n", pv[SND_MOV].text);
        return -9;
    }

    // 11..20: the settings this command changes, saved first.
    for (int i = 0; i < NSNDEXCEPT; i++) {
        // Ownership moves here: the old pattern is freed, the new pointer taken over and its
        // source nulled. Slots past nexcept become null, so no pattern of an earlier command
        // survives.
        std::free(rcvexcept[i]);
        rcvexcept[i] = i < nexcept ? except[i] : nullptr;
        except[i] = nullptr;
    }
    xlistset = 1;
    if (recurse) {
        recursive = 1;
        pv[SND_PTH].ival = pv[SND_PTH].ival >= 0 ? pv[SND_PTH].ival : 1;
    }
    if (pv[SND_PIP].ival >= 0) {
        g_usepipes = usepipes;
        usepipes = pv[SND_PIP].ival;
    }
    // Must come before loadproto and the assignments below, so that the saved values are the ones
    // in force before them.
    savexfer(false);
    if (pv[SND_PRO].ival >= 0) loadproto(pv[SND_PRO].ival);
    g_xfermode = xfermode;
    if (pv[SND_BIN].ival > 0 || pv[SND_TXT].ival > 0) {
        xfermode = 1;
        binary = omode = pv[SND_BIN].ival > 0 ? 1 : 0;
    }
    if (pv[SND_XPA].ival > 0) xfrxla = 0;
    if (filter) makestr(&rcvfilter, pv[SND_FLT].text);
    if (pv[SND_MOV].ival > 0) makestr(&rcv_move, pv[SND_MOV].text);
    if (pv[SND_REN].ival > 0) makestr(&rcv_rename, pv[SND_REN].text);
    if (pv[SND_CAL].ival > 0) calibrate = 1;
    g_displa = fdispla;
    if (pv[SND_SHH].ival > 0) fdispla = 0;
    // -1 means not given and 0 is a real choice, so this test is for 0 or more, unlike the plain
    // on switches above.
    if (pv[SND_NAM].ival >= 0) {
        g_fncnv = fncnv;
        fncnv = pv[SND_NAM].ival;
    }
    if (pv[SND_PTH].ival >= 0) {
        g_rpath = fnrpath;
        fnrpath = pv[SND_PTH].ival;
    }
    if (command) {
        // The receiver takes a "!command" name as a pipe while pipes are allowed.
        pipesend = 1;
        // cmarg2 is tmpbuf itself, so the text is built in c and copied back: "sort" becomes
        // "!sort", and cmarg2 sees it.
        std::string c = std::string("!") + cmarg2;
        vxstrncpy(tmpbuf, c.c_str(), LINBUFSIZ);
        // The pipe switch may have saved the old value already; saving again would keep the
        // changed one.
        if (g_usepipes < 0) g_usepipes = usepipes;
        usepipes = 1;
    }

    // 21..23: the start letter, the line, the target directory.
    if (!command && *cmarg2 && !f_tmpdir) {
        std::string dir = cmarg2;
        if (dir.back() == '/' || isdir(dir.c_str())) {
            if (int x = enterdir(dir); x < 0) return x;
            // For "in/" the files go into that directory, and the emptied name no longer counts as
            // a name to store them under.
            cmarg2[0] = '\0';
        }
    }
    char letter;
    if (opkt) {
        // The bits are 1 delete, 2 recurse and 4 recover: delete with recover gives 5, recurse
        // with recover 6, all three 7.
        oopts = (del ? 1 : 0) | (recover ? 4 : 0) | (recurse ? 2 : 0);
        letter = 'o';
    } else if (receive) {
        letter = 'v';
    } else {
        // Delete and recover together do not get here, since that pair sets opkt.
        letter = del ? 'h' : recover ? 'j' : 'r';
    }
    getcmd = 1;
    if (local) {
        displa = 1;
        ttflui();
    }
    std::string f(shown);
    if (f.size() > 4095) f.resize(4095);
    makestr(&fspec, f.c_str());
    // Written last: the refusals above return before it, so a refused command leaves no start
    // letter of its own.
    sstate = letter;
    return 0;
}
