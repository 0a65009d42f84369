// The transfer commands at the prompt: SEND, GET, RECEIVE, REMOTE and the server-control
// commands as command lines, each either refused with its message (nothing handed to the
// engine) or leaving the hand-over the engine starts from; the generic request bytes; the
// settings a switch changes for its command only.
#include "commands/cmdtab.h"
#include "commands/docmd.h"
#include "protocol/filelist.h"
#include "core/console.h"
#include "protocol/fullscreen.h"
#include "protocol/xferdisp.h"
#include "core/zfile.h"
#include "commands/transfer/transfer.h"
#include "commands/transfer/xfersave.h"
#include "connect/conect.h"
#include "connect/xlate.h"
#include "core/keywords.h"
#include "charsets/csets.h"
#include "core/ftype.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "protocol/packet.h"
#include "protocol/proto.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"
#include "protocol/xferfile.h"

#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cmdrun.h"
#include "ptydriver.h"

namespace {

using cmdrun::Capture;
using cmdrun::Outcome;

// One command line as the command loop runs it: the per-command resets, then the word and
// the dispatcher.
Outcome run(const std::string &text) {
    // The reset comes before the command, not after it, so what the command leaves in the globals
    // stays readable to the checks until the next run() or a direct ftreset().
    ftreset();
    // With sstate cleared first, a letter found there afterwards was put there by this command and
    // not by an earlier one.
    sstate = 0;
    return cmdrun::dispatch(text);
}

// Turns a null pointer into the text "(null)", so that a variable that is not set compares as
// different from one that is set but empty, and a failed check can still print it.
std::string str(const char *s) { return s ? s : "(null)"; }

// Gives each test an own working directory with four small files and puts the global state the
// commands read into a known position. The commands name files relative to that directory. Globals
// that are not reset in SetUp or TearDown have to be put back by the test that changes them.
class Transfer : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    std::string cwd;
    void SetUp() override {
        cmdini();
        char buf[4096];
        // The old directory is noted before the change, since TearDown goes back to it. If getcwd
        // fails, "." stands in.
        cwd = getcwd(buf, sizeof buf) ? buf : ".";
        // A fatal check: if the directory cannot be entered, the test body does not run, so
        // relative names are not looked up somewhere else.
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        dir.write("a.txt", "alpha\n");
        // The length is given because the data begins with a zero byte. Built from the literal
        // alone, the string would end there and the file would be empty.
        dir.write("b.bin", std::string("\0\1\2\3", 4));
        dir.write("c.txt", "gamma\n");
        // Names two of the files above, one to a line, as input for /LISTFILE.
        dir.write("list", "a.txt\nc.txt\n");
        // Local mode is the usual case for these tests. With local at 0 several REMOTE commands
        // are refused, which RemoteModeNeedsRedirectionForReplies checks on its own.
        local = 1;
        network = 0;
        nopush = 0;
        protocol = 0;
        inserver = isguest = 0;
        apcactive = 0;
        // The send list is global, and a SEND without names takes its files from it. An entry left
        // by another test would turn the expected "Filename required" into a started transfer.
        clrsendlist();
    }
    void TearDown() override {
        // This has to come before the change back: after a GET into a directory, ftreset() itself
        // changes the working directory, and would otherwise undo the chdir below.
        ftreset();
        sstate = 0;
        clrsendlist();
        // Reports the failure without leaving the function, so that the two resets below still
        // happen.
        if (chdir(cwd.c_str()) != 0) ADD_FAILURE() << "chdir back";
        nopush = 0;
        local = 0;
    }
};

// ---- refusals: message, result -9, nothing for the engine ------------------------------

TEST_F(Transfer, RefusalsPrintTheirMessageAndStartNothing) {
    // Built at run time because of its length, so its command line is run separately after the
    // table.
    const std::string mail95(95, 'm');
    // A command line and the whole text it must print. The comparison is exact, so the line end
    // and the leading question mark, where there is one, count too.
    struct Case {
        const char *line, *said;
    } cases[] = {
        {"send", "?Filename required but not given\n"},
        {"send nosuch.txt", "?File not found - \"nosuch.txt\"\n"},
        {"send nosuch*.q", "?No files match - \"nosuch*.q\"\n"},
        {"send /binary:yes a.txt", "?This switch does not take arguments\n"},
        {"send /except a.txt", "?This switch requires an argument\n"},
        {"send /filter:{cat} a.txt", "?Filter must contain a replacement variable for filename.\n"},
        {"send /filter: a.txt", "?Filter must contain a replacement variable for filename.\n"},
        {"send /delete /move-to:xx a.txt", "?Sorry, /DELETE conflicts with /MOVE or /RENAME\n"},
        {"send *.txt fixed-name",
         "?As-name for file group must contain variables such as \\v(filename)\n"},
        {"send /rename-to:fixed *.txt",
         "?/RENAME for file group must contain variables such as \\v(filename)\n"},
        {"send /starting-at:10 *.txt", "?Sorry, wildcards not permitted with /START\n"},
        {"send /starting-at:-1 a.txt", "?Out of range - -1\n"},
        {"send /larger-than:99999999999999999999 a.txt", "?Out of range - 99999999999999999999\n"},
        {"send /calibrate:99999999999999999", "?Out of range - 99999999999999999\n"},
        {"send /mail:x /print:-o a.txt", "Sorry, /MAIL and /PRINT are conflicting options\n"},
        {"send /protocol:xmodem *.txt",
         "Sorry, you can only send one file at a time with XMODEM protocol\n"},
        {"send /protocol:xmodem /recover a.txt",
         "Sorry, /RECOVER is possible only with Tolvex or ZMODEM protocol\n"},
        {"send /protocol:zmodem /command {ls}", "?Sorry, SEND /COMMAND works only with Tolvex protocol\n"},
        {"send /listfile:nolist", "?No files match - nolist\n"},
        {"send /listfile:*.txt", "?Wildcards not allowed\n"},
        {"send /array:z", "?No such array: z\n"},
        {"psend *.txt 10", "?Sorry, wildcards not permitted in this command\n"},
        {"psend a.txt -5", "?Out of range - -5\n"},
        {"psend", "?A file specification is required\n"},
        {"get", "?A remote file specification is required\n"},
        {"mget /as-name:x a", "?Sorry, as-name not allowed with MGET\n"},
        {"cget foo", "?Command required\n"},
        {"receive /protocol:xmodem",
         "Sorry, you must specify a name when receiving a file with XMODEM protocol\n"},
        {"get /filter:{cat} foo", "?Filter must contain a replacement variable for filename.\n"},
        {"remote", "?You must specify a command for the remote server\n"},
        {"remote cdup", "?Sorry, REMOTE CDUP not supported yet\n"},
        {"remote tolvex", "?Remote Tolvex command required\n"},
        {"remote copy a", "?Name of remote file or directory required\n"},
        {"remote rename", "?Name of remote file required\n"},
        {"remote type", "?Remote filename required\n"},
        {"remote dir >", "?Filename missing\n"},
        {"remote dir |", "?Command missing\n"},
        {"remote help now", "?Not confirmed\n"},
        {"remove send-list", "?Sorry, REMOVE SEND-LIST not implemented yet.\n"},
    };
    for (const Case &c : cases) {
        Outcome o = run(c.line);
        // Folds every negative result into -9, so a row passes with -2 as well as with -9. Zero
        // and positive results are compared as they are and fail.
        EXPECT_EQ(o.rc < 0 ? -9 : o.rc, -9) << c.line;
        // A refusal must come before the start letter is set. A message together with a letter
        // left in sstate would mean a transfer was still due to start.
        EXPECT_EQ(sstate, 0) << c.line;
        EXPECT_EQ(o.said, c.said) << c.line;
    }
    // 95 characters are one more than a single length character of a packet field can express (94,
    // as the Setgen test shows), and the address is refused for its length. The file exists, so
    // the address is the only thing wrong with the line.
    Outcome o = run("send /mail:" + mail95 + " a.txt");
    EXPECT_EQ(o.said, "?E-mail address too long\n");
    EXPECT_EQ(sstate, 0);
}

