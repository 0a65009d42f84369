// The HTTP client below the command: the reply reader on buffers (heads, lengths, chunks,
// trailers, interim heads, limits), the status and date converters, the chunk-size reader
// and the byte reader's time limits on a socket, the requests on a socket pair (the bytes
// sent, refusals of line breaks, failures of the body), and the CONNECT exchange.
#include "connect/http.h"
#include "connect/httpread.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "capture.h"
#include "connect/tcpconn.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "interp/variables.h"
#include "protocol/xferfile.h"
#include "ptydriver.h"

#include <gtest/gtest.h>

namespace {

using testsupport::Capture;

// A body sink that keeps what it is given. put is static because http_sink holds a plain function
// and a context pointer, and the object itself travels as that context.
struct collect {
    std::string got;
    static int put(void *ctx, const char *b, int n) {
        // Appending by length keeps zero bytes, which a C string would end at.
        static_cast<collect *>(ctx)->got.append(b, n);
        return 0;
    }
};

struct reply_case {
    const char *name;
    std::string in;
    // With any result but HR_OK the body fields of the row are not compared.
    int head;          // http_readhead's result
    int code;
    int body;          // http_readbody's result (when the head was read)
    std::string data;  // the body bytes delivered
    // True when the reply says Connection: close, even in the trailer after the last chunk, and
    // when the body has no length and runs to the end of the connection.
    bool closeconn;
};

TEST(HttpReader, RepliesTable) {
    // One character more than HTTP_LINEMAX before the header name is even counted.
    const std::string big(HTTP_LINEMAX + 1, 'x');
    // Each padding line adds 509 bytes, and lines are added until the head is larger than
    // HTTP_HEADMAX, so the limit is passed before the blank line that would end the head.
    std::string huge = "HTTP/1.1 200 OK\r\n";
    while (huge.size() <= HTTP_HEADMAX) huge += "X-Pad: " + std::string(500, 'y') + "\r\n";
    huge += "\r\n";
    // HR_BAD is a malformed reply, HR_LOST one that stops too soon. A length of 5000000000 is
    // accepted and then lost after 3 bytes, while 99999999999999999999 does not fit in 64 bits and
    // is bad. The overlong size line is 29 zeros and a 5, so its value would be fine and its 30
    // characters alone get it refused. Two equal lengths pass, two different ones do not.
    const reply_case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", HR_OK, 200, HR_OK,
         "hello", false},
        {"lower-case names", "HTTP/1.1 200 OK\r\ncontent-length:  3 \r\n\r\nabc", HR_OK, 200,
         HR_OK, "abc", false},
        {"chunks, extension, trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=value\r\nhello\r\n"
         "3\r\nabc\r\n0\r\nConnection: close\r\n\r\n",
         HR_OK, 200, HR_OK, "helloabc", true},
        {"length ignored with chunks",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n"
         "2\r\nab\r\n0\r\n\r\n",
         HR_OK, 200, HR_OK, "ab", false},
        {"interim head skipped",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", HR_OK,
         201, HR_OK, "ok", false},
        {"to the close", "HTTP/1.0 200 OK\r\n\r\nall of it", HR_OK, 200, HR_OK, "all of it", true},
        {"no body for 204", "HTTP/1.1 204 No Content\r\n\r\n", HR_OK, 204, HR_OK, "", false},
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", HR_OK, 200, HR_LOST,
         "abcd", false},
        {"same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok",
         HR_OK, 200, HR_OK, "ok", false},
        {"64-bit length", "HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\nabc", HR_OK, 200,
         HR_LOST, "abc", false},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", HR_BAD, 200, 0, "",
         false},
        {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n", HR_BAD, 200, 0,
         "", false},
        {"length overflows",
         "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", HR_BAD, 200, 0, "",
         false},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\n",
         HR_BAD, 200, 0, "", false},
        {"chunk size not hex",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", HR_OK,
         200, HR_BAD, "", false},
        {"chunk size line too long",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(29, '0') +
             "5\r\nhello\r\n0\r\n\r\n",
         HR_OK, 200, HR_BAD, "", false},
        {"chunk without CR LF",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY0\r\n\r\n", HR_OK, 200,
         HR_BAD, "ab", false},
        {"short chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\nabc", HR_OK,
         200, HR_LOST, "abc", false},
        {"no final chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n",
         HR_OK, 200, HR_LOST, "ab", false},
        {"line too long", "HTTP/1.1 200 OK\r\nX-Long: " + big + "\r\n\r\n", HR_BAD, 200, 0, "",
         false},
        {"head too long", huge, HR_BAD, 200, 0, "", false},
        {"head cut off", "HTTP/1.1 200 OK\r\nContent-Len", HR_LOST, 200, 0, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The source made by src() reads through this buffer and moves its position, so b has to
        // live as long as s.
        http_bufsrc b {c.in.data(), c.in.size()};
        http_src s = b.src();
        http_reply r;
        collect got;
        http_sink sink {collect::put, &got};
        Capture out;
        const int head = http_readhead(s, r);
        // The body is read only after a good head and only where one is due. The 204 row expects
        // HR_OK and gets the plain 0 from here, which works because HR_OK is 0.
        const int body = head == HR_OK && http_hasbody(r, "GET") ? http_readbody(s, r, sink) : 0;
        // The text is taken before the checks so that each failure can quote it.
        const std::string said = out.text();
        ASSERT_EQ(head, c.head) << said;
        // The code is known as soon as the status line is read, so it is 200 even in rows where a
        // later header is refused.
        EXPECT_EQ(r.code, c.code);
        if (c.head != HR_OK) {
            // Only a malformed head has to print a message starting with a question mark; for a
            // head that is cut off the row asks for none.
            if (c.head == HR_BAD) {
                EXPECT_EQ(said.rfind("?", 0), 0u) << said;
            }
            continue;
        }
        EXPECT_EQ(body, c.body) << said;
        // Bytes delivered before a failure count too: the short body hands over abcd and then
        // reports HR_LOST.
        EXPECT_EQ(got.got, c.data);
        EXPECT_EQ(r.closeconn, c.closeconn);
        if (c.body != HR_OK) {
            EXPECT_EQ(said.rfind("?", 0), 0u) << said;
        }
    }
}

