// FTP downloads and uploads of one file, each in two guarded stages.
//
// Stage one prepares the data connection; stage two sends the transfer command, moves the
// data and reads the final reply.  Ctrl-C only records; the stage returns and its guard
// runs the stage's clean-up (ABOR for a download, the owed reply for an upload), which
// then passes the interrupt on to the handler that was in place.  X and Z at the keyboard
// cancel the file (or the group) the same way, without the interrupt.
#include "ftp/ftpxfer.h"

#include "commands/transfer/transfer.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/timers.h"
#include "protocol/xferdisp.h"
#include "core/zfile.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpdata.h"
#include "ftp/ftpfile.h"
#include "ftp/ftpprot.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "ftp/ftpxlate.h"
#include "interp/evaluate.h"
#include "protocol/packet.h"
#include "protocol/bytepipe.h"
#include "protocol/sendfile.h"
#include "protocol/xferfile.h"

#include <cerrno>
#include <unistd.h>
#include <sys/socket.h>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

int out2screen = 0;
// The stages return nothing, so each leaves its result here or in ftpsndret, and the request
// functions read it after the guarded call.
int ftprecvret = 0;
int ftpsndret = 0;
// Taken from errno right at the failing step, since the clean-up calls that follow may overwrite
// errno. Both requests clear it at their start.
int ftp_syserr = 0;

