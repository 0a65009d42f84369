// Attribute packets: what a file's description looks like and how it is split between
// packets, what a receiver makes of a description (and which ones refuse the file, with
// which reason), and the sender's reading of the receiver's verdict.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "charsets/csets.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "protocol/attr.h"
#include "protocol/pktbuf.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/statemachine.h"
#include "xfer_fixture.h"

using namespace xfertest;

namespace {

// Saves the block size, character-set and translation globals its tests change, and gives each
// test the same starting settings, so that no result depends on the test before. The base SetUp
// runs first and the base TearDown last.
class Attr : public XferTest {
  protected:
    int saved_fblksiz = 0, saved_tcs = 0, saved_fcs = 0, saved_xla = 0;
    void SetUp() override {
        XferTest::SetUp();
        saved_fblksiz = fblksiz;
        saved_tcs = tcharset;
        saved_fcs = fcharset;
        saved_xla = xfrxla;
        pktnum = winlo = 0;
        discard = 0;
        // Must not stay at 1 from an earlier test: with that value getreason reports a refused
        // disposition as "name".
        rejection = -1;
        xflg = 0;
        ofn1x = 0;
        en_pri = en_mai = 3;
        unkcs = 1;
        r_cset = 0;
    }
    void TearDown() override {
        fblksiz = saved_fblksiz;
        tcharset = saved_tcs;
        fcharset = saved_fcs;
        xfrxla = saved_xla;
        fncact = 2;
        XferTest::TearDown();
    }
    // The data fields of the A packets on the line.
    std::vector<std::string> apackets() {
        std::vector<std::string> out;
        std::string w = wire();
        // Walks the line packet by packet. LEN counts what follows it: sequence, type, data and a
        // one-byte check, so the data is LEN - 3 bytes. With LEN 10 the data is 7 bytes, and the
        // step of 11 plus the loop's own increment passes all 12 bytes, mark included. Data bytes
        // are thus never examined as a mark.
        for (size_t i = 0; i + 4 < w.size(); i++) {
            if (w[i] != 1) continue;
            int len = unchar(static_cast<unsigned char>(w[i + 1]));
            if (w[i + 3] == 'A') out.push_back(w.substr(i + 4, static_cast<size_t>(len - 3)));
            i += static_cast<size_t>(len) + 1;
        }
        return out;
    }
    // Describes the file and sends its attribute packets until sattr says there are none.
    std::vector<std::string> describe(const char *name) {
        // sattr describes the file that zchki last looked up, so the lookup has to come first.
        EXPECT_GE(zchki(name), 0);
        window(4);   // a fresh window for each description
        pktnum = winlo = 0;
        // The second argument is 1 only on the first call, which starts the description; later
        // calls continue it. A positive result means a packet was sent and more may follow, and 0
        // ends the loop.
        int x = sattr(0, 1);
        while (x > 0) x = sattr(0, 0);
        EXPECT_EQ(x, 0);
        return apackets();
    }
    static std::string attr(char tag, const std::string &v) {
        // One attribute is a tag, its length as a printable character, and the value. For '.' and
        // "U1" the length 2 becomes a double quote (32 + 2 = 34), giving four bytes in all.
        return std::string(1, tag) + static_cast<char>(tochar(static_cast<int>(v.size()))) + v;
    }
};

TEST_F(Attr, ATextFileIsDescribedInOrder) {
    spit("t.txt", std::string(1500, 'x'));
    chmod("t.txt", 0644);
    binary = 0;
    tcharset = TC_TRANSPARENT;
    fblksiz = 0;
    std::vector<std::string> a = describe("t.txt");
    ASSERT_EQ(a.size(), 1u);
    std::string date = zfcdat("t.txt");
    // The order is part of the check, since the whole string is compared. The closing "@ " is the
    // end tag with length zero, a space being 32 + 0.
    EXPECT_EQ(a[0], attr('.', "U1") + attr('"', "AMJ") + attr('*', "A") + attr('#', date) +
                        attr('!', "2") + attr('1', "1500") + attr(',', "644") + attr('-', "3") +
                        "@ ");

    // Binary: "B8" and no encoding; a block size when one is set.
    binary = 1;
    fblksiz = 512;
    a = describe("t.txt");
    ASSERT_EQ(a.size(), 1u);
    // Two four-byte attributes and the date's tag make nine bytes. The date following the type
    // directly shows that no encoding attribute came between them.
    EXPECT_EQ(a[0].substr(0, 9), attr('.', "U1") + attr('"', "B8") + "#");
    EXPECT_EQ(a[0].find('*'), std::string::npos);
    EXPECT_NE(a[0].find(attr('(', "512")), std::string::npos);

    // Sending in ASCII, whose designator is empty, sends no encoding attribute either.
    binary = 0;
    xfrxla = 1;
    tcharset = TC_ASCII;
    a = describe("t.txt");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].find('*'), std::string::npos);
    tcharset = TC_LATIN1_ISO;
    a = describe("t.txt");
    EXPECT_NE(a[0].find(attr('*', "CI6/100")), std::string::npos);
}

