// SET: the parameter table, the dispatcher's exits and guards, the parse helpers, the
// packet, protocol, transfer and server settings, and REMOTE SET's requests.
#include "cmdrun.h"

#include "charsets/csets.h"
#include "connect/locus.h"
#include "commands/files/files.h"
#include "commands/transfer/transfer.h"
#include "protocol/xferdisp.h"
#include "ftp/ftpdata.h"
#include "ftp/ftpset.h"
#include "interp/builtins.h"
#include "interp/lexer.h"
#include "commands/set/setcmd.h"
#include "commands/set/setscript.h"
#include "commands/show/showcmd.h"
#include "commands/transfer/xfersave.h"
#include "connect/conect.h"
#include "core/keywords.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "protocol/datacode.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "protocol/sendfile.h"
#include "protocol/statemachine.h"
#include "protocol/xferfile.h"

#include <gtest/gtest.h>
#include <cstring>
#include <strings.h>
#include <string>
#include <unistd.h>

using cmdrun::dispatch;
using cmdrun::Outcome;

namespace {

using cmdrun::expect_sorted;

TEST(SetTables, SortedWithTheirCountsAndEndRows) {
    expect_sorted(prmtab, nprm, "prmtab");
    expect_sorted(shotab, nsho, "shotab");
    expect_sorted(rmstab, nrms, "rmstab");
    expect_sorted(remcmd, nrmt, "remcmd");
    expect_sorted(srvtab, nsrvtab, "srvtab");
    expect_sorted(onoff, nonoff, "onoff");
    expect_sorted(onoffaut, nonoffaut, "onoffaut");
    expect_sorted(ooatab, nooatab, "ooatab");
    // The counts are written as numbers, so that adding or dropping a row fails here until the
    // test is changed with it.
    EXPECT_EQ(nprm, 127);
    EXPECT_EQ(nsho, 77);
    EXPECT_EQ(nrms, 11);
    EXPECT_EQ(nrmt, 30);
    EXPECT_STREQ(prmtab[nprm].word, "");
    EXPECT_STREQ(shotab[nsho].word, "");
    for (int i = 0; i < nrms; i++) {   // every REMOTE SET parameter is a SET parameter
        int x = -1;
        // lookup answers -1 for no match and -2 for an ambiguous one, so zero or more means that
        // the word was found.
        EXPECT_GE(lookup(prmtab, rmstab[i].word, nprm, &x), 0) << rmstab[i].word;
    }
}

TEST(SetTables, AbbreviationsAndSynonyms) {
    // Some short forms win over longer words that also fit: b gives background although bl reaches
    // block and baud reaches speed. Synonyms share a code, as port and line do.
    struct {
        const char *word;
        int code;
    } cases[] = {
        {"b", XYBACKGROUND}, {"ba", XYBACKGROUND}, {"cl", XYCLEAR},      {"clear", XYCLEAR},
        {"con", XYCONTROL},  {"d", XYDELAY},       {"de", XYDELAY},       {"fl", XYFLOW},
        {"ft", XYFTP},       {"i", XYINPUT},       {"l", XYLINE},         {"pr", XYPROMPT},
        {"q", XYQUIET},      {"rec", XYRECEIVE},   {"ser", XYSERVER},     {"tel", XYTELNET},
        {"bl", XYBLOCK},     {"xfer", XYTRANSFER}, {"xmit", XYTRANSMIT},  {"recv", XYRECEIVE},
        {"baud", XYSPEED},   {"wait", XYSLEEP},    {"cmd", XYCOMMAND},    {"port", XYLINE},
        {"window", XYWINDOW}, {"flow-control", XYFLOW},
    };
    for (auto &c : cases) {
        int x = -1;
        EXPECT_EQ(lookup(prmtab, c.word, nprm, &x), c.code) << c.word;
    }
    int x = -1;
    // No short form is set aside for c or s, so they are ambiguous and give -2; an unknown word
    // gives -1.
    EXPECT_EQ(lookup(prmtab, "c", nprm, &x), -2);    // clear-channel, command, count...
    EXPECT_EQ(lookup(prmtab, "s", nprm, &x), -2);
    EXPECT_EQ(lookup(prmtab, "nosuch", nprm, &x), -1);
}

// Runs the fields of a command line through a helper, as a SET handler would.
int parse(const std::string &fields, const std::function<int()> &f, std::string *said) {
    // The line is put where the parser expects typed input, ended by a newline. The capture starts
    // after that, so said receives what the helper prints.
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", fields.c_str());
    cmres();
    cmdrun::Capture out;
    int x = f();
    *said = out.text();
    return x;
}

TEST(SetHelpers, SetnumChecksTheMaximumOnly) {
    // stored is what the variable holds afterwards, where -1 means it was not touched. A max of -1
    // means no maximum, which lets -40 and 123456 through. A null said leaves the text unchecked.
    struct Case {
        const char *field;
        int max;
        int rc;
        int stored;
        const char *said;
    } cases[] = {
        {"32", 32, 1, 32, ""},
        {"33", 32, -9, -1, "?Sorry, 32 is the maximum\n"},
        {"-40", -1, 1, -40, ""},
        {"123456", -1, 1, 123456, ""},
        {"abc", 5, -9, -1, "?Not a number: abc\n"},
        {"", 5, -9, -1, "\n?Value required\n"},
        {"7 extra", 9, -9, -1, nullptr},   // the command must end after the number
    };
    for (const Case &c : cases) {
        int v = -1;
        std::string said;
        // setnumfield puts the number in n, and its status x goes on to setnum, which checks the
        // maximum, confirms the end of the line and stores into v. For 33 with a maximum of 32 it
        // returns -9 and v stays at -1.
        int rc = parse(c.field, [&] {
            int n = 0;
            int x = setnumfield("", "", &n);
            return setnum(&v, n, x, c.max);
        }, &said);
        EXPECT_EQ(rc, c.rc) << c.field;
        EXPECT_EQ(v, c.stored) << c.field;
        if (c.said) {
            EXPECT_EQ(said, c.said) << c.field;
        }
    }
}

TEST(SetHelpers, SetccTakesNumbersCaretsAndSingleCharacters) {
    // The value may be typed as a number, with a backslash, or as a caret and a character: [ is
    // 91, and 91 - 64 gives 27. A single character other than a digit stands for its own code, so
    // A is read as 65 and then refused as out of range.
    struct Case {
        const char *field;
        int rc;
        int value;
        const char *said;
    } cases[] = {
        {"27", 1, 27, ""},     {"^[", 1, 27, ""},     {"^?", 1, 127, ""},
        {"255", 1, 255, ""},   {"^a", 1, 1, ""},      {"^@", 1, 0, ""},
        {"\\27", 1, 27, ""},
        {"32", -9, -1, "\n?32: Out of range - must be 0-31 or 127-255\n"},
        {"A", -9, -1, "\n?65: Out of range - must be 0-31 or 127-255\n"},
        {"-1", -9, -1, "\n?-1: Out of range - must be 0-31 or 127-255\n"},
        {"300", -9, -1, "\n?300: Out of range - must be 0-31 or 127-255\n"},
        {"^1", -9, -1, "?Not a control character - ^1\n"},
        {"abc", -9, -1, "?Invalid - abc\n"},
    };
    for (const Case &c : cases) {
        int v = -1;
        std::string said;
        int rc = parse(c.field, [&] { return setcc("", &v); }, &said);
        EXPECT_EQ(rc, c.rc) << c.field;
        EXPECT_EQ(v, c.value) << c.field;
        EXPECT_EQ(said, c.said) << c.field;
    }
}

TEST(SetHelpers, SetonStoresOnlyAfterConfirmation) {
    // 7 is neither on, off nor auto, so any early store would show.
    int v = 7;
    std::string said;
    EXPECT_LT(parse("on extra", [&] { return seton(&v); }, &said), 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(parse("", [&] { return seton(&v); }, &said), 1);   // default ON
    EXPECT_EQ(v, 1);
    EXPECT_EQ(parse("", [&] { return setonaut(&v); }, &said), 1);   // default AUTO
    EXPECT_EQ(v, 2);
}

// A fixture that puts back every setting these tests touch.
class SetCmd : public ::testing::Test {
  protected:
    cmdrun::Keep keep_;
    // The arrays and the protocol table are copied whole here, apart from the single values that
    // go to keep_.
    short ctlp_[256];
    short dblt_[256];
    protocol_entry ptab_[NPROTOS];

    void SetUp() override {
        cmdini();
        // The list must cover whatever a test in this fixture changes.
        // EveryParameterWordReachesItsHandler runs the words with no value, which stores defaults
        // in settings that no other test names.
        keep_(bctr)(maxtry)(rptena)(myrptq)(wslotr)(swcapr)(urpsiz)(rpsiz)(spsiz)(spmax)
            (spsizr)(spsizf)(prefixing)(clearrq)(reliable)(setreliable)(xreliable)(streamrq)
            (q8flag)(fackbug)(fackpath)(protocol)(flow)(network)(ttnet)(ttnproto)(inserver)
            (isguest)(apcactive)(apcstatus)(nopush)(msgflg)(xcmdsrc)(pflag)(success)(xfrcan)
            (xfrchr)(xfrnum)(tcharset)(fcharset)(tslevel)(xfrxla)(s_cset)(r_cset)(dcset7)
            (dcset8)(tcs_save)(lscapr)(lscapu)(xfermode)(g_xfermode)(slostart)(docrc)(xfrbel)
            (usepipes)(xfrint)
            (whereflg)(keep)(srvtim)(srvidl)(srvdis)(srvping)(srvcdmsg)(language)(unkcs)
            (matchdot)(matchfifo)(dir_dots)(wildxpand)(dest)(ftpget)(tlogfmt)(tlogsep)
            (eofmethod)(x_login)(x_logged)(locus)(autolocus)(sstate)(speed)(ztvdcf)
            // what the command-language and environment settings take with no value
            (quiet)(xquiet[0])(hints)(sleepcan)(ooflag)(tt_bell)(suspend)(vxdelay)(pacing)
            (asktimer)(vx_alarm)(count[0])(inpcas[0])(fndiags)(printpipe)(DeleteStartupFile);
        char buf[4096];
        std::string cwd = getcwd(buf, sizeof buf) ? buf : "/";
        // The lambda takes cwd by value because it runs after SetUp and its locals are gone. A SET
        // command may have changed the directory or the prompt.
        keep_.also([cwd] {
            if (chdir(cwd.c_str()) != 0) ADD_FAILURE() << cwd;
            makestr(&printername, nullptr);
            cmsetp(vxprompt);
        });
        keep_.also([] {
            // These strings are cleared to null and not put back to an earlier value, so a test
            // may rely on finding them unset.
            for (char **p : {&xfrmsg, &cdmsgstr, &x_user, &x_passwd, &x_acct, &vxcdpath, &myhome})
                makestr(p, nullptr);
            for (auto &f : cdmsgfile) makestr(&f, nullptr);
            // The buffers are set up again only when a test has changed their sizes;
            // inibufs(290000, 290000) is the normal setup.
            if (bigsbsiz != 290015 || bigrbsiz != 290015) inibufs(290000, 290000);
            // The translation type follows from the two character sets, so it is worked out again
            // for the current pair.
            setxlatype(tcharset, fcharset);
        });
        std::memcpy(ctlp_, ctlp, sizeof ctlp_);
        std::memcpy(dblt_, dblt, sizeof dblt_);
        std::memcpy(ptab_, ptab, sizeof ptab_);
        protocol = PROTO_K;
        xcmdsrc = 1;   // as from a command file: no adjusting messages
        msgflg = 1;
    }
    void TearDown() override {
        std::memcpy(ctlp, ctlp_, sizeof ctlp_);
        std::memcpy(dblt, dblt_, sizeof dblt_);
        // The rows' numbers go back; their templates stay owned by the table.
        for (int i = 0; i < NPROTOS; i++) {
            // The saved row is the base, and the seven live template pointers are copied over it
            // before it is stored. Writing back the saved pointers could bring back strings that
            // SET PROTOCOL had replaced in the meantime.
            protocol_entry t = ptab_[i];
            t.host_bin_start = ptab[i].host_bin_start;
            t.host_text_start = ptab[i].host_text_start;
            t.host_server_start = ptab[i].host_server_start;
            t.ext_send_bin = ptab[i].ext_send_bin;
            t.ext_send_text = ptab[i].ext_send_text;
            t.ext_recv_bin = ptab[i].ext_recv_bin;
            t.ext_recv_text = ptab[i].ext_recv_text;
            ptab[i] = t;
        }
    }
    // The settings a refused command must leave alone.
    std::vector<long> snapshot() const {
        std::vector<long> v = {bctr, maxtry, rptena, myrptq, wslotr, swcapr, urpsiz, spsiz,
                               prefixing, clearrq, reliable, streamrq, protocol, xfrcan, xfrchr,
                               xfrnum, tcharset, fcharset, keep, srvtim, srvidl, tlogfmt,
                               tlogsep, matchdot, wildxpand, x_login, ptab[PROTO_K].window};
        // The prefix flags are part of the picture, so a list of control characters that was half
        // applied before its error would be noticed.
        for (int i = 0; i < 256; i++) v.push_back(ctlp[i]);
        return v;
    }
};

TEST_F(SetCmd, SetAloneAsksForAParameter) {
    Outcome o = dispatch("set");
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "?You must specify a parameter to set\n");
    // A category with nothing after it has its own message, different from that of SET alone.
    o = dispatch("set server");
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "?More fields required\n");
}

