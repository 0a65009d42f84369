// The server's dispatch and answers: permission, login and path checks against a scripted
// client, the text of the help, listing and deletion replies, the REMOTE SET table and the
// fields of a generic command.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "charsets/csets.h"
#include "core/permit.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "protocol/sendfile.h"
#include "server_fixture.h"

using namespace srvtest;
using xfertest::exists;
using xfertest::slurp;
using xfertest::spit;

namespace {

// Scripted packets go through quarl and the packets it writes are read back as short texts, while
// functions such as srvfields, remset and snddir are called directly. The settings they depend on
// are globals, so a test sets them first, then feeds and serves, and reads the answers last. Tests
// built on the fixture start from the defaults and return to them, while the plain TEST cases put
// back by hand what they changed. Requests runs tables of one request per server run, and Replies
// prepares files with fixed times and modes so that a listing can be compared character by
// character.
TEST(Permit, TheBitFollowsTheSideAndTheListener) {
    struct Case {
        int local, incoming, logged, perm;
        int ok, oklogin;
    } cases[] = {
        {1, 0, 0, 1, 1, 1}, {1, 0, 0, 2, 0, 0}, {0, 0, 0, 2, 1, 1}, {0, 0, 0, 1, 0, 0},
        // An accepted connection counts as remote even in local mode, and the functions
        // that need a login there need one.
        {1, 1, 0, 2, 1, 0}, {1, 1, 1, 2, 1, 1}, {1, 1, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 0},
    };
    // The permission is a mask: bit 1 admits the local side, bit 2 the remote side, so 3 admits
    // both and 0 neither. With local = 1 and perm = 2 both functions refuse; setting incoming = 1
    // makes en_ok accept, but en_oklogin still answers 0 until logged is 1. A login does not
    // replace the bit: incoming and logged with perm = 1 are refused by both.
    for (const Case &c : cases) {
        local = c.local;
        tcp_incoming = c.incoming;
        x_logged = c.logged;
        EXPECT_EQ(en_ok(c.perm), c.ok) << c.local << c.incoming << c.perm;
        EXPECT_EQ(en_oklogin(c.perm), c.oklogin) << c.local << c.incoming << c.logged;
    }
    // No fixture surrounds this test, so the globals it set would otherwise carry over into
    // whatever runs next in the same process.
    local = tcp_incoming = x_logged = 0;
}

// One request to a fresh server under some settings: its first answer.
struct Row {
    const char *what;
    // Runs after the defaults are in place, so a row names just what differs from them; nullptr
    // means the defaults as they are.
    std::function<void()> setup;
    std::string request;   // a whole packet
    std::string answer;    // "E:text", "Y:data", "S:" (a text reply begins), "" none
};

// Gives the request tests a table runner on top of the fixture, which supplies the directory and
// the scripted line.
class Requests : public ServerTest {
  protected:
    // Serves one row at a time: defaults, then the row's own settings, then its packet, then a
    // lost line added by serve() that ends the session. Only the first answer is compared, since a
    // reply sent as a transfer may be followed by further packets that have no bearing on the
    // decision under test.
    void run(const std::vector<Row> &rows) {
        for (const Row &r : rows) {
            serverdefaults();
            if (r.setup) r.setup();
            feed(r.request);
            serve();
            std::vector<std::string> a = answers();
            std::string first = a.empty() ? "" : a[0];
            // The data of an S packet holds transfer parameters, not the reply's text, so it is
            // dropped and the rows state only that a transfer began.
            if (first.size() >= 2 && first[0] == 'S') first = "S:";
            EXPECT_EQ(first, r.answer) << r.what;
            // serverdefaults() leaves local alone, so a row that set it must not hand it on to the
            // next one.
            local = 0;
        }
    }
};

// Goes through the refusals and a few neighbouring requests that must still succeed, so that a
// check which refuses too much fails here as well as one which refuses too little.
TEST_F(Requests, PermissionsLoginsAndPaths) {
    spit("a.txt", "alpha\n");
    mkdir("sub", 0755);
    auto localside = [] { local = 1; };
    // Length characters are the length plus 32: "a.txt" has five characters and gets '%', while
    // "sub" has three and gets '#', which gcmd doubles because it is also the control prefix. In
    // "D~ab" the '~' promises 94 characters where two remain, hence the badly formed answer; "#A"
    // decodes to a single control character. Rows share the directory and the process environment:
    // the guest query by backslash relies on the row before it having set TVXQUERY, without which
    // an empty answer would prove nothing.
    run({
        {"copy, local bit clear", [] { local = 1; en_cpy = 2; }, pkt('G', 0, gcmd('K', {"a.txt", "b.txt"})),
         "E:REMOTE COPY disabled"},
        {"copy, accepted connection", [] { local = 1; tcp_incoming = 1; en_cpy = 2; },
         pkt('G', 0, gcmd('K', {"a.txt", "b.txt"})), "Y:"},
        {"directory with a path, no CD", [] { en_cwd = 0; }, pkt('G', 0, gcmd('D', {"/etc"})),
         "E:Access denied"},
        {"directory with a pattern, no CD", [] { en_cwd = 0; }, pkt('G', 0, gcmd('D', {"*.txt"})),
         "S:"},
        {"type with a path, no CD", [] { en_cwd = 0; }, pkt('G', 0, gcmd('T', {"sub/../a.txt"})),
         "E:Access denied"},
        {"delete of a directory", nullptr, pkt('G', 0, gcmd('E', {"sub"})), "E:It's a directory"},
        {"finish, local bit clear", [] { local = 1; en_fin = 2; }, pkt('G', 0, "F"),
         "E:FINISH disabled"},
        {"exit, local", localside, pkt('G', 0, "X"), "E:EXIT disabled"},
        {"delete on an accepted connection without a login", [] { local = 1; tcp_incoming = 1; },
         pkt('G', 0, gcmd('E', {"a.txt"})), "E:REMOTE DELETE disabled"},
        {"host on an accepted connection without a login", [] { local = 1; tcp_incoming = 1; },
         pkt('C', 0, "echo hi"), "E:REMOTE HOST disabled"},
        {"host without shell access", [] { nopush = 1; }, pkt('C', 0, "echo hi"),
         "E:HOST commands not available"},
        {"login required: directory", [] { x_login = 1; }, pkt('G', 0, gcmd('D', {"*"})),
         "E:Login required"},
        {"login required: GET", [] { x_login = 1; }, pkt('R', 0, "a.txt"), "E:Login required"},
        {"login required: help passes", [] { x_login = 1; }, pkt('G', 0, "H"), "S:"},
        {"an Error packet while waiting", nullptr, pkt('E', 0, "oops"), ""},
        {"an empty generic command", nullptr, pkt('G', 0, ""), "E:Badly formed server command"},
        {"a field past the end", nullptr, pkt('G', 0, "D~ab"), "E:Badly formed server command"},
        {"query of a function that runs commands", nullptr,
         pkt('G', 0, gcmd('V', {"Q", "K", "execute(echo hi)"})), "E:Can't get value"},
        {"query of a computing function", nullptr,
         pkt('G', 0, gcmd('V', {"Q", "K", "evaluate(6*7)"})), "Y:42"},
        {"query with a backslash in the arguments", nullptr,
         pkt('G', 0, gcmd('V', {"Q", "K", "evaluate(\\%a)"})), "E:Can't get value"},
        {"query, not Q or S", nullptr, pkt('G', 0, gcmd('V', {"X", "K", "date"})),
         "E:Badly formed server command"},
        {"query disabled", [] { en_que = 0; }, pkt('G', 0, gcmd('V', {"Q", "S", "HOME"})),
         "E:REMOTE QUERY disabled"},
        {"assign of a hook", nullptr, pkt('G', 0, gcmd('V', {"S", "ON_EXIT", "x"})),
         "E:REMOTE ASSIGN failed"},
        {"assign of a control macro", nullptr, pkt('G', 0, gcmd('V', {"S", "_x", "y"})),
         "E:REMOTE ASSIGN failed"},
        {"set disabled", [] { en_set = 0; }, pkt('G', 0, gcmd('S', {"400", "3"})),
         "E:REMOTE SET disabled"},
        {"mkdir without CD", [] { en_cwd = 0; }, pkt('G', 0, gcmd('m', {"d1"})),
         "E:Directory access restricted"},
        {"GET of a command, pipes off", nullptr, pkt('R', 0, "!echo hi"), "E:File not found"},
        {"GET of a command, no host permission", [] { usepipes = 1; local = 1; },
         pkt('R', 0, "!echo hi"), "E:File not found"},
        {"GET of a command, no shell access", [] { usepipes = 1; nopush = 1; },
         pkt('R', 0, "!echo hi"), "E:File not found"},
        {"GET of a command, every permission", [] { usepipes = 1; }, pkt('R', 0, "!echo hi"),
         "S:"},
        {"GET /DELETE, local", localside, pkt('H', 0, "a.txt"), "E:Deleting files is disabled"},
        {"GET options asking to delete, local", localside, pkt('O', 0, "O!1F%a.txt@ "),
         "E:Deleting files is disabled"},
        {"GET with an unknown option", nullptr, pkt('O', 0, "Z!1@ "), "E:Unknown GET Parameter"},
        {"GET with an option past the end", nullptr, pkt('O', 0, "F~a.txt"),
         "E:Unknown GET Parameter"},
        {"GET disabled", [] { en_get = 0; }, pkt('R', 0, "a.txt"), "E:GET disabled"},
        {"a packet no server answers", nullptr, pkt('K', 0, "x"), "E:Unimplemented server function"},
        {"an unknown generic command", nullptr, pkt('G', 0, "Z"), "E:Unimplemented REMOTE command"},
        // A generic command letter is the peer's: never a start letter or quit of the machine.
        {"a generic command 'g'", nullptr, pkt('G', 0, "g"), "E:Unimplemented REMOTE command"},
        {"a generic command 's'", nullptr, pkt('G', 0, "s"), "E:Unimplemented REMOTE command"},
        {"a generic command 'q'", nullptr, pkt('G', 0, "q"), "E:Unimplemented REMOTE command"},
        {"a generic command that is a control character", nullptr, pkt('G', 0, "#A"),
         "E:Unimplemented REMOTE command"},
        {"a packet typed with a start letter", nullptr, pkt('s', 0), "E:Unimplemented server function"},
        {"a packet typed 'q'", nullptr, pkt('q', 0), "E:Unimplemented server function"},
        {"a packet typed 'T' (a timeout to the reader)", nullptr, pkt('T', 0),
         "E:Unimplemented server function"},
        {"a packet with a control character as its type", nullptr, pkt(2, 0),
         "E:Unimplemented server function"},
        // The daemon's environment is no guest's business; a named user reads it.
        {"a guest's query of the environment", [] { inserver = isguest = 1; setenv("TVXQUERY", "/there", 1); },
         pkt('G', 0, gcmd('V', {"Q", "S", "TVXQUERY"})), "Y:"},
        {"a guest's query of the environment by backslash", [] { inserver = isguest = 1; },
         pkt('G', 0, gcmd('V', {"Q", "K", "\\$(TVXQUERY)"})), "Y:"},
        {"a named user's query of the environment", [] { inserver = 1; setenv("TVXQUERY", "/there", 1); },
         pkt('G', 0, gcmd('V', {"Q", "S", "TVXQUERY"})), "Y:/there"},
    });
    // An error answer alone does not show that nothing was done, so the disk is looked at too: the
    // refused mkdir left no directory, and the refused deletions left the file.
    EXPECT_FALSE(exists("d1"));
    EXPECT_TRUE(exists("a.txt"));
}

TEST_F(Requests, ABlankLengthRunsToTheEndAndLongCommandsAreRefused) {
    std::string big(1100, 'w');
    // The argument travels as a field with a blank length: it runs to the end of the data.
    std::string who = "W ";
    // Two characters of command and 85 of argument make 87 of data; with sequence, type and check
    // the packet's length is 90, within the 94 that a one-character length can express.
    who += big.substr(0, 85);
    run({{"who with a long field", nullptr, pkt('G', 0, who), "S:"}});
    // What fits no command buffer is refused, whatever its way in.
    EXPECT_EQ(syscmd("who ", big), 0);
    // The same limit is met with the excess in the command itself and no argument, so both parts
    // have to be measured.
    EXPECT_EQ(syscmd(big.c_str(), {}), 0);
}

// Tests the limit from both sides: SRVNAMEMAX + 1 characters give -1, and the same text one
// character shorter is accepted as one field.
TEST_F(Requests, ANameLongerThanAPathIsABadlyFormedCommand) {
    std::string big(SRVNAMEMAX + 1, 'n');
    std::string_view f[SRVFIELDS];
    // Places an already decoded command straight in the server's buffer, bypassing the packet
    // reader, whose short packets could not carry a name this long. The size check leaves room for
    // the two terminators and returns from the lambda before the copy if the command does not fit.
    // srvcmdn counts the command without those terminators.
    auto put = [](const std::string &cmd) {
        ASSERT_LT(cmd.size() + 2, static_cast<size_t>(srvcmdlen));
        std::memcpy(srvcmd, cmd.data(), cmd.size());
        srvcmd[cmd.size()] = srvcmd[cmd.size() + 1] = '\0';
        srvcmdn = static_cast<int>(cmd.size());
    };
    put("T " + big);
    EXPECT_EQ(srvfields(f), -1);
    put("T " + big.substr(1));
    EXPECT_EQ(srvfields(f), 1);
    // The value of a REMOTE ASSIGN, the third field, may be longer.
    put(std::string("V!S!x ") + big);
    // The two '!' are lengths of one, for "S" and "x", and the blank hands all the rest to the
    // third field. That field has SRVNAMEMAX + 1 characters, the very length refused above for a
    // name.
    EXPECT_EQ(srvfields(f), 3);
    EXPECT_EQ(f[2].size(), big.size());
}

// Whatever led to a file header or a send (a RECEIVE or a REMOTE command of the service
// daemon's user, a Send-Init to a server), the login and the permissions are checked there.
TEST_F(Requests, NoFileComesOrGoesPastTheLoginOrThePermissions) {
    spit("mine.txt", "mine\n");
    const std::string sinit = "~* @-#Y1~";
    // Each case starts the machine with another letter in sstate and scripts the packets the peer
    // would send if nothing were refused. The refusal therefore has to come from the machine
    // itself, not from a script that runs dry.
    struct Case {
        const char *what;
        std::function<void()> setup;
        char start;
        std::vector<std::string> peer;
        std::string refusal;
    } cases[] = {
        {"RECEIVE with SEND disabled", [] { en_sen = 0; }, 'v',
         {pkt('S', 0, sinit), pkt('F', 1, "evil.txt"), pkt('D', 2, "x"), pkt('Z', 3)}, "E:SEND disabled"},
        {"a REMOTE reply that is a file, SEND disabled", [] { en_sen = 0; }, 'g',
         {pkt('Y', 0, sinit), pkt('S', 0, sinit), pkt('F', 1, "evil.txt"), pkt('D', 2, "x")},
         "E:SEND disabled"},
        {"a REMOTE reply that is a file, no login", [] { x_logged = 0; }, 'g',
         {pkt('Y', 0, sinit), pkt('S', 0, sinit), pkt('F', 1, "evil.txt"), pkt('D', 2, "x")},
         "E:Login required"},
        {"SEND with GET disabled", [] { en_get = 0; }, 's', {pkt('Y', 0, sinit), pkt('Y', 1)},
         "E:GET disabled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        serverdefaults();
        // A logged-in user of the daemon is the starting point, and setup then takes away a single
        // thing, so the refusal can have only that cause.
        inserver = x_login = x_logged = 1;
        c.setup();
        char name[] = "mine.txt";
        char *list[] = {name, nullptr};
        cmlist = list;
        nfils = 1;
        cmarg = name;
        // The list has to be complete before this call: cmlist ends in a null pointer, nfils
        // counts its one name, and the name lies in a writable array because the list holds char
        // pointers.
        fnlist();
        for (const auto &p : c.peer) feed(p);
        lost();
        // These cases are not a server waiting for commands, so server is off and the start letter
        // decides the role, unlike in serve().
        server = 0;
        sstate = c.start;
        quarl();
        std::vector<std::string> a = answers();
        // The refusal is searched for among all the answers, since the opening exchange of a
        // transfer may put other packets ahead of it.
        EXPECT_NE(std::find(a.begin(), a.end(), c.refusal), a.end()) << ::testing::PrintToString(a);
        EXPECT_FALSE(exists("evil.txt"));
        EXPECT_EQ(slurp("mine.txt"), "mine\n");
        // rfind with position 0 tests for a prefix: 0 would mean the text begins with "F:", that
        // is, a file header went out despite the refusal.
        for (const auto &x : a) EXPECT_NE(x.rfind("F:", 0), 0u) << "a file was announced";
        // A refusal can come before the peer's later packets are read; what is left of the script,
        // and of the output, would be taken for part of the next case.
        pkttest::script.clear();
        wire();
    }
    inserver = x_login = x_logged = 0;
    // The list was an array local to the loop body and is gone by now, and the fixture's defaults
    // do not reset this pointer.
    cmlist = nullptr;
    nfils = 0;
}

// Feeds six requests to one session, because the login state must carry from each to the next. The
// order matters: a command is refused before login, a wrong password does not end the session, a
// second login is refused whoever asks, and a second logout finds nobody logged in. An 'I' without
// fields is the logout.
TEST_F(Requests, LoginAndLogout) {
    serverdefaults();
    x_login = 1;
    static char user[] = "alice", pass[] = "open sesame";
    x_user = user;
    x_passwd = pass;
    feed(pkt('G', 0, gcmd('D', {"*"})));
    feed(pkt('G', 0, gcmd('I', {"alice", "wrong"})));
    feed(pkt('G', 0, gcmd('I', {"alice", "open sesame"})));
    feed(pkt('G', 0, gcmd('I', {"bob"})));
    feed(pkt('G', 0, "I"));
    feed(pkt('G', 0, "I"));
    serve();
    std::vector<std::string> a = answers();
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0], "E:Login required");
    EXPECT_EQ(a[1], "E:Access denied.");
    EXPECT_EQ(a[2], "Y:Logged in");
    EXPECT_EQ(a[3], "E:Already logged in.");
    EXPECT_EQ(a[4], "Y:Logged out");
    EXPECT_EQ(a[5], "E:Logout ignored");
    // Just the wrong password counts as a failed try: the later success neither adds to the count
    // nor clears it, and the refused second login is not counted.
    EXPECT_EQ(logtries, 1);

