// SHOW: the dispatcher's results and refusals, the reports built so far, the display
// helpers; and the locus and current character-set name beside them.
#include "cmdrun.h"

#include "charsets/csets.h"
#include "connect/locus.h"
#include "commands/show/showcmd.h"
#include "connect/cxopen.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/tables.h"
#include "interp/cmdloop.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

using cmdrun::Capture;
using cmdrun::dispatch;
using cmdrun::Outcome;

namespace {

// SHOW commands go through dispatch and their printed text is compared with what the current
// globals should produce; helpers that a command line does not isolate are called directly, with
// Capture collecting their output. Tests set the globals first and expect the report to follow
// them. The fixture loads the keywords and registers the scalar settings for restoring; the dblt
// table is not among them, so the test that changes it saves and restores it itself.
class Show : public ::testing::Test {
  protected:
    cmdrun::Keep keep_;
    void SetUp() override {
        cmdini();
        keep_(inserver)(isguest)(success)(mdmtyp)(mdmsav)(tt_cols)(cmd_rows)(xaskmore)
            (locus)(msgflg)(quitting)(fcharset);
    }
};

TEST_F(Show, WithNoKeywordAsksWhatToShow) {
    success = 0;
    Outcome o = dispatch("show");
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(o.said, "Show what?  (Type \"show ?\" for a list of possiblities.)\n");
    EXPECT_EQ(success, 1);
    EXPECT_LT(dispatch("show parameters extra").rc, 0);
}

TEST_F(Show, RefusalsInServiceModeAndForGuests) {
    // The first group is refused in service mode alone, the second only when the user is also a
    // guest, which is why inserver stays 1 throughout.
    const char *service[] = {"show modem", "show terminal", "show escape", "show dial",
                             "show ftp", "show key x"};
    const char *guest[] = {"show printer", "show logs", "show extended-options"};
    inserver = 1;
    for (const char *line : service) {
        // success is raised before each line so that the 0 afterwards is known to come from this
        // refusal.
        success = 1;
        Outcome o = dispatch(line);
        EXPECT_EQ(o.rc, 0) << line;
        EXPECT_EQ(o.said, "Sorry, command disabled.\n") << line;   // "\r\n" on the wire
        EXPECT_EQ(success, 0) << line;
    }
    const char *starts[] = {"Printer: ", "\n Debug log:", "\n"};
    for (int i = 0; i < 3; i++) {   // not a guest: the report runs
        Outcome o = dispatch(guest[i]);
        EXPECT_EQ(o.rc, 1) << guest[i];
        // rfind with position 0 tests for a prefix: the rest of each report depends on the current
        // state and is not compared.
        EXPECT_EQ(o.said.rfind(starts[i], 0), 0u) << guest[i] << "\n" << o.said;
    }
    isguest = 1;
    for (const char *line : guest) EXPECT_EQ(dispatch(line).said, "Sorry, command disabled.\n");
    inserver = isguest = 0;
}

TEST_F(Show, ControlPrefixingAndDoubleIgnoreTables) {
    Outcome o = dispatch("show control-prefixing");
    ASSERT_EQ(o.rc, 1);
    std::string head = "\ncontrol quote = 35, applied to (0 = unprefixed, 1 = prefixed):\n\n";
    EXPECT_EQ(o.said.substr(0, head.size()), head);
    // The expected row is built from the live ctlp table, so the test checks the layout without
    // fixing which characters are prefixed.
    char first[256];
    std::snprintf(first, sizeof first, "    0: %d    16: %d           128: %d   144: %d \n",
                  ctlp[0], ctlp[16], ctlp[128], ctlp[144]);
    EXPECT_EQ(o.said.substr(head.size(), std::strlen(first)), first);
    // The last row has two columns more than the first, because 127 and 255 are listed beside the
    // control codes.
    char last[256];
    std::snprintf(last, sizeof last, "   15: %d    31: %d   127: %d  143: %d   159: %d   255: %d\n\n",
                  ctlp[15], ctlp[31], ctlp[127], ctlp[143], ctlp[159], ctlp[255]);
    EXPECT_EQ(o.said.substr(o.said.size() - std::strlen(last)), last);

    // An ASSERT placed before the final memcpy would leave the test on failure and skip the
    // restore.
    short saved[256];
    std::memcpy(saved, dblt, sizeof saved);
    std::memset(dblt, 0, sizeof dblt);
    EXPECT_EQ(dispatch("show double/ignore").said,
              "\nSET SEND DOUBLE characters:\n (none)\nSET RECEIVE IGNORE characters:\n (none)\n\n");
    // Bit 2 of an entry means double and bit 1 ignore. The 2 at 255 puts it in the first list
    // alone, and the 3 at 17 puts it in both.
    dblt[255] = 2;
    dblt[17] = 3;
    EXPECT_EQ(dispatch("show ignore").said,
              "\nSET SEND DOUBLE characters:\n 17 255\nSET RECEIVE IGNORE characters:\n 17\n\n");
    std::memcpy(dblt, saved, sizeof saved);
}

TEST_F(Show, ReportsWithoutACodeAndSimpleOnes) {
    cmini(0);   // a code no keyword has: nothing to show
    // The parser gets a line holding just its end and is told to rescan it, so that doshow, called
    // without dispatch, finds the end of the command.
    std::snprintf(cmdbuf, CMDBUFL, "\n");
    cmres();
    {
        Capture out;
        EXPECT_EQ(doshow(10), -2);
        EXPECT_EQ(out.text(), "\nNothing to show...\n");
    }
    EXPECT_EQ(dispatch("show sexpression").rc, 1);
    EXPECT_EQ(dispatch("show stack").rc, 1);
    EXPECT_EQ(dispatch("show history").rc, 1);
}

TEST_F(Show, ModemTypeName) {
    mdmtyp = 0;
    EXPECT_STREQ(gmdmtyp(), "none");
    // -1 sends the lookup to mdmsav. The other values are looked up as they are, and one without a
    // row, such as 77, gives "none" and not null.
    mdmtyp = -1;   // a network connection put the modem type aside
    mdmsav = 41;
    EXPECT_STREQ(gmdmtyp(), "user-defined");
    mdmsav = 10;   // the first row without flags names the type
    EXPECT_STREQ(gmdmtyp(), "hayes-2400");
    mdmsav = 0;
    EXPECT_STREQ(gmdmtyp(), "none");
    mdmtyp = 77;
    EXPECT_STREQ(gmdmtyp(), "none");
}

TEST(ShowHelpers, StringsWithOddBytes) {
    Capture out;
    // The two helpers differ in the backslash: shostrdef prints it once, while shods doubles it
    // and ends the line. Both show bytes 1 and 255 as numbers in braces.
    shostrdef("a\\b\x01\xff");
    shods("a\\b\x01\xff");
    shods("");
    EXPECT_EQ(out.text(), "a\\b\\{1}\\{255}a\\\\b\\{1}\\{255}\n(none)\n");
}

TEST_F(Show, WordListsWrapAtTheMargin) {
    xaskmore = 0;
    // Words of 9 characters and a blank: a line holds as many as fit in the margin.
    auto wrapped = [](int cols) {
        tt_cols = cols;
        Capture out;
        int lines = 0;
        // Twenty words need 200 columns, more than any margin tried here, so the first line is
        // always a full one.
        for (int i = 0; i < 20; i++) prtopt(&lines, "abcdefghi");
        prtopt(&lines, nullptr);
        std::string s = out.text();
        return s.substr(0, s.find('\n'));
    };
    // Seven words take 70 columns and an eighth would need 80, one over the margin of 79. At 81
    // columns the margin of 80 just holds the eighth, and at 71 the seven words fill the margin
    // exactly.
    EXPECT_EQ(wrapped(40).size(), 70u);   // margin 79: seven words
    EXPECT_EQ(wrapped(81).size(), 80u);   // margin 80: eight words
    EXPECT_EQ(wrapped(71).size(), 70u);   // margin 70
}

TEST_F(Show, LocusAndTheCurrentCharacterSet) {
    msgflg = 1;
    quitting = 0;
    locus = 1;
    {
        Capture out;
        setlocus(1, 1);
        // The locus is already 1, so there is no switch to announce even though a message was
        // asked for.
        EXPECT_EQ(out.text(), "");
    }
    locus = 0;
    {
        Capture out;
        // Any nonzero value such as 5 has to be stored as 1.
        setlocus(5, 1);
        EXPECT_EQ(out.text(), "Switching LOCUS for file-management commands to LOCAL.\n");
    }
    EXPECT_EQ(locus, 1);
    {
        Capture out;
        // The second argument of 0 suppresses the message although msgflg is on, and the locus
        // changes all the same.
        setlocus(0, 0);
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_EQ(locus, 0);

    fcharset = FC_LATIN1_ISO;
    EXPECT_STREQ(getdcset(), "latin1-iso");
    fcharset = 200;
    // An unknown set yields an empty string, so a caller can print the result without a null
    // check.
    EXPECT_STREQ(getdcset(), "");
}

}  // namespace