// Every word reaches a handler: the built ones parse, the others give the not-yet answer
// and change nothing.
TEST_F(SetCmd, EveryParameterWordReachesItsHandler) {
    for (int i = 0; i < nprm; i++) {
        // Rows marked as abbreviations lead to words that have a row of their own.
        if (prmtab[i].flags & KW_ABBREV) continue;
        std::string line = std::string("set ") + prmtab[i].word;
        Outcome o = dispatch(line);
        // -2 would mean that the table has a word for which no handler exists. Other negative
        // codes are fine, since many settings need a value that is not given here.
        EXPECT_NE(o.rc, -2) << line << ": " << o.said;
        EXPECT_EQ(o.said.find("?Invalid"), std::string::npos) << line;
        // Cleared so that a start state left by one word does not carry over to the next.
        sstate = 0;
    }
    // SET ROOT is CHROOT's own field and refusal.
    Outcome o = dispatch("set root");
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "?Directory name required\n");
}

TEST_F(SetCmd, KeepsSuccessOrSetsIt) {
    // before is put into success ahead of the line and after is expected once it has run. A pair
    // 0, 0 shows a setting that leaves success alone; 0, 1 shows one that raises it. The refused
    // timeout runs from both values to show that it keeps either.
    struct Case {
        const char *line;
        int before, after;
    } cases[] = {
        {"set destination disk", 0, 0},  {"set q8flag on", 0, 0},
        {"set f-ack-path on", 0, 0},     {"set transfer bell off", 0, 0},
        {"set server login", 0, 0},      {"set protocol tolvex", 0, 0},
        {"set prefixing cautious", 0, 1}, {"set window 4", 0, 1},
        {"set server display on", 0, 1}, {"set repeat counts on", 0, 1},
        {"set server timeout -1", 1, 1}, {"set server timeout -1", 0, 0},
        {"set block-check 9", 1, 1},     // a parse error: the command loop clears it
    };
    for (const Case &c : cases) {
        success = c.before;
        dispatch(c.line);
        EXPECT_EQ(success, c.after) << c.line;
    }
}