TEST_F(Transfer, ShellAccessDisabledRefusesCommandsAndFilters) {
    // The switch for disabled shell access. The command lines below are otherwise well formed,
    // with the filters holding their \v(filename), so that the refusal can only come from this
    // setting.
    nopush = 1;
    struct Case {
        const char *line, *said;
    } cases[] = {
        {"send /command {ls}", "?Sorry, system command access is disabled\n"},
        {"send /filter:{gzip -c \\v(filename)} a.txt",
         "?Sorry, system command access is disabled\n"},
        {"get /filter:{cat > \\v(filename)} foo", "?Sorry, system command access is disabled\n"},
        {"receive /command", "?Sorry, system command access is disabled\n"},
        {"remote dir | sort", "?Sorry, access to external commands is disabled.\n"},
        {"remote host ls | sort", "?Sorry, access to external commands is disabled.\n"},
    };
    for (const Case &c : cases) {
        Outcome o = run(c.line);
        // Here the result has to be -9 itself, without the folding used in the test above.
        EXPECT_EQ(o.rc, -9) << c.line;
        EXPECT_EQ(o.said, c.said) << c.line;
        EXPECT_EQ(sstate, 0) << c.line;
    }
    // /PIPES is ignored, not refused, while shell access is off.
    Outcome o = run("get /pipes:on foo");
    EXPECT_EQ(o.rc, 0) << o.said;
    EXPECT_EQ(usepipes, 0);
}

// Commands a host sent (APC) that would start programs or move files end silently.
TEST_F(Transfer, HostSentCommandsThatStartProgramsEndSilently) {
    // Marks the commands as sent by the host. Together with apcstatus 0 this is the checked state;
    // the value 2 further down lifts the check.
    apcactive = 1;
    apcstatus = 0;
    const char *lines[] = {
        "send /filter:{gzip -c \\v(filename)} a.txt", "send /move-to:elsewhere a.txt",
        "send /rename-to:x-\\v(filename) a.txt",      "move a.txt",
        "get /pipes:on foo",                          "get /rename-to:x foo",
        "remote dir > out.txt",                       "remote host ls | sort",
    };
    for (const char *l : lines) {
        // Set to 1 before each line, so that the 0 found afterwards comes from this command and is
        // not left over from the one before.
        success = 1;
        Outcome o = run(l);
        // The refused command returns 0 like one that was carried out and prints nothing. SUCCESS
        // is therefore the only sign that it failed.
        EXPECT_EQ(o.rc, 0) << l;
        EXPECT_EQ(success, 0) << l;
        EXPECT_EQ(sstate, 0) << l;
        EXPECT_EQ(o.said, "") << l;
    }
    struct stat st;
    // The MOVE-TO directory is made while the command line is parsed, as the last check of this
    // test shows. The check for host-sent commands has to come before that step, or a refused
    // command would still change the disk.
    EXPECT_NE(stat("elsewhere", &st), 0) << "a refused MOVE-TO made its directory";
    apcstatus = 2;   // unchecked: let through
    EXPECT_EQ(run("send /move-to:elsewhere a.txt").rc, 0);
    // The same line that was refused above now starts a send, so it was the status and not the
    // wording of the line that stopped it.
    EXPECT_EQ(sstate, 's');
    EXPECT_EQ(stat("elsewhere", &st), 0);
    // SetUp clears apcactive but not apcstatus, so both are put back here for the tests that
    // follow.
    apcactive = 0;
    apcstatus = 0;
}

// ---- the hand-over --------------------------------------------------------------------

TEST_F(Transfer, SendFamilyHandsOverNamesAndAsNames) {
    // The hand-over to the engine: cmarg is the file name or command, cmarg2 the as-name. In these
    // rows nfils is -1 for one name or pattern and 1 for calibration. A start position appears as
    // sendmode 3, RESEND as 2, and a plain send as 0.
    struct Case {
        const char *line, *cmarg, *cmarg2;
        int nfils, sendmode;
    } cases[] = {
        {"send a.txt", "a.txt", "", -1, 0},
        {"send a.txt other.txt", "a.txt", "other.txt", -1, 0},
        {"send /as-name:{two words} a.txt", "a.txt", "two words", -1, 0},
        {"send *.txt copy-\\v(filename)", "*.txt", "copy-\\v(filename)", -1, 0},
        {"resend b.bin", "b.bin", "", -1, 2},
        {"send /starting-at:3 a.txt", "a.txt", "", -1, 3},
        {"send /print:{-o x} a.txt shown", "a.txt", "shown", -1, 0},
        {"send /calibrate:10", "CALIBRATION", "", 1, 0},
        {"csend {echo hi} out.txt", "echo hi", "out.txt", -1, 0},
    };
    for (const Case &c : cases) {
        Outcome o = run(c.line);
        // Stops at the first line that is refused, since the globals checked below would then say
        // nothing about it.
        ASSERT_EQ(o.rc, 0) << c.line << ": " << o.said;
        EXPECT_EQ(sstate, 's') << c.line;
        // A pattern is handed over as typed: "*.txt" arrives in cmarg unexpanded, and \v(filename)
        // in cmarg2 is not evaluated yet.
        EXPECT_EQ(str(cmarg), c.cmarg) << c.line;
        EXPECT_EQ(str(cmarg2), c.cmarg2) << c.line;
        EXPECT_EQ(nfils, c.nfils) << c.line;
        EXPECT_EQ(sendmode, c.sendmode) << c.line;
    }
    // These side values are checked after running the lines again, because the reset at the start
    // of the next run() puts them back. Each check therefore has to follow its own command.
    run("send /calibrate:10");
    // The calibration size is given in units of 1024 bytes: 10 * 1024 = 10240.
    EXPECT_EQ(calibrate, 10240);
    run("send /print:{-o x} a.txt shown");
    // The print options come through without their braces, and the as-name "shown" from the same
    // line is kept apart from them in cmarg2.
    EXPECT_STREQ(optbuf, "-o x");
    EXPECT_EQ(rprintf, 1);
    run("csend {echo hi} out.txt");
    EXPECT_EQ(pipesend, 1);
    // Put back by hand. pipesend is not among the values these tests show the reset restoring, and
    // it must not reach the sends below.
    pipesend = 0;
    run("move a.txt");
    EXPECT_EQ(moving, 1);
    run("send /starting-at:3 a.txt");
    // The position is kept in sendstart, while sendmode 3 in the table only says that there is
    // one.
    EXPECT_EQ(sendstart, 3);
}

