// The COM-PORT-CONTROL client against a scripted server on the other end of
// the line: the wire form of each request, how replies set the state, both
// speed forms, the line-layer adapters, and what happens without the option.
// (Its file sorts among the Telnet tests: the fixture sets the Telnet policy.)
#include "tnpeer.h"

#include <functional>

#include "connect/comport.h"

using namespace tntest;

namespace {

std::string cp(const std::string &body) { return sbf(TELOPT_COMPORT, body); }

// A terminal server on a thread: every COM-PORT-CONTROL request is recorded
// (its body, 255 undoubled) and answered with what reply() gives for it.
class PortServer {
  public:
    std::function<std::string(const std::string &)> reply;
    explicit PortServer(int fd) : fd_(fd) {
        th_ = std::thread([this] { run(); });
    }
    ~PortServer() {
        done_ = true;
        th_.join();
    }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> l(m_);
        return reqs_;
    }
    // Waits until n requests have come (for those that await no reply).
    std::vector<std::string> requests(size_t n) {
        for (int i = 0; i < 500 && requests().size() < n; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return requests();
    }

  private:
    void run() {
        std::string buf;
        while (!done_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char b[512];
            ssize_t n = read(fd_, b, sizeof b);
            if (n <= 0) return;
            buf.append(b, static_cast<size_t>(n));
            for (;;) {
                size_t s = buf.find(bytes({255, 250, TELOPT_COMPORT}));
                if (s == std::string::npos) break;
                std::string body;
                size_t i = s + 3;
                for (; i + 1 < buf.size(); i++) {
                    if (buf[i] == '\xff' && buf[i + 1] == '\xff') body += buf[i++];
                    else if (buf[i] == '\xff' && buf[i + 1] == '\xf0') break;
                    else body += buf[i];
                }
                if (i + 1 >= buf.size()) break;
                buf.erase(0, i + 2);
                std::string r;
                {
                    std::lock_guard<std::mutex> l(m_);
                    reqs_.push_back(body);
                    if (reply) r = reply(body);
                }
                if (!r.empty() && write(fd_, r.data(), r.size()) < 0) return;
            }
        }
    }
    int fd_;
    std::thread th_;
    std::atomic<bool> done_{false};
    std::mutex m_;
    std::vector<std::string> reqs_;
};

// The reply a plain server gives: the request's command plus 100 and its value.
std::string echo(const std::string &body) {
    std::string r = body;
    r[0] = static_cast<char>(static_cast<unsigned char>(r[0]) + 100);
    return cp(r);
}

class TnComport : public TnLine {
  protected:
    void SetUp() override {
        TnLine::SetUp();
        telopt_states[TELOPT_COMPORT].me = 1;
        saved_local = xlocal;
        xlocal = 1;
        tnc_init();
    }
    void TearDown() override {
        server.reset();
        telopt_states[TELOPT_COMPORT].me = 0;
        xlocal = saved_local;
        hwparity = 0;
        tnc_init();
        TnLine::TearDown();
    }
    PortServer &serve(std::function<std::string(const std::string &)> f = echo) {
        server = std::make_unique<PortServer>(peer);
        server->reply = std::move(f);
        return *server;
    }
    // A subnegotiation as the Telnet engine hands it over.
    static int rcvd(const std::string &body) {
        return tnc_tn_sb(reinterpret_cast<const unsigned char *>(body.data()), static_cast<int>(body.size()));
    }
    std::unique_ptr<PortServer> server;
    int saved_local = 0;
};

TEST(ComportWire, FramesAndSpeedIndex) {
    struct Case {
        int cmd;
        std::string value, wire;
    } cases[] = {
        {1, bytes({0, 0, 0x25, 0x80}), bytes({255, 250, 44, 1, 0, 0, 0x25, 0x80, 255, 240})},
        {1, bytes({10}), bytes({255, 250, 44, 1, 10, 255, 240})},
        {10, bytes({255}), bytes({255, 250, 44, 10, 255, 255, 255, 240})},
        {1, bytes({0, 0, 255, 255}), bytes({255, 250, 44, 1, 0, 0, 255, 255, 255, 255, 255, 240})},
        {0, "", bytes({255, 250, 44, 0, 255, 240})},
    };
    for (const auto &c : cases) {
        unsigned char out[32];
        int n = tnc_frame(out, sizeof out, c.cmd, reinterpret_cast<const unsigned char *>(c.value.data()),
                          static_cast<int>(c.value.size()));
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), static_cast<size_t>(n)), c.wire);
    }
    unsigned char small[7];
    const unsigned char ff[] = {255};
    EXPECT_EQ(tnc_frame(small, sizeof small, 10, ff, 1), -1);   // 8 bytes once doubled

    struct Speed {
        long bps;
        int index;
    } speeds[] = {{300, 3}, {100, 3}, {9600, 8}, {9601, 9}, {19200, 10}, {230400, 15},
                  {230401, 16}, {921600, 16}};
    for (auto s : speeds) EXPECT_EQ(tnc_bps_to_index(s.bps), s.index) << s.bps;
    EXPECT_EQ(tnc_index_to_bps(8), 9600);
    EXPECT_EQ(tnc_index_to_bps(16), 460800);
    for (int bad : {0, 2, 17, 255}) EXPECT_EQ(tnc_index_to_bps(bad), -1) << bad;
}

