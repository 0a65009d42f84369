// The HTTP command typed at the service daemon's prompt: refused, and nothing reaches the
// web server it names.
#include "httpservers.h"
#include "ztvd_env.h"

namespace {

using ztvd::Conn;
using ztvd::Ztvd;

TEST(HttpDaemon, TheCommandIsRefusedAtTheServicePrompt) {
    std::string why = Ztvd::skip_reason();
    // Each missing prerequisite is handled before anything is started, so neither server is
    // launched in vain.
    if (!why.empty()) E2E_MISSING_PEER(why);
    why = httpsrv::Nginx::skip_reason();
    if (!why.empty()) E2E_MISSING_PEER(why);
    httpsrv::Nginx web;
    ASSERT_TRUE(web.start(why)) << why;
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the daemon sees a command.
    std::ofstream(web.root() + "/f.txt") << "not for the daemon\n";
    Ztvd env;
    ASSERT_TRUE(env.start(why)) << why;
    const ztvd::Account &u = env.users["user"];
    Conn c(env.port);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.expect("Username: "));
    c.line(u.name);
    ASSERT_TRUE(c.expect("Password: "));
    c.line(u.password);
    ASSERT_TRUE(c.expect("ZTVD>")) << c.output();
    const std::string port = std::to_string(web.port);
    // The last element is spelled as std::string because a braced list mixing strings and a bare
    // literal would not deduce one type for the loop.
    for (const std::string &cmd : {"http get http://127.0.0.1:" + port + "/f.txt",
                                   "http open 127.0.0.1 " + port, std::string("http get /f.txt")}) {
        c.line(cmd);
        EXPECT_TRUE(c.expect("?The HTTP command may not be used from the ZTV\r\n")) << cmd << "\n" << c.output();
        ASSERT_TRUE(c.expect("ZTVD>")) << c.output();
    }
    // The typed text holds no "[0]", so a match can come only from the evaluated variable, not
    // from an echo of the command.
    c.line("echo [\\v(http_connected)]");
    EXPECT_TRUE(c.expect("[0]")) << c.output();
    c.line("exit");
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(web.requests().empty()) << web.requests().front();
    EXPECT_EQ(access((u.home + "/f.txt").c_str(), F_OK), -1) << "a file was fetched";
}

}  // namespace