namespace {

constexpr int RCVBUFSIZ = 10240;   // one read of a text download
// Also the size of rcvbuf, so the smaller text reads fit in the same buffer.
constexpr int BULKSIZ = 262144;    // one read of a binary download in the clear
constexpr int SNDBLOCK = 65536;    // one read of an upload
constexpr int FILTERMAX = 4096;    // an evaluated send filter

guard_point recvcancel{"recvcancel"};
guard_point sendcancel{"sendcancel"};

// ---- Download state -----------------------------------------------------------------------

struct ftp_recv_request {
    int reply = 0;
    // Local and remote character sets. A download translates from rcs to lcs, an upload the other
    // way.
    int lcs = -1, rcs = -1;
    int restart = 0;
    int xlate = 0;
    int dsock = -1;
    int is_retr = 0;
    sig_handler oldintr = nullptr, oldintp = nullptr;
    std::string cmd, local, remote, mode, pipename;
    // Size of the partial local file, which is the offset sent with REST. It is set only when a
    // restart is possible.
    long localsize = 0;
    bool outopen = false;    // the output file or pipe is open
    bool tofile = false;     // the output is a file (not a pipe, not the screen)
} ftprecv;

// Grown to BULKSIZ by the first download that reaches its data and kept for later ones.
std::vector<char> rcvbuf;

// A listing always comes as text (stage one asks for TYPE A), whatever the files' type.
bool istext() { return ftp_typ == 0 || !ftprecv.is_retr; }

void restoreintr(sig_handler old) { vxsignal(SIGINT, old ? old : SIG_DFL); }

// The interrupt handed on to the handler that was in place before the request.  `had` is
// whether the clean-up began with an interrupt: the replies it reads on the way clear
// havesigint, and the interrupt must still unwind every command file and macro.
void chainintr(sig_handler old, bool had) {
    if (!had && !havesigint) return;
    // Cleared before the old handler runs, because the interrupt is now that handler's to deal
    // with. The two recording handlers of this module are skipped below: calling them would only
    // set the flags again.
    havesigint = 0;
    if (old && old != SIG_IGN && old != SIG_DFL && old != cancelrecv && old != cancelsend)
        old(SIGINT);
}

// Whether an incomplete download is removed: SET FILE INCOMPLETE discard, or automatic
// for text.
bool dropincomplete() { return keep == 0 || (keep == 2 && istext()); }

// False when what was held could not be written or the file could not be closed.
bool closeoutput(bool failed) {
    if (!ftprecv.outopen) return true;
    // Cleared first, so a clean-up that runs after a normal close does nothing.
    ftprecv.outopen = false;
    if (out2screen) return true;
    // Held bytes must be written before the close. Once this fails, ok keeps a later close error
    // from replacing the first reason.
    bool ok = zoutdump() >= 0;
    if (!ok) ftp_syserr = errno;
    if (!ftprecv.pipename.empty()) zclosf(ZOFILE);
    else if (zclose(ZOFILE) < 0 && ok) {
        ok = false;
        ftp_syserr = errno;
    }
    // tofile matters here: for a pipe, local may hold the command line, and for the screen it is
    // "-", neither of which may be deleted as a file name.
    if (failed && ftprecv.tofile && dropincomplete()) zdelet(ftprecv.local.c_str());
    return ok;
}

// When this is false the messages are left out, and the failure shows only in ftpcode, ftp_syserr
// and the result.
bool chatty() { return !displa || !fdispla || deblog; }

// Clean-up of stage one. It reads replies until none is owed, so that the next command does not
// take an old reply for its own, and gives up if the control connection fails. ftpcode is set
// after the loop because reading replies can change it.
void failftprecv(void *) {
    const bool had = havesigint != 0;
    while (cpend && csocket >= 0) {
        if (getreply(0, -1, -1, ftp_vbm, 0) < 0) break;
    }
    ftp_dataclose();
    restoreintr(ftprecv.oldintr);
    ftprecvret = -1;
    ftpcode = -1;
    chainintr(ftprecv.oldintr, had);
}

// Clean-up of stage two, run by the guard on an interrupt and called directly by doftprecv2 on a
// cancel key or a local failure. It leaves ftpcode at -1, so a caller wanting another code sets it
// afterwards.
void failftprecv2(void *) {
    const bool had = havesigint != 0;
    fpfsecs = gftimer();
    // A second Ctrl-C must not break into the exchange that aborts the transfer. The old handler
    // comes back through restoreintr on both ways out.
    vxsignal(SIGINT, SIG_IGN);
    if (havesigint || cancelfile) {
        vxxprintf(" Canceling...\n");
        std::fflush(stdout);
    }
    secure_getc(globaldin, 1);
    if (fp_nml && fp_nml != stdout) {
        std::fclose(fp_nml);
        fp_nml = nullptr;
    }
    // With no reply owed there is nothing to abort at the server, so only the local side is
    // undone.
    if (!cpend) {
        ftpcode = -1;
        restoreintr(ftprecv.oldintr);
        ftprecvret = -1;
        closeoutput(true);
        ftp_dataclose();
        chainintr(ftprecv.oldintr, had);
        return;
    }
    // Needs the data socket, so it comes before ftp_dataclose.
    cancel_remote(ftprecv.dsock >= 0 ? ftprecv.dsock : 0);
    ftpcode = -1;
    ftp_dataclose();
    closeoutput(true);
    restoreintr(ftprecv.oldintr);
    ftprecvret = -1;
    chainintr(ftprecv.oldintr, had);
}

// Stage one: checks that the output can be written, sets the transfer type and prepares the data
// connection. The result starts as failure and becomes 0 only when initconn succeeds, so an early
// return on an interrupt counts as failed.
void doftprecv(void *) {
    ftprecvret = -1;
    // Checked before anything is asked of the server. The screen and a pipe have no file to check.
    if (!out2screen && ftprecv.pipename.empty() && zchko(ftprecv.local.c_str()) < 0) {
        ftp_syserr = errno ? errno : EACCES;
        if (chatty())
            vxxfprintf(stderr, "Temporary file %s: %s\n", ftprecv.local.c_str(),
                       std::strerror(ftp_syserr));
        // An ordinary failure does not go through the guard's clean-up, so the handler is put back
        // here.
        restoreintr(ftprecv.oldintr);
        ftpcode = -2;
        return;
    }
    changetype(ftprecv.is_retr ? ftp_typ : 0, 0);
    if (intr_pending()) return;
    // On success cancelrecv stays installed, since stage two follows under the same handler.
    if (initconn() == 0) {
        secure_getc(0, 1);
        ftprecvret = 0;
        return;
    }
    restoreintr(ftprecv.oldintr);
    ftpcode = -1;
}

// Writes downloaded bytes to the output; false on a write failure.
bool output(const char *p, int n) {
    if (n <= 0) return true;
    if (out2screen) {
        // Whatever the printing calls hold goes first, so the file appears where it belongs.
        std::fflush(stdout);
        conxo(n, p);
        return true;
    }
    // A whole buffer's worth with nothing held goes straight to the file.
    if (zoutcnt == 0 && n >= zobufsize && fp[ZOFILE] && ftprecv.pipename.empty()) {
        // Anything stdio still holds must reach the file before the direct write to its
        // descriptor.
        std::fflush(fp[ZOFILE]);
        const int fd = fileno(fp[ZOFILE]);
        while (n > 0) {
            // A write may take only part of the bytes, so the loop advances by what was accepted.
            // A signal is no failure: Ctrl-C has been recorded and the read loop will notice it.
            ssize_t w = write(fd, p, static_cast<size_t>(n));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            n -= static_cast<int>(w);
        }
        return true;
    }
    while (n > 0) {
        // With a buffer of 100 bytes holding 90, 25 new bytes go in as 10, a dump, then 15. The
        // loop relies on zoutdump emptying the buffer, or k would stay 0.
        int k = std::min(n, zobufsize - zoutcnt);
        std::memcpy(zoutptr, p, static_cast<size_t>(k));
        zoutptr += k;
        zoutcnt += k;
        p += k;
        n -= k;
        if (zoutcnt >= zobufsize && zoutdump() < 0) return false;
    }
    return true;
}

// Called only after the server has accepted the command and the data connection stands, so a
// refused download never gets as far as opening, and thereby emptying, an existing local file.
int openoutput() {
    if (!ftprecv.pipename.empty()) {
        if (zxcmd(ZOFILE, ftprecv.pipename.c_str()) < 1) return -1;
    } else if (!out2screen) {
        fileinfo fcb{};
        fcb.type = ftp_typ ? 1 : 0;
        fcb.charset = -1;
        // Mode "ab" comes either from a redirection that appends or from an accepted REST.
        fcb.disp = ftprecv.mode == "ab" ? 1 : 0;
        fcb.os_specific = "";
        if (zopeno(ZOFILE, ftprecv.local.c_str(), nullptr, &fcb) < 1) return -1;
    }
    zoutcnt = 0;
    zoutptr = zoutbuffer;
    ftprecv.outopen = true;
    return 0;
}

void doftprecv2(void *) {
    ftprecvret = -1;
    if (ftprecv.restart) {
        // Only a reply of class 3 means the server will start at the offset. With 1000 of 5000
        // bytes present, REST 1000 is sent and the remaining 4000 are appended. On another reply
        // the restart is dropped and the whole file is fetched in the mode already chosen.
        if (ftpcmd("REST", std::to_string(ftprecv.localsize).c_str(), -1, -1, ftp_vbm) == 3) {
            ftprecv.mode = "ab";
            rs_len = ftprecv.localsize;
        } else {
            ftprecv.restart = 0;
        }
        if (intr_pending()) return;
    }
    // Class 1 announces that data is coming. After anything else there is no transfer, the output
    // is still unopened, and only the connection and the handler need undoing.
    if (ftpcmd(ftprecv.cmd.c_str(), ftprecv.remote.empty() ? nullptr : ftprecv.remote.c_str(),
               ftprecv.lcs, ftprecv.rcs, -1) != 1) {
        if (intr_pending()) return;
        ftp_dataclose();
        restoreintr(ftprecv.oldintr);
        return;
    }
    if (dataconn() < 0) {
        if (intr_pending()) return;
        ftpcode = -3;
        failftprecv2(nullptr);
        // Set again because the clean-up has just replaced it with -1.
        ftpcode = -3;
        return;
    }
    ftprecv.dsock = globaldin;
    if (openoutput() < 0) {
        ftp_syserr = errno;
        if (chatty())
            vxxfprintf(stderr, "local(2): %s: %s\n", ftprecv.local.c_str(), std::strerror(errno));
        // The clean-up overwrites ftpcode, so an earlier negative code is saved and put back;
        // otherwise -2 marks the failure as local.
        const int e = ftpcode;
        failftprecv2(nullptr);
        ftpcode = e < 0 ? e : -2;
        return;
    }
    if (rcvbuf.size() < BULKSIZ) rcvbuf.assign(BULKSIZ, 0);
    ffc = 0;
    cps = oldcps = 0;
    rftimer();

    int localerr = 0;   // a local failure recorded before the final reply
    bool writefail = false;
    {
        // Text: CR LF to the local line end, then the server's set to ours; binary as it comes.
        const bool text = istext();
        ftp_txtin conv;
        ftp_xlator xl;
        // Passing -1 for both sets asks for no translation, as for binary data or when the caller
        // did not request it.
        xl.reset(text && ftprecv.xlate ? ftprecv.rcs : -1, text && ftprecv.xlate ? ftprecv.lcs : -1);
        std::string lines, out;
        const int want = text ? RCVBUFSIZ : BULKSIZ;
        for (;;) {
            int n = ftp_bulkread(ftprecv.dsock, rcvbuf.data(), want);
            if (cancelfile) {
                // A cancel key raises no interrupt, so the guard would not run the clean-up; it is
                // called here.
                failftprecv2(nullptr);
                return;
            }
            // A count of 0 can mean the end of the data or an interrupted read, so the interrupt
            // is tested before 0 is taken as the end.
            if (n == 0 && intr_pending()) return;
            if (n < 0) {
                localerr = -4;
                ftp_syserr = errno;
                if (chatty() && errno != EPIPE) vxxperror("netin");
                break;
            }
            if (n == 0) break;
            const char *w = rcvbuf.data();
            int len = n;
            if (text) {
                lines.clear();
                // conv and xl live outside the loop because a CR LF pair, or a multibyte
                // character, can be split between two reads.
                conv.feed(rcvbuf.data(), n, lines);
                const std::string *t = &lines;
                if (xl.on) {
                    out.clear();
                    for (unsigned char b : lines) xl.put(b, out);
                    t = &out;
                }
                w = t->data();
                len = static_cast<int>(t->size());
            }
            if (!output(w, len)) {
                ftp_syserr = errno;
                writefail = true;
                break;
            }
            // Counts bytes after conversion, as written locally: "a", CR, LF arrives as three
            // bytes and adds two.
            ffc += len;
        }
        if (conv.bare > 0 && chatty()) {
            vxxprintf("WARNING! %ld bare linefeeds received in ASCII mode\n", conv.bare);
            vxxprintf("File might not have transferred correctly.\n");
        }
    }
    // Writes out the held bytes while the error can still be recorded as a write failure, before
    // the close decides whether the partial file is kept.
    if (!writefail && !out2screen && ftprecv.outopen && ftprecv.pipename.empty() &&
        zoutdump() < 0) {
        ftp_syserr = errno;
        writefail = true;
    }
    if (!out2screen) {
        // What the file system refuses only at the close (a full disk, a quota) fails the
        // download as a write does.
        const int e = ftp_syserr;
        const bool closed = closeoutput(writefail || localerr < 0);
        if (writefail) ftp_syserr = e;   // the first error is the reason
        else if (!closed && !localerr) writefail = true;
    }
    if (writefail) {
        localerr = -2;
        // The system's reason goes with it: "short write" alone hides a full disk.
        if (chatty())
            vxxfprintf(stderr, "%s: short write\n%s: %s\n", ftprecv.local.c_str(),
                       ftprecv.local.c_str(), std::strerror(ftp_syserr ? ftp_syserr : EIO));
    }
    ftprecv.outopen = false;
    restoreintr(ftprecv.oldintr);
    fpfsecs = gftimer();
    // A listing's bytes are no file's: only downloaded files count in the group's total.
    if (ftprecv.is_retr) tfc += ffc;
    // The data connection is closed before the final reply is read, and the local result is
    // already settled by then.
    ftp_dataclose();
    ftprecv.reply = getreply(0, ftprecv.lcs, ftprecv.rcs, ftp_vbm, 0);
    // A local failure outranks the reply: a server that sent everything reports success even if
    // the disk here was full. -4 stands for a failed network read, -2 for a failed write.
    if (localerr < 0) ftpcode = localerr;
    ftprecvret = (ftpcode < 0 || ftprecv.reply == 4 || ftprecv.reply == 5) ? -1 : 0;
}

// ---- Upload state -------------------------------------------------------------------------

struct ftp_send_request {
    sig_handler oldintr = nullptr, oldintp = nullptr;
    int reply = 0;
    int lcs = -1, rcs = -1;
    std::string cmd, local, remote;
    // Counts bytes as sent, after line ends and translation, whereas ffc counts bytes of the
    // source. Uploading "a", LF, "b" as text gives 4 here and 3 in ffc. A failed write sets it to
    // -1.
    long bytes = 0;
    int restart = 0;
    int xlate = 0;
    bool filtered = false;
    bool srcopen = false;
} ftpsnd;

void closesource() {
    // The flag lets exit paths and clean-ups both call this; the second call does nothing. A
    // filter's command and a plain file need different closes.
    if (!ftpsnd.srcopen) return;
    ftpsnd.srcopen = false;
    if (ftpsnd.filtered) {
        zclosf(ZINFILE);
        pipesend = 0;
    } else {
        zclose(ZINFILE);
    }
}

void restoresend() {
    restoreintr(ftpsnd.oldintr);
    if (ftpsnd.oldintp) {
        vxsignal(SIGPIPE, ftpsnd.oldintp);
        ftpsnd.oldintp = nullptr;
    }
}

// Upload counterpart of failftprecv: settles the owed replies, then releases the connection, the
// handlers and the source that sendrequest opened.
void failftpsend(void *) {
    const bool had = havesigint != 0;
    while (cpend && csocket >= 0) {
        if (getreply(0, -1, -1, ftp_vbm, 0) < 0) break;
    }
    ftp_dataclose();
    restoresend();
    closesource();
    ftpcode = -1;
    ftpsndret = -1;
    chainintr(ftpsnd.oldintr, had);
}

void failftpsend2(void *) {
    const bool had = havesigint != 0;
    if (havesigint || cancelfile) {
        vxxprintf(" Canceled...\n");
        std::fflush(stdout);
        // A cancelled upload is reset, not ended: what is still in flight must not reach the
        // server as if the file were complete.
        if (dout >= 0) {
            // Lingering switched on with a time of 0 makes the close drop unsent data and reset
            // the TCP connection. It has to be set before ftp_dataclose.
            linger l{1, 0};
            (void)setsockopt(dout, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
    }
    tfc += ffc;
    fpfsecs = gftimer();
    closesource();
    restoresend();
    if (!cpend) {
        ftp_dataclose();
        ftpcode = -1;
        ftpsndret = -1;
        chainintr(ftpsnd.oldintr, had);
        return;
    }
    ftp_dataclose();
    // The server answers even for a broken upload. Its reply is read here to keep commands and
    // replies in step, but the result stays -1 whatever it says.
    ftpsnd.reply = getreply(0, ftpsnd.lcs, ftpsnd.rcs, ftp_vbm, 0);
    ftpcode = -1;
    ftpsndret = -1;
    chainintr(ftpsnd.oldintr, had);
}

void doftpsend(void *) {
    // Not final on an interrupt: the early return below leaves 0 here, and failftpsend then sets
    // -1.
    ftpsndret = 0;
    if (initconn() == 0) return;
    if (intr_pending()) return;
    restoresend();
    ftpcode = -1;
    closesource();
    ftpsndret = -1;
}

// The text upload's byte sink: into ucbuf, the buffer sent when it is full.
int putup(int c) {
    if (dout < 0) return -1;
    if (nout < ucbufsiz) {
        ucbuf[nout++] = static_cast<char>(c);
        return 0;
    }
    // The buffer is full and c is not in it yet, so the byte is handed over together with the
    // request to send.
    return zzsend(dout, c) < 0 ? -1 : 0;
}

// One read of the source: what is there, so a slow command's output goes out as it comes.
// The count, 0 at the end or on an interrupt, -1 on an error (reported).
int readsource(char *buf, int n) {
    FILE *f = fp[ZINFILE];
    if (!f) return 0;
    for (;;) {
        ssize_t r = read(fileno(f), buf, static_cast<size_t>(n));
        if (r >= 0) return static_cast<int>(r);
        // A signal other than Ctrl-C, such as a timer's, only repeats the read.
        if (errno == EINTR) {
            if (intr_pending()) return 0;
            continue;
        }
        vxxfprintf(stderr, "local: %s: %s\n", ftpsnd.local.c_str(), std::strerror(errno));
        return -1;
    }
}

bool seeksource(long at) {
    FILE *f = fp[ZINFILE];
    if (!f || fseeko(f, static_cast<off_t>(at), SEEK_SET) != 0) return false;
    zincnt = 0;
    return true;
}

void doftpsend2(void *) {
    // Starts as failure, so each early return below fails unless it sets another value.
    ftpsndret = -1;
    sendstart = 0;
    std::string cmd = ftpsnd.cmd;
    // The remote size can serve as an offset into the local file only if both hold the same bytes,
    // hence the condition for text. SIZE is asked in binary type for the same reason, and the real
    // type is set again afterwards.
    if (ftpsnd.restart && (ftp_typ != 0 || alike)) {
        changetype(1, 0);
        if (ftpcmd("SIZE", ftpsnd.remote.c_str(), ftpsnd.lcs, ftpsnd.rcs, 0) == 2) {
            sendstart = ftp_sizereply(ftp_reply_str);
            // A remote file longer than the local one cannot be its beginning, so the whole file
            // is sent with the original command.
            if (sendstart > fsize) sendstart = 0;
        }
        if (intr_pending()) return;
        if (sendstart > 0 && chkmodtime(ftpsnd.local.c_str(), ftpsnd.remote.c_str(), 0) == 2)
            sendstart = 0;
        changetype(ftp_typ, 0);
        if (intr_pending()) return;
        if (sendstart > 0) {
            if (sendstart == fsize) {
                closesource();
                ftp_dataclose();
                restoresend();
                // The remote file is already complete. 9 lets the caller tell this from a finished
                // upload (0) and a failure (-1).
                ftpsndret = 9;
                return;
            }
            if (!seeksource(sendstart)) {
                vxxfprintf(stderr, "FSEEK: %s: %s\n", ftpsnd.local.c_str(), std::strerror(errno));
                sendstart = 0;
                closesource();
                ftp_dataclose();
                restoresend();
                return;
            }
            sendmode = 2;
            // With 5000 bytes here and 2000 there, the source is positioned at 2000 and APPE adds
            // the last 3000.
            cmd = "APPE";
        }
    }
    const bool stou = cmd == "STOU";
    const char *arg = ftpsnd.remote.empty() || (stou && !stouarg) ? nullptr : ftpsnd.remote.c_str();
    int r = ftpcmd(cmd.c_str(), arg, ftpsnd.lcs, ftpsnd.rcs, -1);
    // Some servers refuse STOU with a name, so it is tried once more without. Code 502 means the
    // command itself is not implemented, where a retry cannot help. Clearing stouarg on success
    // spares later uploads the refused attempt.
    if (r != 1 && stou && arg && r == 5 && ftpcode != 502 && !intr_pending()) {
        r = ftpcmd("STOU", nullptr, -1, -1, -1);
        if (r == 1) stouarg = 0;
    }
    if (r != 1) {
        if (intr_pending()) return;
        restoresend();
        closesource();
        ftp_dataclose();
        return;
    }
    if (dataconn() < 0) {
        if (intr_pending()) return;
        // No interrupt is pending here, so the guard would not act and the clean-up is called
        // directly.
        failftpsend2(nullptr);
        return;
    }
    dout = ftpdata;
    ffc = 0;
    cps = oldcps = 0;
    rftimer();
    // Without this, writing to a connection the server has closed would end the program by signal;
    // now the write fails with EPIPE instead.
    ftpsnd.oldintp = vxsignal(SIGPIPE, SIG_IGN);
    nout = 0;

    bool failed = false;     // a write, flush or source read failed
    int wr = 0;
    if (ftp_typ == 0) {
        ftp_xlator xl;
        xl.reset(ftpsnd.xlate ? ftpsnd.lcs : -1, ftpsnd.xlate ? ftpsnd.rcs : -1);
        std::vector<char> blk(SNDBLOCK);
        std::string piece, lines;
        while (!cancelfile && dout >= 0 && wr >= 0 && !intr_pending()) {
            // A block of the source: the array's bytes one by one, a file's by the block.
            int n = 0;
            // An array's contents come from agnbyte, which ends with a negative value; a file or a
            // filter's output is read as a block.
            if (sndarray) {
                int c;
                while (n < SNDBLOCK && (c = agnbyte()) >= 0) blk[n++] = static_cast<char>(c);
            } else {
                n = readsource(blk.data(), SNDBLOCK);
                if (n < 0) failed = true;
            }
            if (n <= 0) break;
            ffc += n;
            const char *src = blk.data();
            int len = n;
            if (xl.on) {
                piece.clear();
                for (int i = 0; i < n; i++) xl.put(static_cast<unsigned char>(blk[i]), piece);
                src = piece.data();
                len = static_cast<int>(piece.size());
            }
            lines.clear();
            // Runs after the translation, so the CRs are added to text already in the server's
            // character set.
            ftp_txtout(src, len, lines);
            for (char b : lines) {
                ftpsnd.bytes++;
                if (putup(static_cast<unsigned char>(b)) < 0) {
                    wr = -1;
                    break;
                }
            }
        }
        // Leaves before the flush, so that an interrupted text is not completed from the buffer;
        // the guard's clean-up then resets the connection.
        if (intr_pending()) return;
        if (wr >= 0 && dout >= 0) wr = secure_flush(dout);
    } else {
        std::vector<char> blk(SNDBLOCK);
        while (!cancelfile) {
            int n = readsource(blk.data(), SNDBLOCK);
            if (n <= 0) {
                if (n < 0) failed = true;
                break;
            }
            ftpsnd.bytes += n;
            ffc += n;
            wr = secure_write(dout, blk.data(), n);
            // The keyboard is polled once per block, so a cancel key takes effect after the block
            // in progress.
            if (wr <= 0 || iscanceled()) break;
            pktnum++;
            spackets++;
            if (fdispla != XYFD_B) {
                spktl = n;
                ftscreen(SCR_PT, 'D', pktnum, "");
            }
            if (intr_pending()) break;
        }
        if (intr_pending()) return;
        if (wr >= 0 && !failed) wr = secure_flush(dout);
    }
    if (wr < 0) {
        // EPIPE only says that the server closed the connection; its reply, read below, gives the
        // reason.
        if (errno && errno != EPIPE) vxxperror("netout");
        ftpsnd.bytes = -1;
        failed = true;
    }
    tfc += ffc;
    fpfsecs = gftimer();
    closesource();
    // Closing the data connection is what tells the server that the file has ended. Waiting for
    // the final reply before it could wait forever.
    ftp_dataclose();
    restoresend();
    ftpsnd.reply = getreply(0, ftpsnd.lcs, ftpsnd.rcs, ftp_vbm, 0);
    // A cancel or a local failure overrides a success reply, because the server cannot know that
    // the file it received is short.
    ftpsndret = (ftpsnd.reply == 4 || ftpsnd.reply == 5 || cancelfile || failed) ? -1 : 0;
}

}  // namespace

// ---- Line ends ----------------------------------------------------------------------------

void ftp_txtin::feed(const char *p, int n, std::string &out) {
    for (int i = 0; i < n; i++) {
        const char c = p[i];
        // The CR of the byte before is held in cr until its successor is known. CR LF gives LF, CR
        // NUL gives nothing, and CR CR LF drops the first CR, holds the second and gives one LF.
        // An LF arriving here is not counted as bare.
        if (cr) {
            cr = false;
            if (c == '\r') {
                cr = true;
                continue;
            }
            if (c != '\0') out += c;
            continue;
        }
        if (c == '\r') {
            cr = true;
            continue;
        }
        if (c == '\n') bare++;
        out += c;
    }
}

void ftp_txtout(const char *p, int n, std::string &out) {
    for (int i = 0; i < n; i++) {
        // Looks at single bytes and keeps no state, so the source may be cut into blocks at any
        // point.
        if (p[i] == '\n') out += '\r';
        out += p[i];
    }
}

long ftp_sizereply(const char *line) {
    if (!line || std::strncmp(line, "213 ", 4) != 0) return 0;
    const char *p = line + 4;
    // At least one digit is required, so "213 " alone gives 0.
    if (*p < '0' || *p > '9') return 0;
    long v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        // Tested before multiplying, since signed overflow is undefined. With a 64-bit long,
        // 922337203685477580 followed by 7 is exactly LONG_MAX and passes; followed by 8 it gives
        // 0.
        if (v > (LONG_MAX - (*p - '0')) / 10) return 0;
        v = v * 10 + (*p - '0');
    }
    // Rejects trailing text: "213 1024 bytes" gives 0, not 1024.
    if (*p && *p != '\r') return 0;
    return v;
}

// ---- Sinks and the keyboard ---------------------------------------------------------------

int iscanceled() {
    if (cancelfile) return 1;
    // A background process must not read the terminal, and with no key waiting the poll returns
    // without blocking.
    if (backgrd || conchk() <= 0) return 0;
    int c = coninc(5);
    switch (c) {
    case 'X':
    case 'x':
    // Masking with 037 gives the control character: 'X' is 88, and 88 & 31 is 24, Ctrl-X.
    case 'X' & 037: cancelfile++; break;
    case 'Z':
    case 'z':
    case 'Z' & 037:
        // Z ends the whole group, which includes the current file, so both counters are raised.
        cancelgroup++;
        cancelfile++;
        break;
    case 'L':
    case 'l':
    case 'L' & 037:
    case 'W' & 037: repaint = 1; break;
    default: break;
    }
    // Discards whatever else was typed, so that leftover keys do not act on a later poll.
    for (int n = conchk(); n > 0; n--) coninc(1);
    return cancelfile ? 1 : 0;
}

int xxout(char c) { return putup(static_cast<unsigned char>(c)); }

int scrnout(char c) {
    // Text waiting in stdout goes first, since conoc writes to the console by another path.
    std::fflush(stdout);
    return conoc(c) < 0 ? -1 : 0;
}

int pipeout(char c) { return zputbyte(static_cast<unsigned char>(c)); }

int netgetc() { return secure_getc(globaldin, 0); }

// Runs as a signal handler, so it only sets flags and leaves I/O and clean-up to the stage that
// finds them. Raising cancelgroup marks the rest of the group as cancelled too.
void cancelrecv(int) {
    havesigint++;
    cancelgroup++;
    sig_int_pending = 1;
}

void cancelsend(int) {
    havesigint++;
    cancelgroup++;
    sig_int_pending = 1;
}

// ---- The requests -------------------------------------------------------------------------

int recvrequest(const char *cmd, const char *local, const char *remote, const char *mode, int,
                int restart, const char *pipename, int xlate, int lcs, int rcs) {
    std::string pipecmd = pipename ? pipename : "";
    std::string lname = local ? local : "";
    bool havelocal = local != nullptr;
    std::string omode = mode && *mode ? mode : "wb";
    // A redirection recorded in these globals overrides the caller's local name or pipe.
    if (remfile) {
        if (rempipe) {
            pipecmd = remdest ? remdest : "";
        } else {
            lname = remdest ? remdest : "";
            havelocal = true;
            if (remappd) omode = "ab";
        }
    }
    out2screen = 0;
    if (!pipecmd.empty()) {
        // Gives messages a name to show. A command's input cannot be resumed, so the restart is
        // dropped.
        if (!havelocal) lname = pipecmd;
        restart = 0;
    } else {
        if (!havelocal) lname = "-";
        if (lname == "-") out2screen = 1;
    }
    // Clears what the previous request left, above all dsock and outopen, which the clean-ups
    // consult.
    ftprecv = ftp_recv_request{};
    ftprecv.is_retr = cmd && !std::strcmp(cmd, "RETR");
    rs_len = 0;
    // A restart needs a binary RETR into a file: in text the local size is not the remote offset,
    // and neither a listing nor the screen has a partial file to continue.
    if (restart && (!ftprecv.is_retr || ftp_typ == 0 || out2screen)) restart = 0;
    if (restart) {
        long ls = zchki(lname.c_str());
        // fsize must hold the remote size on entry. With 1000 bytes here, 5000 there resumes at
        // 1000, 800 there fetches everything anew, and 1000 there returns 1 without a transfer.
        if (ls < 0 || fsize < ls) {
            restart = 0;
        } else if (fsize == ls) {
            return 1;
        } else {
            ftprecv.localsize = ls;
        }
    }
    if (ftp_ucbufinit() < 0) {
        ftpcode = -2;
        vxxperror("malloc");
        return -1;
    }
    ftprecv.cmd = cmd ? cmd : "RETR";
    ftprecv.local = lname;
    ftprecv.remote = remote ? remote : "";
    ftprecv.mode = omode;
    ftprecv.pipename = pipecmd;
    ftprecv.restart = restart;
    ftprecv.xlate = xlate;
    ftprecv.lcs = lcs;
    ftprecv.rcs = rcs;
    ftprecv.tofile = pipecmd.empty() && !out2screen;
    ftpcode = 0;
    ftp_syserr = 0;
    // Installed only after the checks that can return early, so those leave the caller's handler
    // alone. From here on the stages or their clean-ups restore it.
    ftprecv.oldintr = vxsignal(SIGINT, cancelrecv);
    havesigint = 0;
    ftprecvret = 0;
    // The guard's result covers an interrupt and ftprecvret an ordinary failure; stage two runs
    // only if both are good.
    if (cc_execute(recvcancel, doftprecv, failftprecv) < 0 || ftprecvret < 0) {
        ftp_dataclose();
        return -1;
    }
    if (cc_execute(recvcancel, doftprecv2, failftprecv2) < 0) return -1;
    return ftprecvret;
}

int sendrequest(const char *cmd, const char *local, const char *remote, int xlate, int lcs,
                int rcs, int restart) {
    if (!local || !*local) return -1;
    if (ftp_ucbufinit() < 0 || ucbufsiz < 1) {
        vxxprintf("?FTP data buffer too small\n");
        return -1;
    }
    nout = 0;
    ftp_syserr = 0;
    ftpsnd = ftp_send_request{};
    changetype(ftp_typ, 0);
    ftpsnd.restart = restart;
    ftpsnd.xlate = xlate;
    std::string src = local;
    if (sndfilter && *sndfilter) {
        char buf[FILTERMAX + 1];
        // With quoting on, the filter is a template into which the file name is put; otherwise it
        // is used as the command exactly as written.
        if (cmd_quoting) {
            if (!evaltemplate(sndfilter, local, true, buf, FILTERMAX)) {
                vxxprintf("?Sorry, send filter + filename too long, %d max.\n", FILTERMAX);
                return -1;
            }
            src = buf;
        } else {
            src = sndfilter;
        }
        pipesend = 1;
        ftpsnd.filtered = true;
    }
    int opened = ftpsnd.filtered ? zxcmd(ZINFILE, src.c_str()) : zopeni(ZINFILE, src.c_str());
    if (opened < 1) {
        // pipesend is global and was set before the open, so a failed open must clear it or the
        // next upload would see it.
        if (ftpsnd.filtered) pipesend = 0;
        vxxfprintf(stderr, "local: %s: %s\n", local, std::strerror(errno ? errno : ENOENT));
        return -1;
    }
    zincnt = 0;
    ftpsnd.srcopen = true;
    ftpsnd.cmd = cmd && *cmd ? cmd : "STOR";
    ftpsnd.local = local;
    ftpsnd.remote = remote && *remote ? remote : local;
    ftpsnd.lcs = lcs;
    ftpsnd.rcs = rcs;
    // Set after the source is open; the returns above therefore have no handler to restore.
    ftpsnd.oldintr = vxsignal(SIGINT, cancelsend);
    havesigint = 0;
    ftpsndret = 0;
    if (cc_execute(sendcancel, doftpsend, failftpsend) < 0 || ftpsndret < 0) return -1;
    if (cc_execute(sendcancel, doftpsend2, failftpsend2) < 0) return -1;
    // 0 for a sent file, 9 when a restart found nothing left to send, -1 for a failure.
    return ftpsndret;
}