// The first speed reply fixes the form: four bytes, or the one-byte index.
TEST_F(TnComport, BothSpeedForms) {
    auto &s = serve([](const std::string &b) {
        if (b == bytes({1, 0, 0, 0, 0})) return cp(bytes({101, 0, 0, 0x25, 0x80}));
        return echo(b);
    });
    EXPECT_EQ(tnc_get_baud(), 9600);
    EXPECT_EQ(tnc_set_baud(9600), 9600);        // already in effect: no request
    EXPECT_EQ(tnc_set_baud(19200), 19200);
    EXPECT_EQ(s.requests(), (std::vector<std::string>{bytes({1, 0, 0, 0, 0}), bytes({1, 0, 0, 0x4b, 0})}));
    server.reset();
    out();

    tnc_init();
    auto &t = serve([](const std::string &b) {
        if (b == bytes({1, 0, 0, 0, 0}) || b == bytes({1, 0})) return cp(bytes({101, 8}));
        return echo(b);
    });
    EXPECT_EQ(tnc_get_baud(), 9600);
    EXPECT_EQ(tnc_set_baud(19200), 19200);
    EXPECT_EQ(tnc_get_baud(), 9600);   // asked in the index form now: one zero byte
    EXPECT_EQ(t.requests(),
              (std::vector<std::string>{bytes({1, 0, 0, 0, 0}), bytes({1, 10}), bytes({1, 0})}));
    EXPECT_EQ(rcvd(bytes({101, 2})), 0);   // an index outside the table: speed unknown
    EXPECT_EQ(tnc_set_baud(-1), -1);
    EXPECT_EQ(rcvd(bytes({101, 1, 2})), -1);   // neither form
}

// Each reply stores what the server reports, not what was asked.
TEST_F(TnComport, RepliesSetTheState) {
    serve([](const std::string &b) {
        if (b[0] == 2) return cp(bytes({102, 7}));
        return echo(b);
    });
    struct Case {
        const char *what;
        std::function<int()> call;
        int result;
    } cases[] = {
        {"datasize", [] { return tnc_set_datasize(8); }, 7},
        {"parity", [] { return tnc_set_parity(3); }, 3},
        {"stopsize", [] { return tnc_set_stopsize(2); }, 2},
        {"oflow", [] { return tnc_set_oflow(3); }, 3},
        {"iflow", [] { return tnc_set_iflow(16); }, 16},
        {"dtr off", [] { return tnc_set_dtr_state(0); }, 0},
        {"dtr on", [] { return tnc_set_dtr_state(1); }, 1},
        {"rts on", [] { return tnc_set_rts_state(1); }, 1},
        {"break on", [] { return tnc_set_break_state(1); }, 1},
    };
    for (auto &c : cases) EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(rcvd(bytes({111, 8})), 0);
    EXPECT_EQ(tnc_get_ms_mask(), 8);
    EXPECT_EQ(tnc_get_ls_mask(), 0);
    EXPECT_EQ(rcvd(bytes({110, 0x0f})), 0);
    EXPECT_EQ(tnc_get_ls_mask(), 0x0f);
    EXPECT_EQ(rcvd(bytes({107, 0xB0})), 0);
    EXPECT_EQ(tngmdm(), 7);   // CTS, DSR and carrier
    EXPECT_EQ(rcvd(bytes({107, 0x40})), 0);
    EXPECT_EQ(tngmdm(), 8);
    EXPECT_EQ(rcvd(bytes({106, 0x11})), 0);
    EXPECT_EQ(tnc_get_ls(), 0x11);
    EXPECT_EQ(rcvd(bytes({108})), 0);
    EXPECT_EQ(tnc_flow_suspended(), 1);
    EXPECT_EQ(rcvd(bytes({109})), 0);
    EXPECT_EQ(tnc_flow_suspended(), 0);
    for (const auto &bad : {bytes({102}), bytes({105}), bytes({105, 20}), bytes({107}), bytes({106}),
                            bytes({112, 4}), bytes({13}), bytes({111})})
        EXPECT_EQ(rcvd(bad), -1);
    EXPECT_EQ(rcvd(bytes({112, 3})), 0);
}

// A server that answers a state query with the query itself ends the wait,
// leaves the state as it was and keeps the connection.
TEST_F(TnComport, QueryEchoedAsReplyEndsTheWait) {
    auto &s = serve();   // 7 comes back as 105 7, 10 as 105 10
    tn_tmo_secs = 3;
    EXPECT_EQ(tnc_get_dtr_state(), 0);
    EXPECT_EQ(tnc_get_rts_state(), 0);
    EXPECT_GE(ttyfd, 0);
    EXPECT_EQ(s.requests(), (std::vector<std::string>{bytes({5, 7}), bytes({5, 10})}));
    tn_tmo_secs = 120;
}