TEST_F(Transfer, MsendListsEveryNameAndStopsAtTheBufferEnd) {
    Outcome o = run("msend a.txt b.bin c.txt");
    ASSERT_EQ(o.rc, 0) << o.said;
    EXPECT_EQ(sstate, 's');
    // A fatal check, because the lines below index the list up to its third entry.
    ASSERT_EQ(nfils, 3);
    // The list is the msfiles array itself and not a copy, so its contents hold only until another
    // command fills it.
    EXPECT_EQ(cmlist, msfiles);
    EXPECT_STREQ(cmlist[0], "a.txt");
    EXPECT_STREQ(cmlist[1], "b.bin");
    EXPECT_STREQ(cmlist[2], "c.txt");
    // sendmode 1 marks a list of names, where the single-name sends above have 0, 2 or 3.
    EXPECT_EQ(sendmode, 1);

    // Names that would pass the end of the buffer.
    std::string names = "msend";
    // The pattern matches files in the directory, so no name is refused as missing. 1100 times the
    // six characters of " *.txt" make 6600, enough to pass the end of the buffer.
    for (int i = 0; i < 1100; i++) names += " *.txt";
    o = run(names);
    EXPECT_EQ(o.said, "?MSEND list too long\n");
    // The list is refused as a whole. Sending the names that did fit would leave files out
    // unnoticed.
    EXPECT_EQ(sstate, 0);
}

TEST_F(Transfer, SendListFileArrayAndSelections) {
    Outcome o = run("send /listfile:list");
    ASSERT_EQ(o.rc, 0) << o.said;
    EXPECT_STREQ(filefile, "list");
    // Counts the one list file, not the two names inside it.
    EXPECT_EQ(nfils, 1);

    // Declares an array of five elements for the range checks below. The result 1 means the
    // command was done in place, with no transfer started.
    ASSERT_EQ(run("declare \\&a[5]").rc, 1);
    o = run("send /array:a");
    ASSERT_EQ(o.rc, 0) << o.said;
    EXPECT_NE(sndarray, nullptr);
    // Without a range the whole array is taken, beginning at element 1 and not at 0.
    EXPECT_EQ(sndxlo, 1);
    EXPECT_EQ(sndxhi, 5);
    // With no as-name given, a name is made up from the array letter.
    EXPECT_STREQ(cmarg2, "_array_a_");
    // 3 lies inside the array but 9 is past its last element, 5. The range is refused and not cut
    // down to [3:5].
    o = run("send /array:a[3:9]");
    EXPECT_EQ(o.said, "?Bad array range - [3:9]\n");
    EXPECT_EQ(sstate, 0);

    // Several selection switches on one line. The nested braces hold two patterns, and the date is
    // given without a time.
    o = run("send /except:{{*.bin}{*.q}} /not-after:20200101 /smaller-than:100 /type:text *");
    ASSERT_EQ(o.rc, 0) << o.said;
    EXPECT_STREQ(sndexcept[0], "*.bin");
    EXPECT_STREQ(sndexcept[1], "*.q");
    // A date without a time is completed to midnight, so the stored text has a fixed form.
    EXPECT_STREQ(sndnafter, "20200101 00:00:00");
    EXPECT_EQ(sndsmaller, 100);
    EXPECT_EQ(xfiletype, 0);

    // More than 64 exceptions are refused, never cut short.
    std::string many = "send /except:{";
    // 65 patterns are exactly one over the limit. Cutting the list short would send files the user
    // asked to leave out.
    for (int i = 0; i < 65; i++) many += "{x}";
    many += "} *";
    o = run(many);
    EXPECT_EQ(o.said, "?Too many patterns - 64 is the maximum\n");
    EXPECT_EQ(sstate, 0);
}

TEST_F(Transfer, GetFamilyStartLettersAndOptions) {
    struct Case {
        const char *line;
        // The start letter tells the engine which kind of request to make: 'r' for GET, 'h' for
        // RETRIEVE, 'j' for REGET and 'v' for RECEIVE. A REGET or RETRIEVE with a further option
        // goes out as 'o' instead.
        char letter;
        // For RECEIVE the name typed is the one to store under, so it arrives in cmarg2 and cmarg
        // stays empty. CGET puts its command in cmarg2 too, with a "!" in front.
        const char *cmarg, *cmarg2;
        // The options that go with letter 'o'. The other letters have -1, so a leftover value from
        // an earlier row would be noticed.
        int oopts;
    } cases[] = {
        {"get foo", 'r', "foo", "", -1},
        // A name with a blank stays enclosed, so that the server takes it for one name.
        {"get {two words} here.txt", 'r', "{two words}", "here.txt", -1},
        {"get {one} here.txt", 'r', "one", "here.txt", -1},
        {"get /as-name:kept foo", 'r', "foo", "kept", -1},
        {"retrieve foo", 'h', "foo", "", -1},
        {"retrieve", 'h', "", "", -1},
        {"reget foo", 'j', "foo", "", -1},
        {"reget /recursive foo", 'o', "foo", "", 6},
        {"retrieve /recover foo", 'o', "foo", "", 5},
        {"mget a b {c d}", 'r', "a b {c d}", "", -1},
        {"receive", 'v', "", "", -1},
        {"receive kept.bin", 'v', "", "kept.bin", -1},
        {"receive /protocol:zmodem", 'v', "", "", -1},
        {"cget foo {wc -l > n}", 'r', "foo", "!wc -l > n", -1},
    };
    for (const Case &c : cases) {
        Outcome o = run(c.line);
        ASSERT_EQ(o.rc, 0) << c.line << ": " << o.said;
        EXPECT_EQ(sstate, c.letter) << c.line;
        EXPECT_EQ(str(cmarg), c.cmarg) << c.line;
        EXPECT_EQ(str(cmarg2), c.cmarg2) << c.line;
        EXPECT_EQ(oopts, c.oopts) << c.line;
    }
    // The request keeps the braces around a name with a blank, as the table shows, but fspec holds
    // the bare name. The two have to be kept apart.
    run("get {two words}");
    EXPECT_EQ(str(fspec), "two words");   // what the display shows
    run("get /recursive foo");
    EXPECT_EQ(recursive, 1);
    // /RECURSIVE also turns on path names for received files, without a /PATHNAMES switch on the
    // line.
    EXPECT_EQ(fnrpath, 1);
    run("get /binary foo");
    // /BINARY leaves two marks: the mode for this GET and the general file mode. Both have to go
    // again at the next command.
    EXPECT_EQ(omode, 1);
    EXPECT_EQ(binary, 1);
}

// The directory an incoming file goes to is entered for the transfer and left again; one
// that cannot be made ends the command there, so files never land elsewhere.
TEST_F(Transfer, GetIntoDirectoryEntersAndReturns) {
    // The path to come back to. It is compared twice, after a transfer directory was entered and
    // after one could not be made.
    const std::string before = dir.path();
    // The slash at the end makes the second name a directory. It does not exist yet, so the
    // command has to make it before entering it.
    Outcome o = run("get foo incoming/");
    ASSERT_EQ(o.rc, 0) << o.said;
    EXPECT_EQ(f_tmpdir, 1);
    // The directory is not an as-name: once it has been entered, the file keeps the name it
    // arrives with.
    EXPECT_STREQ(cmarg2, "");
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(std::string(buf), before + "/incoming");
    // Called directly and not through run(), to show that the reset alone leads back, with no
    // further command needed.
    ftreset();
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(std::string(buf), before);

    // A regular file where a directory would be needed. Making plainfile/sub fails whatever the
    // permissions are, so the failure does not depend on who runs the tests.
    dir.write("plainfile", "x");
    o = run("receive plainfile/sub/");
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "?Can't create plainfile/sub/\n");
    EXPECT_EQ(sstate, 0);
    // The flag must stay 0, or the next reset would try to leave a directory that was never
    // entered.
    EXPECT_EQ(f_tmpdir, 0);
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(std::string(buf), before);
}

