// The modem table and its keyword tables, initmdm, the result readers fed from a buffer
// (acknowledgements, numeric codes by modem family, verbal words, V.25bis lines, the words
// of the older dialers), the dial modifiers and the phone-number conversion.
#include "connect/dial.h"

#include "commands/set/setline.h"
#include "core/globals.h"
#include "connect/cxopen.h"
#include "core/vxstring.h"
#include "commands/show/showline.h"
#include "core/ttline.h"
#include "capture.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <string>

namespace {

// Compares neighbours without regard to case. The comparison is strict, so a word entered twice
// fails as well as one out of order; a table of no or one entry passes.
void expect_sorted(const keyword_entry *t, int n, const char *name) {
    for (int i = 1; i < n; i++)
        EXPECT_LT(strcasecmp(t[i - 1].word, t[i].word), 0) << name << ": " << t[i - 1].word
                                                           << " / " << t[i].word;
}

// The bytes a reader is fed; a read past them times out.
std::string feed;
// Index of the next byte of feed. Whoever assigns feed must also set this to 0, or the reader
// starts in the middle of the new text.
size_t fed = 0;
// Stands in for the line reader and ignores its argument, so a timeout costs no time. The cast
// keeps bytes above 127 from turning negative where char is signed.
int bufgetc(int) {
    if (fed >= feed.size()) return DG_TIMEOUT;
    return static_cast<unsigned char>(feed[fed++]);
}
long lastspeed = 0;
// Records the speed asked for and touches no line. A lastspeed still at 0 after a reader has run
// means that it asked for no change.
int fakespeed(long bps) {
    lastspeed = bps;
    return 1;
}

// Runs the result readers without a modem: bytes come from feed, or a finished line is put
// straight into lbuf, and the outcome is read from mdmstat, dialsta and lastspeed.
class Readers : public ::testing::Test {
  protected:
    void SetUp() override {
        dial_getc = bufgetc;
        dial_setspeed = fakespeed;
        fed = 0;
        lastspeed = 0;
        mdmstat = 0;
        // -1 means that no status has been set. It differs from the codes the readers give, such
        // as 22 for BUSY, so a case can also check that none was given.
        dialsta = -1;
        rdtype = 49;
        rdpartial = rdanswer = 0;
        is_rockwell = is_motorola = is_supra = is_hayeshispd = 0;
        rdspeed = 2400;
        // With mdmspd at 1 the interface speed follows the speed in the connect message, which the
        // speed cases depend on.
        mdmspd = 1;
        dialdpy = 0;
        mdmtyp = 49;
        dialcapas = 0;
    }
    void TearDown() override {
        dial_getc = dial_linegetc;
        mdmtyp = 49;
    }
    // Leaves lbuf as a line reader would, for the functions that judge a line already read. The
    // two results are reset too, because a line such as "hello" changes neither and would
    // otherwise show the case before it.
    void line(const std::string &text) {
        std::strncpy(lbuf, text.c_str(), sizeof lbuf - 1);
        // strncpy adds no terminator when the text fills the space it is given.
        lbuf[sizeof lbuf - 1] = '\0';
        mdmstat = 0;
        dialsta = -1;
    }
};

}  // namespace

