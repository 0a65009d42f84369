// SET: the command-language, scripting and program-environment settings: their fields and
// errors, what they keep of success, the refusals in service mode and to a host's APC
// string, the alarm, the INPUT and recall buffers and the external programs.
#include "cmdrun.h"
#include "ptydriver.h"

#include "interp/builtins.h"
#include "interp/sexpr.h"
#include "commands/set/setcmd.h"
#include "commands/set/setenv.h"
#include "commands/set/setscript.h"
#include "connect/conect.h"
#include "connect/xlate.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/lexer.h"
#include "interp/recall.h"
#include "protocol/autodl.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using cmdrun::dispatch;
using cmdrun::Outcome;

namespace {

// The settings under test are process globals, so a test that changed one would alter the next.
// SetUp hands them to keep_, and the tests then write to them freely. A test that touches
// something outside this list, such as PATH, has to add its own undo step with keep_.also.
class SetEnv : public ::testing::Test {
  protected:
    cmdrun::Keep keep_;
    // The directory the test started in; several tests change to a temporary directory, and the
    // undo step goes back here.
    std::string cwd_;
    void SetUp() override {
        // Comes before the values are recorded, so what is put back is the state after
        // initialization and not whatever preceded it.
        cmdini();
        char buf[4096];
        cwd_ = getcwd(buf, sizeof buf) ? buf : "/";
        // Plain values are recorded here by reference to each global. Character buffers and
        // allocated strings are not in the list; the callback below resets those. Of the arrays,
        // element 0 alone is kept, since these tests run their commands at command level 0. A new
        // setting tested in this file needs an entry in one of the two places.
        keep_(cmdmsk)(cm_retry)(cmd_quoting)(quoting)(xxstring)(cmd_rows)(cmd_cols)(xaskmore)
            (saveask)(cmdint)(cmdadl)(dblquo)(mecho)(techo)(quiet)(debtim)(debxlen)(debses)
            (vxdelay)(sleepcan)(fndiags)(fnerror)(oldeval)(sexpecho)(sexpmaxdep)(hints)
            (asktimer)(ooflag)(pacing)(outesc)(vx_alarm)(indef)(insilence)(inecho)(inautodl)
            (inintr)(backgrd)(bgset)(suspend)(printpipe)(noprinter)(DeleteStartupFile)
            (vxxsyslog)(tt_bell)(inserver)(isguest)(ztvdcf)(apcactive)(apcstatus)(nopush)
            (success)(cm_recall)(pflag)(msgflg)(en_pri)(local)(tcp_incoming)(count[0])
            (merror[0])(takerr[0])(inpcas[0])(intime[0])(xquiet[0])(inbufsize)(vxrootset);
        // Resets to the empty state rather than to earlier contents: names become null, buffers
        // become empty strings. The directory is captured by copy because cwd_ is declared after
        // keep_ and is therefore destroyed before it.
        keep_.also([cwd = cwd_] {
            // Reported as a failure and not ignored, because otherwise the next test would run in
            // a directory that may already have been removed.
            if (chdir(cwd.c_str()) != 0) ADD_FAILURE() << cwd;
            makestr(&printername, nullptr);
            makestr(&tempdir, nullptr);
            editor[0] = editopts[0] = browser[0] = browsopts[0] = ftpapp[0] = ftpopts[0] = 0;
            alrm_date[0] = alrm_time[0] = 0;
            cmrini(cm_recall);
            cmsetp(vxprompt);
            // Reached with deblog set when a test opened the debug log and ended before closing
            // it.
            if (deblog) doclslog(0);
        });
    }
};

// The date and second of day n seconds from now, as the alarm keeps them.
std::pair<std::string, std::string> later(long n) {
    std::time_t now = std::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    // Seconds since local midnight plus n; the quotient by 86400 is the days to move on and the
    // remainder is the second of that day. At 23:59:00 with n = 90000 the sum is 86340 + 90000 =
    // 176340, which is 2 days and 3540 seconds, so 00:59:00 two dates later. n must not be
    // negative enough to take the sum below 0.
    long sec = t.tm_hour * 3600L + t.tm_min * 60L + t.tm_sec + n;
    t.tm_mday += static_cast<int>(sec / 86400);
    // mktime turns an overflowing day, such as the 32nd, into the right date of the next month.
    // Noon keeps a daylight saving shift of an hour from moving the result to a neighbouring date,
    // and -1 below leaves it to mktime to decide whether that shift applies.
    t.tm_hour = 12;
    t.tm_min = t.tm_sec = 0;
    t.tm_isdst = -1;
    std::mktime(&t);
    char d[16], s[16];
    std::strftime(d, sizeof d, "%Y%m%d", &t);
    // Zero-padded to five digits, so 09:59:59 is "35999" and one minute past midnight is "00060".
    // The comparison is between strings, so the padding matters.
    std::snprintf(s, sizeof s, "%05ld", sec % 86400);
    return {d, s};
}

// The local time of day, offset seconds from now, in the form SET ALARM takes as a time. The date
// is dropped: a negative offset just after midnight gives a time late in the evening.
std::string clock(long offset) {
    std::time_t now = std::time(nullptr) + offset;
    struct tm t;
    localtime_r(&now, &t);
    char b[16];
    std::strftime(b, sizeof b, "%H:%M:%S", &t);
    return b;
}

// Runs f until the clock stays on the same second across it (at most a few tries), so a
// check against "now" can't be split by a second boundary.
template <typename F>
void sameSecond(F f) {
    // f can run up to five times, so it must set up its own starting state and not depend on what
    // an earlier try left behind.
    for (int i = 0; i < 5; i++) {
        std::time_t a = std::time(nullptr);
        f();
        if (std::time(nullptr) == a) return;
    }
}

TEST_F(SetEnv, Alarm) {
    struct Case {
        std::string line;    // the command, or setalarm(n) when empty
        long n;              // seconds from now the alarm should be due
        // Whether an alarm is pending afterwards. A count of 0 seconds turns the alarm off, which
        // differs from a time of day equal to now: that one sets an alarm, as the second table
        // checks.
        bool set;
    };
    // A time of day one second ago is tomorrow; one equal to now is due at once.
    std::vector<Case> cases = {
        {"", 0, false},
        {"", 90000, true},
        {"set alarm 90000", 90000, true},
        {"set alarm 0", 0, false},
        {"set alarm 30", 30, true},
    };
    for (const Case &c : cases) {
        sameSecond([&] {
            // Starts with an alarm pending and a marker in the date, so the rows that expect no
            // alarm prove that it was cleared and not merely never set. The rows that expect one
            // overwrite both.
            vx_alarm = 1;
            std::snprintf(alrm_date, sizeof alrm_date, "x");
            success = 0;
            // An empty line calls setalarm directly and the others go through the parser; both
            // routes must answer 1 and leave the same date and time.
            int rc = c.line.empty() ? setalarm(c.n) : dispatch(c.line).rc;
            EXPECT_EQ(rc, 1) << c.line << c.n;
            EXPECT_EQ(vx_alarm, c.set ? 1 : 0) << c.line << c.n;
            if (c.set) {
                auto want = later(c.n);
                EXPECT_EQ(alrm_date, want.first) << c.line << c.n;
                EXPECT_EQ(alrm_time, want.second) << c.line << c.n;
                EXPECT_EQ(success, 1);
            } else {
                EXPECT_STREQ(alrm_date, "");
                EXPECT_STREQ(alrm_time, "");
            }
        });
    }
    // For a time of day, as opposed to a number of seconds. One second ago is next reached after
    // 86400 - 1 = 86399 seconds: given at 10:00:00, "09:59:59" is due tomorrow at second 35999.
    struct Tod {
        long offset;   // the time of day given, from now
        long due;      // seconds until it is due
    } tods[] = {{-1, 86399}, {0, 0}, {60, 60}};
    for (const Tod &t : tods) {
        sameSecond([&] {
            // Leaves out the 60-second row during the last minute of the day. At 23:59:30,
            // clock(60) is 00:00:30, which as a time of day is earlier than now. The return ends
            // this one try, not the test.
            if (t.offset > 0 && later(t.offset).first != later(0).first) return;   // midnight
            Outcome o = dispatch("set alarm " + clock(t.offset));
            EXPECT_EQ(o.rc, 1) << t.offset << o.said;
            EXPECT_EQ(vx_alarm, 1);
            auto want = later(t.due);
            EXPECT_EQ(alrm_date, want.first) << t.offset;
            EXPECT_EQ(alrm_time, want.second) << t.offset;
        });
    }

    {
        // setalarm is called without dispatch here, so its message has to be captured separately.
        cmdrun::Capture out;
        EXPECT_EQ(setalarm(-5), -9);
        EXPECT_EQ(out.text(), "-5 - illegal value, must be 0 or positive\n");
    }
    // The loop above left an alarm pending, so this shows that a negative count given to setalarm
    // also turns off the alarm that was set.
    EXPECT_EQ(vx_alarm, 0);
}

TEST_F(SetEnv, FieldErrorsChangeNothing) {
    // The expected message is compared whole, bell and newlines included. The rows with rc -9
    // check the text and the settings; those with rc 0 are also checked for what they do to
    // success.
    struct Case {
        const char *line;
        const char *said;
        int rc;
    } cases[] = {
        {"set command bytesize 9", "\n?The choices are 7 and 8\n", 0},
        {"set command height 2000", "?Sorry, 1024 is the maximum\n", -9},
        {"set command width x", "?Not a number: x\n", -9},
        {"set command recall-buffer-size -1", "?A positive number, please\n", 0},
        {"set command more-prompting maybe", "\a?No keywords match - maybe\n", -9},
        {"set command nosuch", "\a?No keywords match - nosuch\n", -9},
        {"set count 10001", "?Sorry, 10000 is the maximum\n", -9},
        {"set count -1", "?A positive number, please\n", 0},
        {"set delay 1000", "?Sorry, 999 is the maximum\n", -9},
        {"set debug linelength", "\n?Value required\n", -9},
        {"set alarm 12:xx", "?Number, expression, or time of day required\n", -9},
        {"set alarm -5", "?Alarm time is in the past.\n", -9},
        {"set ask-timer 86401", "?Sorry, 86400 is the maximum\n", -9},
        {"set sexpression depth-limit 0", "?A positive number, please\n", 0},
        {"set sexpression depth-limit 8193", "?Sorry, 8192 is the maximum\n", -9},
        {"set output pacing 16384", "?Sorry, 16383 is the maximum\n", -9},
        {"set input default-timeout 95", "?Sorry, 94 is the maximum\n", -9},
        {"set input buffer-length 0", "?A positive number, please\n", 0},
        {"set input buffer-length -7", "?A positive number, please\n", 0},
        {"set input timeout-action maybe", "\a?No keywords match - maybe\n", -9},
        {"set suspend foo", "\a?No keywords match - foo\n", -9},
        {"set background", "?More fields required\n", -9},
        {"set flag on off", "?Not confirmed - off\n", -9},
        {"set printer /", "?Directory names not allowed\n", -9},
        {"set printer a b", "?Not confirmed - b\n", -9},
        {"set temp-directory /nonexistent-dir-for-test",
         "?No directories match - /nonexistent-dir-for-test\n", -9},
        {"set syslog everything", "\a?No keywords match - everything\n", -9},
        {"set bell maybe", "\a?No keywords match - maybe\n", -9},
        {"set startup-file sometimes", "\a?No keywords match - sometimes\n", -9},
    };
    // Collects the settings into one vector so that a single comparison covers them all. A setting
    // whose refusal is added to the table above belongs in this list too, or a change to it would
    // go unnoticed.
    auto snapshot = [] {
        std::vector<long> v = {cmdmsk, cmd_rows, cmd_cols, cm_recall, xaskmore, count[0],
                               vxdelay, debxlen, vx_alarm, asktimer, sexpmaxdep, pacing, indef,
                               inbufsize, intime[0], suspend, backgrd, bgset, ooflag,
                               printpipe, vxxsyslog, tt_bell, DeleteStartupFile};
        // The address and not the contents: a refused buffer length that still allocated a new
        // buffer would show here even if inbufsize were the same.
        v.push_back(reinterpret_cast<long>(inpbuf));
        // For the two allocated names it records whether they are set, not their text.
        v.push_back(printername ? 1 : 0);
        v.push_back(tempdir ? 1 : 0);
        return v;
    };
    for (const Case &c : cases) {
        auto before = snapshot();
        // Set to 1 before each command, so that a refusal that clears it can be told from one that
        // leaves it alone.
        success = 1;
        Outcome o = dispatch(c.line);
        EXPECT_EQ(o.rc, c.rc) << c.line;
        EXPECT_EQ(o.said, c.said) << c.line;
        EXPECT_TRUE(before == snapshot()) << c.line;
        // A refusal clears success, except SET COUNT's own message.
        if (c.rc == 0) {
            // SET COUNT -1 prints its message and returns 0 like its neighbours but leaves success
            // at 1.
            EXPECT_EQ(success, std::string(c.line) == "set count -1" ? 1 : 0) << c.line;
        }
    }
}

TEST_F(SetEnv, KeepsSuccessOrSetsIt) {
    // These return 1 yet do not write success: it goes in as 0 and must come out as 0. A script
    // that tests success after one of them sees the result of the command before it.
    const char *keeps[] = {
        "set command height 30",         "set command width 100",
        "set command interruption on",   "set command autodownload off",
        "set command doublequoting on",  "set sleep cancellation off",
        "set function diagnostics on",   "set function error on",
        "set hints off",                 "set ask-timer 5",
        "set output special-escapes on", "set input default-timeout 5",
        "set input echo off",            "set input autodownload on",
        "set input cancellation off",    "set input silence 3",
        "set temp-directory /tmp",       "set alarm 0",
    };
    // These write success themselves, so it goes from 0 to 1. The rows run in order and their
    // effects add up.
    const char *sets[] = {
        "set command bytesize 8", "set command retry on",     "set command more-prompting on",
        "set command recall-buffer-size 5", "set prompt {X> }", "set macro echo off",
        "set macro error off",    "set take echo off",        "set take error off",
        "set take on",            "set case on",              "set count 3",
        "set quiet off",          "set debug timestamps off", "set debug session",
        "set delay 2",            "set evaluate old",
        "set sexpression echo-result on", "set sexpression depth-limit 50",
        "set flag on",            "set output pacing 5",      "set input timeout-action quit",
        "set input case observe", "set input buffer-length 200",
        "set background off",     "set suspend on",           "set startup-file keep",
        "set syslog login",       "set bell off",             "set bell on",
        "set default .",
    };
    for (const char *line : keeps) {
        success = 0;
        Outcome o = dispatch(line);
        EXPECT_EQ(o.rc, 1) << line << o.said;
        EXPECT_EQ(success, 0) << line;
    }
    for (const char *line : sets) {
        success = 0;
        Outcome o = dispatch(line);
        EXPECT_EQ(o.rc, 1) << line << o.said;
        EXPECT_EQ(success, 1) << line;
    }
    // Cleared, the temporary directory answers 0 and leaves success alone.
    success = 1;
    // The earlier list set the directory to /tmp, so there is a value to clear. Starting from
    // success 1 shows that the 0 returned here is not reported as a failure.
    EXPECT_EQ(dispatch("set temp-directory").rc, 0);
    EXPECT_EQ(tempdir, nullptr);
    EXPECT_EQ(success, 1);
}

TEST_F(SetEnv, CommandLanguageSettingsTakeEffect) {
    dispatch("set command bytesize 7");
    // The mask has one bit for each bit of the byte size: 7 gives 2^7 - 1 = 127 and 8 gives 255.
    EXPECT_EQ(cmdmsk, 127);
    dispatch("set command bytesize 8");
    EXPECT_EQ(cmdmsk, 255);
    dispatch("set command more-prompting off");
    EXPECT_EQ(xaskmore, 0);
    // MORE-PROMPTING writes two variables, xaskmore and saveask; changing one without the other
    // would break this check.
    EXPECT_EQ(saveask, 0);

    dispatch("set command quoting off");
    // Turning quoting off takes away the evaluation function and the quote character, so a
    // variable reference is echoed as the literal text. Quoting must be on again before the later
    // lines that rely on evaluation.
    EXPECT_EQ(xxstring, nullptr);
    EXPECT_EQ(cmdgquo(), 0);
    EXPECT_EQ(dispatch("echo \\v(cmdlevel)").said, "\\v(cmdlevel)\n");
    dispatch("set command quoting on");
    EXPECT_EQ(xxstring, zzstring);
    EXPECT_EQ(dispatch("echo \\v(cmdlevel)").said, "0\n");

    // The prompt is kept as typed, one pair of braces off.
    dispatch("set prompt {[\\v(cmdlevel)]> }");
    // The variable reference is still in the stored prompt, unevaluated. Had it been evaluated by
    // SET PROMPT, the text here would be "[0]> ".
    EXPECT_STREQ(cmgetp(), "[\\v(cmdlevel)]> ");
    dispatch("set prompt");
    // With no text given, the prompt goes back to the built-in one.
    EXPECT_STREQ(cmgetp(), vxprompt);

    dispatch("set quiet on");
    // The value is looked for in the entry of command level 0, where the command ran.
    EXPECT_EQ(xquiet[0], 1);
    dispatch("set sexpression echo-result off");
    EXPECT_EQ(sexpecho, 0);
    // Negative delays and pacings are accepted and become 0, unlike SET COUNT -1, which is
    // refused.
    dispatch("set delay -4");
    EXPECT_EQ(vxdelay, 0);
    dispatch("set output pacing -3");
    EXPECT_EQ(pacing, 0);
    // With no keyword, SET OUTPUT falls back to pacing, and pacing with no number is 100.
    dispatch("set output");
    EXPECT_EQ(pacing, 100);
    dispatch("set function");   // diagnostics, on
    EXPECT_EQ(fndiags, 1);
    dispatch("set function diagnostics off");
    EXPECT_EQ(fndiags, 0);
    // With diagnostics off an unknown variable yields an empty string, so nothing but the brackets
    // is left.
    EXPECT_EQ(dispatch("echo [\\v(nosuchname)]").said, "[]\n");
    dispatch("set function diagnostics on");
    dispatch("set take on");
    EXPECT_EQ(techo, 1);
    dispatch("set take off");
    EXPECT_EQ(techo, 0);
    dispatch("set debug linelength 10");
    EXPECT_EQ(debxlen, 10);
    dispatch("set debug session");
    EXPECT_EQ(debses, 1);
    dispatch("set debug off");
    EXPECT_EQ(debses, 0);
}

TEST_F(SetEnv, InputBufferIsNewAndEmpty) {
    // Puts text in the present buffer, so that an empty one afterwards must be the work of the
    // command. The buffer has room for inbufsize characters and a closing null, hence the + 1.
    std::snprintf(inpbuf, inbufsize + 1, "old text");
    EXPECT_EQ(dispatch("set input buffer-length 100").rc, 1);
    EXPECT_EQ(inbufsize, 100);
    // The position pointer has to move with the buffer; left alone it would still point into the
    // old one.
    EXPECT_EQ(inpbp, inpbuf);
    // Runs to 100 inclusive: a length of 100 means 101 bytes, the last for the null. ASSERT stops
    // at the first nonzero byte instead of reporting each one.
    for (int i = 0; i <= 100; i++) ASSERT_EQ(inpbuf[i], 0) << i;
    // The pointer is remembered to show that a refused length neither replaces the buffer nor
    // changes its size.
    char *kept = inpbuf;
    dispatch("set input buffer-length 0");
    EXPECT_EQ(inpbuf, kept);
    EXPECT_EQ(inbufsize, 100);
    dispatch("set input buffer-length");   // the default
    EXPECT_EQ(inbufsize, 4096);
}

TEST_F(SetEnv, RecallBufferSizeIsWhatRecallKeeps) {
    dispatch("set command recall-buffer-size 2");
    EXPECT_EQ(cm_recall, 2);
    // Commands are handed straight to addcmd, with newcmd raised before each call, so that the
    // test controls exactly what is recorded.
    xcmdsrc = 0;
    for (const char *c : {"echo a", "echo b", "echo c"}) {
        newcmd = 1;
        addcmd(c);
    }
    // rlast is the index of the newest entry. With room for 2, the third command pushes out "echo
    // a", and the others move down to 0 and 1.
    EXPECT_EQ(rlast, 1);
    EXPECT_EQ(recall[0], "echo b");
    EXPECT_EQ(recall[1], "echo c");
    // A size no memory could hold costs nothing until commands arrive.
    EXPECT_EQ(dispatch("set command recall-buffer-size 2000000000").rc, 1);
    EXPECT_EQ(cm_recall, 2000000000);
    // Changing the size also empties the buffer, and -1 means that there is no newest entry.
    EXPECT_EQ(rlast, -1);
    newcmd = 1;
    addcmd("echo d");
    // The storage grows with the commands recorded and not with the limit; reserving space for two
    // billion entries up front would fail here.
    EXPECT_EQ(recall.size(), 1u);
    dispatch("set command recall-buffer-size 0");
    // A size of 0 turns recall off altogether.
    EXPECT_EQ(in_recall, 0);
}

TEST_F(SetEnv, RefusalsInServiceModeForGuestsAndAfterTheConfiguration) {
    // Gives the editor a known value, so that the check after the loop can tell a refusal from a
    // command that changed or cleared it.
    std::snprintf(editor, sizeof editor, "/bin/true");
    inserver = 1;
    struct Case {
        const char *line;
        const char *said;
    } service[] = {
        {"set editor /bin/sh", "?Sorry, command disabled.\n"},   // "\r\n" on the wire
        {"set browser /bin/sh", "?Sorry, command disabled.\n"},
        {"set ftp-client /bin/sh", "?Sorry, command disabled.\n"},
        {"set bell off", "?Sorry, command disabled.\n"},
    };
    for (const Case &c : service) {
        success = 1;
        Outcome o = dispatch(c.line);
        EXPECT_EQ(o.rc, 0) << c.line;
        EXPECT_EQ(o.said, c.said) << c.line;
        EXPECT_EQ(success, 0) << c.line;
    }
    EXPECT_STREQ(editor, "/bin/true");
    EXPECT_EQ(tt_bell, 1);

    // Being a guest adds SET DEBUG to what is refused, and OFF as well as ON. Timestamps remain
    // allowed, as checked below.
    isguest = 1;
    for (const char *line : {"set debug on", "set debug off", "set debug session"}) {
        Outcome o = dispatch(line);
        EXPECT_EQ(o.said, "?Sorry, command disabled.\n") << line;
        EXPECT_EQ(o.rc, 0) << line;
    }
    EXPECT_EQ(deblog, 0);
    EXPECT_EQ(dispatch("set debug timestamps on").rc, 1);   // harmless for anyone
    e2e::TempDir d;
    const std::string out = d.file("out.txt");
    EXPECT_EQ(dispatch("set printer " + out).said, "Sorry, printing disabled\n");
    // The refusal must come before the name is stored, so printername is still null.
    EXPECT_EQ(printername, nullptr);
    isguest = 0;

    // A service user prints only with the PRINT permission of this program's side.
    local = 1;
    tcp_incoming = 1;   // serving a connection it accepted: the remote side's bit
    // en_pri is a set of bits. With local and tcp_incoming both set, the value 1 does not permit
    // printing and the value 2 does.
    en_pri = 1;
    EXPECT_EQ(dispatch("set printer " + out).said, "Sorry, printing disabled\n");
    en_pri = 2;
    EXPECT_EQ(dispatch("set printer " + out).rc, 1);
    EXPECT_EQ(printername, out);

    // The level is read first, so the check after the refusal does not depend on the number it
    // happens to have.
    int level = vxxsyslog;
    // ztvdcf set marks the configuration as finished. The same command from the same service
    // session is refused while it is 1 and accepted when it is 0.
    ztvdcf = 1;
    Outcome o = dispatch("set syslog all");
    EXPECT_EQ(o.said, "?Sorry, command disabled.\n");
    EXPECT_EQ(vxxsyslog, level);
    ztvdcf = 0;
    EXPECT_EQ(dispatch("set syslog all").rc, 1);   // before the configuration file has run
    EXPECT_EQ(vxxsyslog, 8);
}

// What a host's APC string may not do: name programs to run or files to create or delete.
TEST_F(SetEnv, HostCommandsAreRefusedSilently) {
    e2e::TempDir d;
    // Two of the lines name or imply a file in the current directory, so a refusal that failed
    // would leave its traces here, where the test can look for them.
    ASSERT_EQ(chdir(d.path().c_str()), 0);
    const char *lines[] = {"set editor /bin/sh", "set browser /bin/sh", "set ftp-client /bin/sh",
                           "set printer |rm -rf x", "set printer out.txt", "set debug on",
                           "set startup-file discard", "set syslog debug"};
    // Both nonzero values of apcactive must give the refusal, with apcstatus 0 each time.
    for (int active : {1, 2}) {
        apcactive = active;
        apcstatus = 0;
        for (const char *line : lines) {
            success = 1;
            Outcome o = dispatch(line);
            EXPECT_EQ(o.rc, 0) << line;
            // No message at all, unlike the refusals in service mode: just the return value 0 and
            // success cleared.
            EXPECT_EQ(o.said, "") << line;
            EXPECT_EQ(success, 0) << line;
        }
    }
    EXPECT_STREQ(editor, "");
    EXPECT_STREQ(browser, "");
    EXPECT_STREQ(ftpapp, "");
    EXPECT_EQ(printername, nullptr);
    EXPECT_EQ(deblog, 0);
    // Checks the disk as well as the flag: the log file must not have been created, even briefly.
    EXPECT_EQ(access("debug.log", F_OK), -1);
    EXPECT_EQ(DeleteStartupFile, 0);
    EXPECT_EQ(vxxsyslog, 6);
    // apcactive is still 2 here. DISCARD was refused above and KEEP is accepted, so the refusal
    // depends on the value given and not on the command.
    EXPECT_EQ(dispatch("set startup-file keep").rc, 1);   // keeping deletes nothing
    apcstatus = 2;   // unchecked: allowed
    apcactive = 1;
    EXPECT_EQ(dispatch("set printer out.txt").rc, 1);
    apcactive = 0;

    // A separate restriction, tested with apcactive back at 0 so that the silent refusal does not
    // come first. It covers a printer that is a command, and it does print a message.
    nopush = 1;
    Outcome o = dispatch("set printer |lpr");
    EXPECT_EQ(o.said, "?Sorry, system command access is disabled\n");
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(printpipe, 0);
}

TEST_F(SetEnv, DebugLogOpensAndCloses) {
    e2e::TempDir d;
    // SET DEBUG ON names no file and uses debug.log in the current directory, so the test moves to
    // a temporary one first.
    ASSERT_EQ(chdir(d.path().c_str()), 0);
    EXPECT_EQ(dispatch("set debug on").rc, 1);
    EXPECT_EQ(success, 1);
    EXPECT_NE(deblog, 0);
    EXPECT_STREQ(debfil, "debug.log");
    EXPECT_EQ(dispatch("set debug off").rc, 1);
    EXPECT_EQ(deblog, 0);
    // Read after the log is closed: the closing line is the last thing written and shows that the
    // file was finished properly.
    EXPECT_NE(d.read("debug.log").find("Debug Log Closed"), std::string::npos);
}

TEST_F(SetEnv, ExternalProgramsAlongThePath) {
    e2e::TempDir d;
    d.write("myedit", "#!/bin/sh\n");
    d.write("myftp", "#!/bin/sh\n");
    mkdir(d.file("sub").c_str(), 0755);
    chmod(d.file("myedit").c_str(), 0755);
    const char *oldpath = std::getenv("PATH");
    // Copied into a string because setenv below may invalidate the pointer that getenv returned.
    std::string saved = oldpath ? oldpath : "";
    keep_.also([saved] { setenv("PATH", saved.c_str(), 1); });
    // The directory that does not exist comes first, so the search has to pass over it and go on
    // to the next. Moving to "/" makes sure that the programs are found through PATH and not in
    // the current directory.
    setenv("PATH", ("/nonexistent:" + d.path()).c_str(), 1);
    ASSERT_EQ(chdir("/"), 0);

    EXPECT_EQ(dispatch("set editor myedit -n  +3").rc, 1);
    EXPECT_EQ(editor, d.file("myedit"));
    // What follows the program name is kept exactly, including the two spaces between the options.
    EXPECT_STREQ(editopts, "-n  +3");
    EXPECT_EQ(dispatch("set ftp-client myftp -v").rc, 1);
    EXPECT_EQ(ftpapp, d.file("myftp"));
    EXPECT_STREQ(ftpopts, "-v");
    EXPECT_STREQ(browser, "");   // untouched
    EXPECT_EQ(dispatch("set browser " + d.file("myedit") + " {\\v(x)}").rc, 1);
    EXPECT_EQ(browser, d.file("myedit"));
    EXPECT_STREQ(browsopts, "{\\v(x)}");   // options are kept as typed

    Outcome o = dispatch("set editor my*");
    // A wildcard gets -2 with a message of its own, where a directory or an unknown name below
    // gets -9. In all three cases the editor set earlier stays.
    EXPECT_EQ(o.rc, -2);
    EXPECT_EQ(o.said, "?A single file please\n");
    EXPECT_EQ(editor, d.file("myedit"));
    EXPECT_EQ(dispatch("set editor " + d.file("sub")).rc, -9);
    EXPECT_EQ(dispatch("set editor nosuchprogram").rc, -9);
    EXPECT_EQ(editor, d.file("myedit"));

    // No name clears both the path and the options (no default without EDITOR).
    std::string ed = std::getenv("EDITOR") ? std::getenv("EDITOR") : "";
    unsetenv("EDITOR");
    keep_.also([ed] {
        if (!ed.empty()) setenv("EDITOR", ed.c_str(), 1);
    });
    dispatch("set browser");
    EXPECT_STREQ(browser, "");
    EXPECT_STREQ(browsopts, "");
}

TEST_F(SetEnv, PrinterFileOrCommand) {
    e2e::TempDir d;
    ASSERT_EQ(chdir(d.path().c_str()), 0);
    EXPECT_EQ(dispatch("set printer |lpr -Pdesk").rc, 1);
    // The bar selects a command: it is left out of the stored name and recorded in printpipe
    // instead. Spaces right after it are dropped, while those inside the command are kept, as the
    // next case shows.
    EXPECT_STREQ(printername, "lpr -Pdesk");
    EXPECT_EQ(printpipe, 1);
    EXPECT_EQ(dispatch("set printer | cat   -n").rc, 1);
    EXPECT_STREQ(printername, "cat   -n");
    EXPECT_EQ(dispatch("set printer").rc, 1);   // the default, "|lpr"
    EXPECT_STREQ(printername, "lpr");
    EXPECT_EQ(printpipe, 1);
    EXPECT_EQ(dispatch("set printer out.txt").rc, 1);
    EXPECT_STREQ(printername, "out.txt");
    // A file name has to reset printpipe, or the name would be run as a command.
    EXPECT_EQ(printpipe, 0);

    // A name the program may not write is refused by the file parser and recorded nowhere.
    ASSERT_EQ(zsetroot(d.path().c_str()), 1);
    Outcome o = dispatch("set printer /etc/out.txt");
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "?Off Limits: /etc/out.txt\n");
    EXPECT_STREQ(printername, "out.txt");
}