TEST_F(Transfer, RemoteRequestsAndRedirections) {
    struct Case {
        const char *line;
        // 'g' starts a generic request with coded fields. 'c' for a host command and 'k' for a
        // Tolvex command carry their text as it is, without lengths.
        char letter;
        // A generic request is a letter, then fields with one length character each, the length
        // plus 32. "remote dir *.txt" has a field of 5 characters, 5 + 32 = 37 is '%', which gives
        // "D%*.txt". In "V!Q!K#foo" the fields "Q" and "K" have length 1 ('!') and "foo" has
        // length 3 ('#').
        std::string request;
    } cases[] = {
        {"remote directory", 'g', "D"},
        {"remote dir *.txt", 'g', "D%*.txt"},
        {"remote cd {a dir}", 'g', "C%a dir"},
        {"remote delete old.txt", 'g', "E'old.txt"},
        {"remote type a.txt", 'g', "T%a.txt"},
        {"remote help", 'g', "H"},
        {"remote pwd", 'g', "A"},
        {"remote space", 'g', "U"},
        {"remote who", 'g', "W"},
        {"remote mkdir new", 'g', "m#new"},
        {"remote rmdir old", 'g', "d#old"},
        {"remote rename a b", 'g', "R!a!b"},
        {"remote copy a b", 'g', "K!a!b"},
        {"remote exit", 'g', "X"},
        {"remote logout", 'g', "I"},
        {"remote query tolvex foo", 'g', "V!Q!K#foo"},
        {"remote query system PATH", 'g', "V!Q!S$PATH"},
        {"remote assign v {a b}", 'g', "V!S!v#a b"},
        {"remote host ls -l", 'c', "ls -l"},
        {"remote host {echo a > b}", 'c', "echo a > b"},
        {"remote tolvex show files", 'k', "show files"},
        {"rdir sub", 'g', "D#sub"},
    };
    for (const Case &c : cases) {
        Outcome o = run(c.line);
        // Commands that start a request do not all return the same value, some 0 and some the
        // start letter, so only a negative result counts as a refusal.
        ASSERT_GE(o.rc, 0) << c.line << ": " << o.said;
        EXPECT_EQ(sstate, c.letter) << c.line;
        EXPECT_EQ(str(cmarg), c.request) << c.line;
        // No line here redirects. For "remote host {echo a > b}" this shows that the braces keep
        // the ">" as part of the command for the host.
        EXPECT_EQ(remfile, 0) << c.line;
    }
    Outcome o = run("remote host");
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(sstate, 0);   // no command: nothing starts

    struct Redirect {
        // dest is the file name, or for a pipe the command that reads the reply.
        const char *line, *dest;
        // A pipe sets the file flag too, so code that asks only for remfile sees it as a
        // redirection. rempipe then tells the two apart, and append is set for ">>" only.
        int file, pipe, append;
    } redirects[] = {
        {"remote dir > list.txt", "list.txt", 1, 0, 0},
        {"remote dir >> list.txt", "list.txt", 1, 0, 1},
        {"remote dir | sort -r", "sort -r", 1, 1, 0},
        {"remote pwd > where.txt", "where.txt", 1, 0, 0},
        {"remote host ls > out", "out", 1, 0, 0},
    };
    for (const Redirect &r : redirects) {
        o = run(r.line);
        ASSERT_GE(o.rc, 0) << r.line << ": " << o.said;
        EXPECT_EQ(str(remdest), r.dest) << r.line;
        EXPECT_EQ(remfile, r.file) << r.line;
        EXPECT_EQ(rempipe, r.pipe) << r.line;
        EXPECT_EQ(remappd, r.append) << r.line;
    }
    // The redirection belongs to this side and has to be taken off before the request is made.
    // Otherwise the host would carry it out as well.
    o = run("remote host ls > out");
    EXPECT_STREQ(cmarg, "ls");
}

TEST_F(Transfer, RemoteModeNeedsRedirectionForReplies) {
    // In remote mode there is no screen of its own to show a reply on, so a command that only
    // displays something is refused unless its output is redirected.
    local = 0;
    Outcome o = run("remote directory");
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "?\"remote directory\" has no effect in remote mode\n"
                      "Hint: Try again with an output redirector.\n");
    o = run("remote pwd");
    EXPECT_EQ(o.said, "?\"remote pwd\" has no effect in remote mode\n");
    // The same command that was refused above starts once its reply has a file to go to.
    EXPECT_EQ(run("remote dir > list.txt").rc, 'g');
    // Changing the directory is useful without showing a reply, so it starts without a
    // redirection.
    EXPECT_EQ(run("remote cd sub").rc, 0);
    EXPECT_EQ(sstate, 'g');
    // LOGIN, BYE and LOGOUT fail for another reason, the lack of a connection, and each has its
    // own wording.
    o = run("remote login me secret");
    EXPECT_EQ(o.said, "?No connection\n");
    o = run("bye");
    EXPECT_EQ(o.said, "?No connection - use EXIT to quit.\n");
    o = run("logout");
    EXPECT_EQ(o.said, "?No connection.\n");
}

TEST_F(Transfer, ServerControlCommands) {
    struct Case {
        const char *line;
        char letter;
        // Null for commands that start the engine without a request text; cmarg is then not
        // compared.
        const char *request;
    } cases[] = {
        {"bye", 'g', "L"},
        {"finish", 'g', "F"},
        {"remote login me secret acct", 'g', "I\"me&secret$acct"},
        {"login me", 'g', "I\"me"},
        {"server", 'x', nullptr},
        {"e-packet", 'a', nullptr},
    };
    for (const Case &c : cases) {
        // Puts an empty text in place of the previous row's request, so that a command which
        // failed to set cmarg could not pass on what was left there. It points to a literal, so
        // nothing may write through it.
        cmarg = const_cast<char *>("");
        Outcome o = run(c.line);
        ASSERT_GE(o.rc, 0) << c.line << ": " << o.said;
        EXPECT_EQ(sstate, c.letter) << c.line;
        // For "login me" the missing password and account are left out, not sent as empty fields:
        // the request ends after "me", whose length 2 is written as the double quote, character
        // 34.
        if (c.request) {
            EXPECT_EQ(str(cmarg), c.request) << c.line;
        }
    }
    run("bye");
    EXPECT_EQ(bye_active, 1);
    // Cleared by hand, since a later command in the same process would otherwise still find a BYE
    // under way.
    bye_active = 0;
    run("e-packet");
    EXPECT_EQ(epktflg, 1);
    epktflg = 0;

    Outcome o = run("psend a.txt 2 from-two");
    ASSERT_EQ(o.rc, 0) << o.said;
    EXPECT_EQ(sstate, 's');
    // PSEND uses the same pair as SEND /STARTING-AT: sendmode 3 and the position in sendstart.
    EXPECT_EQ(sendstart, 2);
    EXPECT_EQ(sendmode, 3);
    EXPECT_STREQ(cmarg2, "from-two");

    struct Mode {
        const char *line;
        // The commands alternate so that each one has to change the value the one before it left.
        // A command that did nothing would be noticed, except perhaps the first, which depends on
        // the starting mode.
        int bin;
    } modes[] = {{"binary", 1}, {"text", 0}, {"binary", 1}, {"ascii", 0}};
    for (const Mode &m : modes) {
        EXPECT_EQ(run(m.line).rc, 1);
        EXPECT_EQ(binary, m.bin) << m.line;
    }
    // Even parity and a 7-bit mask, the state EIGHTBIT has to undo. Both must change together:
    // with the parity gone but the mask still 127, the top bit of each character would be lost.
    parity = 'e';
    cmask = 127;
    EXPECT_EQ(run("eightbit").rc, 1);
    EXPECT_EQ(parity, 0);
    EXPECT_EQ(cmask, 255);

    // On the server side a login is already in force, so the command is refused there and not
    // passed on.
    inserver = 1;
    o = run("login me");
    std::erase(o.said, '\r');   // the service daemon writes Telnet line ends
    EXPECT_EQ(o.said, "?Already logged in\n");
    inserver = 0;
    // BYE is a request of the Tolvex protocol, so it is refused under another one even though
    // local mode would allow it.
    protocol = 1;
    o = run("bye");
    EXPECT_EQ(o.said, "?Sorry, BYE only works with Tolvex protocol\n");
    protocol = 0;
}