TEST_F(Attr, WhatDoesNotFitGoesInTheNextPacketAndTheEndComesLast) {
    spit("t.txt", std::string(1500, 'x'));
    chmod("t.txt", 0644);
    binary = 0;
    tcharset = TC_TRANSPARENT;
    fblksiz = 0;
    // Origin, type and encoding take 4 + 5 + 3 = 12 bytes and the date 2 + 17 = 19, so together
    // they need 31, one more than the limit even before packet overhead.
    spsiz = 30;   // room for the small attributes but not the date with them
    std::vector<std::string> a = describe("t.txt");
    ASSERT_GE(a.size(), 2u);
    const std::string datetag = "#1";   // the date's tag and length 17
    EXPECT_EQ(a[0].find(datetag), std::string::npos) << a[0];
    EXPECT_EQ(a[1].substr(0, 2), datetag) << a[1];
    std::string all;
    for (size_t i = 0; i < a.size(); i++) {
        // The end tag must be the last two bytes of the last packet and appear in no earlier one.
        EXPECT_EQ(a[i].find("@ "), i + 1 == a.size() ? a[i].size() - 2 : std::string::npos) << i;
        all += a[i];
    }
    // Joining the packets lets the later attributes be found without fixing which packet carries
    // each of them.
    for (const std::string &v : {attr('!', "2"), attr('1', "1500"), attr(',', "644")})
        EXPECT_NE(all.find(v), std::string::npos) << v;
}

TEST_F(Attr, TheReceiverReadsAndRefuses) {
    struct Case {
        const char *what;
        std::string data;
        int result;
        std::string reply, reason;
    } cases[] = {
        {"type C", attr('"', "C"), -1, "N\"", "type"},
        {"recfm", attr('/', "X"), -1, "N/", "format"},
        {"a length that overflows", attr('1', std::string(25, '9')), -1, "N1", "size"},
        {"a value running past the end", "1~12", -1, "N1", "size"},
        {"a mail address that is an option", attr('+', "M-oops"), -1, "N+", "disposition"},
        {"a print option with a control", attr('+', "Pa\x01z"), -1, "N+", "disposition"},
        {"an unknown disposition", attr('+', "Z"), -1, "N+", "disposition"},
        {"an unknown attribute", attr('~', "x") + attr('1', "10"), 0, "", ""},
        {"type I", attr('"', "I"), 0, "", ""},
    };
    // gattr answers through the reply: 'N' and the tag of the refused attribute, which getreason
    // turns into words. In the case "1~12" the length character '~' stands for 126 - 32 = 94 bytes
    // while only two follow. Unknown attributes are skipped without refusing the file.
    for (const Case &c : cases) {
        // A refusal sets discard, and a set discard makes the next call refuse whatever it is
        // given, so both globals are cleared for each case.
        discard = 0;
        rejection = -1;
        fileattr a;
        initattr(&a);
        std::string d = c.data;
        EXPECT_EQ(gattr(d.data(), &a), c.result) << c.what;
        EXPECT_EQ(std::string(a.reply.val, static_cast<size_t>(a.reply.len)), c.reply) << c.what;
        if (c.result < 0) {
            EXPECT_EQ(discard, 1) << c.what;
            EXPECT_STREQ(getreason(a.reply.val), c.reason.c_str()) << c.what;
        }
    }
    // Print disabled refuses a print disposition; a file already being discarded is refused.
    en_pri = 0;
    fileattr a;
    initattr(&a);
    std::string d = attr('+', "Pfast");
    EXPECT_EQ(gattr(d.data(), &a), -1);
    EXPECT_STREQ(getreason(a.reply.val), "disposition");
    discard = 1;
    initattr(&a);
    d = attr('1', "5");
    EXPECT_EQ(gattr(d.data(), &a), -1);
    EXPECT_STREQ(a.reply.val, "N?");
    // The length was still read although the file was being discarded.
    EXPECT_EQ(fsize, 5);
}

TEST_F(Attr, TypeEncodingAndLengths) {
    fileattr a;
    initattr(&a);
    xfrxla = 1;
    // Without an exact length, the size in K sets fsize: 3 becomes 3072. When both are given, as
    // in the next description, the exact 3000 wins.
    std::string d = attr('"', "B8") + attr('*', "CI196") + attr('!', "3");
    ASSERT_EQ(gattr(d.data(), &a), 0);
    EXPECT_EQ(binary, 1);
    EXPECT_EQ(tcharset, TC_UTF8);
    EXPECT_EQ(fsize, 3 * 1024);
    initattr(&a);
    d = attr('"', "AMJ") + attr('*', "CI6/204") + attr('!', "3") + attr('1', "3000");
    ASSERT_EQ(gattr(d.data(), &a), 0);
    EXPECT_EQ(binary, 0);
    EXPECT_EQ(tcharset, TC_LATIN1_ISO);
    EXPECT_EQ(fsize, 3000);
    // An unknown character set is taken or refused by the setting.
    initattr(&a);
    d = attr('*', "CI999");
    EXPECT_EQ(gattr(d.data(), &a), 0);
    // The same description is now refused, so unkcs alone decides.
    unkcs = 0;
    initattr(&a);
    EXPECT_EQ(gattr(d.data(), &a), -1);
    EXPECT_STREQ(getreason(a.reply.val), "encoding");
}