TEST(ModemTable, TablesAreSortedAndRecordsKeepTheirNumbers) {
    expect_sorted(mdmtab, nmdm, "mdmtab");
    expect_sorted(mdmcap, nmdmcap, "mdmcap");
    expect_sorted(setmdm, nsetmdm, "setmdm");
    expect_sorted(mdmcmd, nmdmcmd, "mdmcmd");
    expect_sorted(dialtab, ndial, "dialtab");
    expect_sorted(tnspdtab, ntnspdtab, "tnspdtab");
    expect_sorted(flotab, nflotab, "flotab");
    expect_sorted(partbl, npartbl, "partbl");
    expect_sorted(sertbl, nsertbl, "sertbl");
    // The word just past the counted entries is an empty string, so the array holds nmdm + 1
    // entries.
    EXPECT_STREQ(mdmtab[nmdm].word, "");
    EXPECT_EQ(nmdm, 128);
    EXPECT_EQ(ndial, 54);
    EXPECT_EQ(nsetmdm, 17);
    EXPECT_EQ(nmdmcmd, 16);
    EXPECT_EQ(ntnspdtab, 14);
    int records = 0;
    // The bound is inclusive, so modemp must have MAXMDMTYPE + 1 elements. The comparison adds 1
    // for each type number that has a record.
    for (int t = 0; t <= MAXMDMTYPE; t++) records += modemp[t] != nullptr;
    EXPECT_EQ(records, 74);   // 72 kinds; three types share the placeholder record
    for (int t : {0, 29, 30}) EXPECT_EQ(mdmrecord(t), nullptr) << t;
    // Two numbers may lead to one record, which is why the count above is of used slots and not of
    // different modems.
    EXPECT_EQ(mdmrecord(16), mdmrecord(41));
    EXPECT_STREQ(mdmrecord(41)->name, "(dummy)");
    for (int i = 0; i < nmdm; i++) {
        int v = mdmtab[i].value;
        // A keyword must lead to a record unless its value is 0 or 38, the two values let through
        // without one.
        EXPECT_TRUE(v == 0 || mdmrecord(v) != nullptr || v == 38) << mdmtab[i].word;
    }
    struct { const char *word; int type; } words[] = {
        {"hayes", 10}, {"h", 10}, {"generic", 49}, {"gen", 49}, {"itu-t-v250", 67},
        {"v25bis", 4}, {"usr", 19}, {"telebit", 39}, {"te", 39}, {"zoom", 36},
        {"user-defined", 41}, {"megahertz-xjack", 50}, {"supra", 34}, {"rolm", 17},
    };
    for (auto &w : words) EXPECT_EQ(lookup(mdmtab, w.word, nmdm, nullptr), w.type) << w.word;
    EXPECT_STREQ(mdmrecord(10)->wake_str, "ATQ0\r");
    EXPECT_STREQ(mdmrecord(67)->ec_on_str, "AT+ES=3,0,2;+EB=1,0,30\r");
    EXPECT_EQ(mdmrecord(4)->capas, CKD_V25);
    // The escape is octal: the string starts with the control byte 17, not with a printable
    // character.
    EXPECT_EQ(mdmrecord(20)->wake_str[0], '\021');
}

TEST(ModemTable, InitmdmByType) {
    int keepflow = autoflow;
    autoflow = 0;
    // usermdm chooses the type whose strings are lent to type 41. It is 0 for the built-in types
    // tried first and must be set before initmdm(41) to have an effect.
    usermdm = 0;
    initmdm(10);
    EXPECT_EQ(mdmtyp, 10);
    EXPECT_EQ(dialcapas, CKD_AT);
    EXPECT_EQ(dialec, 0);
    EXPECT_EQ(dialdc, 0);
    EXPECT_EQ(mdmspd, 1) << "no speed buffering: the interface follows the call";
    EXPECT_EQ(dialmax, 2400);
    EXPECT_EQ(dialesc, 43);
    EXPECT_EQ(dialini, nullptr);
    initmdm(49);
    EXPECT_EQ(mdmspd, 0);
    EXPECT_EQ(dialec, 1);
    EXPECT_EQ(dialmax, 115200);
    usermdm = 10;
    initmdm(41);
    EXPECT_EQ(mdmtyp, 41);
    ASSERT_NE(dialini, nullptr);
    // This is the wake-up string of type 10, the one named in usermdm, now copied into the user's
    // own setting.
    EXPECT_STREQ(dialini, "ATQ0\r");
    EXPECT_STREQ(dialcmd, "ATD%s\r");
    EXPECT_STREQ(dialname, "This space available (use SET MODEM NAME)");
    usermdm = 0;
    initmdm(49);
    EXPECT_EQ(dialini, nullptr) << "a built-in type clears the user's strings";
    EXPECT_EQ(dialname, nullptr);
    autoflow = keepflow;
}