TEST_F(Transfer, SendListAndPatternLists) {
    binary = 1;   // the mode of a file added without one comes from its contents
    ASSERT_EQ(run("add send-list a.txt").rc, 1);
    ASSERT_EQ(run("add send-list b.bin binary stored.bin").rc, 1);
    ASSERT_EQ(filesinlist, 2);
    // The file mode was set to binary above, so a 0 here can only come from looking at a.txt
    // itself.
    EXPECT_EQ(filehead->mode, 0);   // a text file by its contents
    // The mode was given on the line, so it is taken from there. The new entry is at the tail: the
    // list keeps the order in which files were added.
    EXPECT_EQ(filetail->mode, 1);
    EXPECT_STREQ(filetail->asname, "stored.bin");
    EXPECT_EQ(filehead->asname, nullptr);
    Outcome o = run("add send-list *.txt text fixed");
    EXPECT_EQ(o.said, "?As-name for file group must contain variables such as \\v(filename)\n");
    // The refused group must not leave a partly added entry behind.
    EXPECT_EQ(filesinlist, 2);
    o = run("send");
    ASSERT_EQ(o.rc, 0) << o.said;
    EXPECT_EQ(addlist, 1);
    EXPECT_EQ(nfils, 2);
    // A SEND without names walks the list from its head. filenext has to be set back to it, or a
    // second SEND would begin where the first one stopped.
    EXPECT_EQ(filenext, filehead);

    // Runs up to and including FTPATTERNS, because the list has one more slot than it can hold
    // patterns, for the null that ends it.
    for (int i = 0; i <= FTPATTERNS; i++) makestr(&txtpatterns[i], nullptr);
    ASSERT_EQ(run("add text-patterns *.foo *.bar *.foo").rc, 1);
    EXPECT_STREQ(txtpatterns[0], "*.foo");
    EXPECT_STREQ(txtpatterns[1], "*.bar");
    // The second "*.foo" is dropped as a duplicate, so the list ends after two entries.
    EXPECT_EQ(txtpatterns[2], nullptr);
    run("remove text-patterns *.foo");
    // Removing the first pattern moves the next one down. A gap would end the list early, since it
    // is read up to the first null.
    EXPECT_STREQ(txtpatterns[0], "*.bar");
    EXPECT_EQ(txtpatterns[1], nullptr);
    std::string many = "add text-patterns";
    // One pattern is already in the list, so these 256 make 257. The numbers make them all
    // different, so none is dropped as a duplicate and the limit is really passed.
    for (int i = 0; i < FTPATTERNS; i++) many += " *.p" + std::to_string(i);
    o = run(many);
    EXPECT_EQ(o.said, "?Too many patterns - 256 is the maximum\n");
    // Nothing of the refused command was stored: the list is checked as a whole before it changes.
    EXPECT_STREQ(txtpatterns[0], "*.bar");
    EXPECT_EQ(txtpatterns[1], nullptr);
}

// A switch changes its setting for its own command: the next command finds it as it was,
// also after a refusal.
TEST_F(Transfer, SwitchesHoldForTheirCommandOnly) {
    // Known starting values, each different from what the switches below will set, so that both
    // the change and the return can be seen.
    binary = 0;
    xfermode = 0;
    patterns = 2;
    protocol = 0;
    fnspath = 0;
    fdispla = 2;
    ASSERT_EQ(run("send /binary /quiet /protocol:zmodem /pathnames:relative a.txt").rc, 0);
    EXPECT_EQ(binary, 1);
    EXPECT_EQ(protocol, PROTO_Z);
    EXPECT_EQ(fnspath, 1);
    EXPECT_EQ(fdispla, 0);
    // ECHO changes none of these settings itself. It stands for any next command, whose reset in
    // run() puts the values back.
    run("echo");
    EXPECT_EQ(binary, 0);
    EXPECT_EQ(xfermode, 0);
    EXPECT_EQ(patterns, 2);
    EXPECT_EQ(protocol, 0);
    EXPECT_EQ(fnspath, 0);
    EXPECT_EQ(fdispla, 2);

    // Refused after the settings were saved and changed.
    Outcome o = run("send /text /nobackupfiles /dotfiles /mail:someone /print a.txt");
    EXPECT_EQ(o.rc, -9);
    run("echo");
    EXPECT_EQ(binary, 0);
    EXPECT_EQ(skipbup, 0);
    EXPECT_EQ(matchdot, 0);
    EXPECT_EQ(rmailf, 0);

    ASSERT_EQ(run("send /move-to:moved /not-after:20200101 a.txt").rc, 0);
    EXPECT_STREQ(snd_move, "moved");
    // The next command here is itself a SEND, so the directory and date must be gone before its
    // own switches are read.
    run("send a.txt");
    EXPECT_EQ(snd_move, nullptr);
    EXPECT_EQ(sndnafter, nullptr);
}

// Every value the reset before each command puts back, by name, as text, so that a
// difference names what was left over.
using Snapshot = std::vector<std::pair<std::string, std::string>>;

// Takes the values in a fixed order, which differences() relies on. A new setting that a switch
// can change belongs in one of the two tables, or a leftover in it will go unnoticed. Of the
// exception lists only the first entry is taken, enough to tell an empty list from a filled one.
Snapshot snapshot() {
    const std::pair<const char *, long> nums[] = {
        {"binary", binary},       {"xfermode", xfermode},   {"patterns", patterns},
        {"usepipes", usepipes},   {"matchdot", matchdot},   {"protocol", protocol},
        {"urpsiz", urpsiz},       {"spsizf", spsizf},       {"spsiz", spsiz},
        {"spsizr", spsizr},       {"spmax", spmax},         {"wslotr", wslotr},
        {"prefixing", prefixing}, {"fncact", fncact},       {"fncnv", fncnv},
        {"fnspath", fnspath},     {"fnrpath", fnrpath},     {"skipbup", skipbup},
        {"fdispla", fdispla},     {"xfrxla", xfrxla},       {"tcharset", tcharset},
        {"fcharset", fcharset},   {"xlatype", xlatype},     {"bctr", bctr},
        {"pwflg", pwflg},         {"omode", omode},         {"oopts", oopts},
        {"rs_len", rs_len},       {"kactive", kactive},     {"f_tmpdir", f_tmpdir},
        {"calibrate", calibrate}, {"reliable", reliable},   {"urclear", urclear},
        {"recursive", recursive}, {"xfiletype", xfiletype}, {"nolinks", nolinks},
        {"rprintf", rprintf},     {"rmailf", rmailf},       {"moving", moving},
        {"sndlarger", sndlarger}, {"sndsmaller", sndsmaller},
    };
    const std::pair<const char *, const char *> texts[] = {
        {"snd_move", snd_move},     {"rcv_move", rcv_move},     {"snd_rename", snd_rename},
        {"rcv_rename", rcv_rename}, {"sndfilter", sndfilter},   {"rcvfilter", rcvfilter},
        {"sndafter", sndafter},     {"sndbefore", sndbefore},   {"sndnafter", sndnafter},
        {"sndnbefore", sndnbefore}, {"filefile", filefile},     {"optbuf", optbuf},
        {"sndexcept", sndexcept[0]}, {"rcvexcept", rcvexcept[0]},
    };
    Snapshot s;
    for (auto &[name, v] : nums) s.emplace_back(name, std::to_string(v));
    // Through str(), a null shows as "(null)" and an empty text as "", so a pointer that was reset
    // to the wrong one of the two shows up.
    for (auto &[name, v] : texts) s.emplace_back(name, str(v));
    char buf[4096];
    // The working directory counts as a setting here, since a GET into a directory changes it for
    // the length of its transfer.
    s.emplace_back("cwd", getcwd(buf, sizeof buf) ? buf : "?");
    return s;
}