// The reply is filled in by hand, with no source behind it. The same 200 has a body for GET and
// none for HEAD, so the method matters as well as the code.
TEST(HttpReader, NoBodyAfterHeadOr304) {
    http_reply r;
    r.seen = true;
    r.status = "200 OK";
    r.code = 200;
    EXPECT_FALSE(http_hasbody(r, "HEAD"));
    EXPECT_TRUE(http_hasbody(r, "GET"));
    r.status = "304 Not Modified";
    r.code = 304;
    EXPECT_FALSE(http_hasbody(r, "GET"));
}

// http_proxyreply skips interim heads and prints the header lines of the final one. It returns 0
// for a 200, -1 for a refusal or a line that is no status, and HR_LOST when the head breaks off.
TEST(HttpReader, ProxyReplies) {
    struct {
        const char *in;
        // errnum is the status the proxy gave. It is 200 even for the head that breaks off, and 0
        // when no status could be read.
        int result, errnum;
        // Control bytes from the proxy are shown in caret form, as byte 1 in the 403 reason
        // becomes ^A.
        const char *shown;
    } cases[] = {
        {"HTTP/1.1 200 Connection established\r\nProxy-agent: p\r\n\r\nTUNNEL", 0, 200,
         "Proxy-agent: p\n\n"},
        {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", -1, 407,
         "Failure: Server reports 407 Proxy Authentication Required\n\n"},
        {"HTTP/1.1 100 Wait\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", 0, 200, "\n\n"},
        {"HTTP/1.1 403 No\x01Way\r\n\r\n", -1, 403, "Failure: Server reports 403 No^AWay\n\n"},
        {"garbage\r\n\r\n", -1, 0, "garbage\n\n"},
        {"HTTP/1.1 200 OK\r\n", HR_LOST, 200, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        // Cleared for each row; otherwise the garbage row, which expects 0, could see the 403 of
        // the row before.
        tcp_http_proxy_errno = 0;
        http_bufsrc b {c.in, std::strlen(c.in)};
        http_src s = b.src();
        Capture out;
        const int r = http_proxyreply(s, nullptr);
        EXPECT_EQ(out.text(), c.shown);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(tcp_http_proxy_errno, c.errnum);
        if (c.result == 0) {
            // b.at is the first byte not yet read. What follows the proxy's head belongs to the
            // caller's tunnel, so the reader has to stop exactly after the blank line.
            EXPECT_EQ(std::string(c.in + b.at), std::strstr(c.in, "TUNNEL") ? "TUNNEL" : "")
                << "no byte of the tunnel is taken";
        }
    }
}

// http_set_code_reply leaves its results in the globals http_code and http_reply_str. A first word
// that is not a number gives code 0 but the reason after it is still kept, and a run of blanks
// counts as one separator.
TEST(HttpReader, StatusText) {
    struct {
        const char *in;
        int code;
        const char *reason;
    } cases[] = {
        {"404 Not Found", 404, "Not Found"},
        {"200   OK", 200, "OK"},
        {"301", 301, ""},
        {"abc def", 0, "def"},
        {"abcdefghijklmnopqrstuvwxyz rest", 0, "rest"},
        {"", 0, ""},
    };
    for (const auto &c : cases) {
        http_set_code_reply(c.in);
        EXPECT_EQ(http_code, c.code) << c.in;
        EXPECT_STREQ(http_reply_str, c.reason) << c.in;
    }
    const std::string longreason = "200 " + std::string(3000, 'r');
    http_set_code_reply(longreason.c_str());
    // An overlong reason is cut to fill the buffer, with the last byte left for the terminator.
    EXPECT_EQ(std::strlen(http_reply_str), sizeof http_reply_str - 1);
}

TEST(HttpReader, Dates) {
    // The zone is fixed so that the expected seconds do not depend on the machine, and tzset makes
    // the C library take the new value. The setting stays for the rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    struct {
        const char *in;
        // 0 stands for text that is no date. The row one second after the epoch shows that the
        // smallest real time is still told apart from it.
        time_t t;
    } cases[] = {
        {"Sat, 03 Feb 2001 04:05:06 GMT", 981173106},
        {"Thu, 01 Jan 1970 00:00:01 GMT", 1},
        {"no comma here", 0},
        {"Mon,", 0},
        {"Mon, not a date at all", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(http_date(c.in), c.t) << c.in;
    const char *now = http_now();
    // The form has a fixed width: weekday, date and time take 26 characters, then GMT makes 29.
    EXPECT_EQ(std::strlen(now), 29u) << now;
    EXPECT_STREQ(now + 26, "GMT");
    // Reading back what http_now wrote gives the current time; two seconds are allowed for the
    // clock moving on between the calls.
    EXPECT_LE(std::abs(static_cast<long>(http_date(now) - time(nullptr))), 2L) << now;
}

TEST(HttpReader, PathAndCleanText) {
    // Blanks and control bytes become %XX with upper-case digits. A percent sign is left alone, so
    // a path that is already encoded is not encoded twice.
    EXPECT_EQ(http_pathenc("/a b\tc\x7f/d%20"), "/a%20b%09c%7F/d%20");
    EXPECT_TRUE(http_clean("Mozilla"));
    // A null pointer counts as clean, so optional arguments can be checked without a test of their
    // own.
    EXPECT_TRUE(http_clean(nullptr));
    EXPECT_FALSE(http_clean("a\rb"));
    EXPECT_FALSE(http_clean("a\nb"));
    // Escape becomes ^[ and delete ^?, so text from a server cannot drive the terminal it is shown
    // on.
    EXPECT_EQ(http_visible("a\x1b[2Jb\x7f"), "a^[[2Jb^?");
}

// ---- on a socket ------------------------------------------------------------------------

// The far end of the HTTP connection: httpfd is one end of a socket pair.
class HttpSocket : public ::testing::Test {
  protected:
    // -1 means closed. A test that closes this end itself has to set it back, or TearDown would
    // close the number a second time.
    int peer = -1;
    // The connection is set up by hand instead of through http_open: the client only needs its
    // descriptor in httpfd and the host text it sends in the Host line.
    void SetUp() override {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        httpfd = sv[0];
        peer = sv[1];
        vxstrncpy_host("h.example:80");
    }
    void TearDown() override {
        // Closes whatever httpfd holds now, so a test that closes that descriptor itself sets
        // httpfd to -1 first.
        http_close();
        if (peer >= 0) close(peer);
    }
    static void vxstrncpy_host(const char *s) {
        // strncpy fills the rest of the field with zeros, so nothing of a longer, earlier host is
        // left.
        std::strncpy(http_host_port, s, sizeof http_host_port - 1);
    }
    // Replies are written before the client call that reads them, because one thread plays both
    // ends. They wait in the socket's buffer and have to be small enough to fit there.
    void say(const std::string &s) const { ASSERT_EQ(write(peer, s.data(), s.size()), (ssize_t)s.size()); }
    // What the client sent so far.
    std::string heard() const {
        std::string got;
        char buf[65536];
        pollfd pf {peer, POLLIN, 0};
        // Ends after 100 ms without new bytes or when the far end is closed, so hearing nothing on
        // an open connection costs 100 ms.
        while (poll(&pf, 1, 100) > 0) {
            ssize_t n = read(peer, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, n);
        }
        return got;
    }
};

TEST_F(HttpSocket, ChunkSizeLines) {
    // The first line is hex 1a with an extension, thus 26; the second is hex 10 with leading
    // zeros, thus 16; the third is too long to be a size.
    say("1a;name=value\r\n00000010\r\n" + std::string(30, '1') + "\r\n");
    long n[3];
    {
        Capture out;
        for (long &x : n) x = http_get_chunk_len();
    }
    EXPECT_EQ(n[0], 26);
    EXPECT_EQ(n[1], 16);
    EXPECT_EQ(n[2], 0) << "a 30-character line ends the body";
}

TEST_F(HttpSocket, ByteReaderTimes) {
    auto t0 = std::chrono::steady_clock::now();
    // A negative limit is in milliseconds. The result -1 means that time ran out, -2 that the
    // connection is lost.
    EXPECT_EQ(http_inc(-250), -1);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - t0)
                  .count();
    // The lower bound leaves 10 ms for coarse timers. The upper one is wide for a busy machine,
    // yet would still catch 250 being taken as seconds.
    EXPECT_GE(ms, 240);
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(httpfd != -1, true) << "a timeout leaves the connection open";
    say("AB");
    EXPECT_EQ(http_inc(1), 'A');
    EXPECT_EQ(http_inc(-100), 'B');
    // Closing the far end makes the next read find the end of the connection.
    close(peer);
    peer = -1;
    EXPECT_EQ(http_inc(1), -2);
    EXPECT_EQ(httpfd, -1) << "a lost connection is closed";
    // With httpfd already -1 the reader gives the same -2 again, while sending reports -1.
    EXPECT_EQ(http_inc(1), -2);
    EXPECT_EQ(http_tol("x", 1), -1);
}

// The server's Date becomes the file's access time and Last-Modified its modification time, here
// one day or 86400 seconds earlier.
TEST_F(HttpSocket, GetWritesFileWithServerTimes) {
    e2e::TempDir d;
    const std::string f = d.file("page.html");
    // The reply is queued first because http_get sends its request and waits for the answer in a
    // single call.
    say("HTTP/1.1 200 OK\r\nDate: Sat, 03 Feb 2001 04:05:06 GMT\r\n"
        "Last-Modified: Fri, 02 Feb 2001 04:05:06 GMT\r\nContent-Length: 6\r\n\r\nhello\n");
    Capture out;
    const int rc = http_get("probe", nullptr, nullptr, nullptr, 0, f.c_str(), "/a b", 0);
    const std::string said = out.text();
    ASSERT_EQ(rc, 0) << said;
    // The whole request is compared, so an extra header would fail. The path goes out encoded, and
    // the User-agent line is there because a name was given.
    EXPECT_EQ(heard(), "GET /a%20b HTTP/1.1\r\nHost: h.example:80\r\nUser-agent: probe\r\n\r\n");
    struct stat st {};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_atime, 981173106);
    EXPECT_EQ(st.st_mtime, 981173106 - 86400);
    EXPECT_EQ(d.read("page.html"), "hello\n");
    EXPECT_NE(httpfd, -1) << "a keep-alive connection stays open";
}

