// PAUSE, WAIT and MSLEEP: timed waits for scripts.
//
// A wait is a loop of waitinterval-second sleeps; between them it looks at the keyboard
// (SET SLEEP CANCELLATION), at the file event and at the modem signals asked for.  A
// pending interrupt ends it at once; the guard around the command loop reports it.
// A WAIT whose event did not happen in time fails, whether it waited for modem signals
// or for a file.
#include "interp/waits.h"

#include "interp/cmdcodes.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/timers.h"
#include "core/ttline.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/evaluate.h"
#include "interp/fields.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

enum { W_FILE = 997, W_MODEM = 998 };
const keyword_entry waittab[] = {
    {"cd", 4, KW_INVISIBLE},
    {"cts", 1, KW_INVISIBLE},
    {"dsr", 2, KW_INVISIBLE},
    {"file", W_FILE, 0},
    {"modem-signals", W_MODEM, 0},
    {"ri", 8, KW_INVISIBLE},
};
const keyword_entry mstab[] = {{"cd", 4, 0}, {"cts", 1, 0}, {"dsr", 2, 0}, {"ri", 8, 0}};

enum { WF_MODIFICATION = 1, WF_DELETION = 2, WF_CREATION = 3 };
const keyword_entry wfswi[] = {
    {"creation", WF_CREATION, 0},
    {"deletion", WF_DELETION, 0},
    {"modification", WF_MODIFICATION, 0},
};

constexpr int DAYSECS = 86400;

// Seconds from now until the time of day `tod` (seconds since midnight); tomorrow when
// it has passed today.
long untiltod(int tod) {
    char *now = nullptr;
    ztime(&now);
    if (!now || std::strlen(now) < 19) return 0;
    auto two = [&](int at) { return (now[at] - '0') * 10 + (now[at + 1] - '0'); };
    long secs = tod - (two(11) * 3600L + two(14) * 60L + two(17));
    return secs < 0 ? secs + DAYSECS : secs;
}

// What one WAIT watches for.
struct waitfor {
    int signals = 0;          // modem-signal bits, all of which must come on
    int event = 0;            // WF_*, 0 none
    std::string file;
    std::string mtime;        // the file's modification time when the wait began

    // 1 the event happened, 0 not yet, -1 it cannot happen any more.
    int check() const {
        if (event == WF_MODIFICATION) {
            if (zchki(file.c_str()) < 0) return -1;
            return mtime != zfcdat(file.c_str());
        }
        if (event == WF_DELETION) return zchki(file.c_str()) < 0;
        if (event == WF_CREATION) return zchki(file.c_str()) >= 0;
        if (signals) {
            int m = ttgmdm();
            if (m < 0) return -1;
            return (m & signals) == signals;
        }
        return 0;
    }
};

// The keywords after WAIT's time, up to the end of the command.
int waitwhat(waitfor &w) {
    fdb kw, cfm;
    cmfdbi(&cfm, FDB_CONFIRM, "", "", "", 0, 0, nullptr, nullptr, nullptr);
    cmfdbi(&kw, FDB_KEYWORD, "modem signal(s) or file event", "", "",
           static_cast<int>(std::size(waittab)), 0, xxstring, waittab, &cfm);
    int x = cmfdb(&kw);
    if (x < 0) return x;
    if (cmresult.fcode == FDB_CONFIRM) return 0;
    if (cmresult.nresult == W_FILE) {
        if ((x = cmkey(wfswi, static_cast<int>(std::size(wfswi)), "event", "", xxstring)) < 0)
            return x;
        w.event = x;
        char *s = nullptr;
        if ((x = cmfld("Filename", "", &s, xxstring)) < 0) return x;
        w.file = s;
        if (iswild(w.file.c_str())) {
            vxxprintf("?Wildcards not valid here\n");
            return -9;
        }
        return cmcfm();
    }
    if (cmresult.nresult != W_MODEM) {
        w.signals = cmresult.nresult;
        return cmcfm();
    }
    for (;;) {
        cmfdbi(&kw, FDB_KEYWORD, "modem signal", "", "", static_cast<int>(std::size(mstab)), 0,
               xxstring, mstab, &cfm);
        if ((x = cmfdb(&kw)) < 0) return x;
        if (cmresult.fcode == FDB_CONFIRM) return 0;
        w.signals |= cmresult.nresult;
    }
}