// Each row gives the bytes, the result of getok (1 accepted, -1 refused, 0 no answer found) and
// the two flags it leaves: whether the reply was a digit and whether the command was echoed.
TEST_F(Readers, AcknowledgementsVerbalNumericAndEcho) {
    struct Case {
        const char *bytes;
        int result, numeric, echo;
    } cases[] = {
        {"\r\nOK\r\n", 1, 0, 0},
        {"ATQ0V1\r\r\nOK\r\n", 1, 0, 1},
        {"\r\nERROR\r\n", -1, 0, 0},
        {"0\r", 1, 1, 0},
        {"\r4\r", -1, 1, 0},
        {"garbage", 0, 0, 0},
        {"BOOK\r\n", 1, 0, 0},   // the window ends in OK: that is all it looks at
    };
    for (const auto &c : cases) {
        feed = c.bytes;
        fed = 0;
        // Only nonverbal is reset here. mdmecho is left at 1 by the second row and expected at 0
        // in the third, so getok has to write it on each call.
        nonverbal = 0;
        EXPECT_EQ(getok(1, 1), c.result) << c.bytes;
        EXPECT_EQ(nonverbal, c.numeric) << c.bytes;
        EXPECT_EQ(mdmecho, c.echo) << c.bytes;
    }
    // The old Telebit's register listings end in digits that are no result.
    rdtype = 20;
    feed = "S12=114\r\r\nOK\r\n";
    fed = 0;
    EXPECT_EQ(getok(1, 0), 1);
}

// One code means different things by modem: 12 is a connection at 9600 for type 49, one at 7200
// for type 60, and a failure with status 28 for type 19. mdmstat 1 is connected, 2 failed and 0
// undecided, and a speed of 0 means that none was set.
TEST_F(Readers, NumericCodesByFamily) {
    struct Case {
        int type, family, code;
        int mdmstat, status;
        long speed;
    } cases[] = {
        // family: 1 Rockwell, 2 Motorola, 3 Supra, 4 Hayes high-speed
        {49, 0, 0, 3, -1, 0},      {49, 0, 1, 1, -1, 0},      {49, 0, 7, 2, 22, 0},
        {49, 0, 3, 2, 23, 0},      {49, 0, 6, 2, 24, 0},      {49, 0, 12, 1, -1, 9600},
        {60, 0, 12, 1, -1, 7200},  {19, 0, 12, 2, 28, 0},     {19, 0, 11, 0, -1, 0},
        {34, 3, 24, 2, 31, 0},     {70, 0, 25, 1, -1, 12000}, {42, 1, 13, 1, -1, 7200},
        {28, 2, 25, 1, -1, 9600},  {24, 4, 22, 1, -1, 0},     {49, 0, 22, 1, -1, 1200},
        {49, 0, 999, 0, -1, 0},    {19, 0, 200, 1, -1, 0},    {58, 0, 13, 0, -1, 0},
        {47, 0, 13, 1, -1, 0},     {32, 0, 40, 2, 23, 0},     {20, 0, 54, 2, 24, 0},
    };
    for (const auto &c : cases) {
        rdtype = c.type;
        // At most one family flag is on; family 0 turns all four off, so that the type number
        // alone decides.
        is_rockwell = c.family == 1;
        is_motorola = c.family == 2;
        is_supra = c.family == 3;
        is_hayeshispd = c.family == 4;
        mdmstat = 0;
        dialsta = -1;
        lastspeed = 0;
        numresult(c.code, "");
        EXPECT_EQ(mdmstat, c.mdmstat) << c.type << "/" << c.code;
        EXPECT_EQ(dialsta, c.status) << c.type << "/" << c.code;
        EXPECT_EQ(lastspeed, c.speed) << c.type << "/" << c.code;
    }
}