    // The defaults clear x_login, so no login is asked for; both requests then get the "ignored"
    // answers instead of being checked against a user.
    serverdefaults();
    feed(pkt('G', 0, gcmd('I', {"alice"})));
    feed(pkt('G', 0, "I"));
    serve();
    a = answers();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], "E:Login ignored.");
    EXPECT_EQ(a[1], "E:Logout ignored.");
}

// The near misses pin down an exact comparison: "alic" and "alicex" would pass if only a common
// prefix were compared, and "pW" if case were ignored. An empty password does not match one that
// is set.
TEST(ServerLogin, UserAndPasswordMustBothMatch) {
    static char user[] = "alice", pass[] = "pw";
    x_user = user;
    x_passwd = pass;
    EXPECT_EQ(srvlogin_matches("alice", "pw"), 1);
    EXPECT_EQ(srvlogin_matches("alice", "pW"), 0);
    EXPECT_EQ(srvlogin_matches("alic", "pw"), 0);
    EXPECT_EQ(srvlogin_matches("alicex", "pw"), 0);
    EXPECT_EQ(srvlogin_matches("alice", ""), 0);
    x_passwd = nullptr;   // no password set: the user alone
    EXPECT_EQ(srvlogin_matches("alice", "anything"), 1);
    x_user = nullptr;
}

