// FTP listings the user reads: DIRECTORY (a LIST onto the screen, into a file or a
// command), VDIRECTORY (STAT of each name of the remote list) and CHECK (whether the
// remote list for a file pattern has a name).
#include "ftp/ftpcmds.h"
#include "ftp/ftplist.h"

#include "ftp/ftpchan.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "ftp/ftpxfer.h"

#include "commands/transfer/transfer.h"
#include "core/console.h"
#include "core/globals.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "protocol/xferfile.h"

#include <string>

namespace {

// Carries out the listing commands, each parsing its whole command line before it tests the
// connection. A LIST goes through recvrequest; the other two walk the remote list, where
// remote_files with 1 starts it, with 0 gives the next name, and mlsreset ends it. The outcome is
// left in success and also returned.
bool vmslike() { return servertype == 3 || servertype == 5 || servertype == 6 || servertype == 7; }

}  // namespace

int doftpdir(int cx) {
    const bool verbose_dir = cx == FTP_VDI;
    const char *dflt = verbose_dir ? (vmslike() ? "*.*" : "*") : "";
    char *s = nullptr;
    int x = cmtxt("Remote filespec", dflt, &s, xxstring);
    if (x < 0) return x;
    if ((x = remtxt(&s)) < 0) return x;
    std::string spec = s ? s : "";
    if (!connected) {
        vxxprintf("%s", nocx);
        return -9;
    }
    // Translation needs both sets; if either is unknown, both stay -1.
    int lcs = -1, rcs = -1;
    if (ftp_xla && ftp_csl >= 0 && ftp_csx >= 0) {
        lcs = ftp_csl;
        rcs = ftp_csx;
    }
    const char *host = ftp_host ? ftp_host : "";
    if (spec.empty()) vxxprintf("Directory of files at %s:\n", host);
    else vxxprintf("Directory of files %s at %s:\n", spec.c_str(), host);
    success = 0;
    if (!verbose_dir) {
        const char *arg = spec.empty() ? nullptr : spec.c_str();
        int r;
        // For a pipe, remdest is a command and goes in the pipe argument with "-" as the local
        // name; otherwise it is a file, appended to when remappd is set.
        if (remfile && remdest && rempipe)
            r = recvrequest("LIST", "-", arg, "wb", 0, 0, remdest, 0, lcs, rcs);
        else if (remfile && remdest)
            r = recvrequest("LIST", remdest, arg, remappd ? "ab" : "wb", 0, 0, nullptr, 0, lcs, rcs);
        else
            r = recvrequest("LIST", "-", arg, "wb", 0, 0, nullptr, 0, lcs, rcs);
        success = r == 0;
        return success;
    }
    // A flag left over from an earlier command would end the loop after its first name.
    cancelfile = cancelgroup = 0;
    const int vbm = (ftp_vbm || quiet) ? 0 : 1;
    for (char *name = remote_files(1, spec.c_str(), nullptr); name;
         name = remote_files(0, nullptr, nullptr)) {
        ftpcmd("STAT", name, lcs, rcs, vbm);
        if (cancelfile || cancelgroup) break;
    }
    // Reached after a break too, so a half-read list is dropped as well.
    mlsreset();
    success = 1;
    return success;
}

int ftpcheck() {
    char *s = nullptr;
    int x = cmtxt("remote filename", "", &s, xxstring);
    if (x < 0) return x;
    std::string spec = s ? s : "";
    if (!connected) {
        vxxprintf("%s", nocx);
        return -9;
    }
    char *name = remote_files(1, spec.c_str(), nullptr);
    mlsreset();
    // Only whether a name came back matters; the text is not read after the reset.
    success = name != nullptr;
    return success;
}