TEST_F(SetCmd, RefusalsInServiceModeAndForHostCommands) {
    inserver = 1;
    Outcome o = dispatch("set server login user secret");
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.said, "?Sorry, command disabled.\n");
    // Neither the flag nor the password may be stored by the refused command.
    EXPECT_EQ(x_login, 0);
    EXPECT_EQ(x_passwd, nullptr);
    EXPECT_EQ(dispatch("set protocol zmodem").said,
              "?Sorry, only Tolvex protocol is available\n");
    // The same setting can be reached through SET TRANSFER, so the refusal has to hold on both
    // routes.
    EXPECT_EQ(dispatch("set transfer protocol zmodem").said,
              "?Sorry, only Tolvex protocol is available\n");
    EXPECT_EQ(protocol, PROTO_K);
    isguest = 1;
    success = 1;
    o = dispatch("set transaction-log brief");
    EXPECT_EQ(o.said, "?Sorry, command disabled.\n");
    EXPECT_EQ(success, 0);
    inserver = isguest = 0;

    // Remembered so that the loop can show that the format did not move.
    int fmt = tlogfmt;
    // Both nonzero values count as a host-sent command. With apcstatus at 0 the settings do
    // nothing and print nothing, and the return code 0 keeps them from looking like parse errors.
    for (int active : {1, 2}) {
        apcactive = active;
        apcstatus = 0;
        success = 1;
        o = dispatch("set transaction-log ftp");
        EXPECT_EQ(o.rc, 0);
        EXPECT_EQ(o.said, "");
        EXPECT_EQ(success, 0);
        EXPECT_EQ(tlogfmt, fmt);
        // The two empty groups fill the first two template fields, so the command text lands in
        // the third, ext_send_bin.
        o = dispatch("set protocol zmodem {} {} {evil %s}");
        EXPECT_EQ(o.said, "");
        EXPECT_STRNE(ptab[PROTO_Z].ext_send_bin, "evil %s");
    }
    apcstatus = 2;   // unchecked: allowed
    apcactive = 1;
    EXPECT_EQ(dispatch("set transaction-log ftp").rc, 1);
    EXPECT_EQ(tlogfmt, 2);
    apcactive = 0;

    // With nopush set, whatever would hand text to the system is refused: a protocol template,
    // transfer pipes and wildcard expansion by the shell.
    nopush = 1;
    EXPECT_EQ(dispatch("set protocol zmodem {} {} {evil %s}").said,
              "?Sorry, system command access is disabled\n");
    EXPECT_EQ(dispatch("set transfer pipes on").said, "Sorry, access to pipes is disabled\n");
    o = dispatch("set wildcard-expansion shell");
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.said, "Shell expansion is disabled\n");
    EXPECT_EQ(wildxpand, 0);
    EXPECT_EQ(dispatch("set protocol zmodem").rc, 1);   // no template: nothing to run
    EXPECT_EQ(protocol, PROTO_Z);
}

