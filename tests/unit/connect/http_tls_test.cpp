// https on the HTTP connection: the server's certificate checked against the test CA for
// the name asked for, straight and through a CONNECT proxy (tests/tools/httppeer.py), with
// an openssl s_server in its -WWW mode as the server.
#include "connect/http.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <string>

#include "capture.h"
#include "closedport.h"
#include "connect/tcpconn.h"
#include "core/vxstring.h"
#include "security/tls.h"
#include "tlscerts.h"

#include <gtest/gtest.h>

namespace {

using testsupport::Capture;

// Each call makes one plain TCP connect to loopback on a fresh socket and closes it again, with no
// TLS handshake. It answers only whether something is listening, which is what wait_for polls for
// after the server process is started.
bool accepting(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

TEST(HttpTls, GetsOverTlsStraightAndThroughTheProxy) {
    if (access("/usr/bin/openssl", X_OK) != 0) E2E_MISSING_PEER("openssl is not installed");
    tlscerts::Certs certs;
    ASSERT_TRUE(certs.ok()) << certs.why();
    e2e::TempDir www;
    www.write("x.txt", "over tls\n");
    const int port = e2e::held_port();
    ASSERT_GT(port, 0);
    const std::string p = std::to_string(port);
    // With exec, openssl takes over the shell's process, so no shell stays in between. The cd
    // comes first because -WWW serves files relative to the current directory, which is how /x.txt
    // finds the file written above.
    tlscerts::Peer server({"/bin/sh", "-c",
                           "cd " + www.path() + " && exec openssl s_server -quiet -WWW -accept " + p +
                               " -cert " + certs.file("localhost.pem") + " -key " +
                               certs.file("localhost-key.pem")},
                          www.file("server.log"));
    ASSERT_TRUE(tlscerts::wait_for([&] { return accepting(port); })) << server.log();
    // These are process-wide settings, so they hold for both opens below, the straight one and the
    // proxied one.
    makestr(&ssl_verify_file, certs.file("ca.pem").c_str());
    ssl_verify_flag = 1;

    e2e::TempDir d;
    Capture out;
    const int opened = http_open("localhost", p.c_str(), 1, nullptr, 0);
    // Asked for while the connection is still open, since http_close follows the GET.
    const std::string sec = http_security();
    const int got = http_get(nullptr, nullptr, nullptr, nullptr, 0, d.file("a").c_str(), "/x.txt", 0);
    http_close();
    const std::string said = out.text();
    ASSERT_EQ(opened, 0) << said;
    EXPECT_NE(sec, "NULL");
    EXPECT_EQ(got, 0) << said;
    EXPECT_EQ(d.read("a"), "over tls\n");

    // Through the proxy the certificate is still checked for the target's name.
    const std::string plog = d.file("proxy.bytes");
    tlscerts::Peer proxy({"/usr/bin/python3", e2e::source_path("tests/tools/httppeer.py"), "--proxy",
                          "--log", plog},
                         d.file("proxy.out"));
    ASSERT_TRUE(tlscerts::wait_for([&] { return proxy.log().find("PORT ") != std::string::npos; }))
        << proxy.log();
    // Adding 5 skips "PORT " itself, and the atoi below stops at the first non-digit, so later log
    // text does no harm.
    const std::string pport = proxy.log().substr(proxy.log().find("PORT ") + 5);
    makestr(&tcp_http_proxy, ("127.0.0.1:" + std::to_string(std::atoi(pport.c_str()))).c_str());
    Capture out2;
    const int opened2 = http_open("localhost", p.c_str(), 1, nullptr, 0);
    const int got2 = http_get(nullptr, nullptr, nullptr, nullptr, 0, d.file("b").c_str(), "/x.txt", 0);
    http_close();
    const std::string said2 = out2.text();
    // Cleared ahead of the assertions: ASSERT_EQ returns from the test on failure and would
    // otherwise leave the proxy set for tests that follow.
    makestr(&tcp_http_proxy, nullptr);
    ASSERT_EQ(opened2, 0) << said2;
    EXPECT_EQ(got2, 0) << said2;
    EXPECT_EQ(d.read("b"), "over tls\n");
    // Searching backwards from position 0 can match only at the start, so this checks that the log
    // begins with the CONNECT line.
    EXPECT_EQ(tlscerts::slurp(plog).rfind("CONNECT localhost:" + p + " HTTP/1.1\r\n", 0), 0u)
        << tlscerts::slurp(plog);
}

}  // namespace
