// Host texts as the network layer reads them: names, numbers, host:service,
// URLs with users and passwords, the IPv6 forms; the protocol a service
// decides; the form of a text that may be shown.
#include "nettest.h"

#include <strings.h>

namespace {

// Each word is compared with the one before it, ignoring case. The strict less-than also rules out
// duplicates, even two that differ only in case, and a failure names the two words that clash.
TEST(ConnectionTables, SortedAndUnique) {
    struct {
        const keyword_entry *t;
        int n;
    } tables[] = {{netcmd, nnets},     {tcprawtab, ntcpraw}, {psltab, npsl},  {shtab, nsh},
                  {shteltab, nshtel}, {shrlgtab, nshrlg},   {autyptab, nautyp}};
    for (const auto &tb : tables)
        for (int i = 1; i < tb.n; i++)
            EXPECT_LT(strcasecmp(tb.t[i - 1].word, tb.t[i].word), 0)
                << tb.t[i - 1].word << " / " << tb.t[i].word;
    // The size of this table is pinned, so an entry added to or taken from it has to be matched
    // here.
    EXPECT_EQ(ntcpraw, 15);
}

TEST(HostText, SplitsNamesServicesUrlsAndIpv6) {
    // An empty user, password or path means that the text holds none. The service is never empty:
    // it falls back to telnet, or to what the URL's scheme stands for, as rlogin gives login.
    struct Case {
        const char *text;
        const char *host, *service;
        bool url, bracketed;
        const char *user, *password, *path;
    } cases[] = {
        {"localhost", "localhost", "telnet", false, false, "", "", ""},
        {"localhost:2323", "localhost", "2323", false, false, "", "", ""},
        {"host::23", "host", "23", false, false, "", "", ""},   // a second colon is skipped
        {"10.1.2.3:telnet", "10.1.2.3", "telnet", false, false, "", "", ""},
        {"telnet://bob:pw@h.example:2323/dir", "h.example", "2323", true, false, "bob", "pw", "/dir"},
        {"telnet://bob@h.example", "h.example", "telnet", true, false, "bob", "", ""},
        {"telnet://u:p:q@h", "h", "telnet", true, false, "u", "p:q", ""},
        {"rlogin://h", "h", "login", true, false, "", "", ""},
        {"ZTVD://h/", "h", "tolvex", true, false, "", "", ""},
        {"https://www.example.com", "www.example.com", "https", true, false, "", "", ""},
        {"http://h/x/", "h", "http", true, false, "", "", "/x"},
        // Both words service names: host ftp, service telnet.
        {"ftp:telnet", "ftp", "telnet", true, false, "", "", ""},
        {"[::1]:2323", "::1", "2323", false, true, "", "", ""},
        {"[::1]", "::1", "telnet", false, true, "", "", ""},
        {"::1", "::1", "telnet", false, false, "", "", ""},
        {"fe80::1%lo", "fe80::1%lo", "telnet", false, false, "", "", ""},
        {"2001:db8::5", "2001:db8::5", "telnet", false, false, "", "", ""},
        {"telnet://[::1]:2323/", "::1", "2323", true, true, "", "", ""},
        {"telnet://me:s@[2001:db8::1]", "2001:db8::1", "telnet", true, true, "me", "s", ""},
        // The shown form of a line: user@host:port, opened again under that name.
        {"bob@localhost:2323", "localhost", "2323", false, false, "bob", "", ""},
        {"bob@[::1]:2323", "::1", "2323", false, true, "bob", "", ""},
        {"bob@telnet:23", "telnet", "23", false, false, "bob", "", ""},
    };
    for (const auto &c : cases) {
        // A new host_parts for each row, so no field can carry over from the text before.
        host_parts p;
        netsplit(c.text, p);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(p.host, c.host);
        EXPECT_EQ(p.service, c.service);
        // Two service names joined by a colon count as a URL even without slashes, but
        // bob@telnet:23 does not.
        EXPECT_EQ(p.url, c.url);
        // The host comes out without brackets, so this flag is what tells [::1] from ::1.
        EXPECT_EQ(p.bracketed, c.bracketed);
        EXPECT_EQ(p.user, c.user);
        // The user ends at the first colon and later colons belong to the password: u:p:q gives u
        // and p:q.
        EXPECT_EQ(p.password, c.password);
        // A closing slash is dropped, so /x/ becomes /x and a lone / becomes empty.
        EXPECT_EQ(p.path, c.path);
    }
}

// A service of 200 digits is cut to 79 characters.
TEST(HostText, LongServiceTextsAreBounded) {
    host_parts p;
    netsplit(("h:" + std::string(200, '9')).c_str(), p);
    EXPECT_EQ(p.service.size(), 79u);
}

TEST(HostText, ShownFormsNeverHoldThePassword) {
    // The password goes together with its colon; user, host, port and path stay as they were.
    EXPECT_EQ(netnopass("telnet://bob:secret@h:23/x"), "telnet://bob@h:23/x");
    EXPECT_EQ(netnopass("telnet://bob@h"), "telnet://bob@h");
    EXPECT_EQ(netnopass("host:2323"), "host:2323");
    // Brackets keep the colons of the address apart from the one before a port.
    EXPECT_EQ(nethostshown("::1"), "[::1]");
    EXPECT_EQ(nethostshown("localhost"), "localhost");
}

// setnproto returns the protocol and also stores it in ttnproto. Names match by exact case, so
// Telnet gives NP_NONE, as does a port without a protocol of its own such as 2323.
TEST(HostText, ServicesDecideTheProtocol) {
    struct Case {
        const char *service;
        int proto;
        int ssl;
    } cases[] = {
        {"23", NP_TELNET, 0},     {"telnet", NP_TELNET, 0}, {"http", NP_RAW_SOCKET, 0},
        {"80", NP_RAW_SOCKET, 0}, {"https", NP_SSL, 1},     {"443", NP_SSL, 1},
        {"ssl-telnet", NP_TELNET, 1}, {"telnets", NP_TELNET, 1}, {"login", NP_RLOGIN, 0},
        {"klogin", NP_K5LOGIN, 0}, {"eklogin", NP_EK5LOGIN, 0}, {"tolvex", NP_TOLVEX, 0},
        {"1649", NP_TOLVEX, 0},  {"2323", NP_NONE, 0},     {"Telnet", NP_NONE, 0},
    };
    for (const auto &c : cases) {
        // Both globals are reset for each row, so a value left by the previous one, such as the 1
        // after port 443, cannot pass for this row's result.
        ssl_only_flag = 0;
        ttnproto = NP_DEFAULT;
        EXPECT_EQ(setnproto(c.service), c.proto) << c.service;
        EXPECT_EQ(ttnproto, c.proto) << c.service;
        EXPECT_EQ(ssl_only_flag, c.ssl) << c.service;
    }
    // Later tests in the same process find the defaults again.
    ssl_only_flag = 0;
    ttnproto = NP_DEFAULT;
}

}  // namespace
