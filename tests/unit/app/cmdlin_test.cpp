// Command-line options in the normal personality: what each option line leaves behind
// (settings, start letter, the -s list), the errors at the prompt (reported, processing
// stops, the program goes on), the errors outside it (the program ends with status 1),
// bundling, and the option help.
#include "app/cmdlin.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "connect/tcpconn.h"
#include "connect/telnet.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "ftp/ftpsession.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "protocol/xferfile.h"
#include "interp/lexer.h"
#include "ptydriver.h"
#include "connect/modem.h"

namespace {

using Args = std::vector<std::string>;

// Every setting an option line may touch, put back after each test.
int *const saved_ints[] = {
    &action,    &nfils,       &stdouf,    &stdinf,    &pipesend, &cflg,      &cnflg,
    &stayflg,   &tn_exit,     &exitonclose, &vxdelay, &haveftpuid, &telnetfd, &haveline,
    &parity,    &cmdmsk,      &cmask,     &tt_escape, &apcstatus, &flow,     &lscapr,
    &lscapu,    &autodl,      &tcsl,      &tcsr,      &bgset,    &backgrd,   &network,
    &nettype,   &mdmtyp,      &local,     &noherald,  &reliable, &xreliable, &setreliable,
    &clearrq,   &recursive,   &nolinks,   &fnspath,   &justone,  &xfinish,   &fncnv,
    &f_save,    &binary,      &xfermode,  &filepeek,  &patterns, &noinit,    &urpsiz,
    &rpsiz,     &quiet,       &turn,      &duplex,    &wslotr,   &swcapr,    &vxwarn,
    &fncact,    &displa,      &what,      &inserver,  &usepipes, &protocol,  &cfilef,
    &haveurl,   &howcalled,   &ttnproto,  &cxtype,    &xargc,
};

// Runs cmdlin inside the test process on the program's real globals. SetUp records them and sets a
// known start, run builds an argument vector and calls cmdlin, and TearDown puts the recorded
// values back. An option that changes a further global needs that global added here, or its value
// leaks into the tests that follow.
class Cmdlin : public ::testing::Test {
  protected:
    // Values of saved_ints, matched by position alone: the n-th entry belongs to the n-th pointer,
    // so both loops must walk the table in the same order.
    std::vector<int> ints;
    char saved_turnch = 0;
    char *saved_cmarg = nullptr, *saved_cmarg2 = nullptr, **saved_cmlist = nullptr;
    char **saved_xargv = nullptr;
    std::string saved_ttname, saved_uidbuf, cwd;
    std::vector<std::string> storage;   // the arguments cmdlin walks (the -s list points here)
    // Points into the strings of storage, so it is valid until storage is next changed. After a
    // run, cmarg, cmarg2 and cmlist may still lead there.
    std::vector<char *> argv;
    e2e::TempDir dir;

    // These are no plain int globals, so they cannot stand in saved_ints and are saved one by one:
    // a whole Telnet option entry, one protocol's packet length, and the control-prefixing setting
    // with its table of shorts.
    telopt_state saved_tolvex_opt {};
    int saved_recv_pktlen = 0, saved_prefixing = 0;
    short saved_ctlp[256] = {};

