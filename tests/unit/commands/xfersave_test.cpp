// ftreset: every save slot goes back into its setting and is emptied, the standing values
// are copied back, and the state of one transaction is cleared.
#include "cmdrun.h"

#include "charsets/csets.h"
#include "commands/transfer/transfer.h"
#include "core/console.h"
#include "protocol/fullscreen.h"
#include "protocol/xferdisp.h"
#include "protocol/requests.h"
#include "commands/transfer/xfersave.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/vxstring.h"
#include "protocol/proto.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"
#include "protocol/xferfile.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

// A filled slot is copied into its setting and becomes -1, and a slot already at -1 copies
// nothing; the two ftreset calls check one half each.
TEST(Ftreset, EverySlotGoesBackAndIsEmptied) {
    struct Slot {
        const char *name;
        int *slot, *setting;
    } slots[] = {
        {"c_save", &c_save, &bctr},         {"ss_save", &ss_save, &slostart},
        {"tcs_save", &tcs_save, &tcharset}, {"fcs_save", &fcs_save, &fcharset},
        {"g_xfrxla", &g_xfrxla, &xfrxla},   {"g_pflg", &g_pflg, &pwflg},
        {"g_pcpt", &g_pcpt, &pwcrypt},      {"g_binary", &g_binary, &binary},
        {"g_xfermode", &g_xfermode, &xfermode}, {"g_patterns", &g_patterns, &patterns},
        {"g_usepipes", &g_usepipes, &usepipes}, {"g_matchdot", &g_matchdot, &matchdot},
        {"g_proto", &g_proto, &protocol},   {"g_urpsiz", &g_urpsiz, &urpsiz},
        {"g_spsizf", &g_spsizf, &spsizf},   {"g_spsiz", &g_spsiz, &spsiz},
        {"g_spsizr", &g_spsizr, &spsizr},   {"g_spmax", &g_spmax, &spmax},
        {"g_wslotr", &g_wslotr, &wslotr},   {"g_prefixing", &g_prefixing, &prefixing},
        {"g_fncact", &g_fncact, &fncact},   {"g_fncnv", &g_fncnv, &fncnv},
        {"g_skipbup", &g_skipbup, &skipbup}, {"g_displa", &g_displa, &fdispla},
    };
    cmdrun::Keep keep;
    for (auto &s : slots) keep(*s.setting)(*s.slot);
    keep(fnspath)(fnrpath)(g_fnspath)(g_fnrpath)(g_spath)(g_rpath)(reliable)(xreliable)
        (recursive)(xfiletype)(nolinks)(omode)(oopts)(rs_len)(kactive)(calibrate)(urclear)
        (rprintf)(rmailf)(moving)(sndlarger)(sndsmaller)(gtv)(oldgtv)(autopath);

    // Values a setting could hold: the slots get 1 and the settings 0, or 2 and 1.
    int i = 0;
    // The two values of a row differ, so a setting that ftreset leaves alone cannot pass. Row 0
    // starts with c_save 2 and bctr 1, row 1 with ss_save 1 and slostart 0.
    for (auto &s : slots) {
        *s.slot = (i % 2) ? 1 : 2;
        *s.setting = (i % 2) ? 0 : 1;
        i++;
    }
    // These three pairs replace the loop's plain numbers with named values, so the parity check
    // below leaves them out and they are compared by name after it.
    tcs_save = TC_LATIN1_ISO;   // character sets: real ones
    fcs_save = FC_CP850;
    tcharset = TC_TRANSPARENT;
    fcharset = FC_ASCII;
    g_proto = PROTO_K;
    protocol = PROTO_Z;
    ftreset();
    i = 0;
    for (auto &s : slots) {
        EXPECT_EQ(*s.slot, -1) << s.name;
        if (std::strcmp(s.name, "tcs_save") && std::strcmp(s.name, "fcs_save") &&
            std::strcmp(s.name, "g_proto")) {
            EXPECT_EQ(*s.setting, (i % 2) ? 1 : 2) << s.name;
        }
        // The counter also moves for the rows that skipped the check; otherwise the expected 1 and
        // 2 would swap for the rows after them.
        i++;
    }
    EXPECT_EQ(tcharset, TC_LATIN1_ISO);
    EXPECT_EQ(fcharset, FC_CP850);
    EXPECT_EQ(xlatype, XLATYPE_BYTE);   // the translation is chosen again
    EXPECT_EQ(protocol, PROTO_K);

    // Empty slots leave their settings alone.
    bctr = 2;
    // The first ftreset left binary at 1, from the slot in row 7. Copying that value again, or the
    // empty mark -1, would show in place of this 0.
    binary = 0;
    ftreset();
    EXPECT_EQ(bctr, 2);
    EXPECT_EQ(binary, 0);
    // xlatype was not given to keep, so it is chosen afresh here for the transparent and ASCII
    // pair.
    setxlatype(TC_TRANSPARENT, FC_ASCII);
    tcharset = TC_TRANSPARENT;
    fcharset = FC_ASCII;
}