TEST_F(SetCmd, BadInputChangesNothing) {
    // Lines that must fail without a trace. Some are wrong only at the end: in the unprefixed list
    // 5 and 6 are valid and 200 is not, and the two-number SET BUFFERS starts with a good size.
    // They fail the test if values are stored as they are read.
    const char *lines[] = {
        "set window 33",
        "set window x",
        "set block-check 5",
        "set block-check 2 extra",
        "set retry-limit 1000",
        "set repeat prefix 127",
        "set repeat prefix 63",
        "set repeat prefix 35",      // the control prefix
        "set repeat prefix 38",      // the eighth-bit prefix
        "set buffers 79",
        "set buffers 100 79",
        "set buffers -5",
        "set control unprefixed 5 6 200",
        "set control prefixed 3 xyz",
        "set prefixing some",
        "set reliable maybe",
        "set transfer cancellation on 65 2",
        "set transfer cancellation on -1 2",
        "set transfer cancellation on 3 1",
        "set transfer character-set nosuchset",
        "set incomplete sometimes",
        "set server idle-timeout 5 6",
        "set transaction-log brief ab",
        "set transaction-log brief X",
        "set protocol zmodem {} {} {"
        "sz-------------------------------------------------------------------------}",
        "set send packet-length 9",
        "set receive packet-length 9025",
        "set server login "
        "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu"
        "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu"
        "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu"
        "uuuuuuuuuuuuuuuuu",
    };
    for (const char *line : lines) {
        // Taken anew for each line, so that a change is blamed on the line that made it.
        auto before = snapshot();
        Outcome o = dispatch(line);
        EXPECT_LT(o.rc, 0) << line << ": " << o.said;
        EXPECT_FALSE(o.said.empty()) << line;
        // Comparing inside EXPECT_TRUE reports just the line at fault; EXPECT_EQ would try to
        // print the vectors, which hold 283 numbers each.
        EXPECT_TRUE(before == snapshot()) << line;
        EXPECT_EQ(sstate, 0) << line;
    }
    // The loop asks for some message; from here on the exact wording is checked for a choice of
    // those lines.
    EXPECT_EQ(dispatch("set repeat prefix 63").said, "?Illegal value for prefix character\n");
    EXPECT_EQ(dispatch("set control unprefixed 200").said,
              "?Values allowed are: 0-31, 127-159, 255\n");
    EXPECT_EQ(dispatch("set control prefixed xyz").said,
              "?Please specify a number or the word ALL\n");
    EXPECT_EQ(dispatch("set transfer cancellation on 3 1").said, "Number must be 2 or greater\n");
    EXPECT_EQ(dispatch("set transfer cancellation on 65 2").said,
              "Cancel character must be 0-31 or 127\n");
    EXPECT_EQ(dispatch("set transaction-log brief ab").said, "?A single character, please.\n");
    EXPECT_EQ(dispatch("set transaction-log brief X").said,
              "?A non-alphanumeric character, please.\n");
    EXPECT_EQ(dispatch("set buffers 79").said, "?Too small\n");
    EXPECT_EQ(dispatch("set buffers -5").said, "?Negative numbers can't be used here\n");
    EXPECT_EQ(dispatch("set retry-limit 1000").said, "?Sorry, 999 is the maximum\n");
    EXPECT_EQ(dispatch("set send packet-length 9").said, "Sorry, 10 is the minimum\n");
}

TEST_F(SetCmd, BlockCheckRetryAndRepeat) {
    // The blank-free type is stored as 4, whether it is given by name or by number, and leaving
    // out the value gives 3.
    struct {
        const char *line;
        int bctr;
    } checks[] = {{"set block-check blank-free-2", 4}, {"set block-check 4", 4},
                  {"set block-check 1", 1},            {"set block-check", 3},
                  {"set bl 2", 2}};
    for (auto &c : checks) {
        EXPECT_EQ(dispatch(c.line).rc, 1) << c.line;
        EXPECT_EQ(bctr, c.bctr) << c.line;
    }
    // A negative count is taken as 0 and not refused, unlike a negative SET BUFFERS.
    dispatch("set retry-limit -5");
    EXPECT_EQ(maxtry, 0);
    dispatch("set retry-limit 999");
    EXPECT_EQ(maxtry, 999);
    // 126 and 96 are accepted, while their neighbours 127 and 63 are refused in
    // BadInputChangesNothing.
    EXPECT_EQ(dispatch("set repeat prefix 126").rc, 1);
    EXPECT_EQ(myrptq, 126);
    EXPECT_EQ(dispatch("set repeat prefix 96").rc, 1);
    EXPECT_EQ(myrptq, 96);
    dispatch("set repeat counts off");
    EXPECT_EQ(rptena, 0);
}

TEST_F(SetCmd, WindowByProtocol) {
    // For this protocol 0 is raised to 1, and a single slot turns the sliding-window capability in
    // swcapr off; 32 slots turn it on.
    dispatch("set window 0");
    EXPECT_EQ(wslotr, 1);
    EXPECT_EQ(swcapr, 0);
    EXPECT_EQ(ptab[PROTO_K].window, 1);
    dispatch("set window 32");
    EXPECT_EQ(wslotr, 32);
    EXPECT_EQ(swcapr, 1);
    EXPECT_EQ(urpsiz, 4095);   // 32 slots of 4095 fit the buffer

    // A receive buffer too small for 32 packets of the current length.
    ASSERT_EQ(dispatch("set buffers 100000").rc, 1);
    // One number sizes both buffers.
    EXPECT_EQ(bigsbsiz, bigrbsiz);
    EXPECT_GE(bigrbsiz, 100000);
    // Put back to 4095 because SET BUFFERS may already have shortened it, and the next command has
    // to do the cutting itself.
    urpsiz = 4095;
    Outcome o = dispatch("set window 32");
    // The buffer is shared among the slots, with 6 taken off for each. A buffer of exactly 100000
    // would give 3125 - 6 = 3119, below the 4095 asked for; the real size is used because it may
    // be a little larger.
    int fitted = bigrbsiz / 32 - 6;
    EXPECT_EQ(urpsiz, fitted);
    EXPECT_EQ(o.said, " Adjusting receive packet-length to " + std::to_string(fitted) +
                          " for 32 window slots\n");

    protocol = PROTO_X;
    // The complaint is a remark and not a refusal: the command returns 1, and the value is stored
    // both globally and in the protocol's row.
    o = dispatch("set window 5");
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(o.said, "?SET WINDOW does not apply to XMODEM protocol\n");
    EXPECT_EQ(wslotr, 5);
    EXPECT_EQ(ptab[PROTO_X].window, 5);
    protocol = PROTO_Z;
    // Here a negative number becomes 0, not 1, and the maximum is 65535 instead of 32.
    dispatch("set window -3");
    EXPECT_EQ(wslotr, 0);
    EXPECT_EQ(dispatch("set window 65536").said, "?Sorry, 65535 is the maximum\n");
}