    void SetUp() override {
        // fresh calls SetUp again on the same object. Without the clear the list would grow with
        // each case, and TearDown, which reads from the front, would keep using the oldest set.
        ints.clear();
        for (int *p : saved_ints) ints.push_back(*p);
        saved_tolvex_opt = telopt_states[TELOPT_TOLVEX];
        saved_recv_pktlen = ptab[PROTO_K].recv_pktlen;
        saved_prefixing = prefixing;
        std::memcpy(saved_ctlp, ctlp, sizeof ctlp);
        saved_turnch = turnch;
        saved_cmarg = cmarg;
        saved_cmarg2 = cmarg2;
        saved_cmlist = cmlist;
        saved_xargv = xargv;
        saved_ttname = ttname;
        saved_uidbuf = uidbuf;
        // Kept because "-a" with a directory name changes the current directory, and the test for
        // "-s ." moves into the temporary one.
        cwd = std::filesystem::current_path();
        howcalled = I_AM_TOLVEX;
        // With what at 0 an option error ends the process with status 1. A test that expects the
        // error to be reported and cmdlin to return must set what to 32, and do so after fresh(),
        // which comes through here and clears it again.
        what = 0;
        local = 0;
        inserver = 0;
        cfilef = 0;
        haveurl = 0;
        recursive = 0;
        // The directory is a member of the fixture and outlives fresh(), so paths taken from it
        // before a loop stay right for each case; these calls just put the same contents back.
        dir.write("a.txt", "a");
        dir.write("b.txt", "b");
        std::filesystem::create_directory(dir.file("sub"));
    }
    void TearDown() override {
        // Done first, so that the test's own directory is no longer the current one while the rest
        // is put back.
        std::filesystem::current_path(cwd);
        size_t i = 0;
        for (int *p : saved_ints) *p = ints[i++];
        telopt_states[TELOPT_TOLVEX] = saved_tolvex_opt;
        ptab[PROTO_K].recv_pktlen = saved_recv_pktlen;
        prefixing = saved_prefixing;
        std::memcpy(ctlp, saved_ctlp, sizeof ctlp);
        turnch = saved_turnch;
        cmarg = saved_cmarg;
        cmarg2 = saved_cmarg2;
        cmlist = saved_cmlist;
        xargv = saved_xargv;
        std::snprintf(ttname, sizeof ttname, "%s", saved_ttname.c_str());
        std::snprintf(uidbuf, sizeof uidbuf, "%s", saved_uidbuf.c_str());
        // These two are not saved: they are set to null, so text left by a "-C" or "-9" case does
        // not reach the next one.
        makestr(&clcmds, nullptr);
        makestr(&ftp_host, nullptr);
    }