// REMOTE CD answers once, with the new directory; with directory messages on, the first
// message file found comes back as text instead.
TEST_F(Requests, CdAnswersOnceOrSendsTheMessageFile) {
    // The directory and its message file exist for both halves, so the first also shows that the
    // file is not sent while srvcdmsg is 0.
    mkdir("sub", 0755);
    spit("sub/READ.ME", "welcome\n");
    feed(pkt('G', 0, gcmd('C', {"sub"})));
    serve();
    std::vector<std::string> a = answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].substr(0, 2), "Y:");
    EXPECT_NE(a[0].find("/sub"), std::string::npos);
    // REMOTE CD moves the test process itself, so it must go back before "sub" is named again
    // relative to the temporary directory.
    ASSERT_EQ(chdir(dir.c_str()), 0);

    serverdefaults();
    srvcdmsg = 1;
    static char name[] = "READ.ME";
    cdmsgfile[0] = name;
    feed(pkt('G', 0, gcmd('C', {"sub"})));
    serve();
    a = answers();
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[0][0], 'S');
    ASSERT_EQ(chdir(dir.c_str()), 0);
}

// Without DELETE permission the server never overwrites: the collision action becomes
// rename for the session and comes back with the next command.
TEST_F(Requests, ServerWithoutDeleteRenamesAndTheSettingComesBack) {
    // en_del is 2 by default, the remote bit alone, so acting as the local side is enough to take
    // the permission away. The action then goes from 1 to 0, and ftreset() brings the 1 back.
    local = 1;
    fncact = 1;
    EXPECT_EQ(srvaction(10), Q_MORE);
    EXPECT_EQ(fncact, 0);
    ftreset();
    EXPECT_EQ(fncact, 1);
    local = 0;
    fncact = 1;
    EXPECT_EQ(srvaction(10), Q_MORE);   // the remote bit allows deleting
    EXPECT_EQ(fncact, 1);
    fncact = 2;
}