// gethrn passes over the echoed dial command and the four-digit 1234, then takes 12, which for the
// fixture's type 49 means connected at 9600.
TEST_F(Readers, NumericReaderSkipsLongCodesAndEcho) {
    feed = "ATD5551212\r1234\r12\r";
    fed = 0;
    mdmecho = 1;
    gethrn();
    EXPECT_EQ(mdmstat, 1);
    EXPECT_EQ(lastspeed, 9600);
    EXPECT_STREQ(lbuf, "12");
}

// The same word can end differently by context. OK is a success (3) after a partial number and a
// failure otherwise; RING while answering sets status 25 but keeps waiting, and while dialing it
// ends the call. RINGING must not be taken for RING.
TEST_F(Readers, VerbalWords) {
    struct Case {
        const char *line;
        int partial, answer;
        int mdmstat, status;
    } cases[] = {
        {"CONNECT", 0, 0, 1, -1},        {"BUSY", 0, 0, 2, 22},
        {"NO DIALTONE", 0, 0, 2, 24},    {"NO CARRIER", 0, 0, 2, 23},
        {"OK", 1, 0, 3, -1},             {"OK", 0, 0, 2, 20},
        {"RING", 0, 1, 0, 25},           {"RING", 0, 0, 2, 25},
        {"RINGING", 0, 0, 0, -1},        {"ERROR", 0, 0, 2, 20},
        {"NAME = BROOKS", 0, 1, 0, -1},  {"NMBR = 5551212", 0, 1, 0, -1},
        {"FAX", 0, 0, 2, 32},            {"DELAYED", 0, 0, 2, 31},
        {"CARRIER 14400", 0, 0, 0, -1},  {"hello", 0, 0, 0, -1},
    };
    mdmspd = 0;
    for (const auto &c : cases) {
        line(c.line);
        rdpartial = c.partial;
        rdanswer = c.answer;
        gethrw();
        EXPECT_EQ(mdmstat, c.mdmstat) << c.line;
        EXPECT_EQ(dialsta, c.status) << c.line;
    }
    // The caller's name and number came several rows before the end, so this also shows that later
    // lines do not wipe them.
    EXPECT_STREQ(callid_name, "NAME = BROOKS");
    EXPECT_STREQ(callid_nmbr, "NMBR = 5551212");
}

TEST_F(Readers, ConnectSpeedWithSpeedMatching) {
    struct Case {
        const char *line;
        long speed;
    } cases[] = {{"CONNECT 14400/ARQ", 14400}, {"CONNECT", 0}, {"CONNECT 2400", 0}};
    for (const auto &c : cases) {
        line(c.line);
        lastspeed = 0;
        // Set again for each row, so that a speed change in the first cannot affect the third:
        // "CONNECT 2400" asks for nothing only while the interface is at 2400.
        rdspeed = 2400;
        gethrw();
        EXPECT_EQ(mdmstat, 1) << c.line;
        EXPECT_EQ(lastspeed, c.speed) << c.line;
    }
    // Type 20 can report a connection in words without a number, and the missing speed must not
    // keep it from counting as connected.
    rdtype = 20;
    line("CONNECT FAST/TOLV");
    gethrw();
    EXPECT_EQ(mdmstat, 1);
}

