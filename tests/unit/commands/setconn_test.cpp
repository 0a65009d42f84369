// The connection SET parameters after their keyword: NETWORK, TCP and the directory lists.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "commands/setconn.h"
#include "connect/netdir.h"
#include "connect/netlookup.h"
#include "connect/tcpconn.h"
#include "core/keywords.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/lexer.h"
#include "protocol/sendfile.h"
#include "ptydriver.h"

namespace {

// What a handler returned, together with everything it wrote to standard output.
struct Said {
    int rc;
    std::string out;
};

// Runs a handler on the rest of a command, capturing what it prints.
Said run(int (*handler)(int, int), const std::string &text) {
    cmini(0);
    // The newline ends the command for the parser. Text that does not fit in CMDBUFL would be cut
    // and lose that newline, so long test commands have to stay below it.
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", text.c_str());
    cmres();
    // Empties the stdio buffer before descriptor 1 is redirected; otherwise earlier output would
    // land in the capture file.
    std::fflush(stdout);
    std::FILE *f = std::tmpfile();
    int saved = dup(1);
    dup2(fileno(f), 1);
    int rc = handler(0, 0);
    // Flushed while descriptor 1 still points at the file. After the switch back, buffered text
    // would go to the real output and be missing from the result.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    // The duplicated descriptor shares its file offset with f, so after the handler's output the
    // position is at the end and reading would find nothing.
    std::rewind(f);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return {rc, out};
}

class SetConn : public ::testing::Test {
  protected:
    // Puts the globals the handlers read into a known state: network type 1, which is TCP/IP,
    // external commands allowed and the service lock off.
    void SetUp() override {
        cmdini();
        nettype = 1;
        nopush = 0;
        ztvdcf = 0;
    }
    void TearDown() override {
        nettype = 1;
        nopush = 0;
        ztvdcf = 0;
        // Only the counts are reset, here and for ngetpath; the array entries themselves are not
        // touched.
        nnetdir = 0;
        ngetpath = 0;
    }
};

TEST(SetConnTables, SortedAndUnique) {
    struct {
        const keyword_entry *t;
        int n;
    } tables[] = {{netkey, nnetkey}, {tcpopt, ntcpopt}};
    for (const auto &tb : tables)
        for (int i = 1; i < tb.n; i++) EXPECT_LT(strcasecmp(tb.t[i - 1].word, tb.t[i].word), 0);
}

TEST_F(SetConn, NetworkTypes) {
    struct Case {
        const char *text;
        // type is the value nettype must hold afterwards. For the refused keyword that is the 1 it
        // was reset to before the command.
        int rc, type;
        const char *said;
    } cases[] = {
        {"pipe", 1, 11, ""},
        {"type pseudoterminal", 1, 15, ""},
        {"type", 1, 1, ""},   // the default is tcp/ip
        {"tcp/ip", 1, 1, ""},
        {"carrier-pigeon", -9, 1, "?No keywords match: \"carrier-pigeon\"\n"},
    };
    for (const auto &c : cases) {
        nettype = 1;
        Said s = run(setnetcmd, c.text);
        EXPECT_EQ(s.rc, c.rc) << c.text;
        EXPECT_EQ(nettype, c.type) << c.text;
        EXPECT_EQ(s.out, c.said) << c.text;
    }
    // With nopush set, the types that run an external command are refused, whether named directly
    // or after TYPE, and nettype stays at 1.
    nopush = 1;
    for (const char *t : {"pipe", "command", "type pty"}) {
        Said s = run(setnetcmd, t);
        EXPECT_EQ(s.rc, -9) << t;
        EXPECT_EQ(s.out, "\n?Sorry, access to external commands is disabled\n") << t;
        EXPECT_EQ(nettype, 1) << t;
    }
}

TEST_F(SetConn, TcpValuesAreKeptWithoutAConnection) {
    // Stops the test if a connection is open, since the checks below are about values that are
    // only stored.
    ASSERT_EQ(ttyfd, -1);
    // The restore at the end goes by index, so the order here and there must stay the same.
    int saved[] = {tcp_nodelay, tcp_keepalive, tcp_sendbuf, tcp_recvbuf, tcp_linger,
                   tcp_linger_tmo, tcp_rdns, tcp_dns_srv};
    EXPECT_EQ(run(settcpcmd, "nodelay").rc, 1);
    EXPECT_EQ(tcp_nodelay, 0) << "NODELAY's default is off";
    EXPECT_EQ(run(settcpcmd, "nodelay on").rc, 1);
    EXPECT_EQ(tcp_nodelay, 1);
    // NAGLE is the inverse of NODELAY and shares its variable: NAGLE ON turns the 1 from the line
    // before into 0.
    EXPECT_EQ(run(settcpcmd, "nagle on").rc, 1);
    EXPECT_EQ(tcp_nodelay, 0);
    EXPECT_EQ(run(settcpcmd, "keepalive off").rc, 1);
    EXPECT_EQ(tcp_keepalive, 0);
    EXPECT_EQ(run(settcpcmd, "sendbuf").rc, 1);
    EXPECT_EQ(tcp_sendbuf, 8192);
    // 52248 is the limit itself and still accepted. The 60000 that follows is refused with -9
    // although its message is worded as a warning, and the old size stays.
    EXPECT_EQ(run(settcpcmd, "recvbuf 52248").rc, 1);
    EXPECT_EQ(tcp_recvbuf, 52248);
    Said big = run(settcpcmd, "recvbuf 60000");
    EXPECT_EQ(big.rc, -9);
    EXPECT_EQ(big.out, "?Warning: receive buffers larger than 52248 bytes\n"
                       " may not be understood by all hosts.  Performance\n"
                       " may suffer.\n");
    EXPECT_EQ(tcp_recvbuf, 52248);
    EXPECT_EQ(run(settcpcmd, "linger on 25").rc, 1);
    EXPECT_EQ(tcp_linger, 1);
    EXPECT_EQ(tcp_linger_tmo, 25);
    // Turning LINGER off also resets the timeout, here from 25 to 0.
    EXPECT_EQ(run(settcpcmd, "linger off").rc, 1);
    EXPECT_EQ(tcp_linger_tmo, 0);
    // Without a value the lookup mode becomes 2, a third state beside the 0 that OFF gives further
    // down.
    EXPECT_EQ(run(settcpcmd, "reverse-dns-lookup").rc, 1);
    EXPECT_EQ(tcp_rdns, 2);
    EXPECT_EQ(run(settcpcmd, "dns-service-records on").rc, 1);
    EXPECT_EQ(tcp_dns_srv, 1);
    EXPECT_EQ(run(settcpcmd, "address 127.0.0.2").rc, 1);
    EXPECT_STREQ(tcp_address, "127.0.0.2");
    EXPECT_EQ(run(settcpcmd, "address").rc, 1);
    EXPECT_EQ(tcp_address, nullptr);
    // The switches come before the host, and user and password are stored apart from it. Switches
    // without a host are refused, as the next command shows.
    EXPECT_EQ(run(settcpcmd, "http-proxy /user:u /password:p proxy.example:3128").rc, 1);
    EXPECT_STREQ(tcp_http_proxy, "proxy.example:3128");
    EXPECT_STREQ(tcp_http_proxy_user, "u");
    EXPECT_STREQ(tcp_http_proxy_pwd, "p");
    EXPECT_EQ(run(settcpcmd, "http-proxy /user:u").out, "?Hostname required\n");
    // The braces pass an empty word, which differs from leaving the host out: it is accepted and
    // clears the user along with the proxy.
    EXPECT_EQ(run(settcpcmd, "http-proxy {}").rc, 1);
    EXPECT_EQ(tcp_http_proxy, nullptr) << "an empty host means none";
    EXPECT_EQ(tcp_http_proxy_user, nullptr);

    // Locked once the service configuration has run, except the lookups.
    ztvdcf = 1;
    // Preset to 1 so the check below proves that the refusal itself clears it. The handler returns
    // 0 here, not the -9 of a parse error.
    success = 1;
    EXPECT_EQ(run(settcpcmd, "nodelay on").rc, 0);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(tcp_nodelay, 0);
    EXPECT_EQ(run(settcpcmd, "reverse-dns-lookup off").rc, 1);
    EXPECT_EQ(tcp_rdns, 0);
    tcp_nodelay = saved[0];
    tcp_keepalive = saved[1];
    tcp_sendbuf = saved[2];
    tcp_recvbuf = saved[3];
    tcp_linger = saved[4];
    tcp_linger_tmo = saved[5];
    tcp_rdns = saved[6];
    tcp_dns_srv = saved[7];
}

TEST_F(SetConn, DirectoryListsReplaceTheOldOneOnlyWhenWhole) {
    e2e::TempDir d;
    for (const char *n : {"a.dir", "b.dir"}) d.write(n, "x tcp/ip h\n");
    Said s = run(setnetcmd, "directory " + d.file("a.dir") + " " + d.file("b.dir"));
    EXPECT_EQ(s.rc, 1) << s.out;
    // An ASSERT, because netdir[1] is read next and is only meaningful with two entries.
    ASSERT_EQ(nnetdir, 2);
    EXPECT_EQ(std::string(netdir[1]), d.file("b.dir"));

    std::string many = "directory";
    // One more than the limit of 32. The same file is named each time, so repeats count towards
    // the limit.
    for (int i = 0; i < 33; i++) many += " " + d.file("a.dir");
    s = run(setnetcmd, many);
    EXPECT_EQ(s.rc, -9);
    EXPECT_EQ(s.out, "?Too many directories - 32 max\n");
    EXPECT_EQ(nnetdir, 2) << "the list in use stays";
    s = run(setnetcmd, "directory " + d.file("*.dir"));
    EXPECT_EQ(s.out, "?Wildcards not allowed\n");
    EXPECT_EQ(nnetdir, 2);

    // The server's GET path: directories, each ending in the separator.
    myindex = getsysix("U1");
    mkdir(d.file("sub").c_str(), 0755);
    // parsdir takes a single argument, so a lambda adapts it to the handler signature; 2 makes it
    // fill getpath. The first directory is given without a separator and gains one, the second
    // already ends in one and is not given another.
    Said g = run([](int, int) { return parsdir(2); }, d.path() + " " + d.file("sub/"));
    EXPECT_EQ(g.rc, 1) << g.out;
    ASSERT_EQ(ngetpath, 2);
    EXPECT_EQ(std::string(getpath[0]), d.path() + "/");
    EXPECT_EQ(std::string(getpath[1]), d.file("sub/"));
    // A plain file is refused as a directory, and the two entries already in the path survive the
    // failed command.
    g = run([](int, int) { return parsdir(2); }, d.file("a.dir"));
    EXPECT_EQ(g.rc, -9);
    EXPECT_EQ(ngetpath, 2);
}

}  // namespace