TEST_F(SetEnv, EnvironmentSettings) {
    dispatch("set background on");
    EXPECT_EQ(backgrd, 1);
    EXPECT_EQ(bgset, 1);
    // pflag moves opposite to backgrd: going to the background turns it off and coming back turns
    // it on.
    EXPECT_EQ(pflag, 0);
    dispatch("set background off");
    EXPECT_EQ(backgrd, 0);
    EXPECT_EQ(pflag, 1);
    dispatch("set suspend off");
    EXPECT_EQ(suspend, 0);
    dispatch("set startup-file");   // discard
    // With no keyword the default is DISCARD, so the bare command sets the flag.
    EXPECT_EQ(DeleteStartupFile, 1);
    dispatch("set startup-file keep");
    EXPECT_EQ(DeleteStartupFile, 0);
    dispatch("set syslog file-create");
    EXPECT_EQ(vxxsyslog, 5);
    dispatch("set temp-directory /tmp");
    EXPECT_STREQ(tempdir, "/tmp");
    dispatch("set bell none");
    EXPECT_EQ(tt_bell, 0);
    // SET BELL ignores the rest of the line, whereas SET FLAG ON refuses an extra word with "Not
    // confirmed".
    EXPECT_EQ(dispatch("set bell on and anything else").rc, 1);
    EXPECT_EQ(tt_bell, 1);

    e2e::TempDir d;
    success = 0;
    EXPECT_EQ(dispatch("set default " + d.path()).rc, 1);
    EXPECT_EQ(success, 1);
    char buf[4096];
    // getcwd returns a path with symbolic links resolved, so this holds as long as the temporary
    // directory's own path contains none.
    EXPECT_EQ(std::string(getcwd(buf, sizeof buf)), d.path());
    EXPECT_EQ(dispatch("set default /nonexistent-dir-for-test").rc, -9);
}

}  // namespace