    // Settings as at the start of the test, for the next case of a table.
    void fresh() {
        // The order matters: TearDown first undoes what the last case changed, then SetUp records.
        // The other way round, the changed values would be recorded as the originals and would
        // survive to the end of the test.
        TearDown();
        SetUp();
    }
    // Runs cmdlin on "tolvex" followed by the arguments; its result, the output in *out.
    int run(const Args &args, std::string *out = nullptr, bool capture = true) {
        storage.assign(1, "tolvex");
        storage.insert(storage.end(), args.begin(), args.end());
        argv.clear();
        // The pointers are taken once storage is complete. Adding a string later could move the
        // others, and short strings keep their characters inside the object, so the earlier
        // pointers would dangle.
        for (auto &s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        xargv = argv.data();
        // The closing null is not counted, as with main's arguments: for {"-e", "200"} xargc is 3
        // and argv holds four entries.
        xargc = static_cast<int>(storage.size());
        // For the exit tests: there cmdlin ends the process and never comes back to the code
        // below, and its message has to reach the stream that EXPECT_EXIT reads instead of a
        // capture.
        if (!capture) return cmdlin();
        testing::internal::CaptureStdout();
        int r = cmdlin();
        // Pushes out what is still in the stdio buffer before the captured text is fetched.
        std::fflush(stdout);
        std::string o = testing::internal::GetCapturedStdout();
        if (out) *out = o;
        return r;
    }
    std::vector<std::string> sendnames() const {
        std::vector<std::string> v;
        // When a pipe is sent nfils is -1; the loop then does not run and the result is empty.
        for (int i = 0; i < nfils; i++) v.emplace_back(cmlist[i]);
        return v;
    }
};

// ---- Settings and start letters ----

TEST_F(Cmdlin, OptionLinesAndWhatTheyLeave) {
    // letter is the start action cmdlin must return, 0 for none. before gives the settings values
    // other than the expected ones, so that a check cannot pass on what was there already; "-w",
    // for instance, starts from vxwarn 1 and fncact 2. A null check means that the letter and the
    // silence are all that is tested.
    struct Case {
        Args args;
        int letter;
        std::function<void()> before;
        std::function<void()> check;
    } cases[] = {
        {{"-i"}, 0, [] { binary = 0; xfermode = 0; filepeek = 1; patterns = 2; },
         [] { EXPECT_EQ(binary, 1); EXPECT_EQ(xfermode, 1); EXPECT_EQ(filepeek, 0);
              EXPECT_EQ(patterns, 0); }},
        {{"-T"}, 0, [] { binary = 1; xfermode = 0; filepeek = 1; patterns = 2; },
         [] { EXPECT_EQ(binary, 0); EXPECT_EQ(xfermode, 1); EXPECT_EQ(filepeek, 0);
              EXPECT_EQ(patterns, 0); }},
        {{"-V"}, 0, [] { binary = 1; xfermode = 0; filepeek = 1; patterns = 2; },
         [] { EXPECT_EQ(binary, 1); EXPECT_EQ(xfermode, 1); EXPECT_EQ(patterns, 0); }},
        {{"-e", "200"}, 0, nullptr, [] { EXPECT_EQ(urpsiz, 200); EXPECT_EQ(rpsiz, 94); }},
        {{"-e", "11"}, 0, nullptr, [] { EXPECT_EQ(urpsiz, 11); EXPECT_EQ(rpsiz, 11); }},
        {{"-e", "9024"}, 0, nullptr, [] { EXPECT_EQ(urpsiz, 9024); EXPECT_EQ(rpsiz, 94); }},
        {{"-v", "31"}, 0, [] { swcapr = 0; }, [] { EXPECT_EQ(wslotr, 31); EXPECT_EQ(swcapr, 1); }},
        {{"-v", "1"}, 0, [] { swcapr = 0; }, [] { EXPECT_EQ(wslotr, 1); EXPECT_EQ(swcapr, 0); }},
        {{"-D", "7"}, 0, nullptr, [] { EXPECT_EQ(vxdelay, 7); }},
        {{"-p", "Even"}, 0, nullptr, [] { EXPECT_EQ(parity, 'e'); }},
        {{"-p", "space"}, 0, nullptr, [] { EXPECT_EQ(parity, 's'); }},
        {{"-p", "none"}, 0, [] { parity = 'o'; }, [] { EXPECT_EQ(parity, 0); }},
        {{"-w"}, 0, [] { vxwarn = 1; fncact = 2; },
         [] { EXPECT_EQ(vxwarn, 0); EXPECT_EQ(fncact, 1); }},
        {{"-t"}, 0, [] { flow = 1; },
         [] { EXPECT_EQ(turn, 1); EXPECT_EQ(turnch, 17); EXPECT_EQ(duplex, 1);
              EXPECT_EQ(flow, 0); }},
        {{"-I"}, 0, [] { flow = 1; reliable = 2; clearrq = 2; },
         [] { EXPECT_EQ(reliable, 1); EXPECT_EQ(xreliable, 1); EXPECT_EQ(setreliable, 1);
              EXPECT_EQ(clearrq, 1); EXPECT_EQ(flow, 0); }},
        {{"-8"}, 0, [] { parity = 'e'; cmask = 127; cmdmsk = 127; },
         [] { EXPECT_EQ(parity, 0); EXPECT_EQ(cmask, 255); EXPECT_EQ(cmdmsk, 255); }},
        {{"-0"}, 0,
         [] { tt_escape = 1; flow = 1; autodl = 1; lscapr = 1; tcsl = tcsr = 5; parity = 'm'; },
         [] { EXPECT_EQ(tt_escape, 0); EXPECT_EQ(flow, 0); EXPECT_EQ(autodl, 0);
              EXPECT_EQ(lscapr, 0); EXPECT_EQ(lscapu, 0); EXPECT_EQ(tcsl, 0); EXPECT_EQ(tcsr, 0);
              EXPECT_EQ(parity, 0); EXPECT_EQ(cmask, 255);
              // One option sets all four default modes of the entry. The fixture saves the entry
              // whole, so the next case finds the usual modes again.
              const telopt_state &t = telopt_states[TELOPT_TOLVEX];
              EXPECT_EQ(t.def_me_mode, TN_NG_RF); EXPECT_EQ(t.def_u_mode, TN_NG_RF);
              EXPECT_EQ(t.def_server_me_mode, TN_NG_RF);
              EXPECT_EQ(t.def_server_u_mode, TN_NG_RF); }},
        {{"-Q"}, 0, [] { wslotr = 1; }, [] { EXPECT_EQ(wslotr, 30); }},
        {{"-qH"}, 0, nullptr, [] { EXPECT_EQ(quiet, 1); EXPECT_EQ(noherald, 1); }},
        {{"-B"}, 0, nullptr, [] { EXPECT_EQ(bgset, 1); EXPECT_EQ(backgrd, 1); }},
        {{"-Bz"}, 0, nullptr, [] { EXPECT_EQ(bgset, 0); EXPECT_EQ(backgrd, 0); }},
        {{"-E"}, 0, nullptr, [] { EXPECT_EQ(tn_exit, 1); EXPECT_EQ(exitonclose, 1); }},
        {{"-L"}, 0, nullptr,
         [] { EXPECT_EQ(recursive, 2); EXPECT_EQ(nolinks, 2); EXPECT_EQ(fnspath, 1); }},
        {{"-P"}, 0, nullptr, [] { EXPECT_EQ(fncnv, 0); EXPECT_EQ(f_save, 0); }},
        {{"-S"}, 0, [] { xfinish = 1; }, [] { EXPECT_EQ(stayflg, 1); EXPECT_EQ(xfinish, 0); }},
        {{"-Y"}, 0, nullptr, [] { EXPECT_EQ(noinit, 1); }},
        {{"-y", "other.rc"}, 0, [] { noinit = 1; }, [] { EXPECT_EQ(noinit, 0); }},
        {{"-n"}, 0, nullptr, [] { EXPECT_EQ(cnflg, 1); }},
        {{"-C", "echo a,\techo b"}, 0, nullptr, [] { EXPECT_STREQ(clcmds, "echo a, echo b"); }},
        // A letter that takes a value does not end its argument: the letters after it are
        // still processed.
        {{"-Cq", "x"}, 0, nullptr, [] { EXPECT_STREQ(clcmds, "x"); EXPECT_EQ(quiet, 1); }},
        {{"-M", "joe"}, 0, nullptr, [] { EXPECT_STREQ(uidbuf, "joe"); EXPECT_EQ(haveftpuid, 1); }},
        {{"-M", "joe"}, 0,
         [] { inserver = 1; what = 32; std::snprintf(uidbuf, sizeof uidbuf, "x"); },
         [] { EXPECT_STREQ(uidbuf, "x"); EXPECT_EQ(haveftpuid, 0); }},
        {{"-F", "7"}, 0, nullptr,
         [] { EXPECT_EQ(network, 1); EXPECT_STREQ(ttname, "7"); EXPECT_EQ(telnetfd, 1);
              EXPECT_EQ(local, 1); EXPECT_EQ(mdmtyp, -1); EXPECT_EQ(nettype, 1); }},
        {{"-9", "ftp.example:2121"}, 0, nullptr,
         [] { EXPECT_STREQ(ftp_host, "ftp.example:2121"); }},
        {{"-m", "user-defined"}, 0, [] { usermdm = 3; },
         [] { EXPECT_EQ(mdmtyp, dialudt); EXPECT_EQ(usermdm, 0); }},
        {{"-x"}, 'x', [] { xfinish = 0; }, [] { EXPECT_EQ(xfinish, 1); EXPECT_EQ(justone, 0); }},
        {{"-O"}, 'x', nullptr, [] { EXPECT_EQ(justone, 1); EXPECT_EQ(xfinish, 1); }},
        {{"-r"}, 'v', nullptr, [] { EXPECT_EQ(stdouf, 0); }},
        {{"-k"}, 'v', nullptr,
         [] { EXPECT_EQ(stdouf, 1); EXPECT_EQ(quiet, 1); EXPECT_EQ(displa, 0); }},
        {{"-g", "remote.txt"}, 'r', nullptr,
         [] { EXPECT_STREQ(cmarg, "remote.txt"); EXPECT_EQ(stdouf, 0); }},
        {{"-G", "remote.txt"}, 'r', nullptr,
         [] { EXPECT_STREQ(cmarg, "remote.txt"); EXPECT_EQ(stdouf, 1); }},
        {{"-g", "r", "-a", "local.txt"}, 'r', nullptr, [] { EXPECT_STREQ(cmarg2, "local.txt"); }},
        // FINISH travels as a generic request: the letter F alone.
        {{"-f"}, 'g', nullptr, [] { EXPECT_STREQ(cmarg, "F"); }},
        // A transfer shows its display only on a local line, and never while quiet.
        {{"-x"}, 'x', [] { local = 1; displa = 0; }, [] { EXPECT_EQ(displa, 1); }},
        {{"-x", "-q"}, 'x', [] { local = 1; displa = 1; }, [] { EXPECT_EQ(displa, 0); }},
        // "=" ends the options; the words after it are the script's, and the action before
        // it stands.
        {{"-r", "=", "-K", "word"}, 'v', nullptr, nullptr},
        {{"-r", "--", "-K"}, 'v', nullptr, nullptr},
        {{"-q", "+", "-K"}, 0, nullptr, [] { EXPECT_EQ(quiet, 1); }},
    };
    for (auto &c : cases) {
        fresh();
        // Must follow fresh(), since SetUp clears local, inserver and what, which some cases set
        // here. The second "-M" case relies on it: with inserver at 1 the name already in uidbuf
        // has to stay.
        if (c.before) c.before();
        std::string out;
        int r = run(c.args, &out);
        // Adds the option and its first value to the failure messages, including those from inside
        // check, where the case would otherwise not be named.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        EXPECT_EQ(r, c.letter);
        // An accepted option line says nothing. Nearly all cases run with what at 0, so an option
        // wrongly refused there would end the test program instead of failing here.
        EXPECT_EQ(out, "");
        if (c.check) c.check();
    }
}

TEST_F(Cmdlin, FirstWordIsTheCommandFileAlreadyRun) {
    // Tells cmdlin that the first word has already been run as a command file. It skips
    // "script.tv", goes on with "-r" and clears the flag; without it a bare word is refused as an
    // invalid option.
    cfilef = 1;
    EXPECT_EQ(run({"script.tv", "-r"}), 'v');
    EXPECT_EQ(cfilef, 0);
    // A lone "+" first: the rest is a script's command line.
    EXPECT_EQ(run({"+", "-r"}), 0);
    // The run before returned 'v' and nothing was reset in between, so 0 also shows that an
    // earlier start action does not carry over into the next command line.
    EXPECT_EQ(action, 0);
}

TEST_F(Cmdlin, AsNameDirectoryBecomesTheCurrentDirectory) {
    // An existing directory is no new name for the file: cmdlin moves into it and leaves the
    // as-name empty. The expected path is made canonical because the current directory comes back
    // with symbolic links resolved, while the temporary path may contain some.
    EXPECT_EQ(run({"-r", "-a", dir.file("sub")}), 'v');
    EXPECT_STREQ(cmarg2, "");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.file("sub")));
}