// For type 4 VAL only confirms the command and the wait goes on, while type 21 reads the following
// line and takes its CONNECT. Known CFI codes get a status and readable text, so "CFI ET" becomes
// "ET: Busy"; the unknown XX still fails, but with status -1 and its text unchanged.
TEST_F(Readers, V25bisLinesAndOlderDialers) {
    struct Case {
        int type;
        const char *line;
        int mdmstat, status;
        const char *text;
    } cases[] = {
        {4, "VAL", 0, -1, "VAL"},          {4, "CNX", 1, -1, "CNX"},
        {4, "CFI ET", 2, 22, "ET: Busy"},  {4, "CFI NT", 2, 26, "NT: No answer"},
        {4, "CFI XX", 2, -1, "CFI XX"},    {4, "INV", 2, 20, "INV"},
        {4, "INC", 2, 25, "INC: Incoming call"},
        {21, "VAL", 1, -1, "CONNECT"},     {21, "whatever", 1, -1, "whatever"},
    };
    for (const auto &c : cases) {
        line(c.line);
        feed = "CONNECT\r\n";   // a dialer other than type 4 reads one more line after VAL
        fed = 0;
        gethrv25(c.type);
        EXPECT_EQ(mdmstat, c.mdmstat) << c.line;
        EXPECT_EQ(dialsta, c.status) << c.line;
        EXPECT_STREQ(lbuf, c.text) << c.line;
    }
    // Lines mean what the given dialer makes of them: "Attached" connects type 8 but not type 7,
    // which wants "A". "NO CONNECT" must count as a failure although it contains CONNECT.
    struct Other {
        int type;
        const char *line;
        int mdmstat, status;
    } others[] = {
        {7, "A", 1, -1},         {7, "Attached", 0, -1}, {8, "Attached", 1, -1},
        {17, "CALLING", 0, -1},  {17, "BUSY", 2, 22},    {18, "NO CONNECT", 2, 23},
        {9, "NO CONNECT", 2, -1}, {14, "Online!", 1, -1}, {16, "anything", 2, 20},
    };
    for (const auto &c : others) {
        line(c.line);
        gethrother(c.type);
        EXPECT_EQ(mdmstat, c.mdmstat) << c.type << " " << c.line;
        EXPECT_EQ(dialsta, c.status) << c.type << " " << c.line;
    }
}

// The 500 characters exceed LBUFL, so the line is cut to that length and the rest is read and
// dropped. If it stayed unread, the second call would return more x's instead of BUSY.
TEST_F(Readers, LongLinesAreCutAndReadToTheirEnd) {
    feed = std::string(500, 'x') + "\r\nBUSY\r\n";
    fed = 0;
    ASSERT_EQ(dialline(), 1);
    EXPECT_EQ(std::strlen(lbuf), static_cast<size_t>(LBUFL));
    ASSERT_EQ(dialline(), 1);
    EXPECT_STREQ(lbuf, "BUSY");
    EXPECT_EQ(dialline(), DG_TIMEOUT);
}

TEST(DialModifiers, ForAtModemsOnly) {
    int keepn = network;
    network = 0;
    dialcapas = 0;
    mdmtyp = 49;
    EXPECT_STREQ(getdm(DM_LPAUSE), ",");
    EXPECT_STREQ(getdm(DM_SPAUSE), "");
    EXPECT_STREQ(getdm(DM_WANSWER), "@");
    EXPECT_STREQ(getdm(DM_FLASH), "!");
    mdmtyp = 19;
    EXPECT_STREQ(getdm(DM_SPAUSE), "/");
    mdmtyp = 4;
    // The loop needs the DM_ constants from DM_LPAUSE to DM_FLASH to be consecutive. Type 4 has no
    // modifier in that range.
    for (int k = DM_LPAUSE; k <= DM_FLASH; k++) EXPECT_STREQ(getdm(k), "") << k;
    mdmtyp = 0;
    EXPECT_STREQ(getdm(DM_TONE), "");
    mdmtyp = 49;
    network = keepn;
}

