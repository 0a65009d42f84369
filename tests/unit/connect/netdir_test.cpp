// Network-directory lookups and closing the connection.
#include "nettest.h"

#include <cstdlib>
#include <fstream>

#include "interp/macros.h"
#include "ptydriver.h"

namespace {

using nettest::Capture;

// Each test writes small directory files to a temporary directory, points the global netdir list
// at them, and checks what lunet() leaves in nhcount, nh_p, nh_p2 and nh_px. The base fixture
// empties the list before and after every test, so a test has to fill it before its first lookup.
// The last test leaves lookups aside and checks which globals clsconnx() puts back when no line is
// open.
class NetDir : public nettest::NetTest {
  protected:
    e2e::TempDir dir;
    // Replaces the whole list. The files are searched in the order given, which is why the match
    // from two.dir is expected last.
    void use(const std::vector<std::pair<std::string, std::string>> &files) {
        nnetdir = 0;
        for (const auto &f : files) {
            dir.write(f.first, f.second);
            makestr(&netdir[nnetdir++], dir.file(f.first).c_str());
        }
    }
    // Copies the addresses out, so a later lookup cannot change a result already taken.
    static std::vector<std::string> found() {
        std::vector<std::string> v;
        for (int i = 0; i < nhcount; i++) v.emplace_back(nh_p[i]);
        return v;
    }
};

TEST_F(NetDir, PrefixesExactNamesAndTheAmbiguity) {
    // Braces keep "cat -u" together as one address. The twoword entry stops before its address, so
    // it yields no match.
    use({{"one.dir",
          "work tcp/ip work.example.org telnet bob extra1 extra2\n"
          "; comment line\n"
          "workshop tcp/ip shop.example.org\n"
          "twoword tcp/ip\n"
          "solo pipe {cat -u}\n"
          "work tcp/ip [::1]:2323\n"},
         {"two.dir", "WORK tcp/ip third.example.org\n"}});
    // "work" is the whole name of three entries, ignoring case, so workshop is not counted
    // although it begins the same way; "works" can only be workshop.
    struct Case {
        const char *name;
        int count;
        std::vector<std::string> addrs;
        const char *said;
    } cases[] = {
        {"work", 3, {"work.example.org", "[::1]:2323", "third.example.org"}, ""},
        {"WORK", 3, {"work.example.org", "[::1]:2323", "third.example.org"}, ""},
        {"works", 1, {"shop.example.org"}, ""},
        {"so", 1, {"cat -u"}, ""},
        // "wor" begins both work and workshop and is no entry's whole name.
        {"wor", 0, {}, "?\"wor\" - ambiguous in network directory\n"},
        {"twoword", 0, {}, ""},
        {"nosuch", 0, {}, ""},
    };
    for (const auto &c : cases) {
        Capture out;
        int n = lunet(c.name);
        // text() puts standard output back first, so a failure message is not swallowed by the
        // capture.
        EXPECT_EQ(out.text(), c.said) << c.name;
        EXPECT_EQ(n, c.count) << c.name;
        EXPECT_EQ(found(), c.addrs) << c.name;
    }
    lunet("work");
    EXPECT_STREQ(n_name, "work");
    EXPECT_STREQ(nh_p2[0], "tcp/ip");
    // The first index is the field after the address, the second is the match. Match 1,
    // [::1]:2323, has no further fields, hence the null.
    EXPECT_STREQ(nh_px[0][0], "telnet");
    EXPECT_STREQ(nh_px[1][0], "bob");
    EXPECT_STREQ(nh_px[3][0], "extra2");
    EXPECT_EQ(nh_px[0][1], nullptr);
}

TEST_F(NetDir, AddressesAreNeverLookedUp) {
    // The missing file acts as a detector: opening it prints its name, so silence shows the
    // address was turned away before any file was read.
    makestr(&netdir[0], dir.file("missing.dir").c_str());
    nnetdir = 1;
    for (const char *a : {"127.0.0.1", "*", "*:23", ".local", "::1", "[::1]:23", "fe80::1%lo"}) {
        Capture out;
        EXPECT_EQ(lunet(a), 0) << a;
        EXPECT_EQ(out.text(), "") << a << ": no file was opened";
    }
    Capture out;
    EXPECT_EQ(lunet("name"), 0);
    EXPECT_NE(out.text().find("missing.dir"), std::string::npos) << "the unreadable file is named";
    // -1 means there was nothing to search for or in; 0 means a search without a match.
    EXPECT_EQ(lunet(""), -1);
    nnetdir = 0;
    EXPECT_EQ(lunet("name"), -1);
}

TEST_F(NetDir, TheLastLineMayLackItsEnd) {
    use({{"d", "host tcp/ip h.example.org"}});
    quiet = 0;
    Capture out;
    EXPECT_EQ(lunet("host"), 1);
    EXPECT_EQ(out.text(), "WARNING: Last line of directory file lacks terminator\n");
}

TEST_F(NetDir, AtMostNHMAXEntriesAreKept) {
    std::string many;
    for (int i = 0; i < NHMAX + 5; i++) many += "big tcp/ip h" + std::to_string(i) + "\n";
    use({{"d", many}});
    Capture out;
    EXPECT_EQ(lunet("big"), NHMAX);
    // The count reported is the first one over the limit, not the NHMAX + 5 entries in the file.
    EXPECT_EQ(out.text(), "Warning: " + std::to_string(NHMAX + 1) + " matches found, " +
                              std::to_string(NHMAX) + " max\n");
    EXPECT_STREQ(nh_p[NHMAX - 1], ("h" + std::to_string(NHMAX - 1)).c_str());
}

TEST_F(NetDir, TheEnvironmentNamesTheFiles) {
    setenv("T_NET_DIRECTORY", "/a/one {/b/two three} \"/c/four\"", 1);
    getnetenv();
    // Unset before the checks, since a failed ASSERT would leave the variable to later tests.
    unsetenv("T_NET_DIRECTORY");
    ASSERT_EQ(nnetdir, 3);
    EXPECT_STREQ(netdir[0], "/a/one");
    EXPECT_STREQ(netdir[1], "/b/two three");
    nnetdir = 0;
}

TEST_F(NetDir, ClosingWithNoLineRestoresTheDefaultsAndRunsNoHook) {
    // If the hook ran, it would define a macro named closed, which the lookup at the end would
    // find.
    addmac("on_close", "define closed \\%1");
    local = 0;
    network = 1;
    mdmtyp = -1;
    mdmsav = 2;
    vxstrncpy(ttname, "somewhere:23", sizeof ttname);
    setreliable = 0;
    xreliable = -1;
    reliable = 1;
    EXPECT_EQ(clsconnx(0), 0);
    EXPECT_STREQ(ttname, dftty);
    EXPECT_EQ(mdmtyp, 2);
    EXPECT_EQ(mdmsav, -1);
    EXPECT_EQ(network, 0);
    EXPECT_EQ(reliable, 2);
    EXPECT_EQ(cxtype, CXT_REMOTE);
    EXPECT_EQ(mxlook(mactab, "closed", nmac), -1) << "on_close ran";
    delmac("on_close", 1);
}

}  // namespace