// The host and port as -j gives them to the line layer.  The connection cannot be made:
// its local address is one this host does not have.  A port leaves the protocol to the
// network layer (2323 and 8080 are no known service: plain TCP); none means Telnet.
TEST_F(Cmdlin, HostNamesAndPorts) {
    struct Case {
        Args args;
        const char *name;
        int proto;
    } cases[] = {
        {{"-j", "127.0.0.1", "8080"}, "127.0.0.1:8080", 0},
        {{"-j", "127.0.0.1"}, "127.0.0.1:telnet", 1},
        {{"-j", "127.0.0.1:2323"}, "127.0.0.1:2323", 0},
        {{"-j", "=  127.0.0.1"}, "127.0.0.1:telnet", 1},
        {{"-j", "127.0.0.1", "-q"}, "127.0.0.1:telnet", 1},   // an option is no port
    };
    char unassigned[] = "192.0.2.7";
    for (const auto &c : cases) {
        fresh();
        what = 32;
        // Starts at 0 so that the 1 expected below must come from choosing a TCP/IP line, even
        // though the connection then fails.
        reliable = 0;
        tcp_address = unassigned;
        std::string out;
        EXPECT_EQ(run(c.args, &out), 0);
        // Cleared straight after the run: it points at a local array, and the fixture does not
        // restore it.
        tcp_address = nullptr;
        EXPECT_STREQ(ttname, c.name);
        EXPECT_EQ(ttnproto, c.proto) << c.name;
        EXPECT_EQ(cxtype, CXT_TCPIP);
        EXPECT_EQ(reliable, 1);
        // The failure is reported and cmdlin returns 0, yet the name, protocol and connection type
        // checked above stay set.
        EXPECT_NE(out.find("can't open host connection"), std::string::npos) << out;
    }
}