// Compares entry by entry, so both snapshots have to come from snapshot(). The result is empty if
// nothing differs, and otherwise reads for example " binary: 0 -> 1".
std::string differences(const Snapshot &a, const Snapshot &b) {
    std::string d;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].second != b[i].second)
            d += " " + a[i].first + ": " + a[i].second + " -> " + b[i].second;
    return d;
}

// Looks up one value by the name given in a table row.
std::string valueof(const Snapshot &s, const std::string &name) {
    for (auto &[n, v] : s)
        if (n == name) return v;
    // A misspelt name in a row fails here by name. Without this both sides would give an empty
    // text, and the check would only say that nothing had changed.
    ADD_FAILURE() << "no value " << name;
    return "";
}

// Each transfer command with a switch, then without: the switch changes its value for
// its own command, the same command without it finds everything as a first plain run
// did, and the next command finds everything as it was.  One row per value a switch
// sets; a refused row (nothing named) changes nothing that stays.
TEST_F(Transfer, EverySwitchIsGoneBeforeTheNextCommand) {
    // A file of its own for the MOVE row, next to the ones SetUp made.
    dir.write("d.txt", "delta\n");
    cmdrun::Keep keep;
    // The settings are named here before they are given new values below. One that is added below
    // has to be added here too.
    keep(binary)(xfermode)(patterns)(protocol)(fnspath)(fnrpath)(fdispla)(fncnv)(xfrxla)
        (skipbup)(matchdot)(usepipes);
    // Each starting value leaves room for its switch to show: /QUIET takes fdispla from 2 to 0,
    // for example. The mode is text already, so /TEXT cannot be seen in binary and its row watches
    // xfermode.
    binary = 0;
    xfermode = 0;
    patterns = 1;
    protocol = 0;
    fnspath = fnrpath = 0;
    fdispla = 2;
    fncnv = 1;
    xfrxla = 1;
    skipbup = matchdot = usepipes = 0;
    struct Row {
        // plain is the command without the switch, with the same or a like command carrying it,
        // and changes the one value of the snapshot that must differ. A null there marks the row
        // that is refused.
        const char *plain, *with, *changes;
    } rows[] = {
        {"send a.txt", "send /binary a.txt", "binary"},
        {"send a.txt", "send /text a.txt", "xfermode"},
        {"send a.txt", "send /transparent a.txt", "xfrxla"},
        {"send a.txt", "send /protocol:zmodem a.txt", "protocol"},
        {"send a.txt", "send /pathnames:absolute a.txt", "fnspath"},
        {"send a.txt", "send /filenames:literal a.txt", "fncnv"},
        {"send a.txt", "send /quiet a.txt", "fdispla"},
        {"send *", "send /nobackupfiles *", "skipbup"},
        {"send *", "send /dotfiles *", "matchdot"},
        {"send *", "send /recursive *", "recursive"},
        {"send *", "send /type:text *", "xfiletype"},
        {"send *", "send /followlinks *", "nolinks"},
        {"send *", "send /except:*.bin *", "sndexcept"},
        {"send *", "send /larger-than:1 *", "sndlarger"},
        {"send *", "send /smaller-than:100 *", "sndsmaller"},
        {"send *", "send /after:20200101 *", "sndafter"},
        {"send *", "send /before:20300101 *", "sndbefore"},
        {"send *", "send /not-after:20200101 *", "sndnafter"},
        {"send *", "send /not-before:20300101 *", "sndnbefore"},
        {"send a.txt", "send /move-to:moved a.txt", "snd_move"},
        {"send a.txt", "send /rename-to:x-\\v(filename) a.txt", "snd_rename"},
        {"send a.txt", "send /filter:{cat \\v(filename)} a.txt", "sndfilter"},
        {"send a.txt", "send /mail:someone a.txt", "rmailf"},
        {"send a.txt", "send /print:{-o x} a.txt", "optbuf"},
        {"send a.txt", "send /calibrate:10", "calibrate"},
        {"send a.txt", "send /listfile:list", "filefile"},
        {"send a.txt", "move d.txt", "moving"},
        {"msend a.txt c.txt", "msend /binary a.txt c.txt", "binary"},
        {"get foo", "get /binary foo", "omode"},
        {"get foo", "get /text foo", "xfermode"},
        {"get foo", "get /recursive foo", "recursive"},
        {"get foo", "get /pathnames:absolute foo", "fnrpath"},
        {"get foo", "get /quiet foo", "fdispla"},
        {"get foo", "get /pipes:on foo", "usepipes"},
        {"get foo", "get /except:*.q foo", "rcvexcept"},
        {"get foo", "get /move-to:here foo", "rcv_move"},
        {"get foo", "get /rename-to:x foo", "rcv_rename"},
        {"get foo", "get /filter:{cat > \\v(filename)} foo", "rcvfilter"},
        {"get foo", "get foo incoming/", "cwd"},
        {"receive", "receive /protocol:zmodem", "protocol"},
        {"receive", "receive /binary", "binary"},
        {"send a.txt", "send /text /nobackupfiles /dotfiles /mail:someone /print a.txt",
         nullptr},
    };
    // Any command will do to have the reset run once. The snapshot after it is the state between
    // commands that each row has to come back to.
    run("echo");
    const Snapshot base = snapshot();
    for (const Row &r : rows) {
        run(r.plain);
        // Taken while the values of the plain command are in force, since that command may set
        // some of them itself. It is therefore kept apart from base.
        const Snapshot plain = snapshot();
        Outcome o = run(r.with);
        if (r.changes) {
            ASSERT_EQ(o.rc, 0) << r.with << ": " << o.said;
            // Shows that the switch does something at all. Without this check a switch that had no
            // effect would pass the two comparisons below.
            EXPECT_NE(valueof(snapshot(), r.changes), valueof(plain, r.changes)) << r.with;
        }
        run(r.plain);
        // Catches a leftover that the next transfer command would use, for the same kind of
        // command that had the switch.
        EXPECT_EQ(differences(plain, snapshot()), "") << r.with << ", then " << r.plain;
        run("echo");
        // Catches what the transfer command itself leaves behind, in which case both plain runs
        // would agree and the comparison above would see nothing.
        EXPECT_EQ(differences(base, snapshot()), "") << r.with << ", then echo";
    }
}

// ---- the transfer settings --------------------------------------------------------------