TEST_F(HttpSocket, FailingStatusWritesNoFile) {
    e2e::TempDir d;
    say("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno\n");
    Capture out;
    const int rc = http_get(nullptr, nullptr, nullptr, nullptr, 0, d.file("x").c_str(), "/x", 0);
    // The exact match also shows that the body of the failed reply is not printed.
    EXPECT_EQ(out.text(), "Failure: Server reports 404 Not Found\n");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(http_code, 404);
    EXPECT_NE(access(d.file("x").c_str(), F_OK), 0);
    EXPECT_NE(httpfd, -1) << "the body was read: the connection can go on";
}

TEST_F(HttpSocket, ShortBodyFailsAndCloses) {
    e2e::TempDir d;
    say("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd");
    // Ends only the sending direction: the client sees the end after 4 of 10 bytes, while peer
    // stays open for TearDown.
    shutdown(peer, SHUT_WR);
    // keep decides what happens to an incomplete file; 0 discards it. It is global, so it is put
    // back right after the call.
    const int savedkeep = keep;
    keep = 0;
    Capture out;
    const int rc = http_get(nullptr, nullptr, nullptr, nullptr, 0, d.file("x").c_str(), "/x", 0);
    keep = savedkeep;
    const std::string said = out.text();
    EXPECT_EQ(rc, -1);
    EXPECT_NE(said.find("?HTTP reply body ended early"), std::string::npos) << said;
    // After a body that ended early there is no place where a next reply could start, so the
    // connection is not kept.
    EXPECT_EQ(httpfd, -1);
    EXPECT_NE(access(d.file("x").c_str(), F_OK), 0) << "SET FILE INCOMPLETE DISCARD";
}

