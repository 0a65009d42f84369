// The FTP connection-log record.
#include "ftp/ftplog.h"

#include "core/globals.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "ftp/ftpsession.h"
#include "interp/builtins.h"
#include "interp/dates.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// One buffer serves the whole life of a record: dologftp fills it and ftplogend appends the
// elapsed time to it. The text stays after the end, so ftplogactive, not the text, tells whether a
// record is open.
char ftplogbuf[1024] = "";
int ftplogactive = 0;
long ftplogprev = 0;

namespace {

// Seconds since midnight of a "yyyymmdd hh:mm:ss" text.
long daysecs(const char *d) {
    // Works by fixed positions, so isdatetime must have accepted the text first. A time of
    // 10:20:30 gives 36000 + 1200 + 30 = 37230.
    auto two = [d](int at) { return (d[at] - '0') * 10 + (d[at + 1] - '0'); };
    return two(9) * 3600L + two(12) * 60L + two(15);
}

bool isdatetime(const char *d) {
    if (!d || std::strlen(d) < 17) return false;
    for (int i = 0; i < 17; i++) {
        bool sep = i == 8 || i == 11 || i == 14;
        if (sep ? d[i] != (i == 8 ? ' ' : ':') : (d[i] < '0' || d[i] > '9')) return false;
    }
    return true;
}

}  // namespace

const char *strval(const char *text, const char *alternative) {
    if (text && *text) return text;
    if (alternative && *alternative) return alternative;
    return "(none)";
}

void dologftp() {
    // Must come first, because the open record sits in the buffer that is overwritten below.
    ftplogend();
    ftplogprev = 0;
    ftplogactive = 1;
    std::string rec = std::string(vxdate()) + " " + logclean(strval(ftp_logname, nullptr)) +
                      " " + vxgetpid() + " T=FTP N=" + logclean(strval(ftp_host, nullptr)) +
                      " H=" + logclean(myhost) + " ";
    vxstrncpy(ftplogbuf, rec.c_str(), sizeof ftplogbuf);
}

void ftplogend() {
    if (!ftplogactive || !ftplogbuf[0]) return;
    ftplogactive = 0;
    std::string now = vxdate();
    long elapsed = -1;
    if (isdatetime(ftplogbuf) && isdatetime(now.c_str())) {
        // Counting whole days keeps the result right across midnight: 23:59:50 to 00:00:10 gives
        // 86400 + 10 - 86390 = 20 seconds.
        long days = mjd(now.c_str()) - mjd(ftplogbuf);
        elapsed = days * 86400L + daysecs(now.c_str()) - daysecs(ftplogbuf);
    }
    if (elapsed < 0) {
        ftplogprev = 0;
    } else {
        ftplogprev = elapsed;
        vxstrncat(ftplogbuf, "E=", sizeof ftplogbuf);
        vxstrncat(ftplogbuf, hhmmss(elapsed), sizeof ftplogbuf);
    }
    if (dialog && diaopn(diafil, 1, 1) > 0) {
        zsoutl(ZCONNLOG, ftplogbuf);
        zclose(ZCONNLOG);
    }
}