// Covers two ways a waiting server is disturbed: a timeout, for which the script is left empty,
// and an interrupt, handled by calling srv_timeout() directly. The interrupt counts as a request
// to finish and so depends on en_fin.
TEST_F(Requests, IdleTimeoutAndARefusedInterrupt) {
    srvidl = 1;
    server = 1;
    sstate = 'x';
    fflush(stdout);
    EXPECT_GE(quarl(), 0);   // the empty script reads as a timeout
    EXPECT_EQ(idletmo, 0);

    serverdefaults();
    // The defaults have just set server back to 0, so it must be raised again before the interrupt
    // is tried.
    server = 1;
    en_fin = 0;
    interrupted = 1;
    EXPECT_EQ(srv_timeout(), Q_MORE);   // refused: serving goes on
    // The refused interrupt has to be used up; left standing, it would be found again at the next
    // timeout.
    EXPECT_EQ(interrupted, 0);
    std::vector<std::string> a = answers();
    ASSERT_FALSE(a.empty());
    // The last answer is the one to look at, as the output of the quarl() run above has not been
    // read yet and may come first.
    EXPECT_EQ(a.back(), "E:QUIT disabled");
    en_fin = 3;
    interrupted = 1;
    filcnt = 0;
    EXPECT_EQ(srv_timeout(), 1);   // honoured while idle with no file handled
}