// Each call hides a line break in another argument: path, agent, header list, user, content type,
// then the agent and the target of a CONNECT. Sent as they are, these would add header lines to
// the request.
TEST_F(HttpSocket, LineBreaksRefusedBeforeSending) {
    char hdr[] = "X-A: 1\r\nX-Injected: 2";
    char *hdrs[] = {hdr, nullptr};
    e2e::TempDir d;
    // The file exists, so the PUT below is refused for its content type and not for a missing
    // file.
    d.write("f", "x");
    Capture out;
    const int rc[] = {
        http_get(nullptr, nullptr, nullptr, nullptr, 0, nullptr, "/a\r\nX: y", 0),
        http_get("a\nb", nullptr, nullptr, nullptr, 0, nullptr, "/a", 0),
        http_get(nullptr, hdrs, nullptr, nullptr, 0, nullptr, "/a", 0),
        http_get(nullptr, nullptr, "u\r\n", "p", 0, nullptr, "/a", 0),
        http_put(nullptr, nullptr, "text/plain\r\nX: 1", nullptr, nullptr, 0, d.file("f").c_str(),
                 "/a", nullptr, 0),
        http_connect(httpfd, "a\rb", nullptr, nullptr, nullptr, 0, "h:1"),
        http_connect(httpfd, nullptr, nullptr, nullptr, nullptr, 0, "h:1\r\nX: y"),
    };
    const std::string said = out.text();
    for (int r : rc) EXPECT_EQ(r, -1);
    EXPECT_NE(httpfd, -1) << "a refusal before sending keeps the connection";
    // All calls share one connection, so this one look covers every refusal.
    EXPECT_EQ(heard(), "") << "nothing may be sent";
    EXPECT_EQ(said.rfind("?", 0), 0u) << said;
}

