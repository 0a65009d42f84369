// SET TELNET, SET TELOPT and SET LOGIN: each word stores what it names and nothing else,
// the refusals leave every setting as it was, and what a failed connection attempt would
// put back follows what the user set.
#include "cmdrun.h"
#include "../connect/nettest.h"

#include "commands/set/setcmd.h"
#include "connect/cxopen.h"
#include "connect/netdir.h"
#include "connect/xlate.h"
#include "connect/tcpconn.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/recall.h"
#include "protocol/proto.h"
#include "security/telauth.h"
#include "core/keywords.h"

#include <gtest/gtest.h>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

using cmdrun::dispatch;

namespace {

// The tests run SET TELNET, SET TELOPT and SET LOGIN lines through dispatch and compare the
// globals, buffers and option records with what each word should store. SetUp brings the option
// table to its defaults with tn_set_modes and then copies it to opts_, so a test can also prove
// that a neighbouring field did not move. Simple globals are put back by keep_, and arrays and
// allocated strings by the lambda given to it. Commands within a test build on each other. One
// test opens a real local connection to check which settings slrestor puts back.
class SetTelnet : public ::testing::Test {
  protected:
    cmdrun::Keep keep_;
    std::array<telopt_state, NTELOPTS> opts_;
    // The copies are made with the size of these arrays, so they must not be longer than uidbuf,
    // pwbuf and prmbuf. In the same way opts_ must hold as many records as telopt_states.
    char uid_[256], pw_[256], prm_[256];
    std::string sys_;
    int auth_[8];

