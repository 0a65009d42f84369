// SET AUTHENTICATION KERBEROS4/KERBEROS5, SET and SHOW SSH, the parsing of AUTHENTICATE
// into its records, and SHOW AUTHENTICATION.  No ticket operation runs here: the records
// are inspected after cp_auth, and AUTHENTICATE itself is run only where it answers
// before reaching the library.
#include "cmdrun.h"

#include "commands/set/setkrb.h"
#include "commands/show/showauth.h"
#include "core/console.h"
#include "connect/conect.h"
#include "core/conutil.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/cmdfiles.h"
#include "interp/recall.h"
#include "security/kerberos.h"
#include "security/tls.h"
#include "security/telauth.h"
#include "core/keywords.h"

#include <gtest/gtest.h>
#include <strings.h>
#include <string>

using cmdrun::dispatch;
using cmdrun::Keep;

namespace {

using cmdrun::expect_sorted;

// Constructing a std::string from a null pointer is undefined, and many of the settings checked
// here can be null. The visible text "(null)" makes such a case an ordinary mismatch in the
// output.
std::string s(const char *p) { return p ? p : "(null)"; }

// Every Kerberos setting as it was before the test, put back after it.
struct KrbKeep {
    Keep k;
    KrbKeep() {
        // Walks over the addresses of the global pointers, so that the same step can later write
        // to each of them. The text is copied, since a saved pointer would be of no use once
        // makestr had replaced the string.
        for (char **p : {&krb5_d_principal, &krb5_d_realm, &krb5_d_cc, &krb5_d_srv, &krb5_d_instance,
                         &k5_keytab, &k5prprompt, &k5pwprompt, &krb4_d_principal, &krb4_d_realm,
                         &krb4_d_srv, &sshcmd}) {
            std::string old = p && *p ? *p : "";
            // Tells a setting that was null from one that was an empty string, so each is put back
            // as it was.
            bool had = *p != nullptr;
            k.also([p, old, had] { makestr(p, had ? old.c_str() : nullptr); });
        }
        k(krb5_d_lifetime)(krb5_d_renewable)(krb5_autodel)(krb5_d_forwardable)(krb5_autoget)(
            krb4_d_preauth)(krb5_d_no_addresses)(inserver);
        k.also([] {
            // The address list is emptied afterwards rather than restored: each entry goes back to
            // null.
            for (char *&a : krb5_d_addrs) makestr(&a, nullptr);
        });
        // A cache of this test's own, so that nothing the machine holds is read.
        makestr(&krb5_d_cc, "FILE:/nonexistent/tolvex-unit-cc");
        // A fixed realm that several tests compare with. It is assigned after the old value was
        // saved above, so it too is undone.
        makestr(&krb5_d_realm, "TEST.LOCAL");
    }
};

TEST(SetKerberos, TablesSorted) {
    expect_sorted(k4tab, nk4tab, "k4tab");
    expect_sorted(k5tab, nk5tab, "k5tab");
    expect_sorted(kdestab, nkdestab, "kdestab");
    expect_sorted(krbprmtab, nkrbprmtab, "krbprmtab");
    expect_sorted(kerbvertab, nkerbvertab, "kerbvertab");
    expect_sorted(kerbacttab, nkerbacttab, "kerbacttab");
    expect_sorted(k5lstab, nk5lstab, "k5lstab");
    expect_sorted(k5inittab, nk5inittab, "k5inittab");
    expect_sorted(k4inittab, nk4inittab, "k4inittab");
    // The two sizes are fixed on purpose, so adding or removing a keyword in either table means
    // changing the number here. The sorting checked above must hold for the new entry as well.
    EXPECT_EQ(nk4tab, 13);
    EXPECT_EQ(nk5tab, 19);
}

TEST(SetKerberos, Settings) {
    KrbKeep keep;
    // The rows run in order against the same globals, and the checks after the loop read what the
    // whole sequence left. Moving a refused row ahead of the accepted one for the same setting
    // would weaken the check that a refusal changes nothing.
    struct {
        const char *cmd;
        int ok;   // 1 accepted, 0 refused
        // Looked for anywhere in the output; an empty string is found in any text, so those rows
        // check acceptance alone.
        const char *said;
    } cases[] = {
        {"set authentication kerberos5 service-name", 1, ""},
        {"set authentication kerberos5 lifetime 90", 1, ""},
        {"set authentication k5 renewable 120", 1, ""},
        {"set authentication k5 autodestroy on-close", 1, ""},
        {"set authentication k5 forwardable on", 1, ""},
        {"set authentication k5 principal {bob smith}", 1, ""},
        {"set authentication k5 prompt password {Pass for %s at %s (100%%): }", 1, ""},
        {"set authentication k5 prompt password %s %s %s", 0, "Only two %s fields are permitted."},
        {"set authentication k5 prompt password %d", 0, "Only %s fields are permitted."},
        {"set authentication k5 prompt principal who %s", 0, "% fields are not used in this command."},
        {"set authentication k5 addresses 10.0.0.1,10.0.0.2", 1, ""},
        {"set authentication k5 addresses 10.0.0.3,300.1.1.1,10.0.0.4", 0, "invalid ip address: 300.1.1.1"},
        {"set authentication k4 preauth off", 1, ""},
        {"set authentication k4 forwardable on", 0, ""},
        {"set authentication k5 preauth on", 0, ""},
        {"set authentication k4 service-name", 1, ""},
    };
    for (const auto &c : cases) {
        success = 0;
        auto o = dispatch(c.cmd);
        // A refusal may show as a negative return or as success left at 0, so acceptance requires
        // both a return of at least 0 and success 1.
        EXPECT_EQ(o.rc >= 0 && success == 1, c.ok == 1) << c.cmd << ": " << o.said;
        EXPECT_NE(o.said.find(c.said), std::string::npos) << c.cmd << ": " << o.said;
    }
    // SERVICE-NAME without a value stores a default, and it differs between the versions: "host"
    // for 5 and "rcmd" for 4.
    EXPECT_EQ(s(krb5_d_srv), "host");
    EXPECT_EQ(s(krb4_d_srv), "rcmd");
    EXPECT_EQ(krb5_d_lifetime, 90);
    EXPECT_EQ(krb5_d_renewable, 120);
    EXPECT_EQ(krb5_autodel, 1);
    EXPECT_EQ(krb5_d_forwardable, 1);
    EXPECT_EQ(krb4_d_preauth, 0);
    EXPECT_EQ(s(krb5_d_principal), "bob smith");
    // The prompts refused after this one left it alone. Its "%%" is stored as typed and is not
    // counted as a field, so the two %s are within the limit.
    EXPECT_EQ(s(k5pwprompt), "Pass for %s at %s (100%%): ");
    // The refused list left the accepted one in place.
    EXPECT_EQ(s(krb5_d_addrs[0]), "10.0.0.1");
    EXPECT_EQ(s(krb5_d_addrs[1]), "10.0.0.2");
    // The list ends at the first null entry, so two addresses leave the third one null.
    EXPECT_EQ(krb5_d_addrs[2], nullptr);
}

// Once the service configuration has run, nothing changes: an ON/OFF value neither.
TEST(SetKerberos, LockedInService) {
    KrbKeep keep;
    Keep k;
    k(ztvdcf)(inserver);
    inserver = 1;
    ztvdcf = 1;
    // Starts at 1, so that OFF would make a visible change if it were carried out.
    krb5_autoget = 1;
    auto o = dispatch("set authentication k5 autoget off");
    EXPECT_NE(o.said.find("?Sorry, command disabled."), std::string::npos) << o.said;
    EXPECT_EQ(krb5_autoget, 1);
    dispatch("set authentication k5 realm OTHER.REALM");
    // KrbKeep set this realm; the locked command must not have replaced it.
    EXPECT_EQ(s(krb5_d_realm), "TEST.LOCAL");
}

TEST(SetSsh, CommandAndReport) {
    KrbKeep keep;
    dispatch("set ssh command ssh -x -p 2222");
    // The rest of the line is taken as one string, spaces and switches included, with no braces
    // needed.
    EXPECT_EQ(s(sshcmd), "ssh -x -p 2222");
    auto o = dispatch("show ssh");
    EXPECT_NE(o.said.find(" SSH is external.\n\n ssh command: ssh -x -p 2222\n"), std::string::npos) << o.said;
    dispatch("set ssh command");
    // With no command given the default comes back, and it is not an empty string.
    EXPECT_EQ(s(sshcmd), "ssh -e none");
}

// AUTHENTICATE's messages for what it refuses before any ticket operation.
TEST(Authenticate, ParseErrors) {
    KrbKeep keep;
    struct {
        const char *cmd;
        const char *said;
    } cases[] = {
        {"authenticate", "?Authentication type not specified - nothing happens"},
        {"authenticate kerberos7 list", "?Authentication type not supported: \"kerberos7\""},
        {"authenticate kerberos5", "?Action not specified - nothing happens."},
        {"authenticate k5 /cache list", "?This switch requires an argument"},
        {"authenticate k5 initialize /forwardable:1 alice", "?This switch does not take a value"},
        {"authenticate k5 initialize /lifetime alice", "?This switch requires an argument"},
        {"authenticate k5 initialize /addresses:{10.1.1.1,10.1.1.256} alice", "invalid ip address: 10.1.1.256"},
        {"authenticate kerberos4 initialize /lifetime:60 /brief bob", "?Kerberos 4 is not installed"},
    };
    for (const auto &c : cases) {
        success = 1;
        auto o = dispatch(c.cmd);
        // Either sign of refusal will do, a negative return or success cleared; it starts at 1 so
        // that clearing it is visible.
        EXPECT_TRUE(o.rc < 0 || success == 0) << c.cmd;
        EXPECT_NE(o.said.find(c.said), std::string::npos) << c.cmd << ": " << o.said;
    }
}

// cp_auth alone on the text after the word AUTHENTICATE: its result.
int parse_auth(const std::string &rest) {
    // Places the text in the command buffer as a complete line, newline included, and lets cp_auth
    // parse it from there. Nothing is executed: the outcome is left in krb_action, krb_op,
    // krb5_init and krb5_lc for the caller to inspect, and messages are captured and dropped. Text
    // longer than CMDBUFL is cut off.
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", rest.c_str());
    cmres();
    testsupport::Capture out;
    return cp_auth();
}

TEST(Authenticate, RecordsFilled) {
    KrbKeep keep;
    // Cleared first, so that the 1 expected below can be credited to the password on this line.
    no_recall = 0;
    ASSERT_EQ(parse_auth("kerberos5 /cache:/tmp/x-cc initialize /lifetime:60 /renewable:30 /forwardable "
                         "/password:secret /renew /service:krbtgt/X@X bob@OTHER.REALM"),
              0);
    EXPECT_EQ(no_recall, 1) << "a password on the line keeps it out of recall";
    EXPECT_EQ(krb_action, 0);
    EXPECT_EQ(krb_op.version, 5);
    EXPECT_EQ(s(krb_op.cache), "/tmp/x-cc");
    EXPECT_EQ(krb5_init.lifetime, 60);
    EXPECT_EQ(krb5_init.renewable, 30);
    EXPECT_EQ(krb5_init.forwardable, 1);
    EXPECT_EQ(krb5_init.renew, 1);
    EXPECT_EQ(krb5_init.password, nullptr) << "with /RENEW the password is not passed on";
    EXPECT_EQ(s(krb5_init.service), "krbtgt/X@X");
    // The name is split at the @: the part before it becomes the principal and the part after it
    // the realm, which overrides the default.
    EXPECT_EQ(s(krb5_init.principal), "bob");
    EXPECT_EQ(s(krb5_init.realm), "OTHER.REALM");

    ASSERT_EQ(parse_auth("k5 init /forwardable /not-forwardable /addresses:{10.0.0.9 10.0.0.8} "
                         "/password:pw2 carol"),
              0);
    // Both forms of the switch were given, and the later one wins.
    EXPECT_EQ(krb5_init.forwardable, 0);
    EXPECT_EQ(s(krb5_init.password), "pw2");
    // No @ in the name this time, so the default realm from KrbKeep is used, and not OTHER.REALM
    // from the parse before.
    EXPECT_EQ(s(krb5_init.realm), "TEST.LOCAL");
    EXPECT_EQ(s(krb5_init.addrs[0]), "10.0.0.9");
    EXPECT_EQ(s(krb5_init.addrs[1]), "10.0.0.8");
    // The record is a global that outlives the parse, and here no AUTHENTICATE follows to use it,
    // so the test wipes the password itself.
    krb_wipe(&krb5_init.password);

    ASSERT_EQ(parse_auth("k5 list /flags /addresses"), 0);
    EXPECT_EQ(krb_action, 2);
    EXPECT_EQ(krb5_lc.flags, 1);
    EXPECT_EQ(krb5_lc.addrs, 1);
    // The record is filled afresh with the switches given, and one that was not given stays 0.
    EXPECT_EQ(krb5_lc.etypes, 0);
    // Ends after a switch with no principal, which the parser refuses with -9.
    EXPECT_EQ(parse_auth("k5 initialize /lifetime:60"), -9);

    // The password switch is recognised when abbreviated, in either case, and with ":" or "=". A
    // different switch that merely starts with the same letter, such as /postdate, must not keep
    // the line out of recall.
    EXPECT_EQ(authnorecall(" k5 init /pass:x bob"), 1);
    EXPECT_EQ(authnorecall(" k5 init /PASSWORD=x bob"), 1);
    EXPECT_EQ(authnorecall(" k5 init /postdate:1h bob"), 0);
}

TEST(ShowAuthentication, Kerberos5Section) {
    KrbKeep keep;
    Keep k;
    k(auth_type_user[0])(cmd_rows)(xaskmore)(backgrd)(apcactive)(askmore_getc);
    xaskmore = 1;
    backgrd = apcactive = 0;
    // Answers the pause in place of a keyboard, so the test cannot hang. The lambda captures
    // nothing, which lets it be stored as a plain function pointer.
    askmore_getc = [](int) { return static_cast<int>('n'); };   // the user stops at the pause
    cmd_rows = 200;   // no pause: the paging has its own check below
    // Chooses which section is shown: 2 gives Kerberos 5 and 7 below gives SSL/TLS, while 99 lists
    // sections for several types, including those that are not installed.
    auth_type_user[0] = 2;
    // Sets up the Kerberos records again, so the report shows "(none)" as the action and not what
    // an earlier test parsed.
    ini_kerb();
    auto o = dispatch("show authentication");
    EXPECT_EQ(success, 1);
    EXPECT_NE(o.said.find(" Authentication:      Kerberos 5 plus GSSAPI\n"), std::string::npos) << o.said;
    EXPECT_NE(o.said.find(" Action:              (none)\n"), std::string::npos) << o.said;
    EXPECT_NE(o.said.find(" Default realm:       \"TEST.LOCAL\"\n"), std::string::npos) << o.said;
    EXPECT_NE(o.said.find(" IP-Addresses:        (use default)\n"), std::string::npos) << o.said;
    EXPECT_EQ(o.said.find("Kerberos 4"), std::string::npos) << "only the chosen section";
    auth_type_user[0] = 99;
    o = dispatch("show authentication");
    EXPECT_NE(o.said.find(" Authentication:      Kerberos 4 (not installed)\n"), std::string::npos) << o.said;
    EXPECT_NE(o.said.find(" Authentication:      NTLM (not installed)\n"), std::string::npos) << o.said;
    EXPECT_NE(o.said.find(" Cipher list:\n    "), std::string::npos) << o.said;
    EXPECT_EQ(ssl_con, nullptr) << "the listing made no TLS object of the program's";
    auth_type_user[0] = 7;
    o = dispatch("show authentication");
    EXPECT_NE(o.said.find(" Verify mode: peer-cert\n"), std::string::npos) << o.said;
    EXPECT_EQ(o.said.find("Kerberos 5"), std::string::npos) << "only the SSL/TLS section: " << o.said;
    auth_type_user[0] = 99;
    // Ten rows are too few for the full report, so it pauses, and the 'n' ends it before the NTLM
    // section. A listing stopped this way counts as unsuccessful.
    cmd_rows = 10;
    o = dispatch("show authentication");
    EXPECT_NE(o.said.find("more?"), std::string::npos) << "a long report pauses: " << o.said;
    EXPECT_EQ(o.said.find("NTLM"), std::string::npos) << "and stops there: " << o.said;
    EXPECT_EQ(success, 0);
    // isguest is not among the values KrbKeep holds, so it gets a keeper of its own; inserver is
    // already covered.
    Keep g;
    g(isguest);
    inserver = 1;
    isguest = 1;
    o = dispatch("show authentication");
    EXPECT_EQ(success, 0);
    EXPECT_NE(o.said.find("?Sorry, command disabled."), std::string::npos) << o.said;
}

}  // namespace