TEST_F(SetCmd, ControlPrefixing) {
    // Without Xon/Xoff none of the codes below is refused on account of flow control.
    flow = 0;
    ASSERT_EQ(dispatch("set prefixing cautious").rc, 1);
    EXPECT_EQ(prefixing, 1);
    EXPECT_EQ(clearrq, 0);
    // An arbitrary marker: unprefixing single characters must leave it alone, while prefixing any
    // must set it to 0, since a clear channel cannot be asked for with characters held back.
    clearrq = 2;
    ASSERT_EQ(dispatch("set control unprefixed 3 24 131").rc, 1);
    // A flag of 0 means the character is sent bare, so the sum is 0 when all three are unprefixed.
    EXPECT_EQ(ctlp[3] + ctlp[24] + ctlp[131], 0);
    EXPECT_EQ(clearrq, 2);
    ASSERT_EQ(dispatch("set control prefixed 2 150").rc, 1);
    EXPECT_EQ(ctlp[2], 1);
    EXPECT_EQ(ctlp[150], 1);
    EXPECT_EQ(clearrq, 0);
    ASSERT_EQ(dispatch("set control prefixed all").rc, 1);
    EXPECT_EQ(prefixing, 0);
    // Samples that include both ends of the ranges 0-31 and 127-159, and 255 on its own.
    for (int c : {0, 1, 13, 31, 127, 159, 255}) EXPECT_EQ(ctlp[c], 1) << c;
    // The letter a is enough for ALL; prefixing goes to 3 for none and was 0 after prefixing
    // everything.
    ASSERT_EQ(dispatch("set control unprefixed a").rc, 1);
    EXPECT_EQ(prefixing, 3);

    flow = 1;   // xon/xoff: 17 and 19 (and their 8-bit twins) must stay prefixed
    // 145 is 17 + 128, the eighth-bit twin of Xon.
    EXPECT_EQ(dispatch("set control unprefixed 145").rc, -9);
    EXPECT_EQ(dispatch("set control unprefixed 17").said,
              "Sorry, not while Xon/Xoff is in effect.\n");
    flow = 0;
    // On a Telnet line CR and IAC stay prefixed; the next connection's type does not count.
    network = 1;
    // Together with network, ttnet and ttnproto describe the connection now open as Telnet. Once
    // ttnproto is 0 the same command for 255 passes.
    ttnet = 1;
    ttnproto = 1;
    EXPECT_EQ(dispatch("set control unprefixed 255").said, "Sorry, not on a TELNET connection.\n");
    ttnproto = 0;
    EXPECT_EQ(dispatch("set control unprefixed 255").rc, 1);
    EXPECT_EQ(ctlp[255], 0);
}

TEST_F(SetCmd, BuffersFitBothPacketLengths) {
    // The lengths start at their maximum, so both must shrink to fit the smaller buffers.
    spsiz = spmax = spsizr = 9024;
    urpsiz = 9024;
    wslotr = 30;
    // The first number is for sending and the second for receiving.
    ASSERT_EQ(dispatch("set buffers 100000 50000").rc, 1);
    EXPECT_GT(bigsbsiz, bigrbsiz);
    // Each length is fitted to its own buffer. With exactly 50000 and 30 slots this is 1666 - 6 =
    // 1660, and with 100000 for sending 3333 - 6 = 3327.
    EXPECT_EQ(urpsiz, bigrbsiz / 30 - 6);
    EXPECT_EQ(spsiz, bigsbsiz / 30 - 6);
    // The other two send lengths must follow spsiz, or a later transfer could start from one that
    // no longer fits.
    EXPECT_EQ(spmax, spsiz);
    EXPECT_EQ(spsizr, spsiz);
}

TEST_F(SetCmd, ClearReliableStreamingAndQuirks) {
    dispatch("set reliable on");
    EXPECT_EQ(reliable, 1);
    EXPECT_EQ(xreliable, 1);   // what ftreset restores
    EXPECT_EQ(setreliable, 1);
    // With no value the setting goes to 2, automatic, and setreliable drops to 0 because the user
    // no longer insists on a choice.
    dispatch("set reliable");
    EXPECT_EQ(reliable, 2);
    EXPECT_EQ(setreliable, 0);
    dispatch("set streaming off");
    EXPECT_EQ(streamrq, 0);
    dispatch("set clearchannel on");
    EXPECT_EQ(clearrq, 1);
    dispatch("set q8flag on");
    EXPECT_EQ(q8flag, 1);
    dispatch("set f-ack-bug on");
    EXPECT_EQ(fackbug, 1);
}

TEST_F(SetCmd, ProtocolAloneKeepsLengthsWindowAndPrefixing) {
    // Values set by hand, which naming a protocol with no further fields must not replace with
    // those of its row. ProtocolTemplates shows the other case, where giving templates does apply
    // the row.
    urpsiz = 2000;
    wslotr = 7;
    prefixing = 0;
    ASSERT_EQ(dispatch("set protocol zmodem").rc, 1);
    EXPECT_EQ(protocol, PROTO_Z);
    EXPECT_EQ(urpsiz, 2000);
    EXPECT_EQ(wslotr, 7);
    EXPECT_EQ(prefixing, 0);
    EXPECT_EQ(dispatch("set protocol x").rc, 1);
    EXPECT_EQ(protocol, PROTO_X);
    EXPECT_EQ(dispatch("set protocol zmodem   ").rc, 1);   // trailing blanks: still alone
    EXPECT_EQ(protocol, PROTO_Z);
    EXPECT_EQ(prefixing, 0);
    // With no name the command returns to the default protocol.
    EXPECT_EQ(dispatch("set protocol").rc, 1);
    EXPECT_EQ(protocol, PROTO_K);
}

TEST_F(SetCmd, ProtocolTemplates) {
    // Local to the test, so it goes out of scope before TearDown reads the template pointers of
    // the row.
    cmdrun::Keep templates;
    protocol_entry &z = ptab[PROTO_Z];
    // Loads the start-up templates into the row. The third template is passed as null; the others
    // come from the table of built-in commands by index.
    auto load = [] {
        initproto(PROTO_Z, ptab_commands[PROTO_Z][0], ptab_commands[PROTO_Z][1], nullptr,
                  ptab_commands[PROTO_Z][3], ptab_commands[PROTO_Z][4],
                  ptab_commands[PROTO_Z][5], ptab_commands[PROTO_Z][6]);
    };
    load();   // the templates start-up gives the row
    // The test starts from another protocol and a prefixing of 1, so that the 2 found later must
    // have come from the row.
    protocol = PROTO_K;
    prefixing = 1;
    templates.also(load);
    // Fields not typed keep their templates; braces group a template with blanks; an
    // empty group clears one.
    ASSERT_EQ(dispatch("set protocol zmodem {} {rz -y} {./mysz -q %s}").rc, 1);
    EXPECT_EQ(protocol, PROTO_Z);
    EXPECT_EQ(z.host_bin_start, nullptr);
    EXPECT_STREQ(z.host_text_start, "rz -y");
    EXPECT_STREQ(z.ext_send_bin, "./mysz -q %s");
    EXPECT_STREQ(z.ext_send_text, "sz -a %s");
    EXPECT_STREQ(z.ext_recv_bin, "rz");
    EXPECT_STREQ(z.ext_recv_text, "rz");
    EXPECT_EQ(prefixing, 2);   // the row was applied

    // One character over the limit is refused and leaves the cleared template null; 71 characters
    // are accepted whole.
    std::string t72(72, 'x');
    Outcome o = dispatch("set protocol zmodem " + t72);
    EXPECT_EQ(o.said, "?Sorry - maximum length is 71\n");
    EXPECT_EQ(z.host_bin_start, nullptr);
    std::string t71(71, 'y');
    EXPECT_EQ(dispatch("set protocol zmodem " + t71).rc, 1);
    EXPECT_EQ(z.host_bin_start, t71);
}