// ---- The text replies --------------------------------------------------------------

class Replies : public ServerTest {
  protected:
    // The base set-up must run first: it provides the directory the files go into, and its
    // defaults would put server back to 0. Times and modes are then set explicitly, so the
    // expected lines depend neither on the clock nor on the umask; chmod comes after creation for
    // that reason.
    void SetUp() override {
        ServerTest::SetUp();
        server = 1;   // a text reply goes out at once, as a server's does
        spit("a.txt", "alpha\n");
        spit("b.txt", "bravo\n");
        spit("x.txt.~1~", "backup\n");
        mkdir("sub", 0755);
        for (const char *f : {"a.txt", "b.txt", "x.txt.~1~", "sub"}) {
            struct timeval tv[2] = {{when, 0}, {when, 0}};
            utimes(f, tv);
            chmod(f, std::strcmp(f, "sub") ? 0644 : 0755);
        }
    }
    const time_t when = 1000000000;   // 2001-09-09, local time below
    // Rearranges "20010909 hh:mm:ss" into "2001-09-09 hh:mm:ss"; substr(8) keeps the blank before
    // the time. Starting from zdtstr makes the expected text follow the machine's time zone.
    std::string date() {
        std::string d = zdtstr(when);   // "yyyymmdd hh:mm:ss"
        return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + d.substr(8);
    }
    // Builds one expected listing line. Both leading columns are ten wide and right-aligned: a
    // permission string such as "-rw-r--r--" fills the first exactly, and a size of 6 is preceded
    // by nine blanks in the second.
    std::string line(const char *perms, long size, const char *name) {
        char b[512];
        std::snprintf(b, sizeof b, "%10s%10ld  %s  %s\n", perms, size, date().c_str(), name);
        return b;
    }
};