// ---- -s ----

TEST_F(Cmdlin, SendListKeepsOnlyWhatCanBeSent) {
    const std::string a = dir.file("a.txt"), b = dir.file("b.txt");
    // names is the list as it must stand in cmlist. A pattern is checked but not expanded: "*.txt"
    // matches both files and still counts as one name.
    struct Case {
        Args args;
        std::vector<std::string> names;
    } cases[] = {
        {{"-s", a, b}, {a, b}},
        // A name that cannot be sent drops out; the names after it are still sent.
        {{"-s", a, dir.file("none.txt"), b}, {a, b}},
        {{"-s", dir.file("*.txt")}, {dir.file("*.txt")}},
        {{"-s", dir.file("sub")}, {dir.file("sub")}},
        // The list ends at the next option and where the script's words begin.
        {{"-s", a, "-q"}, {a}},
        {{"-s", a, "=", b}, {a}},
    };
    for (auto &c : cases) {
        fresh();
        std::string out;
        EXPECT_EQ(run(c.args, &out), 's') << out;
        EXPECT_EQ(sendnames(), c.names);
        // An ASSERT because the next line indexes the list. The list must end in a null after its
        // last name: for the case with "=" cmlist[1] is null although b still follows in the
        // arguments.
        ASSERT_NE(cmlist, nullptr);
        EXPECT_EQ(cmlist[nfils], nullptr);
        EXPECT_EQ(stdinf, 0);
    }
}