namespace {

// Drives the number conversion from its settings alone. SetUp empties them all, so a test has only
// what it sets itself, and a missing country code or prefix is truly missing.
class Convert : public ::testing::Test {
  protected:
    void SetUp() override {
        for (char **s : {&diallcc, &diallac, &dialldp, &dialixp, &dialtfp, &dialpxo, &dialpxi,
                         &dialnpr, &dialsfx, &diallcp, &diallcs, &diallds, &dialixs})
            makestr(s, nullptr);
        setlist(dialtfc, &ntollfree, MAXTOLLFREE, nullptr, 0);
        setlist(dialpxx, &ndialpxx, MAXPBXEXCH, nullptr, 0);
        setlist(diallcac, &nlocalac, MAXLOCALAC, nullptr, 0);
        dialfld = 0;
    }
    // A caller in area 212 of country 1, with 1 for long distance, 011 for international calls and
    // two toll-free area codes.
    void us() {
        makestr(&diallcc, "1");
        makestr(&diallac, "212");
        makestr(&dialldp, "1");
        makestr(&dialixp, "011");
        makestr(&dialtfp, "1");
        char *tf[] = {const_cast<char *>("800"), const_cast<char *>("888")};
        setlist(dialtfc, &ntollfree, MAXTOLLFREE, tf, 2);
    }
    // Puts the number into slot 0 of the dial list and converts that slot. Returns the string to
    // dial with the class of the call, or "(failed)" and -1; the null check keeps an absent result
    // from reaching std::string.
    std::pair<std::string, int> conv(const std::string &number, int prefixes = 1) {
        makestr(&dn_p[0], number.c_str());
        dncount = 1;
        if (dncvt(0, "o", prefixes, 1) < 0) return {"(failed)", -1};
        return {dn_p2[0] ? dn_p2[0] : "", dn_x[0]};
    }
};

}  // namespace

// The classes are 1 toll-free, 2 local, 3 a bare number, 4 long distance and 5 international. For
// +44 (020) 7946 0000 the result is 011, then 44, then 20 without its leading zero, then the rest.
TEST_F(Convert, PortableNumbersFromNewYork) {
    us();
    struct Case {
        const char *number, *out;
        int cls;
    } cases[] = {
        {"+1 (212) 555-1212", "555-1212", 2},
        {"+1 (415) 555-1212", "1415555-1212", 4},
        {"+1 (800) 555-1212", "1800555-1212", 1},
        {"+44 (020) 7946 0000", "01144207946 0000", 5},
        {"5551212", "5551212", 3},
        {"+12125551212", "5551212", 2},
        {"+14155551212", "14155551212", 4},
        {"+442079460000", "011442079460000", 5},
    };
    for (const auto &c : cases) {
        auto [out, cls] = conv(c.number);
        EXPECT_EQ(out, c.out) << c.number;
        EXPECT_EQ(cls, c.cls) << c.number;
    }
    EXPECT_STREQ(pncvt("+1 (415) 555-1212"), "1415555-1212");
    // With 718 on the list of local area codes, the long-distance prefix 1 is dropped but the area
    // code is still dialed.
    char *lc[] = {const_cast<char *>("718")};
    setlist(diallcac, &nlocalac, MAXLOCALAC, lc, 1);
    EXPECT_EQ(conv("+1 (718) 555-1212").first, "718555-1212") << "local, with its area code";
    dialfld = 1;
    EXPECT_EQ(conv("+1 (212) 555-1212").first, "1212555-1212") << "forced long distance";
}

TEST_F(Convert, PbxAndPrefixes) {
    us();
    makestr(&dialpxo, "9");
    char *x[] = {const_cast<char *>("555")};
    setlist(dialpxx, &ndialpxx, MAXPBXEXCH, x, 1);
    // Exchange 555 in the caller's own area is inside the PBX, so only 1212 is dialed, with class
    // 0. The same exchange in area 415 is an outside call and gets 9, 1 and the area code.
    EXPECT_EQ(conv("+1 (212) 5551212"), (std::pair<std::string, int>{"1212", 0}));
    EXPECT_STREQ(matchpxx, "555");
    EXPECT_EQ(conv("+1 (212) 6661212"), (std::pair<std::string, int>{"96661212", 2}));
    EXPECT_EQ(conv("+1 (415) 5551212").first, "914155551212");
    EXPECT_EQ(conv("+1 (415) 5551212", 0).first, "4155551212") << "prefixes off";
    makestr(&dialnpr, "*70,");
    makestr(&dialsfx, "#");
    EXPECT_EQ(conv("5551212").first, "9*70,5551212#");
}