// The signature: ours only for a bare code 0; code 100 is the server's, text or none.
TEST_F(TnComport, Signatures) {
    serve([](const std::string &b) { return b == bytes({0}) ? cp(bytes({100}) + "Port 7") : ""; });
    const char *sig = tnc_get_signature();
    ASSERT_NE(sig, nullptr);
    EXPECT_STREQ(sig, "Port 7");
    server.reset();
    out();
    EXPECT_EQ(rcvd(bytes({0})), 0);
    EXPECT_EQ(out(200), cp(bytes({0}) + "Sdiaij Mtxjyp Anc Nnjf Mbkblj"));
    EXPECT_EQ(rcvd(bytes({100})), 0);   // an empty reply is not a request
    EXPECT_EQ(out(100), "");
    ASSERT_NE(tnc_get_signature(), nullptr);
    EXPECT_STREQ(tnc_get_signature(), "");
}

TEST_F(TnComport, FlowAndFrameAdapters) {
    auto &s = serve();
    EXPECT_EQ(tnsetflow(2), 0);
    EXPECT_EQ(tnsetflow(3), -1);   // dtr/cd has no remote form
    EXPECT_EQ(tnsetflow(9), 0);    // keep
    EXPECT_EQ(tnsetflow(0), 0);
    EXPECT_EQ(s.requests(), (std::vector<std::string>{bytes({5, 3}), bytes({5, 16}), bytes({5, 1}),
                                                       bytes({5, 14})}));
    struct Case {
        int hw, par, stop;
        std::vector<std::string> sent;
    } cases[] = {
        {'e', 0, 1, {bytes({3, 3}), bytes({2, 8}), bytes({4, 1})}},
        {0, 'o', 2, {bytes({3, 2}), bytes({2, 7}), bytes({4, 2})}},
        {0, 0, 0, {bytes({3, 1}), bytes({2, 8})}},
        {0, 'x', 1, {bytes({4, 1})}},
        {0, -1, 0, {}},
    };
    for (const auto &c : cases) {
        server.reset();
        tnc_init();
        auto &t = serve();
        hwparity = c.hw;
        EXPECT_EQ(tnsettings(c.par, c.stop), 0) << c.par;
        EXPECT_EQ(t.requests(), c.sent) << c.par;
    }
}

// BREAK goes on and off every time, whatever the server echoed last.
TEST_F(TnComport, BreakEachTime) {
    auto &s = serve([](const std::string &) { return cp(bytes({105, 5})); });
    EXPECT_EQ(tnsndb(10), 0);
    EXPECT_EQ(tnsndb(10), 0);
    EXPECT_EQ(s.requests(), (std::vector<std::string>{bytes({5, 5}), bytes({5, 6}), bytes({5, 5}),
                                                       bytes({5, 6})}));
}

// The queries once the server agrees, in order; the modem-state mask is
// already 255 and is not sent.
TEST_F(TnComport, QueriesAfterAgreement) {
    auto &s = serve([](const std::string &b) {
        if (b[0] == 0) return cp(bytes({100}) + "x");
        if (b[0] == 1) return cp(bytes({101, 0, 0, 0x25, 0x80}));
        if (b == bytes({5, 0})) return cp(bytes({105, 1}));
        if (b == bytes({5, 13})) return cp(bytes({105, 14}));
        return b[1] ? echo(b) : cp(bytes({b[0] + 100, 1}));
    });
    EXPECT_EQ(tn_sndcomport(), 0);
    EXPECT_EQ(s.requests(8), (std::vector<std::string>{bytes({0}), bytes({1, 0, 0, 0, 0}), bytes({2, 0}),
                                                       bytes({3, 0}), bytes({4, 0}), bytes({5, 0}),
                                                       bytes({5, 13}), bytes({10, 255})}));
}

// Without the option nothing is sent; the adapters refuse.
TEST_F(TnComport, OffMeansNoTraffic) {
    telopt_states[TELOPT_COMPORT].me = 0;
    EXPECT_EQ(istncomport(), 0);
    EXPECT_EQ(tnc_set_baud(9600), 0);
    EXPECT_EQ(tnc_get_parity(), 0);
    EXPECT_EQ(tnc_get_signature(), nullptr);
    EXPECT_EQ(tngmdm(), -2);
    EXPECT_EQ(tnsetflow(0), -1);
    EXPECT_EQ(tnsettings(0, 1), -1);
    EXPECT_EQ(tnsndb(10), -1);
    EXPECT_EQ(out(100), "");
    telopt_states[TELOPT_COMPORT].me = 1;
    EXPECT_EQ(istncomport(), 1);
    xlocal = 0;
    EXPECT_EQ(istncomport(), 0);
}

// A modem-state wait that sees no report gives up without closing.
TEST_F(TnComport, ModemStateWaitIsBrief) {
    serve();
    EXPECT_LT(tnc_wait("test", 1), 0);
    EXPECT_GE(ttyfd, 0);
    EXPECT_EQ(telopt_states[TELOPT_COMPORT].wait_for_ms, 0);
    send(cp(bytes({107, 0x80})));
    EXPECT_EQ(tnc_wait("test", 1), 0);
    EXPECT_EQ(tngmdm(), 4);
}

}  // namespace