    void SetUp() override {
        cmdini();
        tn_set_modes();
        // This must come after tn_set_modes: the tests use the copy as the default modes, not
        // merely as something to restore.
        std::memcpy(opts_.data(), telopt_states, sizeof telopt_states);
        std::memcpy(uid_, uidbuf, sizeof uid_);
        std::memcpy(pw_, pwbuf, sizeof pw_);
        std::memcpy(prm_, prmbuf, sizeof prm_);
        std::memcpy(auth_, auth_type_user, sizeof auth_);
        // A null tn_env_sys is kept as an empty string, and the cleanup turns an empty string back
        // into null.
        sys_ = tn_env_sys ? tn_env_sys : "";
        keep_(tn_duplex)(tn_nlm)(tn_b_nlm)(tn_b_meu)(tn_b_ume)(tn_infinite)(tn_sb_bug)
            (tn_env_flg)(tn_rem_echo)(tn_wait_flg)(tn_b_xfer)(tn_no_encrypt_xfer)(tn_deb)
            (fwdx_no_encrypt)(tn_delay_sb)(tn_sfu)(forward_flag)(tn_auth_how)(tn_auth_enc)
            (cx_type)(pwflg)(pwcrypt)(inserver)(ztvdcf)(success)(no_recall);
        keep_.also([this] {
            std::memcpy(telopt_states, opts_.data(), sizeof telopt_states);
            std::memcpy(uidbuf, uid_, sizeof uid_);
            std::memcpy(pwbuf, pw_, sizeof pw_);
            std::memcpy(prmbuf, prm_, sizeof prm_);
            std::memcpy(auth_type_user, auth_, sizeof auth_);
            // These strings are freed and left null, not returned to an earlier value.
            for (char **p : {&tn_term, &tn_loc, &tn_pr_uid, &tn_fwdx_xauthority})
                makestr(p, nullptr);
            for (auto &e : tn_env_uservar) {
                makestr(&e.name, nullptr);
                makestr(&e.value, nullptr);
            }
            tn_env_job[0] = tn_env_acct[0] = tn_env_prnt[0] = tn_env_disp[0] = '\0';
            makestr(&tn_env_sys, sys_.empty() ? nullptr : sys_.c_str());
        });
        // Tests start outside service mode, where the commands are not locked; those that check
        // the locks raise the flags themselves.
        inserver = ztvdcf = 0;
    }
    // The result is a reference to the live record, so a test that holds it sees the effect of
    // later commands.
    static const telopt_state &rec(int opt) { return telopt_rec(opt); }
};

TEST_F(SetTelnet, WordsStoreTheirSettings) {
    // The rows run in order without a reset between them. A word with its argument left out
    // therefore has to store its default over the value from an earlier row: ECHO REMOTE leaves
    // tn_duplex at 0, and the bare ECHO brings it to 1.
    struct {
        const char *cmd;
        int *var;
        int want;
    } cases[] = {
        {"set telnet echo remote", &tn_duplex, 0},
        {"set telnet echo", &tn_duplex, 1},
        {"set telnet newline-mode nvt off", &tn_nlm, 1},
        {"set telnet newline-mode raw", &tn_nlm, 0},
        {"set telnet newline-mode nvt", &tn_nlm, 2},
        {"set telnet newline-mode binary-mode on", &tn_b_nlm, 2},
        {"set telnet newline-mode binary-mode", &tn_b_nlm, 0},
        {"set telnet bug binary-u-means-me-too on", &tn_b_ume, 1},
        {"set telnet bug sb-implies-will-do", &tn_sb_bug, 0},
        {"set telnet bug infinite-loop-check on", &tn_infinite, 1},
        {"set telnet remote-echo off", &tn_rem_echo, 0},
        {"set telnet wait-for-negotiations off", &tn_wait_flg, 0},
        {"set telnet delay-sb off", &tn_delay_sb, 0},
        {"set telnet binary-transfer-mode", &tn_b_xfer, 1},
        {"set telnet binary-xfer-mode off", &tn_b_xfer, 0},
        {"set telnet no-encrypt-during-xfer", &tn_no_encrypt_xfer, 1},
        {"set telnet debug on", &tn_deb, 1},
        {"set telnet sfu-compatibility", &tn_sfu, 1},
        {"set telnet forward-x no-encryption on", &fwdx_no_encrypt, 1},
        {"set telnet environment off", &tn_env_flg, 0},
        {"set telnet authentication forwarding on", &forward_flag, 1},
        {"set telnet authentication how-flag mutual", &tn_auth_how, 2},
        {"set telnet authentication how-flag", &tn_auth_how, 0},
        {"set telnet authentication encrypt-flag tls", &tn_auth_enc, 4},
        {"set telnet authentication encrypt-flag", &tn_auth_enc, 0},   // empty: "any"
        {"set telnet encryption type none", &cx_type, 999},
        {"set telnet encryption type", &cx_type, 0},
    };
    for (const auto &c : cases) {
        auto o = dispatch(c.cmd);
        EXPECT_EQ(o.rc, 1) << c.cmd << ": " << o.said;
        EXPECT_EQ(*c.var, c.want) << c.cmd;
        EXPECT_EQ(success, 1) << c.cmd;
    }
    // NEWLINE-MODE NVT sets only the text mode, BINARY-MODE only the binary one.
    tn_nlm = 2;
    // The two modes start with different values, neither of them the 3 that LF stores, so a write
    // to the wrong one shows.
    tn_b_nlm = 0;
    dispatch("set telnet newline-mode binary-mode lf");
    EXPECT_EQ(tn_nlm, 2);
    EXPECT_EQ(tn_b_nlm, 3);
}

TEST_F(SetTelnet, BinaryThroughItsAbbreviationsSetsAllFourFields) {
    for (const char *w : {"b", "bin", "binary", "binary-", "binary-mode"}) {
        // The modes are reset for each spelling; otherwise the first one would leave the required
        // mode in place and the others would pass without storing anything.
        tn_set_modes();
        ASSERT_EQ(dispatch(std::string("set telnet ") + w + " required").rc, 1) << w;
        const telopt_state &t = rec(TELOPT_BINARY);
        EXPECT_EQ(t.def_server_me_mode, TN_NG_MU) << w;
        EXPECT_EQ(t.def_server_u_mode, TN_NG_MU) << w;
        EXPECT_EQ(t.def_me_mode, TN_NG_MU) << w;
        EXPECT_EQ(t.def_u_mode, TN_NG_MU) << w;
    }
    dispatch("set telnet binary");   // default: refused
    EXPECT_EQ(rec(TELOPT_BINARY).def_me_mode, TN_NG_RF);
    // A single mode here has to reach the peer's side in both roles, server and client.
    dispatch("set telnet encryption required");
    EXPECT_EQ(rec(TELOPT_ENCRYPTION).def_server_u_mode, TN_NG_MU);
    EXPECT_EQ(rec(TELOPT_ENCRYPTION).def_u_mode, TN_NG_MU);
    // AUTHENTICATION modes: what the server asks of the peer, what the client offers.
    dispatch("set telnet authentication refused");
    EXPECT_EQ(rec(TELOPT_AUTHENTICATION).def_server_u_mode, TN_NG_RF);
    EXPECT_EQ(rec(TELOPT_AUTHENTICATION).def_me_mode, TN_NG_RF);
    // The field the command does not name must still equal the snapshot. opts_ is indexed directly
    // by option number, here 37 for AUTHENTICATION.
    EXPECT_EQ(rec(TELOPT_AUTHENTICATION).def_server_me_mode, opts_[37].def_server_me_mode);
    // Option 47 takes DO, then WILL; NAWS this side, then the peer's.
    dispatch("set telnet tolvex refused required");
    EXPECT_EQ(rec(TELOPT_TOLVEX).def_u_mode, TN_NG_RF);
    EXPECT_EQ(rec(TELOPT_TOLVEX).def_server_u_mode, TN_NG_RF);
    EXPECT_EQ(rec(TELOPT_TOLVEX).def_me_mode, TN_NG_MU);
    EXPECT_EQ(rec(TELOPT_TOLVEX).def_server_me_mode, TN_NG_MU);
    dispatch("set telnet naws refused");
    EXPECT_EQ(rec(TELOPT_NAWS).def_me_mode, TN_NG_RF);
    // With the second mode left out, the peer's side ends as accepted and does not copy the
    // refusal given for this side.
    EXPECT_EQ(rec(TELOPT_NAWS).def_u_mode, TN_NG_AC);
}

TEST_F(SetTelnet, TextsAndEnvironmentValues) {
    dispatch("set telnet terminal-type vt-test");
    EXPECT_STREQ(tn_term, "vt-test");
    dispatch("set telnet terminal-type");
    EXPECT_EQ(tn_term, nullptr);
    // The text runs to the end of the line, so the blank needs no braces.
    dispatch("set telnet location Room 12");
    EXPECT_STREQ(tn_loc, "Room 12");
    // ENVIRONMENT LOCATION works on the same string as LOCATION, and with no text it clears it.
    dispatch("set telnet environment location");
    EXPECT_EQ(tn_loc, nullptr);
    dispatch("set telnet environment job night");
    dispatch("set telnet environment acct a\\b");   // backslashes kept as typed
    dispatch("set telnet environment printer lp0");
    dispatch("set telnet environment display :1");
    dispatch("set telnet environment systemtype TOPS");
    dispatch("set telnet environment user alice");
    EXPECT_STREQ(tn_env_job, "night");
    EXPECT_STREQ(tn_env_acct, "a\\b");
    EXPECT_STREQ(tn_env_prnt, "lp0");
    EXPECT_STREQ(tn_env_disp, ":1");
    EXPECT_STREQ(tn_env_sys, "TOPS");
    EXPECT_STREQ(uidbuf, "alice");

    // The limit is 63 characters: 64 are refused with the old value intact, not cut to fit, and 63
    // are stored whole.
    auto o = dispatch("set telnet environment job " + std::string(64, 'j'));
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "Sorry, too long\n");
    EXPECT_STREQ(tn_env_job, "night");
    dispatch("set telnet environment job " + std::string(63, 'j'));
    EXPECT_EQ(std::strlen(tn_env_job), 63u);