TEST_F(Cmdlin, SendDotRecursesAndPipesNeedThePipeSetting) {
    // Makes "." the small temporary tree instead of the directory the tests were started in.
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(run({"-s", "."}), 's');
    EXPECT_EQ(recursive, 1);
    EXPECT_EQ(nolinks, 2);
    EXPECT_EQ(sendnames(), std::vector<std::string>{"."});

    // A leading "!" means a command only with usepipes on and under PROTO_K. The send then has no
    // name list, which nfils shows as -1, and cmarg gets the command without its "!".
    usepipes = 1;
    protocol = PROTO_K;
    EXPECT_EQ(run({"-s", "!ls -l"}), 's');
    EXPECT_EQ(nfils, -1);
    EXPECT_EQ(pipesend, 1);
    EXPECT_STREQ(cmarg, "ls -l");

    // Without pipes (or under another protocol) "!ls" is only a name that does not exist.
    pipesend = 0;
    std::string out;
    // There is no fresh() between the runs, so pipesend was cleared by hand above; the 0 at the
    // end thus speaks for this run. The error is expected now, hence what at 32 to have it
    // returned.
    usepipes = 0;
    what = 32;
    EXPECT_EQ(run({"-s", "!ls"}, &out), 0);
    EXPECT_EQ(out, "No files for -s\n");
    EXPECT_EQ(pipesend, 0);
}

// ---- Errors at the prompt: reported, processing stops, result 0 ----

TEST_F(Cmdlin, ErrorsAtThePromptAreReportedAndStopProcessing) {
    const std::string a = dir.file("a.txt");
    // Longer than the message will quote: of the 40 letters the first 28 are shown, followed by
    // "...".
    const std::string longword(40, 'w');
    // The numeric cases stand just outside the ranges whose ends the first table accepts: "-e"
    // takes 11 and 9024 and refuses 10 and 9025, "-v" takes 31 and refuses 32.
    struct Case {
        Args args;
        std::string message;
    } cases[] = {
        {{"-s", a, "-r"}, "conflicting actions"},
        {{"-x", "-g", "f"}, "conflicting actions"},
        {{"-s"}, "No files for -s"},
        {{"-s", dir.file("none.txt")}, "No files for -s"},
        {{"-s", dir.file("*.none")}, "\"" + dir.file("*.none") + "\" - No files match"},
        {{"-s", a, "-"}, "invalid mixture of filenames and '-' in -s"},
        {{"-s", "-", "-"}, "-s: too many -'s"},
        {{"-v", "32"}, "missing or bad window size"},
        {{"-v", "x"}, "missing or bad window size"},
        {{"-e", "10"}, "Unsupported packet length"},
        {{"-e", "9025"}, "Unsupported packet length"},
        {{"-D", "soon"}, "bad delay value"},
        {{"-p", "x"}, "invalid parity"},
        {{"-b", "fast"}, "unsupported transmission rate"},
        {{"-m", "nosuchmodem"}, "unknown modem type"},
        {{"-M", std::string(64, 'u')}, "username too long"},
        {{"-a", "x"}, "-a without -s, -r, or -g"},
        {{"-x", "-a", "x"}, "-a without -s, -r, or -g"},
        {{"-c"}, "-l or -j or -X required"},
        {{"-K"}, "\"-K\" - invalid command-line option, type \"tolvex -h\" for help"},
        {{"-qK"}, "\"-qK\" - invalid command-line option, type \"tolvex -h\" for help"},
        {{longword}, "\"" + longword.substr(0, 28) +
                         "...\" - invalid command-line option, type \"tolvex -h\" for help"},
        {{"--nosuchoption"}, "Extended option error"},
    };
    for (auto &c : cases) {
        fresh();
        what = 32;
        // The refusal of an unknown option names the program in its "-h" advice, so the name is
        // fixed for the comparison.
        makestr(&myname, "tolvex");
        std::string out;
        // The result is 0 even where a valid action came first: "-s a.txt -r" does not return 's'.
        EXPECT_EQ(run(c.args, &out), 0) << c.message;
        // The whole output is compared, so a second message from an option after the faulty one
        // would fail the case.
        EXPECT_EQ(out, c.message + "\n");
    }
}