// Where one setting can be written twice in the same ftreset call, its two sources get different
// values, so the result tells which was copied last.
TEST(Ftreset, PathSlotsComeLastAndTransactionStateIsCleared) {
    cmdrun::Keep keep;
    keep(fnspath)(fnrpath)(g_fnspath)(g_fnrpath)(g_spath)(g_rpath)(reliable)(xreliable)
        (recursive)(xfiletype)(nolinks)(omode)(oopts)(rs_len)(kactive)(calibrate)(urclear)
        (rprintf)(rmailf)(moving)(sndlarger)(sndsmaller)(gtv)(oldgtv)(autopath);
    g_fnspath = 0;
    g_spath = 2;    // the /PATHNAMES value wins over the protocol row's
    g_fnrpath = 0;
    g_rpath = 1;
    xreliable = 1;
    reliable = 0;
    recursive = 1;
    // The cleared state is not one number for all: xfiletype goes to -1, nolinks to 2 and
    // recursive to 0, so each starts from some other value.
    xfiletype = 0;
    nolinks = 0;
    omode = oopts = 1;
    rs_len = 500;
    kactive = 1;
    calibrate = 1000;
    urclear = 1;
    rprintf = rmailf = moving = 1;
    std::strcpy(optbuf, "options");
    sndlarger = sndsmaller = 10;
    gtv = oldgtv = 5.0;
    makestr(&sndafter, "20240101 00:00:00");
    makestr(&sndexcept[0], "*.o");
    makestr(&rcvexcept[3], "*.tmp");
    xlistset = 1;
    // snd_move must fall back to the standing value in place of the one set here; rcv_rename is
    // given no standing value and must end as a null pointer.
    makestr(&g_snd_move, "/standing");
    makestr(&snd_move, "/this-command");
    makestr(&rcv_rename, "\\v(filename).old");
    makestr(&g_sfilter, "gzip < \\v(filename)");
    // Unlike the standing strings, the password slot is emptied once copied: pwbuf takes its text,
    // then g_pswd is null and g_pflg is -1.
    makestr(&g_pswd, "secret");
    g_pflg = 1;
    std::strcpy(pwbuf, "other");

    ftreset();
    EXPECT_EQ(fnspath, 2);
    EXPECT_EQ(fnrpath, 1);
    EXPECT_EQ(reliable, 1);
    EXPECT_EQ(recursive, 0);
    EXPECT_EQ(xfiletype, -1);
    EXPECT_EQ(nolinks, 2);
    EXPECT_EQ(omode, -1);
    EXPECT_EQ(oopts, -1);
    EXPECT_EQ(rs_len, 0);
    EXPECT_EQ(kactive, 0);
    EXPECT_EQ(calibrate, 0);
    EXPECT_EQ(urclear, 0);
    EXPECT_EQ(rprintf + rmailf + moving, 0);
    EXPECT_STREQ(optbuf, "");
    EXPECT_EQ(sndlarger, -1);
    EXPECT_EQ(sndsmaller, -1);
    EXPECT_EQ(gtv, -1.0);
    EXPECT_EQ(oldgtv, -1.0);
    EXPECT_EQ(sndafter, nullptr);
    EXPECT_EQ(sndexcept[0], nullptr);
    EXPECT_EQ(rcvexcept[3], nullptr);
    EXPECT_STREQ(snd_move, "/standing");
    EXPECT_STREQ(g_snd_move, "/standing");   // standing values are never emptied
    EXPECT_EQ(rcv_rename, nullptr);
    EXPECT_STREQ(sndfilter, "gzip < \\v(filename)");
    EXPECT_STREQ(pwbuf, "secret");
    EXPECT_EQ(pwflg, 1);
    EXPECT_EQ(g_pswd, nullptr);
    EXPECT_EQ(g_pflg, -1);

    // The standing strings survive ftreset, so they and the copies made from them are emptied by
    // hand, or they would reach later tests.
    for (char **p : {&g_snd_move, &snd_move, &g_sfilter, &sndfilter}) makestr(p, nullptr);
    pwflg = 0;
    pwbuf[0] = 0;
}

// A reliability given with SET RELIABLE survives the restore after a transfer.
TEST(Ftreset, SetReliableSurvivesTheNextTransfer) {
    cmdrun::Keep keep;
    keep(reliable)(xreliable)(setreliable);
    // Both start at 1, so only the command can bring reliable to 0. An xreliable still at 1 would
    // be copied back over it, as the test above shows.
    xreliable = 1;   // as -I gives it
    reliable = 1;
    cmdrun::dispatch("set reliable off");
    ftreset();
    EXPECT_EQ(reliable, 0);
}

}  // namespace