    inserver = 1;   // silent in service mode, ON/OFF refused
    o = dispatch("set telnet environment user mallory");
    EXPECT_EQ(o.said, "");
    // The refusal prints nothing in service mode, so success is the sign that the command did not
    // take effect.
    EXPECT_EQ(success, 0);
    EXPECT_STREQ(uidbuf, "alice");
    o = dispatch("set telnet environment on");
    EXPECT_EQ(o.said, "?Sorry, command disabled.\n");
    EXPECT_EQ(tn_env_flg, 1);
}

TEST_F(SetTelnet, UserVariablesFillEightPairs) {
    // Counting goes by non-null names over the whole table, because a removed pair can leave a gap
    // between used ones.
    auto count = [] {
        int n = 0;
        for (const auto &e : tn_env_uservar) n += e.name != nullptr;
        return n;
    };
    dispatch("set telnet environment uservar FOO bar");
    dispatch("set telnet environment uservar foo {bar baz}");   // the same name, ignoring case
    EXPECT_EQ(count(), 1);
    // The second command replaces the value but keeps the name as first spelled. The braces group
    // the two words and are not stored.
    EXPECT_STREQ(tn_env_uservar[0].name, "FOO");
    EXPECT_STREQ(tn_env_uservar[0].value, "bar baz");
    dispatch("set telnet environment uservar FOO");   // no value: the pair goes
    EXPECT_EQ(count(), 0);
    // The table is empty at this point, so V0 to V7 fill indexes 0 to 7 and the next new name
    // finds no room.
    for (int i = 0; i < 8; i++)
        dispatch("set telnet environment uservar V" + std::to_string(i) + " x");
    EXPECT_EQ(count(), 8);
    auto o = dispatch("set telnet environment uservar NINTH x");
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "?Sorry, no space for variable.\n");
    EXPECT_EQ(count(), 8);
    // Removing V3 frees index 3 alone, and the next new name must land there without moving the
    // others.
    dispatch("set telnet environment uservar V3");
    dispatch("set telnet environment uservar NINTH y");   // takes the freed pair
    EXPECT_STREQ(tn_env_uservar[3].name, "NINTH");
    // The value's default is the process environment's.
    setenv("SETTELNET_TEST_VAR", "from-env", 1);
    dispatch("set telnet environment uservar V0 x");
    // The table is full, so V0 is removed to make index 0 the one free pair for the variable taken
    // from the environment.
    dispatch("set telnet environment uservar V0");
    dispatch("set telnet environment uservar SETTELNET_TEST_VAR");
    unsetenv("SETTELNET_TEST_VAR");
    EXPECT_STREQ(tn_env_uservar[0].value, "from-env");
}