// Each letter that takes a value: missing, or a value that is another option.
TEST_F(Cmdlin, MissingValues) {
    struct Case {
        const char *letter;
        const char *message;
    } cases[] = {
        {"-a", "missing name in -a"},          {"-b", "missing bps"},
        {"-D", "missing delay value"},         {"-g", "missing filename for -g"},
        {"-G", "missing filename for -g"},     {"-e", "missing length"},
        {"-p", "missing parity"},              {"-M", "missing username"},
        {"-y", "missing filename in -y"},      {"-v", "missing or bad window size"},
        {"-m", "modem type missing"},          {"-F", "network file descriptor missing"},
        {"-C", "No commands given for -C"},    {"-9", "FTP server address missing"},
        {"-l", "communication line device name missing"},
        {"-j", "communication line device name missing"},
        {"-J", "communication line device name missing"},
    };
    for (const auto &c : cases) {
        // Each letter runs twice, once as the last word and once with "-q" after it; both must
        // give the same message. Quiet staying 0 shows in the second run that processing stopped
        // before "-q" was carried out.
        for (const Args &args : {Args{c.letter}, Args{c.letter, "-q"}}) {
            TearDown();
            SetUp();
            what = 32;
            std::string out;
            EXPECT_EQ(run(args, &out), 0);
            EXPECT_EQ(out, std::string(c.message) + "\n") << c.letter << " " << args.size();
            EXPECT_EQ(quiet, 0) << "the option after " << c.letter << " was taken as its value";
        }
    }
}

// A letter that must stand last in its argument, with another letter after it.
TEST_F(Cmdlin, Bundling) {
    struct Case {
        const char *arg;
        const char *message;
    } cases[] = {
        {"-aq", "invalid argument bundling after -a"},
        {"-eq", "invalid argument bundling after -e"},
        {"-gq", "invalid argument bundling after -g"},
        {"-lq", "invalid argument bundling after -l or -j"},
        {"-jq", "invalid argument bundling after -l or -j"},
        {"-Jq", "invalid argument bundling after -l or -j"},
        {"-mq", "invalid argument bundling after -m"},
        {"-sq", "invalid argument bundling after -s"},
        {"-yq", "invalid argument bundling after -y"},
        {"-9q", "invalid argument bundling after -9"},
        {"-Fq", "invalid argument bundling after -F"},
        {"-Dq", "invalid argument bundling"},
        {"-Mq", "invalid argument bundling"},
        {"-bq", "invalid argument bundling"},
        {"-pq", "invalid argument bundling"},
    };
    for (const auto &c : cases) {
        fresh();
        what = 32;
        std::string out;
        // A value follows in each case, so the refusal is due to the extra letter and not to a
        // missing value.
        EXPECT_EQ(run({c.arg, "value"}, &out), 0);
        EXPECT_EQ(out, std::string(c.message) + "\n") << c.arg;
    }
    // Letters without values bundle freely, and a value-taking letter may come last.
    what = 32;
    EXPECT_EQ(run({"-qix", "-Ta", "name"}), 0);   // -a with -x: refused, but parsed
    EXPECT_EQ(quiet, 1);
    // "-i" in the first argument set binary to 1 and "-T" in the second put it back to 0, so the
    // letters were carried out from left to right across both arguments before the refusal.
    EXPECT_EQ(binary, 0);
    EXPECT_STREQ(cmarg2, "name");
}

// ---- Outside the prompt every error ends the program ----