TEST_F(SetCmd, TransferSettings) {
    EXPECT_EQ(dispatch("set transfer cancellation on 127 5").rc, 1);
    EXPECT_EQ(xfrcan, 1);
    EXPECT_EQ(xfrchr, 127);
    EXPECT_EQ(xfrnum, 5);
    dispatch("set transfer cancellation off");
    EXPECT_EQ(xfrcan, 0);

    // The transfer set brings its file set along unless the user fixed the file set
    // (SET FILE CHARACTER-SET, or manual selection for receiving).
    r_cset = 0;
    s_cset = 1;
    fcharset = FC_ASCII;
    ASSERT_EQ(dispatch("set transfer character-set latin1-iso").rc, 1);
    EXPECT_EQ(tcharset, TC_LATIN1_ISO);
    EXPECT_EQ(fcharset, axcset[TC_LATIN1_ISO]);
    EXPECT_EQ(tslevel, 1);
    EXPECT_EQ(xfrxla, 1);
    EXPECT_EQ(tcs_save, -1);
    EXPECT_EQ(xlatype, XLATYPE_BYTE);
    // Both are cleared so that the 1 in r_cset must come from SET FILE CHARACTER-SET. From then on
    // the chosen cp850 stays when the transfer set changes.
    r_cset = 0;
    s_cset = 0;
    ASSERT_EQ(dispatch("set file character-set cp850").rc, 1);
    EXPECT_EQ(r_cset, 1);
    dispatch("set transfer character-set latin1-iso");
    EXPECT_EQ(fcharset, FC_CP850);
    EXPECT_EQ(tcharset, TC_LATIN1_ISO);
    // The same result with r_cset raised by hand: the file set remains ASCII.
    r_cset = 1;
    s_cset = 0;
    fcharset = FC_ASCII;
    dispatch("set transfer character-set latin1-iso");
    EXPECT_EQ(fcharset, FC_ASCII);
    // Transparent means no translation, so the level and the translation flag both go to 0.
    dispatch("set transfer character-set transparent");
    EXPECT_EQ(tcharset, TC_TRANSPARENT);
    EXPECT_EQ(tslevel, 0);
    EXPECT_EQ(xfrxla, 0);

    // FORCED is held in lscapu and takes the ordinary capability lscapr down to 0; ON reverses
    // both.
    dispatch("set transfer locking-shift forced");
    EXPECT_EQ(lscapr, 0);
    EXPECT_EQ(lscapu, 2);
    dispatch("set transfer locking-shift on");
    EXPECT_EQ(lscapr, 1);
    EXPECT_EQ(lscapu, 0);
    dispatch("set transfer mode manual");
    EXPECT_EQ(xfermode, 1);
    struct {
        const char *line;
        int *v;
        int want;
    } flags[] = {
        {"set transfer slow-start off", &slostart, 0}, {"set transfer crc on", &docrc, 1},
        {"set transfer bell off", &xfrbel, 0},         {"set transfer interruption off", &xfrint, 0},
        {"set xfer translation off", &xfrxla, 0},      {"set transfer report off", &whereflg, 0},
        {"set transfer pipes on", &usepipes, 1},
    };
    for (auto &f : flags) {
        EXPECT_EQ(dispatch(f.line).rc, 1) << f.line;
        EXPECT_EQ(*f.v, f.want) << f.line;
    }
    // The message is the rest of the line and needs no braces; with nothing typed it is cleared to
    // null.
    dispatch("set transfer message Starting now");
    EXPECT_STREQ(xfrmsg, "Starting now");
    dispatch("set transfer message");
    EXPECT_EQ(xfrmsg, nullptr);
    EXPECT_EQ(dispatch("set transfer display brief").rc, 1);
    EXPECT_EQ(fdispla, 4);
}

TEST_F(SetCmd, ServerSettings) {
    // The two timers exclude each other: setting the idle timeout zeroes srvtim, and setting the
    // timeout zeroes srvidl.
    srvtim = 10;
    dispatch("set server idle-timeout 60");
    EXPECT_EQ(srvidl, 60);
    EXPECT_EQ(srvtim, 0);
    dispatch("set server timeout 10");
    EXPECT_EQ(srvtim, 10);
    EXPECT_EQ(srvidl, 0);
    // The refusal returns 0 and not a parse error, and the earlier 10 stays. For the idle timeout
    // a negative number is accepted as 0 instead.
    Outcome o = dispatch("set server timeout -1");
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.said, "\n?Specify a positive number, or 0 for no server NAKs\n");
    EXPECT_EQ(srvtim, 10);
    dispatch("set server idle-timeout -4");
    EXPECT_EQ(srvidl, 0);
    EXPECT_EQ(srvtim, 0);

    // Starting from 0, SET CD MESSAGE ON followed by the server's OFF leaves 2, so switching off
    // the server's part does not undo the other setting.
    srvcdmsg = 0;
    dispatch("set cd message on");
    dispatch("set server cd-message off");
    EXPECT_EQ(srvcdmsg, 2);
    dispatch("set server cd-message file {READ.ME} {.message}");
    EXPECT_STREQ(cdmsgfile[0], "READ.ME");
    EXPECT_STREQ(cdmsgfile[1], ".message");
    // Without names the file list is emptied and the message setting goes to 0.
    dispatch("set server cd-message file");
    EXPECT_EQ(srvcdmsg, 0);
    EXPECT_EQ(cdmsgfile[0], nullptr);

    // User, password and account in that order. x_login says that a login is required, x_logged
    // that nobody has logged in yet.
    ASSERT_EQ(dispatch("set server login alice sesame acct").rc, 1);
    EXPECT_EQ(x_login, 1);
    EXPECT_EQ(x_logged, 0);
    EXPECT_STREQ(x_user, "alice");
    EXPECT_STREQ(x_passwd, "sesame");
    EXPECT_STREQ(x_acct, "acct");
    dispatch("set server login");   // no user: logging in is not needed
    EXPECT_EQ(x_login, 0);
    EXPECT_EQ(x_user, nullptr);
    EXPECT_EQ(x_passwd, nullptr);
    // One character more than the maximum of 256.
    std::string longname(257, 'u');
    o = dispatch("set server login " + longname);
    EXPECT_EQ(o.said, "\"" + longname + "\" - too long, 256 max\n");
    o = dispatch("set server login u " + longname);   // a password is never echoed
    EXPECT_EQ(o.said, "\"(password)\" - too long, 256 max\n");
    EXPECT_EQ(x_login, 0);
    EXPECT_EQ(dispatch("set server get-path /tmp").said, "");
    // Asserted, because getpath[0] may not be read when the list is empty.
    ASSERT_EQ(ngetpath, 1);
    // Just the first four characters are compared, so the stored form may end in a slash.
    EXPECT_EQ(std::string(getpath[0]).substr(0, 4), "/tmp");
    EXPECT_EQ(dispatch("set server get-path").said, "");
    EXPECT_EQ(ngetpath, 0);
}