TEST_F(Transfer, SetFileSendReceiveAttributesTransmitAndDisplay) {
    struct Case {
        const char *line;
        // A lambda without captures becomes a plain function pointer. It reads the globals when it
        // is called, after the line has run, and not when the table is built.
        bool (*holds)();
    } cases[] = {
        {"set file names literal", [] { return fncnv == 0 && f_save == 0; }},
        {"set file type binary", [] { return binary == 1 && b_save == 1; }},
        {"set file collision rename", [] { return fncact == 0 && vxwarn == 1; }},
        {"set file warning off", [] { return fncact == 1 && vxwarn == 0; }},
        {"set file bytesize 7", [] { return fmask == 127; }},
        {"set file eol crlf", [] { return feol == 0; }},
        {"set file incomplete keep", [] { return keep == 1; }},
        {"set file output blocking", [] { return zofblock == 1; }},
        {"set file output buffered 65536", [] { return zofbuffer == 1 && zobufsize == 65536; }},
        {"set file scan off 100", [] { return filepeek == 0 && nscanfile == 100; }},
        {"set file patterns off", [] { return patterns == 0; }},
        {"set file ucs bom off", [] { return ucsbom == 0; }},
        {"set file character-set latin1-iso",
         [] { return fcharset == FC_LATIN1_ISO && dcset8 == FC_LATIN1_ISO; }},
        {"set file text-patterns *.a {*.b c}",
         [] { return !strcmp(txtpatterns[0], "*.a") && !strcmp(txtpatterns[1], "*.b c") &&
                     !txtpatterns[2]; }},
        {"set send control-prefix 35", [] { return myctlq == 35; }},
        {"set receive control-prefix 96", [] { return ctlq == 96; }},
        {"set send timeout 10 fixed", [] { return timint == 10 && rttflg == 0 && timef == 1; }},
        {"set send timeout 10", [] { return rttflg == 1 && mintime == 1 && maxtime == 0; }},
        {"set receive timeout 20", [] { return pkttim == 20; }},
        {"set receive ignore-character 10", [] { return (dblt[10] & 1) && ignflag; }},
        {"set send double-character 255 17",
         [] { return (dblt[255] & 2) && (dblt[17] & 2) && dblflag; }},
        {"set send double-character none",
         [] { return !(dblt[255] & 2) && !dblflag && (dblt[10] & 1) && ignflag; }},
        {"set send pause 200", [] { return pktpaus == 200; }},
        {"set send backup off", [] { return skipbup == 1; }},
        {"set send pathnames relative", [] { return fnspath == 1; }},
        {"set receive pathnames absolute", [] { return fnrpath == 2; }},
        {"set send permissions off", [] { return atlpro == 0 && atgpro == 0; }},
        {"set send character-set-selection manual", [] { return s_cset == 1; }},
        {"set attributes all off",
         [] { return !atenco && !atdati && !atleno && !atlpri && atfrmo && atcapr; }},
        {"set attributes off", [] { return atcapr == 0; }},
        {"set attributes date on", [] { return atdato && atdati; }},
        {"set transmit fill 32", [] { return xmitf == 32; }},
        {"set transmit prompt 0", [] { return xmitp == 0; }},
        {"set transmit echo off", [] { return xmitx == 0; }},
        {"set transfer display fullscreen no-thermometer",
         [] { return fdispla == 2 && thermometer == 0; }},
        {"set transfer display crt thermometer", [] { return fdispla == 3 && thermometer == 0; }},
        {"set file display brief", [] { return fdispla == 4; }},
    };
    // The rows run in order and their settings stay, and some rely on this: "double-character
    // none" expects character 10 to be still ignored from an earlier row, which shows that the two
    // marks in dblt, 1 and 2, are kept apart.
    for (const Case &c : cases) {
        Outcome o = run(c.line);
        // A setting that was made returns a positive result, so 0 counts as a failure here too.
        EXPECT_GT(o.rc, 0) << c.line << ": " << o.said;
        EXPECT_TRUE(c.holds()) << c.line;
    }
    // 50 characters is the longest text accepted; the next test shows 51 being refused.
    const std::string eof50(50, 'e');
    EXPECT_EQ(run("set transmit eof " + eof50).rc, 1);
    EXPECT_EQ(std::string(xmitbuf), eof50);
    nolocal = 1;   // the service daemon: the full screen is not available, nothing changes
    EXPECT_EQ(run("set transfer display fullscreen").rc, 1);
    // Still 4 from the last row of the table, although the command returned 1 as if it had been
    // carried out.
    EXPECT_EQ(fdispla, 4);
    nolocal = 0;
}

TEST_F(Transfer, SettingsOutOfRangeAreRefused) {
    struct Case {
        const char *line, *said;
        // Kept per row because not all refusals return the same value: the byte size prints its
        // choices and returns 0.
        int rc;
    } cases[] = {
        {"set file bytesize 9", "\n?The choices are 7 and 8\n", 0},
        {"set file output buffered 0", "?Bad size - 0\n", -9},
        {"set file default 7bit-character-set latin1-iso", "ISO 8859-1 Latin-1 - Not a 7-bit set\n",
         -9},
        {"set file scan on -5", "?Out of range - -5\n", -9},
        {"set file stringspace -1", "?Out of range - -1\n", -9},
        {"set file listsize -1", "?Out of range - -1\n", -9},
        {"set file download-directory a*", "?Wildcards not allowed in directory name\n", -9},
        {"set send control-prefix 63", "?Illegal value for prefix character\n", -9},
        {"set send control-prefix 127", "?Illegal value for prefix character\n", -9},
        {"set send end-of-packet 200", "Sorry, the legal values are 0-31\n", -9},
        {"set send end-of-packet 32", "Sorry, the legal values are 0-31\n", -9},
        {"set receive end-of-packet 127", "Sorry, the legal values are 0-31\n", -9},
        {"set send end-of-packet A", "Sorry, the legal values are 0-31\n", -9},
        {"set send end-of-packet -1", "\n?-1: Out of range - must be 0-31 or 127-255\n", -9},
        {"set send timeout -1", "?Out of range - -1\n", -9},
        {"set send timeout 5 dynamic 0", "?Out of range - 0\n", -9},
        {"set send pause -3", "?Out of range - -3\n", -9},
        {"set send double-character 300",
         "?Please enter a character code in range 0-255\n", -9},
        {"set send double-character xyz", "?Please specify a number or the word NONE\n", -9},
        {"set send filter {gzip}", "?Filter must contain a replacement variable for filename.\n",
         -9},
        {"set receive backup on", "?Please use SET FILE COLLISION to choose the desired action\n",
         -9},
        {"set transmit pause -1", "?Out of range - -1\n", -9},
        {"set transmit fill 200", "?Sorry, 127 is the maximum\n", -9},
        {"remote set attributes all on", "Sorry, command not available\n", -9},
    };
    for (const Case &c : cases) {
        Outcome o = run(c.line);
        EXPECT_EQ(o.rc, c.rc) << c.line;
        EXPECT_EQ(o.said, c.said) << c.line;
        EXPECT_EQ(sstate, 0) << c.line;
    }
    // One character over the limit of 50. The result is -2 here and not -9.
    Outcome o = run("set transmit eof " + std::string(51, 'e'));
    EXPECT_EQ(o.said, "?Too many characters, 50 maximum\n");
    EXPECT_EQ(o.rc, -2);
    // The refused character code 300 would become 44 if it were cut to eight bits. This checks
    // that no such entry was marked: 300 & 255 = 44.
    EXPECT_EQ(dblt[300 & 255] & 2, 0);
}