TEST_F(Cmdlin, ErrorsOutsideThePromptEndTheProgram) {
    // EXPECT_EXIT matches its pattern against standard error, while cmdlin reports on standard
    // output; dup2 joins the two. It happens in the child process that runs the statement, so the
    // streams of the test itself are untouched.
    EXPECT_EXIT((dup2(2, 1), run({"-e", "10"}, nullptr, false)), testing::ExitedWithCode(1),
                "Unsupported packet length");
    EXPECT_EXIT((dup2(2, 1), run({"-K"}, nullptr, false)), testing::ExitedWithCode(1),
                "\"-K\" - invalid command-line option");
    // The service daemon takes no action but serving, and no line (its console is the
    // connection, so the text is not looked at here).
    inserver = 1;
    EXPECT_EXIT(run({"-r"}, nullptr, false), testing::ExitedWithCode(1), "");
    // local is set inside the statement, so it holds in the child. The same "-x" without a line is
    // accepted below, which shows that the line is the reason for the exit.
    EXPECT_EXIT((local = 1, run({"-x"}, nullptr, false)), testing::ExitedWithCode(1), "");
    local = 0;
    std::string out;
    EXPECT_EQ(run({"-x"}, &out), 'x');
    EXPECT_EQ(out, "");
    // An interrupt while the options are processed ends the program too.
    inserver = 0;
    // "-q" alone is a valid line that returns 0, so status 1 can come only from the pending
    // interrupt. The flag is raised in the child, and the tests that follow do not see it.
    EXPECT_EXIT((sig_int_pending = 1, run({"-q"}, nullptr, false)), testing::ExitedWithCode(1),
                "");
}

// ---- Help ----

TEST_F(Cmdlin, HelpTablesAndListing) {
    // Fills three tables indexed by the option letter: its help, the help for its value, and
    // whether it is an action. A letter without a value has null in arghlp, which the listing
    // prints as "(none)".
    iniopthlp();
    EXPECT_STREQ(opthlp['s'], "SEND file(s)");
    EXPECT_STREQ(arghlp['s'], "One or more file specifications");
    EXPECT_EQ(optact['s'], 1);
    EXPECT_EQ(optact['q'], 0);
    EXPECT_EQ(arghlp['q'], nullptr);
    EXPECT_EQ(opthlp['7'], nullptr);
    EXPECT_EQ(opthlp['K'], nullptr);
    // Every letter doarg knows has its help, except the pre-scan's 7; none of the unknown.
    for (int c = 33; c < 127; c++) {
        // A "-" here would form "--", which ends the options or opens a long one and is no letter;
        // "+" is left out as well.
        if (c == '-' || c == '+') continue;
        bool known = opthlp[c] != nullptr || c == '7';
        fresh();
        what = 32;
        stayflg = 1;   // -h prints and stays
        std::string arg = std::string("-") + static_cast<char>(c), out;
        run({arg, "x"}, &out);
        // Looks for the refusal of the letter itself, quoted at its start. Complaints about the
        // value "x" do not count: "-p x" gives "invalid parity", which still proves that the
        // letter is known.
        bool refused = out.find("\"" + arg + "\" - invalid") != std::string::npos;
        EXPECT_EQ(refused, !known) << arg << ": " << out;
    }

    char prog[] = "tolvex";
    char *saved0 = xarg0;
    xarg0 = prog;
    std::string out;
    stayflg = 1;
    EXPECT_EQ(run({"-h"}, &out), 0);
    // Restored before the checks, because it points at a local array.
    xarg0 = saved0;
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the output begins with the usage line.
    EXPECT_EQ(out.rfind("Usage: tolvex [filename] [-x arg [-x arg]...[-yyy]..] [ = text ] ]\n", 0),
              0u)
        << out;
    // The four entries cover the possible layouts: a value without an action (-a), both (-s),
    // neither (-q), and an action without a value (-r).
    for (const char *piece :
         {"\n\nComplete listing of command-line options:\n\n",
          " -a <arg>\n     As-name for file(s) in -s, -r, or -g\n"
          "     Argument: As-name string (alternative filename)\n\n",
          " -s <arg> (action option)\n     SEND file(s)\n"
          "     Argument: One or more file specifications\n\n",
          " -q  Quiet (suppress most messages)\n     Argument: (none)\n\n",
          " -r  RECEIVE file(s) (action option)\n     Argument: (none)\n\n",
          "To prevent this message from scrolling, use 'tolvex -h | more'.\n"
          "For a list of extended options use 'tolvex --help'.\n"})
        EXPECT_NE(out.find(piece), std::string::npos) << piece;
    // Listed in letter order: digits, capitals, small letters.
    EXPECT_LT(out.find(" -0  "), out.find(" -A  "));
    // The pairs cross from digits to capitals and from capitals to small letters, then span the
    // small letters: character code order.
    EXPECT_LT(out.find(" -Y  "), out.find(" -a <arg>"));
    EXPECT_LT(out.find(" -y <arg>"), out.find(" -z  "));
}

}  // namespace