TEST_F(HttpSocket, PutSendsLengthAndExactBody) {
    e2e::TempDir d;
    std::string data;
    // The alphabet repeats every 26 bytes, so a block that is lost, doubled or out of place
    // changes the data.
    for (int i = 0; i < 2500; i++) data += static_cast<char>('a' + i % 26);
    d.write("report.txt", data);
    // The interim 100 is passed over; the code and the saved reply come from the 201.
    say("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 3\r\n\r\nok\n");
    Capture out;
    const int rc = http_put(nullptr, nullptr, "text/HTML", "u", "p", 0,
                            d.file("report.txt").c_str(), "/report.txt", d.file("reply").c_str(), 0);
    const std::string said = out.text();
    ASSERT_EQ(rc, 0) << said;
    const std::string got = heard();
    const size_t end = got.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    // Keeps the CR LF of the last header, so that line can be matched with its ending like the
    // others. The body starts at end + 4, after the blank line.
    const std::string head = got.substr(0, end + 2);
    // The Date value changes with each run, so the head is checked up to it and again from the
    // Host line on.
    EXPECT_EQ(head.rfind("PUT /report.txt HTTP/1.1\r\nDate: ", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nHost: h.example:80\r\nAuthorization: Basic dTpw\r\n"
                        "Content-type: text/HTML\r\nContent-length: 2500\r\n"),
              std::string::npos)
        << head;
    EXPECT_EQ(got.substr(end + 4), data);
    EXPECT_EQ(d.read("reply"), "ok\n");
    EXPECT_EQ(http_code, 201);
}