TEST_F(SetTelnet, AuthenticationTypeList) {
    ASSERT_EQ(dispatch("set telnet authentication type kerberos5 ssl").rc, 1);
    EXPECT_EQ(auth_type_user[0], 2);
    EXPECT_EQ(auth_type_user[1], 7);
    // A zero ends the list, so the two types occupy the first two places and the third must be 0.
    EXPECT_EQ(auth_type_user[2], 0);
    dispatch("set telnet authentication type");
    // An omitted list means automatic, stored as 99 in the first place. The zero after it shows
    // that the ssl entry of the longer list no longer counts.
    EXPECT_EQ(auth_type_user[0], 99);
    EXPECT_EQ(auth_type_user[1], 0);
    // AUTOMATIC and NONE stand for a whole list and cannot follow another type. The last row shows
    // that repeats are found by type and not by spelling, since krb5 and kerberos5 are the same
    // choice.
    struct {
        const char *cmd, *said;
    } refusals[] = {
        {"set telnet authentication type kerberos5 ssl automatic",
         "\n?Choice may only be used in first position.\n"},
        {"set telnet authentication type ssl none",
         "\n?Choice may only be used in first position.\n"},
        {"set telnet authentication type ssl ssl", "\n?Choice has already been used.\n"},
        {"set telnet authentication type krb5 kerberos5", "\n?Choice has already been used.\n"},
    };
    for (const auto &r : refusals) {
        auto o = dispatch(r.cmd);
        EXPECT_EQ(o.rc, -9) << r.cmd;
        EXPECT_EQ(o.said, r.said) << r.cmd;
        // 99 is left from the accepted command above, so a refused list must not store even its
        // valid first words.
        EXPECT_EQ(auth_type_user[0], 99) << r.cmd;
    }
}

TEST_F(SetTelnet, PromptForUseridAcceptsOnlyDoubledPercents) {
    // Braces keep the trailing blank, and the doubled percent is stored doubled, not reduced to
    // one.
    ASSERT_EQ(dispatch("set telnet prompt-for-userid {100%% sure: }").rc, 1);
    EXPECT_STREQ(tn_pr_uid, "100%% sure: ");
    // These are a conversion, a lone percent, and three percents, which make one good pair and one
    // left over.
    for (const char *bad : {"set telnet prompt-for-userid name %s", "set telnet prompt-for-userid %",
                            "set telnet prompt-for-userid %%%"}) {
        auto o = dispatch(bad);
        EXPECT_EQ(o.rc, -9) << bad;
        EXPECT_EQ(o.said, "% fields are not used in this command.\n") << bad;
    }
    // The three refusals must leave the accepted prompt in place.
    EXPECT_STREQ(tn_pr_uid, "100%% sure: ");
    dispatch("set telnet prompt-for-userid");
    EXPECT_EQ(tn_pr_uid, nullptr);
}

TEST_F(SetTelnet, LockedAndGuardedWords) {
    inserver = 1;
    // The lock needs both flags: service mode and a finished configuration file.
    ztvdcf = 1;
    for (const char *cmd : {"set telnet wait-for-negotiations off", "set telnet delay-sb off"}) {
        auto o = dispatch(cmd);
        // A locked command returns 0, unlike the -9 given for a bad value.
        EXPECT_EQ(o.rc, 0) << cmd;
        EXPECT_EQ(o.said, "?Sorry, command disabled.\n") << cmd;
    }
    // Both flags are still 1, so the refusal came before anything was stored.
    EXPECT_EQ(tn_wait_flg, 1);
    EXPECT_EQ(tn_delay_sb, 1);
    ztvdcf = 0;   // before the configuration file has run they may still be set
    EXPECT_EQ(dispatch("set telnet wait-for-negotiations off").rc, 1);
    EXPECT_EQ(tn_wait_flg, 0);
}