// The event as it stands before the wait: 1 it happened already, 0 wait, -9 refused.
int firstcheck(waitfor &w) {
    if (w.event == WF_DELETION) return zchki(w.file.c_str()) < 0;
    if (w.event == WF_CREATION) return zchki(w.file.c_str()) >= 0;
    if (w.event != WF_MODIFICATION) return 0;
    if (zchki(w.file.c_str()) < 0) {
        vxxprintf("?File does not exit: %s\n", w.file.c_str());
        return -9;
    }
    w.mtime = zfcdat(w.file.c_str());
    if (w.mtime.size() != 17) {
        vxxprintf("?Can't get modification time: %s\n", w.file.c_str());
        return -9;
    }
    return 0;
}

}  // namespace

int tod2sec(const char *t) {
    if (!t || !*t) return -3;
    auto digits = [&](int &v) {
        if (!std::isdigit(static_cast<unsigned char>(*t))) return false;
        v = *t++ - '0';
        if (std::isdigit(static_cast<unsigned char>(*t))) v = v * 10 + (*t++ - '0');
        return true;
    };
    int h = 0, m = 0, s = 0;
    if (!digits(h)) return -1;
    if (*t == ':') {
        t++;
        if (!digits(m) || m > 60) return -1;
        if (*t == ':') {
            t++;
            if (!digits(s) || s > 60) return -1;
            if (*t && static_cast<unsigned char>(*t) > 32) return -1;
            return h * 3600 + m * 60 + s;
        }
    }
    if (*t) return -1;
    return h * 3600 + m * 60 + s;
}

int dopaus(int cx) {
    kbchar = 0;
    const char *help = cx == XXWAIT     ? "seconds to wait, or time of day hh:mm:ss"
                       : cx == XXMSLEEP ? "milliseconds to sleep, or time of day hh:mm:ss"
                                        : "seconds to pause, or time of day hh:mm:ss";
    fdb num, word;
    cmfdbi(&word, FDB_FIELD, help, "", "", 0, 0, xxstring, nullptr, nullptr);
    cmfdbi(&num, FDB_NUMBER, help, cx == XXMSLEEP ? "100" : "1", "", 10, 0, xxstring, nullptr,
           &word);
    int x = cmfdb(&num);
    if (x < 0) return x;
    long n = cmresult.nresult;
    if (cmresult.fcode != FDB_NUMBER) {
        int tod = tod2sec(cmresult.text);
        if (tod < 0) {
            vxxprintf("?Number, expression, or time of day required\n");
            return -9;
        }
        n = untiltod(tod);
        if (cx == XXMSLEEP) n *= 1000;
    }
    waitfor w;
    x = cx == XXWAIT ? waitwhat(w) : cmcfm();
    if (x < 0) return x;

    if (sleepcan) concb(static_cast<char>(escape));
    if (cx == XXMSLEEP) {
        msleep(static_cast<int>(n));
        return success = !intr_pending();
    }
    if (cx != XXWAIT && !sleepcan) {
        for (; n > 0 && !intr_pending(); n--) msleep(1000);
        return success = !intr_pending();
    }
    if ((x = firstcheck(w)) != 0) return x < 0 ? x : (success = 1);
    const int step = waitinterval > 0 ? waitinterval : 1;
    for (; n > 0; n -= step) {
        if (intr_pending()) return success = 0;
        if (sleepcan && conchk() > 0) {
            int c = coninc(0);
            kbchar = c < 0 ? 0 : c;
            return success = 0;
        }
        int r = w.check();
        if (r != 0) return success = r > 0;
        msleep(step * 1000);
    }
    if (intr_pending()) return success = 0;
    return success = cx != XXWAIT || (!w.signals && !w.event);
}