TEST_F(HttpSocket, HeadFileInCrLfLinesAndArray) {
    e2e::TempDir d;
    // The length of 99 describes a body that never comes after HEAD; trying to read it would not
    // end well here, since no such bytes follow.
    say("HTTP/1.1 200 OK\r\nServer: t\r\nContent-Length: 99\r\n\r\n");
    Capture out;
    const int rc = http_head(nullptr, nullptr, nullptr, nullptr, 'q', d.file("p.head").c_str(), "/p", 1);
    EXPECT_EQ(out.text(), "Server: t\r\nContent-Length: 99\r\n\r\n");
    ASSERT_EQ(rc, 0);
    // The file holds the headers and the closing blank line but not the status line, which only
    // the array has, as its first element.
    EXPECT_EQ(d.read("p.head"), "Server: t\r\nContent-Length: 99\r\n\r\n");
    // The array is found by its letter. Index and size are asserted before use, because elements 1
    // to 3 are read directly below.
    const int x = arrayatoi('q');
    ASSERT_GE(x, 0);
    ASSERT_EQ(a_dim[x], 3);
    EXPECT_STREQ(a_ptr[x][1], "HTTP/1.1 200 OK");
    EXPECT_STREQ(a_ptr[x][3], "Content-Length: 99");
    EXPECT_NE(httpfd, -1) << "no body is read after HEAD";
}