// The standing values of SET SEND and SET RECEIVE come back after a switch overrode them;
// a filter needs shell access, and a host may not set one.
TEST_F(Transfer, StandingFiltersAndMoveTargets) {
    ASSERT_EQ(run("set send move-to d1").rc, 1);
    EXPECT_STREQ(snd_move, "d1");
    ASSERT_EQ(run("send /move-to:d2 a.txt").rc, 0);
    EXPECT_STREQ(snd_move, "d2");
    run("echo");
    // The switch replaced only the value in use. The reset copies the standing one back, so "d1"
    // returns without another SET.
    EXPECT_STREQ(snd_move, "d1");
    ASSERT_EQ(run("set send move-to").rc, 1);
    EXPECT_EQ(snd_move, nullptr);
    // Both have to be cleared. If the standing value were kept, the next reset would bring the
    // directory back.
    EXPECT_EQ(g_snd_move, nullptr);

    ASSERT_EQ(run("set send filter {gzip -c \\v(filename)}").rc, 1);
    ASSERT_EQ(run("set receive filter {gunzip > \\v(filename)}").rc, 1);
    EXPECT_STREQ(sndfilter, "gzip -c \\v(filename)");
    run("set send filter");
    EXPECT_EQ(sndfilter, nullptr);
    // Clearing the filter for sending must not touch the one for receiving.
    EXPECT_STREQ(rcvfilter, "gunzip > \\v(filename)");
    run("set receive filter");
    EXPECT_EQ(rcvfilter, nullptr);

    nopush = 1;
    Outcome o = run("set send filter {gzip -c \\v(filename)}");
    EXPECT_EQ(o.said, "?Sorry, system command access is disabled\n");
    // It was null before, so this shows that the filter was checked before it was stored.
    EXPECT_EQ(sndfilter, nullptr);
    nopush = 0;
    apcactive = 1;
    apcstatus = 0;
    for (const char *l : {"set send filter {gzip -c \\v(filename)}", "set receive move-to x",
                          "set send rename-to y"}) {
        // As with the commands above, SUCCESS is the only sign of a refusal sent by the host, so
        // it is set to 1 first.
        success = 1;
        o = run(l);
        EXPECT_EQ(o.rc, 0) << l;
        EXPECT_EQ(success, 0) << l;
        EXPECT_EQ(o.said, "") << l;
    }
    // The three values the loop tried to set. A standing value from the host would otherwise apply
    // to later transfers that the user starts.
    EXPECT_EQ(sndfilter, nullptr);
    EXPECT_EQ(rcv_move, nullptr);
    EXPECT_EQ(snd_rename, nullptr);
    apcactive = 0;
}

TEST_F(Transfer, RemoteSetRequests) {
    struct Case {
        const char *line;
        // The letter S, then the number of the setting and its value as two fields with length
        // characters. For "names literal" the number 301 has length 3, '#', and the value 1 has
        // length 1, giving "S#301!1". A character-set name goes as text: "latin1-iso" has 10
        // characters, and 10 + 32 = 42 is '*'.
        std::string request;
    } cases[] = {
        {"remote set file names literal", "S#301!1"},
        {"remote set file names converted", "S#301!0"},
        {"remote set file type binary", "S#300!1"},
        {"remote set file collision overwrite", "S#302!1"},
        {"remote set file incomplete keep", "S#310!1"},
        {"remote set file record-length 80", "S#312\"80"},
        {"remote set file character-set latin1-iso", "S#320*latin1-iso"},
        {"remote set file character-set their-own", "S#320)their-own"},
        {"remote set attributes date off", "S#135!0"},
        {"remote set attributes on", "S#132!1"},
        {"remote set receive packet-length 1000", "S#401$1000"},
        {"remote set receive timeout 20", "S#402\"20"},
    };
    for (const Case &c : cases) {
        // The row for type binary changes the mode on this side as well, so it is put back before
        // each line.
        binary = 0;
        Outcome o = run(c.line);
        ASSERT_EQ(o.rc, 'g') << c.line << ": " << o.said;
        EXPECT_EQ(sstate, 'g') << c.line;
        EXPECT_EQ(str(cmarg), c.request) << c.line;
    }
    run("remote set file type binary");
    EXPECT_EQ(binary, 1);   // the local mode follows
}

// ---- the generic request ---------------------------------------------------------------

TEST(Setgen, FieldsAreLengthPrefixedAndAnEmptyFieldEndsTheRequest) {
    Capture out;
    // The first field is empty, so "x" and "y" after it are dropped and only the letter remains. A
    // field in the middle cannot be left blank.
    EXPECT_EQ(setgen('D', "", "x", "y"), 'g');
    EXPECT_STREQ(cmarg, "D");
    // A null field ends the request in the same way as an empty one.
    EXPECT_EQ(setgen('R', "a", nullptr, "c"), 'g');
    EXPECT_STREQ(cmarg, "R!a");
    // The two sides of the limit: 94 + 32 = 126 is '~', the last printable character, while 95 no
    // longer fits into one length character.
    std::string f94(94, 'a'), f95(95, 'b');
    ASSERT_EQ(setgen('C', f94.c_str(), "z", ""), 'g');
    EXPECT_EQ(std::string(cmarg), "C~" + f94 + "!z");
    // A field of 95 characters is accepted in last place, with a blank, 0 + 32, as its length.
    ASSERT_EQ(setgen('C', "z", f95.c_str(), ""), 'g');
    EXPECT_EQ(std::string(cmarg), "C!z " + f95);   // the blank length: up to the end
    // Both the pointer and a copy of the text are kept, since a failed call could move the one or
    // overwrite the other.
    char *before = cmarg;
    std::string kept = cmarg;
    // The same long field as before, now with another one after it. A blank length means "up to
    // the end", so "z" would be read as part of the first field; the call returns 'E' instead.
    EXPECT_EQ(setgen('C', f95.c_str(), "z", ""), 'E');   // the next field could not be found
    EXPECT_EQ(cmarg, before);
    EXPECT_EQ(std::string(cmarg), kept);
    // Far beyond the 95 characters accepted above, and refused even though no field follows it.
    std::string huge(9020, 'h');
    EXPECT_EQ(setgen('S', huge.c_str(), "", ""), 'E');
    std::string said = out.text();
    // Searches for the message and does not compare the whole text, as more than one of the calls
    // above may have printed something.
    EXPECT_NE(said.find("?Field 1 too long"), std::string::npos) << said;
}

TEST(TransferTables, SortedWithEndRows) {
    struct Table {
        const keyword_entry *t;
        // The number of keywords without the end row, so t[n] is the end row itself and has to
        // exist.
        int n;
    } tables[] = {{sndtab, nsndtab}, {msndtab, nmsndtab}, {gettab, ngettab}, {rcvtab, nrcvtab},
                  {protos, nprotokw}, {pathtab, npathtab}, {rpathtab, nrpathtab},
                  {fntab, nfntab},   {fttab, nfttab},   {txtbin, ntxtbin},     {remcmd, nrmt}};
    for (const Table &t : tables) {
        // Compares each word with the one before it, ignoring case. The order must be strict, so a
        // keyword entered twice fails as well as one in the wrong place.
        for (int i = 1; i < t.n; i++)
            EXPECT_LT(strcasecmp(t.t[i - 1].word, t.t[i].word), 0)
                << t.t[i - 1].word << " / " << t.t[i].word;
        // The end row has an empty word. It also checks the count: with n too small, t[n] would be
        // a real keyword.
        EXPECT_STREQ(t.t[t.n].word, "");
    }
}

}  // namespace