TEST_F(SetCmd, ServerLoginStaysOutOfTheLogs) {
    // The function gets the text after SET and returns 1 when the line must stay out. Abbreviated
    // words and extra blanks must be seen through, as in "ser lo", and a user name with no
    // password is not reason enough.
    EXPECT_EQ(prmnorecall("server login u p"), 1);
    EXPECT_EQ(prmnorecall("  ser   lo u p"), 1);
    EXPECT_EQ(prmnorecall("server display on"), 0);
    EXPECT_EQ(prmnorecall("login password p"), 1);   // SET LOGIN PASSWORD carries one too
    EXPECT_EQ(prmnorecall("login userid u"), 0);
    EXPECT_EQ(prmnorecall("tcp http-proxy /user:u /password:p h:3128"), 1);
    EXPECT_EQ(prmnorecall("tcp keepalive on"), 0);
    EXPECT_EQ(prmnorecall(""), 0);
}

TEST_F(SetCmd, SelectionLocusLogAndOtherSettings) {
    dir_dots = 1;
    dispatch("set match dotfile on");
    EXPECT_EQ(matchdot, 1);
    // SET MATCH DOTFILE overrides the directory listing's own choice, so dir_dots goes from 1 to
    // -1.
    EXPECT_EQ(dir_dots, -1);
    dispatch("set match fifo on");
    EXPECT_EQ(matchfifo, 1);
    dispatch("set wildcard-expansion tolvex /match-dot-files");
    EXPECT_EQ(wildxpand, 0);
    EXPECT_EQ(matchdot, 1);
    dispatch("set wildcard-expansion shell");
    EXPECT_EQ(wildxpand, 1);
    // Choosing the shell also drops the dot-file switch given with the command before it.
    EXPECT_EQ(matchdot, 0);
    dispatch("set incomplete keep");
    EXPECT_EQ(keep, 1);
    dispatch("set destination screen");
    EXPECT_EQ(dest, 1);
    dispatch("set get-put-remote ftp");
    EXPECT_EQ(ftpget, 1);
    // Naming a side turns automatic selection off. With no value, automatic selection comes back
    // on while locus itself keeps its last value.
    dispatch("set locus remote");
    EXPECT_EQ(locus, 0);
    EXPECT_EQ(autolocus, 0);
    dispatch("set locus");
    EXPECT_EQ(autolocus, 1);
    EXPECT_EQ(locus, 0);
    dispatch("set transaction-log brief {;}");   // a bare ";" would start a comment
    EXPECT_EQ(tlogsep, ';');
    EXPECT_EQ(tlogfmt, 0);
    dispatch("set transaction-log verbose");
    EXPECT_EQ(tlogfmt, 1);
    // Changing the format leaves the separator as it was.
    EXPECT_EQ(tlogsep, ';');
    dispatch("set eof ctrl-z");
    EXPECT_EQ(eofmethod, 1);
    dispatch("set language german");
    // language is an index into langs, so it is the id of the entry that is compared.
    EXPECT_EQ(langs[language].id, LANG_GERMAN);
    dispatch("set unknown-char-set keep");
    EXPECT_EQ(unkcs, 1);
    dispatch("set unknown-char-set");
    EXPECT_EQ(unkcs, 0);
}

TEST_F(SetCmd, CdPathAndHome) {
    std::string dir = "/tmp";
    ASSERT_EQ(dispatch("set cd home " + dir).rc, 1);
    EXPECT_STREQ(myhome, "/tmp");
    // homepath adds the closing slash that the stored value lacks.
    EXPECT_STREQ(homepath(), "/tmp/");
    // A directory that does not exist is refused, and the earlier home stays in force.
    EXPECT_LT(dispatch("set cd home /no/such/directory/here").rc, 0);
    EXPECT_STREQ(myhome, "/tmp");
    dispatch("set cd path /usr:/var");
    EXPECT_STREQ(vxcdpath, "/usr:/var");
    dispatch("set cd path");
    EXPECT_EQ(vxcdpath, nullptr);
}

TEST_F(SetCmd, PacketLengths) {
    wslotr = 30;
    // The command returns the length itself and not 1, and the same number ends up in success.
    // With 30 slots and the normal buffers a length of 9024 still fits.
    ASSERT_EQ(dispatch("set receive packet-length 9024").rc, 9024);
    EXPECT_EQ(success, 9024);
    EXPECT_EQ(urpsiz, 9024);
    // rpsiz stays at 94 while urpsiz carries the long length.
    EXPECT_EQ(rpsiz, 94);
    EXPECT_EQ(ptab[PROTO_K].recv_pktlen, 9024);
    ASSERT_EQ(dispatch("set send packet-length 9024").rc, 9024);
    EXPECT_EQ(spsiz, 9024);
    EXPECT_EQ(spmax, 9024);
    EXPECT_EQ(spsizr, 9024);
    // Marks the send length as set by the user, a fact that is also noted in the protocol's row.
    EXPECT_EQ(spsizf, 1);
    EXPECT_EQ(ptab[PROTO_K].send_forced, 1);
    EXPECT_EQ(dispatch("set send packet-length 9025").said, "?Sorry, 9024 is the maximum\n");

    // At the prompt a length cut for the window is reported.
    xcmdsrc = 0;
    pflag = 0;
    ASSERT_EQ(dispatch("set buffers 100000").rc, 1);
    // A buffer of exactly 100000 would leave 3333 - 6 = 3327 for each of 30 slots, so 9024 is cut
    // down and the return code is the length in force.
    int fit = bigrbsiz / 30 - 6;
    Outcome o = dispatch("set receive packet-length 9024");
    EXPECT_EQ(o.rc, fit);
    EXPECT_EQ(o.said, " Adjusting receive packet-length to " + std::to_string(fit) +
                          " for 30 window slots\n");
    o = dispatch("set send packet-length 9024");
    EXPECT_EQ(o.said, "Adjusting packet size to " + std::to_string(bigsbsiz / 30 - 6) +
                          " for 30 window slots\n");
    // Conditions for the reminder: a one-character block check, a link not declared reliable, and
    // a packet longer than the short form. The large buffers come back so that the window plays no
    // part.
    pflag = 1;
    bctr = 1;
    reliable = 0;
    inibufs(290000, 290000);
    o = dispatch("set send packet-length 1000");
    EXPECT_EQ(o.said, "Remember to SET BLOCK 2 or 3 for long packets.\n");

    // XMODEM knows two block sizes, so 100 is refused though it is within the general limits.
    protocol = PROTO_X;
    EXPECT_EQ(dispatch("set send packet-length 100").said,
              "Sorry, bad packet length for XMODEM.\nPlease use 128 or 1024.\n");
    EXPECT_EQ(dispatch("set send packet-length 1024").rc, 1024);
    EXPECT_EQ(ptab[PROTO_X].send_pktlen, 1024);
    protocol = PROTO_Z;
    o = dispatch("set receive packet-length 1000");
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "?Sorry, this command does not apply to ZMODEM protocol.\n"
                      "Use SET SEND PACKET-LENGTH for XYZMODEM\n");
}