// Shows the protocol of these replies: snddir() returns 1 once a listing is ready, nxtdir then
// yields it character by character until a negative value, and diractive is back at 0 afterwards.
// The directory's size varies with the file system, so it is asked for rather than written down.
TEST_F(Replies, DirectoryListingWithAndWithoutHeadingAndBackups) {
    long dirsize = zgetfs("sub");
    ASSERT_EQ(snddir("*"), 1);
    std::string want = line("-rw-r--r--", 6, "a.txt") + line("-rw-r--r--", 6, "b.txt") +
                       line("drwxr-xr-x", dirsize, "sub") + line("-rw-r--r--", 7, "x.txt.~1~");
    EXPECT_EQ(generated(nxtdir), want);
    EXPECT_EQ(diractive, 0);

    dir_head = 1;
    dir_back = 0;
    ASSERT_EQ(snddir("sub"), -1);   // an empty directory matches nothing
    // This pattern also matches the backup file, so its absence below is the work of dir_back = 0
    // and not of the pattern. The summary agrees: two files of 6 bytes make 12, without the
    // backup's 7.
    ASSERT_EQ(snddir("*.txt*"), 1);
    std::string got = generated(nxtdir);
    EXPECT_EQ(got.find("Listing files: "), 0u) << got;
    EXPECT_EQ(got.find("x.txt.~1~"), std::string::npos) << got;
    EXPECT_NE(got.find(line("-rw-r--r--", 6, "b.txt") +
                       "\nSummary: 0 directories, 2 files, 12 bytes\n"),
              std::string::npos)
        << got;
    EXPECT_EQ(snddir("*.zzz"), -1);
}