// Conversion fails instead of dialing something partial, and pncvt reports that as an empty
// string. A number of 201 digits is refused for its length; chk_ac drops the zero of 020 for
// country 44 but not for country 1.
TEST_F(Convert, MissingSettingsFail) {
    EXPECT_EQ(conv("+1 (212) 555-1212").second, -1) << "no country code";
    makestr(&diallcc, "1");
    EXPECT_EQ(conv("+44 (20) 7946 0000").second, -1) << "no international prefix";
    EXPECT_EQ(conv("").second, -1);
    EXPECT_EQ(conv(std::string(201, '5')).second, -1);
    EXPECT_STREQ(pncvt("+44 (20) 7946 0000"), "");
    EXPECT_STREQ(chk_ac("44", "020"), "20");
    EXPECT_STREQ(chk_ac("1", "020"), "020");
}

namespace {
// The signal bits the next query returns; -1 plays a line whose signals cannot be read.
int sigs_now = 0;
int stubsigs() { return sigs_now; }
}  // namespace

// Carrier checks with the modem signals stubbed: after a connect, the "unknown" modem's
// wait, and a V.25bis dialer's VAL.
TEST_F(Readers, CarrierChecksWithStubbedSignals) {
    dial_getmdm = stubsigs;
    int keepc = carrier;
    carrier = 1;
    struct Case {
        int sigs;
        // A warning needs signals that were read and lack BM_DCD. Unreadable signals (-1) are no
        // evidence of a lost carrier.
        bool warned;
    } after[] = {{BM_DSR, true}, {BM_DSR | BM_DCD, false}, {-1, false}};
    for (const auto &c : after) {
        sigs_now = c.sigs;
        testsupport::Capture out;
        dialcdcheck();
        EXPECT_EQ(out.text().find("WARNING: Carrier seems to have dropped...") != std::string::npos,
                  c.warned)
            << c.sigs;
    }
    // Here the carrier alone decides between connected (1) and failed (2), and unreadable signals
    // count as failed.
    struct Unknown {
        int sigs, mdmstat;
    } unknown[] = {{BM_DCD, 1}, {-1, 2}, {BM_DSR, 2}};
    for (const auto &c : unknown) {
        sigs_now = c.sigs;
        fed = 0;
        feed = "";
        dialunknown(0);
        EXPECT_EQ(mdmstat, c.mdmstat) << c.sigs;
    }
    dialdpy = 1;
    for (int s : {BM_DSR, BM_DCD}) {
        sigs_now = s;
        line("VAL");
        feed = "CONNECT\r\n";
        fed = 0;
        testsupport::Capture out;
        // A missing carrier only adds a warning: the CONNECT that follows VAL still makes the call
        // connected in both rounds.
        gethrv25(21);
        EXPECT_EQ(mdmstat, 1);
        EXPECT_EQ(out.text().find("WARNING - no carrier") != std::string::npos, s == BM_DSR);
    }
    dialdpy = 0;
    carrier = keepc;
    // TearDown does not put this hook back, so the test does it before it ends.
    dial_getmdm = ttgmdm;
}

TEST(ShowComport, UnknownValuesFromTheServer) {
    testsupport::Capture out;
    shocomport();
    std::string s = out.text();
    for (const char *t : {"  Speed                : (unknown)\n",
                          "  Outbound Flow Control: (unknown)\n",
                          "  Inbound Flow Control : (unknown)\n",
                          "  Parity               : (unknown)\n",
                          "  Stop Bits            : (unknown)\n", "    CTS Signal Off\n",
                          "    RLSD (CD) Signal Off\n"})
        EXPECT_NE(s.find(t), std::string::npos) << t << s;
}