// REMOTE SET: each parameter's 'S' request (the letter, then each field as a length
// character and its text), and what it also changes here.
TEST_F(SetCmd, RemoteSetRequests) {
    // In a request a length character is the count plus 32. "S#400!B" is S, then # (35) for the
    // three characters 400, then ! (33) for the one character B. For latin1-iso the count is 10,
    // giving * (42). local tests what changed on this side, and null means that nothing is
    // checked.
    struct Case {
        const char *line;
        const char *request;
        std::function<bool()> local;
    } cases[] = {
        {"remote set block-check blank-free-2", "S#400!B", [] { return bctr == 4; }},
        {"remote set block-check 2", "S#400!2", [] { return bctr == 2; }},
        {"remote set retry 20", "S#403\"20", [] { return maxtry == 20; }},
        {"remote set server timeout 10", "S#404\"10", [] { return srvtim == 0; }},
        {"remote set server cd-message on", "S#420!1", [] { return srvcdmsg == 0; }},
        {"remote set transfer character-set latin1-iso", "S#405*latin1-iso",
         [] { return tcharset == TC_TRANSPARENT; }},
        {"remote set transfer character-set ascii", "S#405%ascii", nullptr},
        {"remote set transfer character-set", "S#405+transparent", nullptr},
        {"remote set transfer mode manual", "S#410!1", [] { return xfermode == 0; }},
        {"remote set xfer mode", "S#410!0", nullptr},
        {"remote set window 10", "S#406\"10",
         [] { return wslotr == 10 && ptab[PROTO_K].window == 10; }},
        {"remote set incomplete keep", "S#310!1", [] { return keep == 2; }},
        {"remote set match dotfile on", "S#330!1", [] { return matchdot == 0; }},
        {"remote set match fifo off", "S#331!0", nullptr},
        {"remote set receive packet-length 500", "S#401#500", [] { return urpsiz == 4095; }},
        {"rset window 3", "S#406!3", nullptr},
    };
    for (const Case &c : cases) {
        // The settings are put to values that differ from the ones sent, so local can tell whether
        // a request was also applied here. Block check, retry limit and window are; timeout,
        // character set, transfer mode and the rest tested are not.
        bctr = 3;
        maxtry = 10;
        srvtim = srvcdmsg = 0;
        tcharset = TC_TRANSPARENT;
        xfermode = 0;
        keep = 2;
        matchdot = 0;
        urpsiz = 4095;
        sstate = 0;
        // Aimed at an empty text so that a request left from the row before cannot pass for this
        // one's.
        cmarg = const_cast<char *>("");
        Outcome o = dispatch(c.line);
        // The command's return code is the same start state that it puts into sstate.
        EXPECT_EQ(o.rc, 'g') << c.line << ": " << o.said;
        EXPECT_EQ(sstate, 'g') << c.line;
        EXPECT_STREQ(cmarg, c.request) << c.line;
        if (c.local) {
            EXPECT_TRUE(c.local()) << c.line;
        }
    }
}

TEST_F(SetCmd, RemoteSetSendsNothingItShouldNot) {
    // A null said leaves the message unchecked. The return codes differ on purpose: -9 is a parse
    // error, 0 a refusal, and 1 a setting carried out on this side.
    struct Case {
        const char *line;
        int rc;
        const char *said;
    } cases[] = {
        {"remote set retry 1000", -9, "?Sorry, 999 is the maximum\n"},
        {"remote set window 33", -9, "?Sorry, 32 is the maximum\n"},
        {"remote set receive packet-length 5", -9, "Sorry, 10 is the minimum\n"},
        {"remote set", -9, "?Parameter name required\n"},
        {"remote set receive", -9, "?Remote receive parameter required\n"},
        {"remote set server timeout -2", 0,
         "\n?Specify a positive number, or 0 for no server NAKs\n"},
        {"remote set server display off", 1, ""},   // applied here, not sent
        {"remote set attributes all on", -9, "Sorry, command not available\n"},
        {"remote set file warning on", -9, nullptr},   // not a REMOTE SET FILE parameter
        {"remote set speed 9600", -9, nullptr},      // not a REMOTE SET parameter
        {"remote", -9, "?You must specify a command for the remote server\n"},
    };
    for (const Case &c : cases) {
        sstate = 0;
        Outcome o = dispatch(c.line);
        EXPECT_EQ(o.rc, c.rc) << c.line << ": " << o.said;
        // With no start state set, no request is waiting to go out.
        EXPECT_EQ(sstate, 0) << c.line;
        if (c.said) {
            EXPECT_EQ(o.said, c.said) << c.line;
        }
    }
    // SET SERVER DISPLAY OFF came through the REMOTE form and yet changed the local value.
    EXPECT_EQ(srvdis, 0);

    // Under another protocol REMOTE is refused, and RSET WINDOW acts here.
    protocol = PROTO_Z;
    EXPECT_EQ(dispatch("remote set window 4").said,
              "Sorry, REMOTE commands only work with Tolvex protocol\n");
    sstate = 0;
    // Unlike the full REMOTE SET, the short form falls back to a local SET WINDOW, which stores
    // the size globally and in the current protocol's row.
    Outcome o = dispatch("rset window 4");
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(sstate, 0);
    EXPECT_EQ(wslotr, 4);
    EXPECT_EQ(ptab[PROTO_Z].window, 4);
}

}  // namespace