TEST_F(Attr, ResendAnswersWithTheLengthHereInBinaryOnly) {
    spit("part.bin", std::string(12345, 'p'));
    vxstrncpy(filnam, "part.bin", sizeof filnam);
    fncact = 2;
    fileattr a;
    initattr(&a);
    std::string d = attr('"', "B8") + attr('+', "R");
    ASSERT_EQ(gattr(d.data(), &a), 0);
    // The reply is itself a length attribute: tag '1', then '%' for five digits (32 + 5 = 37),
    // then the size of the partial file here.
    EXPECT_STREQ(a.reply.val, "1%12345");
    EXPECT_EQ(fncact, 3);   // appended to for this file
    // Closing the output file ends the temporary switch to appending and brings back the earlier
    // collision action.
    clsof(0);
    EXPECT_EQ(fncact, 2);

    initattr(&a);
    // In text mode a resend is refused, and the collision action must stay as it was.
    d = attr('"', "AMJ") + attr('+', "R");
    EXPECT_EQ(gattr(d.data(), &a), -1);
    EXPECT_STREQ(a.reply.val, "N+");
    EXPECT_EQ(fncact, 2);
}

TEST_F(Attr, UpdateRefusesWhenTheFileHereIsNotOlder) {
    spit("doc.txt", "here\n");
    vxstrncpy(filnam, "doc.txt", sizeof filnam);
    // With this action the incoming date decides. The file was only just written, so 1999 is older
    // and refused, and 2099 is newer and accepted.
    fncact = 6;
    fileattr a;
    initattr(&a);
    std::string d = attr('#', "19990101 00:00:00");
    EXPECT_EQ(gattr(d.data(), &a), -1);
    EXPECT_STREQ(getreason(a.reply.val), "date");
    // Without this the second call would be refused because of the first one's discard, whatever
    // the date.
    discard = 0;
    initattr(&a);
    d = attr('#', "20991231 00:00:00");
    EXPECT_EQ(gattr(d.data(), &a), 0);
}

TEST_F(Attr, ReasonsOfRefusals) {
    struct Case {
        const char *reply, *reason;
    } cases[] = {
        {"N!", "size"}, {"N\"", "type"}, {"N#", "date"}, {"N+", "disposition"},
        {"N,", "protection"}, {"N.", "origin"}, {"N0", "sys-dependent"}, {"N?", "name"},
        {"N5", "5"}, {"N@", "@"}, {"NA", "unknown"}, {"N ", "unknown"}, {"N", ""}, {"Y", ""},
    };
    // The character after 'N' selects the reason. Some tags without a name come back as
    // themselves, others as "unknown", and a reply that is not a refusal or names no tag gives an
    // empty string.
    for (const Case &c : cases) {
        rejection = -1;
        EXPECT_STREQ(getreason(c.reply), c.reason) << c.reply;
    }
    rejection = 1;   // a resend found the file already complete
    EXPECT_STREQ(getreason("N+"), "name");
}

TEST_F(Attr, TheSendersReadingOfTheVerdict) {
    spit("src.bin", std::string(300, 's'));
    // The file must be open before rsattr gets a resend length, because accepting one moves the
    // read position in it.
    ASSERT_GT(zopeni(ZINFILE, "src.bin"), 0);
    fsize = 300;
    sendmode = 2;
    // '#' announces three digits (32 + 3 = 35). 400 lies beyond the 300 bytes of the file, while
    // 120 is accepted as the place to start from.
    EXPECT_EQ(rsattr("1#400"), -1);   // beyond the file here
    EXPECT_STREQ(refused, "size");
    EXPECT_EQ(rsattr("1#1x0"), -1);   // not a number
    EXPECT_EQ(rsattr("1#120"), 0);
    EXPECT_EQ(sendstart, 120);
    EXPECT_EQ(zgetbyte(), 's');
    EXPECT_EQ(rsattr("N#"), -1);
    EXPECT_STREQ(refused, "date");
    EXPECT_EQ(rsattr(""), 0);
    // The fixture's own list of saved globals does not hold these two, so they are reset here.
    sendmode = 0;
    sendstart = 0;
    zclose(ZINFILE);
}

}  // namespace
