// SET FTP, SET GET-PUT-REMOTE, SHOW FTP, FTP ENABLE and DISABLE, and the help texts, as
// the command loop dispatches them; the FTP keyword tables.
#include "tests/unit/commands/cmdrun.h"

#include "charsets/csets.h"
#include "core/conutil.h"
#include "connect/locus.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "protocol/xferdisp.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <strings.h>

using cmdrun::dispatch;

namespace {

// Sends SET FTP, SHOW FTP, FTP ENABLE and DISABLE and HELP through dispatch as a user would type
// them, then compares the globals they set, the return code and the text shown. The sorted helper
// holds each keyword table to its order and row count. The SetFtp fixture saves the settings
// before each test, including the authentication list and two allocated strings, so tests may
// leave them changed. The help test walks the keyword tables themselves, so a new keyword is
// covered as soon as it is added.
void sorted(const keyword_entry *t, int n, int rows, const char *name) {
    // The count is fixed on purpose: adding or dropping a keyword means changing the number in the
    // test below as well.
    EXPECT_EQ(n, rows) << name;
    // Each word is compared with the one before it. The comparison is strict and ignores case, so
    // two words that differ only in case fail as duplicates.
    for (int i = 1; i < n; i++)
        EXPECT_LT(strcasecmp(t[i - 1].word, t[i].word), 0) << name << ": " << t[i].word;
}

TEST(FtpTables, SortedWithTheirRows) {
    sorted(ftpcmdtab, nftpcmd, 45, "ftpcmdtab");
    sorted(ftprmt, nftprmt, 14, "ftprmt");
    sorted(ftpenatab, nftpena, 8, "ftpenatab");
    sorted(ftpset, nftpset, 30, "ftpset");
    sorted(ftpauth, nftpauth, 8, "ftpauth");
    sorted(ftppro, nftppro, 4, "ftppro");
    sorted(ftptyp, nftptyp, 4, "ftptyp");
    sorted(ftpcolxtab, nftpcolx, 8, "ftpcolxtab");
    sorted(feattab, nfeattab, 11, "feattab");
}

class SetFtp : public ::testing::Test {
  protected:
    cmdrun::Keep keep;
    void SetUp() override {
        keep(ftp_aut)(ftp_cry)(ftp_log)(ftp_cfw)(ftp_cpl)(ftp_dpl)(ftp_deb)(ftp_psv)(ftp_spc)(
            ftp_typ)(g_ftp_typ)(tenex)(ftp_usn)(ftp_vbx)(ftp_vbm)(ftp_cnv)(ftp_testing)(ftp_prm)(
            ftp_xla)(ftp_csr)(ftp_err)(ftp_fnc)(get_auto)(ftp_dates)(ftp_dis)(ftpget)(passivemode)(
            sendport)(featok)(mdtmok)(mlstok)(sizeok)(fcharset)(fdispla)(fncact)(cmd_rows)(
            xaskmore)(backgrd)(success)(askmore_getc);
        // These two are allocated strings, so the text is copied and put back through makestr;
        // saving the bare pointer would leave it dangling once a command replaces the string.
        for (auto *s : {&fts_sto, &ftp_apw}) {
            char *old = *s ? strdup(*s) : nullptr;
            keep.also([s, old] {
                makestr(s, old);
                free(old);
            });
        }
        int saved[8];
        std::memcpy(saved, ftp_auth_type, sizeof saved);
        keep.also([saved] { std::memcpy(ftp_auth_type, saved, sizeof saved); });
    }
};

TEST_F(SetFtp, EachParameterStoresItsValue) {
    struct Case {
        const char *cmd;
        int *var;
        int want;
    } cases[] = {
        {"set ftp autoauthentication off", &ftp_aut, 0},
        {"set ftp autoencryption off", &ftp_cry, 0},
        {"set ftp autologin off", &ftp_log, 0},
        {"set ftp character-set-translation on", &ftp_xla, 1},
        {"set ftp collision update", &ftp_fnc, 6},
        {"set ftp collision no-supersede", &ftp_fnc, 4},
        {"set ftp credential-forwarding on", &ftp_cfw, 1},
        {"set ftp dates off", &ftp_dates, 0},
        {"set ftp da on", &ftp_dates, 1},
        {"set ftp debug", &ftp_deb, 1},
        {"set ftp display crt", &ftp_dis, 3},
        {"set ftp error-action quit", &ftp_err, 1},
        {"set ftp filenames literal", &ftp_cnv, 0},
        {"set ftp filenames", &ftp_cnv, 2},
        {"set ftp get-filetype-switching off", &get_auto, 0},
        {"set ftp passive-mode off", &ftp_psv, 0},
        {"set ftp pasv on", &passivemode, 1},
        {"set ftp permissions", &ftp_prm, 2},
        {"set ftp progress-messages on", &ftp_testing, 1},
        {"set ftp send-port-commands off", &sendport, 0},
        {"set ftp type tenex", &tenex, 1},
        {"set ftp type binary", &g_ftp_typ, 1},
        {"set ftp unique-server-names on", &ftp_usn, 1},
        {"set ftp verbose-mode on", &ftp_vbm, 1},
        {"set ftp cpl confidential", &ftp_cpl, 4},
        {"set ftp data-protection-level clear", &ftp_dpl, 1},
        {"set get-put-remote ftp", &ftpget, 1},
        {"set get-put-remote", &ftpget, 0},
    };
    // Each variable first gets -5, which no row expects, so a command that stores nothing fails
    // even where the setting already had the right value. Rows without a value check the defaults:
    // debug alone gives 1, permissions alone 2, filenames alone 2 and get-put-remote alone 0. The
    // row with da checks that a keyword may be shortened.
    for (const auto &c : cases) {
        *c.var = -5;
        // Cleared for each row, so that a success left by the command before cannot pass for this
        // one's.
        success = 0;
        auto o = dispatch(c.cmd);
        EXPECT_EQ(*c.var, c.want) << c.cmd << ": " << o.said;
        EXPECT_EQ(success, 1) << c.cmd;
    }
    dispatch("set ftp verbose-mode off");
    // Verbose mode also writes ftp_vbx, which the table cannot check because it has one variable
    // for each row.
    EXPECT_EQ(ftp_vbx, 0);
    dispatch("set ftp server-character-set latin1-iso");
    EXPECT_EQ(ftp_csr, FC_LATIN1_ISO);
    EXPECT_EQ(ftp_xla, 1);
}

TEST_F(SetFtp, ListsOffsetsAndPasswords) {
    // The mechanisms are kept in the order typed, tls as 5 and ssl as 4, and the unused slots are
    // zero.
    dispatch("set ftp authtype tls ssl");
    EXPECT_EQ(std::vector<int>(ftp_auth_type, ftp_auth_type + 8),
              (std::vector<int>{5, 4, 0, 0, 0, 0, 0, 0}));
    // With no mechanism named, the default list 2, 5, 4 comes back.
    dispatch("set ftp authtype");
    EXPECT_EQ(std::vector<int>(ftp_auth_type, ftp_auth_type + 8),
              (std::vector<int>{2, 5, 4, 0, 0, 0, 0, 0}));
    dispatch("set ftp server-time-offset -5:30");
    ASSERT_NE(fts_sto, nullptr);
    EXPECT_STREQ(fts_sto, "-5:30");
    // An offset of zero is stored as no offset at all: the string goes back to null.
    dispatch("set ftp server-time-offset +0");
    EXPECT_EQ(fts_sto, nullptr);
    dispatch("set ftp anonymous-password me@example.org");
    ASSERT_NE(ftp_apw, nullptr);
    EXPECT_STREQ(ftp_apw, "me@example.org");
    // Leaving the password out removes the one that was set, again as null and not as an empty
    // string.
    dispatch("set ftp anonymous-password");
    EXPECT_EQ(ftp_apw, nullptr);
}

TEST_F(SetFtp, RefusalsChangeNothing) {
    // Known values go in first, so that a refused command which stored part of its input would be
    // seen at the end.
    dispatch("set ftp authtype ssl");
    dispatch("set ftp server-time-offset +1");
    ftp_cpl = ftp_dpl = 1;
    struct Case {
        const char *cmd;
        int rc;
        const char *said;
    } cases[] = {
        {"set ftp authtype tls automatic", -9, "?Choice may only be used in first position.\n"},
        {"set ftp authtype tls tls", -9, "\n?Choice has already been used.\n"},
        {"set ftp server-time-offset soon", -9, "?Invalid time offset\n"},
        {"set ftp command-protection-level safe", 0, "?Cannot set protection level to SAFE\n"},
        {"set ftp dpl private", 0, "?Cannot set protection level to PRIVATE\n"},
        {"set ftp srp", -2, ""},
        {"set ftp debug maybe", -9, "\a?No keywords match - maybe\n"},
    };
    // The codes differ by kind of refusal: -9 for input that was turned down with a message, 0 for
    // a protection level that cannot be had, and -2 with no text from the command for srp.
    for (const auto &c : cases) {
        auto o = dispatch(c.cmd);
        EXPECT_EQ(o.rc, c.rc) << c.cmd;
        EXPECT_EQ(o.said, c.said) << c.cmd;
    }
    // Still only ssl, although the refused lists began with a valid tls: a list is stored only
    // when all of it is good.
    EXPECT_EQ(std::vector<int>(ftp_auth_type, ftp_auth_type + 3), (std::vector<int>{4, 0, 0}));
    ASSERT_NE(fts_sto, nullptr);
    EXPECT_STREQ(fts_sto, "+1");
    EXPECT_EQ(ftp_cpl, 1);
    EXPECT_EQ(ftp_dpl, 1);
}

std::string fixture(const std::string &name) {
    // The path starts from the source directory given at build time, so the test does not depend
    // on where it is run. A file that cannot be opened gives an empty string, which then fails the
    // comparison.
    std::ifstream f(std::string(TOLVEX_SOURCE_DIR) + "/tests/unit/ftp/fixtures/" + name);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// SHOW FTP with no connection, after FTP DISABLE: the collision action and the display
// style are those of SET FILE COLLISION and SET TRANSFER DISPLAY while FTP has none.
TEST_F(SetFtp, ShowFtpReport) {
    // Turns the more-prompt off, so the whole report comes out in one piece.
    xaskmore = 0;
    g_ftp_typ = 0;
    ftpget = 2;
    // The report also draws on settings outside FTP, so these are pinned to keep the text equal to
    // the fixture.
    fcharset = FC_LATIN1_ISO;
    fdispla = 4;
    fncact = 2;
    dispatch("set ftp collision update");
    dispatch("set ftp collision");   // an incomplete command changes nothing
    // Here -1 means that FTP has no choice of its own, which makes the report fall back on fncact
    // and fdispla.
    ftp_fnc = -1;
    ftp_dis = -1;
    dispatch("set ftp server-time-offset +2:00");
    dispatch("ftp disable size");
    dispatch("ftp disable mlst");
    auto o = dispatch("show ftp");
    EXPECT_EQ(o.said, fixture("showftp.txt"));
}

// On a 24-line screen the more-prompt comes before the server-character-set line.
TEST_F(SetFtp, ShowFtpPages) {
    xaskmore = 1;
    // Paging is set up by hand: prompting on, not in the background, and a fixed screen height
    // that decides where the prompt falls.
    backgrd = 0;
    cmd_rows = 24;
    // Static because the lambda below captures nothing and so could not reach an ordinary local
    // variable.
    static int asked;
    // A static keeps its value between runs in one process, so it is cleared each time.
    asked = 0;
    askmore_getc = [](int) {
        asked++;
        // Answering q ends the report, which is why one prompt is expected and nothing may follow
        // it.
        return static_cast<int>('q');
    };
    auto o = dispatch("show ftp");
    EXPECT_EQ(asked, 1);
    const std::string tail = " ftp character-set-translation: off\nmore? \n";
    ASSERT_GE(o.said.size(), tail.size());
    EXPECT_EQ(o.said.substr(o.said.size() - tail.size()), tail) << o.said;
    EXPECT_EQ(o.said.find("server-character-set"), std::string::npos);
}

TEST_F(SetFtp, EnableAndDisableWithoutAConnection) {
    auto o = dispatch("ftp disable size");
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(sizeok, 0);
    // Disabling a feature clears both the flag that is consulted, sizeok, and the feature's entry
    // in sfttab.
    EXPECT_EQ(sfttab[FEAT_SIZE], 0);
    dispatch("ftp enable size");
    EXPECT_EQ(sizeok, 1);
    // For auth the switch is the automatic authentication setting itself.
    dispatch("ftp disable auth");
    EXPECT_EQ(ftp_aut, 0);
    // mlsd has no flag of its own here; it clears mlstok.
    dispatch("ftp disable mlsd");
    EXPECT_EQ(mlstok, 0);
    dispatch("ftp disable feat");
    EXPECT_EQ(featok, 0);
    // Enabling and disabling work with no connection, while a command meant for the server is
    // turned down with this message.
    EXPECT_EQ(dispatch("ftp pwd").said, "?No FTP control connection\n");
}

// Every subcommand and every parameter has a text of its own.
TEST_F(SetFtp, HelpTexts) {
    xaskmore = 0;
    const std::string general = dispatch("help ftp").said;
    // rfind with position 0 looks only at the start of the text, so this is a test for a prefix.
    EXPECT_EQ(general.rfind("\nSyntax: FTP subcommand [ operands ]\n", 0), 0u) << general;
    for (int i = 0; i < nftpcmd; i++) {
        auto o = dispatch(std::string("help ftp ") + ftpcmdtab[i].word);
        EXPECT_EQ(o.said.rfind("\nSyntax: ", 0), 0u) << ftpcmdtab[i].word;
        // A subcommand without its own text would show up here if it fell back on the general one.
        EXPECT_NE(o.said, general) << ftpcmdtab[i].word;
    }
    for (int i = 0; i < nftpset; i++) {
        auto o = dispatch(std::string("help set ftp ") + ftpset[i].word);
        // Value 21 is the srp entry, the one parameter whose answer is that there is no help.
        if (ftpset[i].value == 21) {
            EXPECT_EQ(o.said, "Sorry, help not available for \"set ftp srp\"\n");
        } else {
            // Looks for the words anywhere, because the texts do not all open alike: the two
            // checks after the loop show one that begins with a Syntax label and one that does
            // not.
            EXPECT_NE(o.said.find("SET FTP "), std::string::npos) << ftpset[i].word;
        }
    }
    EXPECT_EQ(dispatch("help set ftp autoauthentication").said.rfind("\nSyntax:SET FTP", 0), 0u);
    EXPECT_EQ(dispatch("help set ftp display").said.rfind("\nSET FTP DISPLAY", 0), 0u);
    EXPECT_EQ(dispatch("help set ftp").said,
              "\nSyntax: SET FTP parameter value\n  Type \"help set ftp ?\" for a list of "
              "parameters.\n  Type \"help set ftp xxx\" for information about setting\n  "
              "parameter xxx.  Type \"show ftp\" for current values.\n\n");
}

TEST(FtpLevels, Names) {
    const char *want[] = {"(not set)", "clear", "safe", "private", "confidential", "(unknown)"};
    // Level numbers run from 1 to 4; 0 reads as not set, and 5 shows what a number past the last
    // level gives.
    for (int i = 0; i < 6; i++) EXPECT_STREQ(shopl(i), want[i]);
}

}  // namespace