TEST_F(SetTelnet, ForwardXNeedsAnExistingFile) {
    char tmpl[] = "/tmp/settelnet-xauth-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    // Only the existence of the file matters to the command, so the descriptor is closed at once
    // and the name is used from here on.
    close(fd);
    ASSERT_EQ(dispatch(std::string("set telnet forward-x xauthority-file ") + tmpl).rc, 1);
    EXPECT_STREQ(tn_fwdx_xauthority, tmpl);
    // The missing file is refused while the line is parsed, and the path stored before must
    // survive.
    EXPECT_LT(dispatch("set telnet forward-x xauthority-file /nonexistent/xa").rc, 0);
    EXPECT_STREQ(tn_fwdx_xauthority, tmpl);
    unlink(tmpl);
    // With no name the setting is cleared, which needs no file and so works after the unlink.
    EXPECT_EQ(dispatch("set telnet forward-x xauthority-file").rc, 1);
    EXPECT_EQ(tn_fwdx_xauthority, nullptr);
}

TEST_F(SetTelnet, TeloptSetsTheRoleItNames) {
    // The server decides ECHO: /SERVER sets only its local policy and the current mode.
    ASSERT_EQ(dispatch("set telopt /server echo required").rc, 1);
    const telopt_state &e = rec(TELOPT_ECHO);
    EXPECT_EQ(e.def_server_me_mode, TN_NG_MU);
    EXPECT_EQ(e.me_mode, TN_NG_MU);
    // The three policies that /SERVER does not name are compared with the snapshot, where index 1
    // is ECHO.
    EXPECT_EQ(e.def_me_mode, opts_[1].def_me_mode);
    EXPECT_EQ(e.def_u_mode, opts_[1].def_u_mode);
    EXPECT_EQ(e.def_server_u_mode, opts_[1].def_server_u_mode);
    dispatch("set telopt echo refused");   // client: the peer's side
    EXPECT_EQ(e.def_u_mode, TN_NG_RF);
    EXPECT_EQ(e.u_mode, TN_NG_RF);

    // For an option with two modes the first is this side and the second the peer's. Each is
    // stored both as the client's policy and as the current mode.
    ASSERT_EQ(dispatch("set telopt /client binary-mode requested accepted").rc, 1);
    const telopt_state &b = rec(TELOPT_BINARY);
    EXPECT_EQ(b.def_me_mode, TN_NG_RQ);
    EXPECT_EQ(b.me_mode, TN_NG_RQ);
    EXPECT_EQ(b.def_u_mode, TN_NG_AC);
    EXPECT_EQ(b.u_mode, TN_NG_AC);
    EXPECT_EQ(b.def_server_me_mode, opts_[0].def_server_me_mode);

    // The client drives NAWS; as server the peer's side is set.  An empty mode keeps the
    // field being set.
    dispatch("set telopt /server naws refused");
    EXPECT_EQ(rec(TELOPT_NAWS).def_server_u_mode, TN_NG_RF);
    EXPECT_EQ(rec(TELOPT_NAWS).u_mode, TN_NG_RF);
    dispatch("set telopt /server naws");
    EXPECT_EQ(rec(TELOPT_NAWS).def_server_u_mode, TN_NG_RF);
    dispatch("set telopt /client ttype required");
    EXPECT_EQ(rec(TELOPT_TTYPE).def_me_mode, TN_NG_MU);
    dispatch("set telopt /client sak refused");
    EXPECT_EQ(telopt_rec(200).def_u_mode, TN_NG_RF);
    dispatch("set telopt pragma-logon refused refused");
    EXPECT_EQ(telopt_rec(138).def_me_mode, TN_NG_RF);
    EXPECT_EQ(telopt_rec(138).def_u_mode, TN_NG_RF);

    // In service mode the role starts as server.
    inserver = 1;
    dispatch("set telopt binary-mode refused required");
    EXPECT_EQ(b.def_server_me_mode, TN_NG_RF);
    EXPECT_EQ(b.def_server_u_mode, TN_NG_MU);
    // The client policy still holds the requested mode from the earlier /CLIENT command, so the
    // new modes went to the server fields alone.
    EXPECT_EQ(b.def_me_mode, TN_NG_RQ);

    auto o = dispatch("set telopt /client:x echo refused");
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "?This switch does not take arguments\n");
}