// Two files of 6 bytes give the 12 bytes freed. The backup survives because "*.txt" has to match
// the whole name. A repeat finds nothing and returns -1, which callers can tell from the 0 for an
// empty name.
TEST_F(Replies, DeletionReport) {
    ASSERT_EQ(snddel("*.txt"), 1);
    EXPECT_EQ(generated(nxtdel), "Deleting \"*.txt\"\n    deleted: a.txt\n    deleted: b.txt\n"
                             "\n2 files deleted, 12 bytes freed\n");
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_TRUE(exists("x.txt.~1~"));
    EXPECT_EQ(snddel("*.txt"), -1);
    EXPECT_EQ(snddel(""), 0);
}

// The status column follows the permission masks: HOST is raised to 3 and reads "Enabled", while
// DELETE keeps its default 2 and reads "Remote only". The login line appears only when a login is
// required.
TEST_F(Replies, HelpTable) {
    en_hos = 3;
    ASSERT_EQ(sndhlp(), 1);
    std::string h = generated(nxthlp);
    EXPECT_NE(h.find("\n\nClient Command     Status        Description\n"
                     " GET                Enabled       Transfer file(s) from server to client.\n"),
              std::string::npos)
        << h;
    EXPECT_NE(h.find(" REMOTE HOST        Enabled       Execute a shell command on the server.\n"),
              std::string::npos);
    EXPECT_NE(h.find(" REMOTE DELETE      Remote only   Delete a file on the server.\n"),
              std::string::npos);
    EXPECT_EQ(h.find("REMOTE LOGIN       required"), std::string::npos);
    const std::string bye = " BYE                Remote only   Log the server out and disconnect.\n\n";
    // Guards the subtraction below, which would wrap around if the text were shorter than its
    // expected last line.
    ASSERT_GE(h.size(), bye.size());
    EXPECT_EQ(h.substr(h.size() - bye.size()), bye);

    // As the service daemon, with a login still to give.
    inserver = 1;
    // Under the daemon the same masks read differently: HOST is "Disabled" although its mask is
    // still 3, and DELETE with mask 2 becomes plainly "Enabled".
    x_login = 1;
    ASSERT_EQ(sndhlp(), 1);
    h = generated(nxthlp);
    inserver = 0;
    EXPECT_NE(h.find("Internet Tolvex Service (EXPERIMENTAL)\n\n"), std::string::npos);
    EXPECT_NE(h.find(" REMOTE LOGIN       required\n"), std::string::npos);
    EXPECT_NE(h.find(" REMOTE HOST        Disabled      Execute"), std::string::npos);
    EXPECT_NE(h.find(" REMOTE DELETE      Enabled       Delete"), std::string::npos);
}

// ---- REMOTE SET and the fields of a generic command --------------------------------