TEST_F(HttpSocket, ConnectLeavesTunnelBytes) {
    // The proxy's end here is httpfd's peer; the tunnel is made on peer's partner.
    const int fd = httpfd;
    // The descriptor is handed over as an argument and closed below, so httpfd must not name it
    // when TearDown runs.
    httpfd = -1;
    // Head and tunnel bytes arrive together, so a reader that took more than the head would
    // swallow the start of the tunnel.
    say("HTTP/1.1 200 Connection established\r\n\r\nTUNNEL");
    Capture out;
    const int rc = http_connect(fd, "Tolvex", nullptr, "user", "pass", 0, "127.0.0.1:21");
    const std::string said = out.text();
    ASSERT_EQ(rc, 0) << said;
    // Zeroed and larger than the 6 bytes read, so the text is terminated for the comparison.
    char buf[16] = {};
    ASSERT_EQ(read(fd, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "TUNNEL");
    // With this end closed, heard() meets the end of the data and need not wait out its 100 ms.
    close(fd);
    const std::string req = heard();
    EXPECT_EQ(req.rfind("CONNECT 127.0.0.1:21 HTTP/1.1\r\nDate: ", 0), 0u) << req;
    EXPECT_NE(req.find("\r\nUser-agent: Tolvex\r\nProxy-authorization: Basic dXNlcjpwYXNz\r\n"),
              std::string::npos)
        << req;
    EXPECT_EQ(req.substr(req.size() - 4), "\r\n\r\n");
}

// With the debug log on, the credentials of a request and of a CONNECT leave no trace.
TEST_F(HttpSocket, CredentialsStayOutOfTheDebugLog) {
    e2e::TempDir d;
    const std::string log = d.file("debug.log");
    ASSERT_GT(debopn(log.c_str(), 0), 0);
    // A length of 0 leaves the connection exactly at the start of the next reply, which the
    // CONNECT below reads.
    say("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    Capture out;
    const int got = http_get(nullptr, nullptr, "someone", "Sesame-77", 0, nullptr, "/", 0);
    // The same socket serves both requests; httpfd is set aside for the CONNECT and put back so
    // that TearDown closes it.
    const int fd = httpfd;
    httpfd = -1;
    say("HTTP/1.1 200 OK\r\n\r\n");
    const int tunnel = http_connect(fd, nullptr, nullptr, "someone", "Sesame-77", 0, "t:1");
    httpfd = fd;
    // The log is closed before it is read back, so nothing is still waiting in a buffer.
    doclslog(0);
    const std::string said = out.text();
    EXPECT_EQ(got, 0) << said;
    EXPECT_EQ(tunnel, 0) << said;
    const std::string logged = d.read("debug.log");
    // Without this check an empty log would pass the searches below.
    EXPECT_NE(logged.find("GET /"), std::string::npos) << "the log was written";
    // Even the scheme word Basic has to be missing, so hiding only the value after it would not be
    // enough.
    for (const char *secret : {"Sesame-77", "c23yOB8bQIjCRYFliTQqNsl", "Basic"})
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret << "\n" << logged;
    EXPECT_EQ(said.find("Sesame"), std::string::npos);
}

// A password of 130 characters is too long for CONNECT. Cutting it would send wrong credentials,
// so the call fails before anything goes out, and no reply needs to be queued.
TEST_F(HttpSocket, ConnectRefusesLongCredentials) {
    const std::string pw(130, 'p');
    Capture out;
    const int rc = http_connect(httpfd, nullptr, nullptr, "u", pw.c_str(), 0, "h:1");
    EXPECT_EQ(out.text().rfind("?", 0), 0u);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(heard(), "") << "refused, not cut";
}

}  // namespace

namespace {

// A loopback server answering each connection with the next of its replies, then closing
// it; every request's bytes are kept.
class OneShotServer {
  public:
    // The port is left at 0 in the address, so the system picks a free one and getsockname tells
    // which. If any step fails port_ stays 0, which a test can check to skip itself.
    explicit OneShotServer(std::vector<std::string> replies, bool v6 = false)
        : replies_(std::move(replies)) {
        ls_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        sockaddr_in6 a6 {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a6.sin6_family = AF_INET6;
        a6.sin6_addr = in6addr_loopback;
        sockaddr *sa = v6 ? reinterpret_cast<sockaddr *>(&a6) : reinterpret_cast<sockaddr *>(&a);
        socklen_t len = v6 ? sizeof a6 : sizeof a;
        if (bind(ls_, sa, len) == 0 && listen(ls_, 4) == 0 && getsockname(ls_, sa, &len) == 0)
            port_ = ntohs(v6 ? a6.sin6_port : a.sin_port);
        // Started last, when the socket already listens, so a client may connect as soon as the
        // constructor returns. The thread uses this object's members, so the object must stay in
        // place until join().
        th_ = std::thread([this] {
            for (const auto &r : replies_) {
                int c = accept(ls_, nullptr, nullptr);
                // Also the way out when join() shuts the listening socket down.
                if (c < 0) return;
                std::string got;
                char buf[4096];
                // Reads to the end of the head only; a request body would not be waited for.
                while (got.find("\r\n\r\n") == std::string::npos) {
                    ssize_t n = read(c, buf, sizeof buf);
                    if (n <= 0) break;
                    got.append(buf, n);
                }
                heard.push_back(got);
                if (write(c, r.data(), r.size()) < 0) {}
                // Closes without having announced it in the reply, so the client still takes the
                // connection for a kept one.
                close(c);
            }
        });
    }
    ~OneShotServer() { join(); }
    // Ends the server; heard is then safe to read.
    void join() {
        // A test may call join() early to read heard; the destructor's second call then does
        // nothing.
        if (!th_.joinable()) return;
        // On Linux the shutdown wakes a thread blocked in accept, which closing the descriptor
        // alone does not do; th_.join() could otherwise wait forever.
        shutdown(ls_, SHUT_RDWR);
        close(ls_);
        th_.join();
    }
    std::string port() const { return std::to_string(port_); }
    std::vector<std::string> heard;

  private:
    std::vector<std::string> replies_;
    int ls_ = -1, port_ = 0;
    std::thread th_;
};

// A server that closed the kept-alive connection: the next request reopens it once, by the
// host's name, and goes through; the variables read the live state.
TEST(HttpOpen, ReopensOnceAfterTheServerClosed) {
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none";
    // Each reply serves one connection, so getting the second one proves that a new connection was
    // made.
    OneShotServer srv({ok, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntwo"});
    e2e::TempDir d;
    Capture out;
    const int opened = http_open("localhost", srv.port().c_str(), 0, nullptr, 0);
    const int connected = http_isconnected();
    // Copied while the connection is open, since http_close empties the host text.
    const std::string host = http_host(), sec = http_security();
    const int first = http_get(nullptr, nullptr, nullptr, nullptr, 0, d.file("1").c_str(), "/1", 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // the server's close arrives
    // Nothing is opened here by the test: http_get itself finds the connection gone and makes a
    // new one to the same host and port.
    const int second = http_get(nullptr, nullptr, nullptr, nullptr, 0, d.file("2").c_str(), "/2", 0);
    http_close();
    const std::string said = out.text();
    ASSERT_EQ(opened, 0) << said;
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(host, "localhost:" + srv.port());
    EXPECT_EQ(sec, "NULL");
    EXPECT_EQ(first, 0) << said;
    EXPECT_EQ(second, 0) << said;
    EXPECT_EQ(d.read("1"), "one");
    EXPECT_EQ(d.read("2"), "two");
    EXPECT_EQ(http_isconnected(), 0);
    EXPECT_STREQ(http_host(), "");
}

// An IPv6 literal: connected by its family, the Host line bracketed.
TEST(HttpOpen, Ipv6LiteralHostIsBracketed) {
    OneShotServer srv({"HTTP/1.1 204 No Content\r\n\r\n"}, true);
    if (srv.port() == "0") GTEST_SKIP() << "no IPv6 loopback here";
    Capture out;
    // The address is passed without brackets, and http_ip reports it the same way; only the Host
    // line adds them, to set its colons apart from the port.
    const int opened = http_open("::1", srv.port().c_str(), 0, nullptr, 0);
    const std::string ip = http_ip;
    const int got = http_get(nullptr, nullptr, nullptr, nullptr, 0, nullptr, "/", 0);
    http_close();
    const std::string said = out.text();
    ASSERT_EQ(opened, 0) << said;
    EXPECT_EQ(ip, "::1");
    EXPECT_EQ(got, 0) << said;
    // The server thread fills heard without a lock, so it has to be finished before the list is
    // read.
    srv.join();
    ASSERT_EQ(srv.heard.size(), 1u);
    EXPECT_NE(srv.heard[0].find("\r\nHost: [::1]:" + srv.port() + "\r\n"), std::string::npos)
        << srv.heard[0];
}

TEST(HttpOpen, BadServiceAndNoServer) {
    Capture out;
    // A service that is neither a number nor a known name fails with a message that names it.
    const int bad = http_open("127.0.0.1", "no-such-service-here", 0, nullptr, 0);
    const int empty = http_open("", "80", 0, nullptr, 0);
    const std::string said = out.text();
    EXPECT_EQ(bad, -1);
    EXPECT_EQ(empty, -1);
    EXPECT_NE(said.find("?Invalid service: no-such-service-here\r\n"), std::string::npos) << said;
    // The failed opens leave no connection and none to reopen, so a request fails at once.
    EXPECT_EQ(http_get(nullptr, nullptr, nullptr, nullptr, 0, nullptr, "/", 0), -1)
        << "no connection";
}

}  // namespace