TEST_F(SetTelnet, SetWordsReplaceWhatAFailedOpenWouldRestore) {
    // A connection command changed these settings for its attempt and saved the old ones;
    // then the user set them: a later failure must not bring the old values back.
    keep_(tn_wait_flg)(ttnproto);
    vxstrncpy(uidbuf, "before", sizeof uidbuf);
    // A listener on the loopback address lets the attempt connect without depending on an outside
    // host.
    nettest::Listener l;
    ASSERT_EQ(cx_net(1, NP_TELNET, "127.0.0.1", l.portstr().c_str(), "attempt", nullptr, nullptr,
                     0, 999, 0, 0, 0, 0, 1),
              1);
    // The attempt must really have replaced the user id, or the restore below would have nothing
    // to prove.
    EXPECT_STREQ(uidbuf, "attempt");
    // These commands have to run after the attempt saved the old values and before slrestor, since
    // that is the interval in which a user's choice must cancel the saved value.
    dispatch("set login userid chosen");
    dispatch("set telnet wait-for-negotiations on");
    dispatch("set telnet encryption type automatic");
    dispatch("set telnet authentication type ssl");
    dispatch("set telopt /client authentication requested");
    dispatch("set telopt /client encryption accepted accepted");
    // Calling slrestor directly has the effect of a failed attempt, and clsconnx then closes the
    // connection that was in fact opened.
    slrestor();
    clsconnx(0);
    // The user id is neither the "before" that was saved nor the "attempt" used for connecting.
    EXPECT_STREQ(uidbuf, "chosen");
    EXPECT_EQ(tn_wait_flg, 1);
    EXPECT_EQ(cx_type, 0);
    EXPECT_EQ(auth_type_user[0], 7);
    EXPECT_EQ(rec(TELOPT_AUTHENTICATION).def_me_mode, TN_NG_RQ);
    EXPECT_EQ(rec(TELOPT_ENCRYPTION).def_me_mode, TN_NG_AC);
    // The roles the user did not set go back.
    EXPECT_EQ(rec(TELOPT_AUTHENTICATION).def_server_u_mode, opts_[37].def_server_u_mode);
    EXPECT_EQ(rec(TELOPT_ENCRYPTION).def_server_me_mode, opts_[38].def_server_me_mode);
}

TEST_F(SetTelnet, Login) {
    ASSERT_EQ(dispatch("set login userid {bob}").rc, 1);
    EXPECT_STREQ(uidbuf, "bob");
    // pwflg starts at 0 so that the 1 checked below can come only from the password command.
    pwflg = 0;
    ASSERT_EQ(dispatch("set login password {s\\3cret}").rc, 1);
    EXPECT_STREQ(pwbuf, "s\\3cret");   // neither quoted nor evaluated
    EXPECT_EQ(pwflg, 1);
    EXPECT_EQ(pwcrypt, 0);
    EXPECT_EQ(no_recall, 1);
    dispatch("set login prompt {$ }");
    EXPECT_STREQ(prmbuf, "$ ");
    // An abbreviation of PROMPT is enough, and the variable reference is stored as text, not
    // evaluated.
    dispatch("set login pro \\v(none)");
    EXPECT_STREQ(prmbuf, "\\v(none)");

    // A user id of 64 characters is one too many, and the refusal keeps the old one.
    auto o = dispatch("set login userid " + std::string(64, 'u'));
    EXPECT_EQ(o.rc, -9);
    EXPECT_EQ(o.said, "Sorry, too long\n");
    EXPECT_STREQ(uidbuf, "bob");
    const std::string secret = "P" + std::string(70, 'w');
    o = dispatch("set login password " + secret);
    // The refusal of the 71-character password must not repeat it on the screen, whatever else it
    // says.
    EXPECT_EQ(o.said.find(secret), std::string::npos);
    EXPECT_STREQ(pwbuf, "s\\3cret");

    inserver = 1;
    o = dispatch("set login userid mallory");
    EXPECT_EQ(o.said, "");
    // In service mode the refusal is silent, so success and the unchanged user id are the
    // evidence.
    EXPECT_EQ(success, 0);
    EXPECT_STREQ(uidbuf, "bob");
}

}  // namespace