TEST_F(ServerTest, RemoteSetTable) {
    // The character set settings are saved because the calls for 405 and 320 below may change
    // them, and their starting values are not constants known here.
    int tcs = tcharset, fcs = fcharset, sc = s_cset, rc = r_cset;
    struct Case {
        const char *code, *value;
        int result;
        int *setting;
        int after;
    } cases[] = {
        {"406", "40", 0, &wslotr, -1},     {"406", "0", 1, &wslotr, 1},
        {"406", "32", 1, &wslotr, 32},     {"400", "B", 1, &bctr, 4},
        {"400", "5", 0, &bctr, -1},        {"400", "2", 1, &bctr, 2},
        {"402", "999", 0, nullptr, 0},     {"403", "95", 0, nullptr, 0},
        {"403", "7", 1, &maxtry, 7},       {"404", "30", 1, &srvtim, 30},
        {"410", "5", 1, &xfermode, 1},     {"420", "1", 1, &srvcdmsg, 1},
        {"135", "0", 1, &atdati, 0},       {"135", "1", 1, &atdato, 1},
        {"330", "1", 1, &matchdot, 1},     {"301", "1", 1, &fncnv, 0},
        {"999", "1", 0, nullptr, 0},       {"abc", "1", 0, nullptr, 0},
        {"403", "99999999999999999999", 0, nullptr, 0},
        {"401", "5", 0, nullptr, 0},
    };
    // A refused value must leave its setting as it was, so the old value is kept for comparison
    // and the -1 in such rows is never used. The stored number need not be the one sent: 406 turns
    // 0 into 1, 400 turns "B" into 4, and 301 turns 1 into 0. Rows without a setting check the
    // result alone, such as the number too large for an int.
    for (const Case &c : cases) {
        int before = c.setting ? *c.setting : 0;
        EXPECT_EQ(remset(c.code, c.value), c.result) << c.code << " " << c.value;
        if (c.setting) {
            EXPECT_EQ(*c.setting, c.result ? c.after : before) << c.code;
        }
    }
    // A long receive length, and the short one of the MAXL field.
    ASSERT_EQ(remset("401", "5000"), 1);
    // One length character can express at most 94, so that is what the short field gets, while
    // urpsiz keeps the 5000 asked for.
    EXPECT_EQ(rpsiz, 94);
    EXPECT_EQ(urpsiz, 5000);
    // Replacing what is here needs the DELETE permission; rename never does.
    local = 1;
    // With local = 1 the default DELETE mask of 2 does not apply, so actions 1 and 6 are refused
    // and 0 is taken. The same 6 succeeds once local is 0 again.
    EXPECT_EQ(remset("302", "1"), 0);
    EXPECT_EQ(remset("302", "6"), 0);
    EXPECT_EQ(remset("302", "0"), 1);
    EXPECT_EQ(fncact, 0);
    EXPECT_EQ(vxwarn, 1);
    local = 0;
    EXPECT_EQ(remset("302", "6"), 1);
    EXPECT_EQ(remset("302", "9"), 0);   // no such action
    EXPECT_EQ(remset("405", "utf8"), 1);
    EXPECT_EQ(remset("405", "martian"), 0);
    EXPECT_EQ(remset("320", "latin1-iso"), 1);
    EXPECT_EQ(remset("320", "martian"), 0);
    // Put back by hand, since the fixture's defaults cover only a few of the settings that
    // remset() changed.
    fncact = 2;
    vxwarn = 0;
    wslotr = 1;
    bctr = 3;
    maxtry = 10;
    srvtim = 0;
    xfermode = 0;
    srvcdmsg = 0;
    atdati = atdato = 1;
    matchdot = 0;
    fncnv = 1;
    urpsiz = 4095;
    tcharset = tcs;
    fcharset = fcs;
    s_cset = sc;
    r_cset = rc;
}

// Runs srvfields on a small buffer of its own, so the limits are those of the test and not of the
// server's command buffer. The commands are in decoded form: gfields('R', {"abc", "de"}) gives R,
// '#' for 3, abc, '"' for 2, de, with no doubled prefix. A fourth field is left out of the count,
// and a zero byte where a length is due ends the walk even though data follows.
TEST(SrvFields, WalkedWithinTheData) {
    static char buf[128];
    char *saved = srvcmd;
    int savedlen = srvcmdlen;
    srvcmd = buf;
    srvcmdlen = sizeof buf;
    struct Case {
        std::string cmd;
        int n;
        std::vector<std::string> fields;
    } cases[] = {
        {"D", 0, {}},
        {gfields('D', {"abc"}), 1, {"abc"}},
        {gfields('R', {"abc", "de"}), 2, {"abc", "de"}},
        {gfields('I', {"a", "b", "c", "d"}), 3, {"a", "b", "c"}},
        {"D abc def", 1, {"abc def"}},        // a blank length: the rest of the data
        {gfields('R', {"ab"}) + " rest of it", 2, {"ab", "rest of it"}},
        {"D~ab", -1, {}},                     // the field runs past the end
        {std::string("D\x05x", 3), -1, {}},  // a control character is no length
        {gfields('D', {"ab"}) + std::string(1, '\0') + "junk", 1, {"ab"}},
    };
    for (const Case &c : cases) {
        // memcpy with the full size is needed because one command contains a zero byte, at which a
        // string copy would stop; srvcmdn counts the bytes behind it as well.
        std::memcpy(buf, c.cmd.data(), c.cmd.size());
        buf[c.cmd.size()] = '\0';
        srvcmdn = static_cast<int>(c.cmd.size());
        std::string_view f[SRVFIELDS];
        // The count is asserted before the fields are read, as entries beyond it hold nothing to
        // compare. The fields are views, not copies, so they are compared before the next command
        // overwrites the buffer.
        ASSERT_EQ(srvfields(f), c.n) << c.cmd;
        for (size_t i = 0; i < c.fields.size(); i++) EXPECT_EQ(f[i], c.fields[i]) << c.cmd;
    }
    // Later tests use the server's own buffer again, so the pointer and its length must be
    // restored together.
    srvcmd = saved;
    srvcmdlen = savedlen;
}

}  // namespace
