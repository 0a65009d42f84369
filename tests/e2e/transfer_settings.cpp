// Two instances moving files with the packet settings chosen by SET commands in a command
// file that runs before the command-line action: prefixing, control characters, window,
// packet lengths, buffers, block check, repeat counts, streaming, reliability and clear
// channel, and the FAST, CAUTIOUS and ROBUST macros.  Files must arrive byte-identical
// and the packet logs show what was agreed and what went bare.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "transfer_link.h"

using namespace tlink;

namespace {

enum class Link { Socket, Pty };

// One packet of a packet log: who wrote it ('s' sent, 'r' received), its type and the
// characters after the type (data and block check).
struct Pkt {
    char dir;
    char type;
    std::string body;
};

// Records begin "s-NN-SS-^A" or "r-NN-SS-^A" at the start of a line; a packet's bytes
// may hold line ends of their own, so records are found by that head alone.
std::vector<Pkt> packets(const std::string &log) {
    std::vector<size_t> starts;
    auto head = [&](size_t i) {
        return i + 10 <= log.size() && (log[i] == 's' || log[i] == 'r') && log[i + 1] == '-' &&
               log[i + 4] == '-' && log[i + 7] == '-' && log[i + 8] == '^' && log[i + 9] == 'A';
    };
    for (size_t i = 0; i < log.size(); i++)
        if ((i == 0 || log[i - 1] == '\n') && head(i)) starts.push_back(i);
    std::vector<Pkt> out;
    for (size_t k = 0; k < starts.size(); k++) {
        size_t b = starts[k] + 10;
        size_t e = k + 1 < starts.size() ? starts[k + 1] - 1 : log.size() - 1;
        std::string p = log.substr(b, e > b ? e - b : 0);
        if (p.size() < 3) continue;
        bool longpkt = p[0] == ' ';
        size_t data = longpkt ? 6 : 3;
        out.push_back({log[starts[k]], p[2], p.size() > data ? p.substr(data) : ""});
    }
    return out;
}

// The Send-Init parameters a side sent (its S packet, or the Y answering one).
struct Init {
    char chkt = 0, rept = 0;
    int window = 0, maxlx = 0, whatami = 0;
};
Init initof(const std::vector<Pkt> &pk, char type) {
    Init in;
    for (const Pkt &p : pk) {
        if (p.dir != 's' || p.type != type || p.body.size() < 12) continue;
        const std::string &d = p.body;
        in.chkt = d[7];
        in.rept = d[8];
        size_t k = 9;
        while (k < d.size() && ((d[k] - 32) & 1)) k++;
        if (k + 3 < d.size()) {
            in.window = d[k + 1] - 32;
            in.maxlx = (d[k + 2] - 32) * 95 + (d[k + 3] - 32);
        }
        if (k + 8 < d.size()) in.whatami = d[k + 8] - 32;
        break;
    }
    return in;
}

bool isctl(unsigned char c) { return c < 32 || (c >= 127 && c < 160) || c == 255; }

// The control bytes that went bare in the data packets a side sent.
std::set<int> bare(const std::vector<Pkt> &pk) {
    std::set<int> s;
    for (const Pkt &p : pk)
        if (p.dir == 's' && p.type == 'D')
            for (unsigned char c : p.body)
                if (isctl(c)) s.insert(c);
    return s;
}
size_t count(const std::vector<Pkt> &pk, char dir, char type) {
    size_t n = 0;
    for (const Pkt &p : pk) n += (p.dir == dir && p.type == type);
    return n;
}
size_t longest(const std::vector<Pkt> &pk, char type) {
    size_t n = 0;
    for (const Pkt &p : pk)
        if (p.dir == 's' && p.type == type && p.body.size() > n) n = p.body.size();
    return n;
}

struct Logs {
    std::vector<Pkt> sender, receiver;
    std::set<int> sentbare;
};

// Streamed data packets are not acknowledged: the receiver's ACKs answer only the other
// packets (Send-Init, file headers, attributes, ends of file and of the batch).
bool streamed(const Logs &l) {
    size_t sent = 0;
    for (const Pkt &p : l.sender) sent += (p.dir == 's' && p.type != 'D');
    return count(l.sender, 's', 'D') > 0 && count(l.receiver, 's', 'Y') <= sent;
}

struct Tuning {
    const char *name;
    const char *sender;     // SET commands of the sending side
    const char *receiver;   // and of the receiving side
    std::function<void(const Logs &)> check;
    bool socket_only = false;   // streaming wants a link that loses nothing
};

const std::set<int> cautious = {0, 1, 3, 13, 14, 15, 16, 17, 19, 24, 25, 26, 28, 29, 30,
                                129, 131, 141, 144, 145, 147, 154, 156, 157, 158, 255};

const Tuning tunings[] = {
    {"PrefixingAll", "set prefixing all\n", "set prefixing all\n",
     [](const Logs &l) { EXPECT_TRUE(l.sentbare.empty()); }},
    {"PrefixingCautious", "set prefixing cautious\n", "",
     [](const Logs &l) {
         EXPECT_FALSE(l.sentbare.empty());
         for (int c : l.sentbare) EXPECT_EQ(cautious.count(c), 0u) << c;
     }},
    {"PrefixingMinimal", "set prefixing minimal\n", "",
     [](const Logs &l) {
         EXPECT_GT(l.sentbare.size(), 40u);
         for (int c : {1, 13, 129, 255}) EXPECT_EQ(l.sentbare.count(c), 0u) << c;
     }},
    {"PrefixingNone", "set prefixing none\n", "set prefixing none\n",
     [](const Logs &l) {
         EXPECT_GT(l.sentbare.size(), 50u);
         EXPECT_EQ(l.sentbare.count(1), 0u);   // the start of a packet never goes bare
     }},
    {"ControlUnprefixedList", "set prefixing all\nset control unprefixed 2 3 4 5 6 7 128\n",
     "",
     [](const Logs &l) {
         EXPECT_FALSE(l.sentbare.empty());
         for (int c : l.sentbare) EXPECT_TRUE(c == 128 || (c >= 2 && c <= 7)) << c;
     }},
    {"ControlUnprefixedAll", "set control unprefixed all\n", "",
     [](const Logs &l) { EXPECT_GT(l.sentbare.size(), 50u); }},
    {"ControlPrefixedList",
     "set prefixing none\nset control prefixed 0 2 3 4 5 6 7 8 9 10 11 12 14 15 16 17 18 19 20 "
     "21 22 23 24 25 26 27 28 29 30 31\n",
     "",
     [](const Logs &l) {
         EXPECT_FALSE(l.sentbare.empty());
         for (int c : l.sentbare) EXPECT_GE(c, 127) << c;
     }},
    {"WindowOne", "set window 1\n", "set window 1\n",
     [](const Logs &l) {
         EXPECT_EQ(initof(l.sender, 'S').window, 1);
         EXPECT_EQ(initof(l.receiver, 'Y').window, 1);
     }},
    {"Window32", "set window 32\n", "set window 32\n",
     [](const Logs &l) {
         EXPECT_EQ(initof(l.sender, 'S').window, 32);
         EXPECT_EQ(initof(l.receiver, 'Y').window, 32);
     }},
    {"LongPackets",
     "set window 32\nset send packet-length 9024\nset receive packet-length 9024\n",
     "set window 32\nset receive packet-length 9024\n",
     [](const Logs &l) {
         EXPECT_GE(initof(l.receiver, 'Y').maxlx, 9000);
         EXPECT_GT(longest(l.sender, 'D'), 8900u);
     }},
    {"Buffers",
     "set buffers 600000 600000\nset window 32\nset send packet-length 9024\n",
     "set buffers 600000\nset window 32\nset receive packet-length 9024\n",
     [](const Logs &l) { EXPECT_GT(longest(l.sender, 'D'), 8900u); }},
    {"SmallBuffers", "set buffers 20000\nset window 32\n", "",
     [](const Logs &l) {
         EXPECT_LT(longest(l.sender, 'D'), 20000u / 32);   // the window fits the buffer
     }},
    {"BlockCheck1", "set block-check 1\n", "",
     [](const Logs &l) { EXPECT_EQ(initof(l.sender, 'S').chkt, '1'); }},
    {"BlockCheck2", "set block-check 2\n", "set block-check 2\n",
     [](const Logs &l) { EXPECT_EQ(initof(l.sender, 'S').chkt, '2'); }},
    {"BlockCheck3", "set block-check 3\n", "",
     [](const Logs &l) { EXPECT_EQ(initof(l.sender, 'S').chkt, '3'); }},
    {"BlockCheckBlankFree", "set block-check blank-free-2\n", "set block-check blank-free-2\n",
     [](const Logs &l) { EXPECT_EQ(initof(l.sender, 'S').chkt, 'B'); }},
    {"RepeatCountsOff", "set repeat counts off\n", "",
     [](const Logs &l) { EXPECT_EQ(initof(l.sender, 'S').rept, ' '); }},
    {"RepeatPrefix", "set repeat prefix 96\n", "",
     [](const Logs &l) { EXPECT_EQ(initof(l.sender, 'S').rept, '`'); }},
    {"Streaming", "set streaming on\n", "set streaming on\n",
     [](const Logs &l) {
         EXPECT_TRUE(initof(l.sender, 'S').whatami & 8);
         EXPECT_TRUE(streamed(l));
     },
     true},
    {"Reliable", "set reliable on\n", "set reliable on\n",
     [](const Logs &l) { EXPECT_TRUE(streamed(l)); }, true},
    {"ClearChannel", "set clear-channel on\n", "set clear-channel on\n",
     [](const Logs &l) {
         EXPECT_TRUE(initof(l.sender, 'S').whatami & 16);
         EXPECT_EQ(l.sentbare.count(0), 1u);   // a clear channel lowers the prefixing
     }},
    {"Fast", "fast\n", "fast\n",
     [](const Logs &l) {
         EXPECT_EQ(initof(l.sender, 'S').window, 30);
         EXPECT_GE(initof(l.receiver, 'Y').maxlx, 3990);
     }},
    {"Cautious", "cautious\n", "cautious\n",
     [](const Logs &l) { EXPECT_EQ(initof(l.sender, 'S').window, 4); }},
    {"Robust", "robust\n", "robust\n",
     [](const Logs &l) {
         EXPECT_EQ(initof(l.sender, 'S').window, 1);
         EXPECT_TRUE(l.sentbare.empty());
     }},
};

struct Param {
    const Tuning *t;
    Link link;
};

void PrintTo(const Param &p, std::ostream *os) { *os << p.t->name; }

class TunedTransfer : public ::testing::TestWithParam<Param> {};

TEST_P(TunedTransfer, FilesArriveIdentical) {
    const Tuning &t = *GetParam().t;
    const bool pty = GetParam().link == Link::Pty;
    Side a, b;
    spit(a.path("data.bin"), random_bytes(120000, 31));
    spit(a.path("text.txt"), text_lines(40000, 32));
    spit(a.path("runs.bin"), std::string(5000, '\0') + std::string(3000, 'x') +
                                 std::string(2000, '\xff'));
    spit(a.path("cmd.tv"), std::string(t.sender) + "log packets pkt.log\n");
    spit(b.path("cmd.tv"), std::string(t.receiver) + "log packets pkt.log\n");
    std::vector<std::string> sa{build_path(), a.path("cmd.tv"), "-Y"},
        ra{build_path(), b.path("cmd.tv"), "-Y"};
    SockPair sp;
    PtyPair pp;
    int la = -1, lb = -1;
    if (pty) {
        ASSERT_TRUE(pp.start());
        sa.insert(sa.end(), {"-l", pp.a, "-b", "115200"});
        ra.insert(ra.end(), {"-l", pp.b, "-b", "115200"});
    } else {
        sa.insert(sa.end(), {"-l", "3"});
        ra.insert(ra.end(), {"-l", "3"});
        la = sp.fd[0];
        lb = sp.fd[1];
    }
    sa.insert(sa.end(), {"-s", "data.bin", "text.txt", "runs.bin"});
    ra.push_back("-r");
    Proc r = spawn(ra, b.dir.path(), b.home.path(), b.nextlog(), lb);
    Proc s = spawn(sa, a.dir.path(), a.home.path(), a.nextlog(), la);
    EXPECT_EQ(finish(s, 60000), 0) << slurp(s.log);
    EXPECT_EQ(finish(r, 60000), 0) << slurp(r.log);
    for (const char *f : {"data.bin", "text.txt", "runs.bin"})
        EXPECT_TRUE(exists(b.path(f)) && slurp(a.path(f)) == slurp(b.path(f))) << f;
    Logs l{packets(slurp(a.path("pkt.log"))), packets(slurp(b.path("pkt.log"))), {}};
    l.sentbare = bare(l.sender);
    ASSERT_GT(count(l.sender, 's', 'D'), 0u);
    t.check(l);
}

std::vector<Param> params() {
    std::vector<Param> v;
    for (const Tuning &t : tunings)
        for (Link k : {Link::Socket, Link::Pty})
            if (k == Link::Socket || !t.socket_only) v.push_back({&t, k});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Settings, TunedTransfer, ::testing::ValuesIn(params()),
                         [](const auto &info) {
                             return std::string(info.param.t->name) +
                                    (info.param.link == Link::Socket ? "Socketpair" : "PtyPair");
                         });

// The SSH-subsystem personality serves with its defaults; the client's settings decide
// what it sends.
TEST(TunedTransferToSshSubsystem, ClientSettingsApply) {
    const char *sets[] = {
        "set prefixing none\nset window 32\nset send packet-length 9024\n",
        "set block-check blank-free-2\nset control unprefixed all\n",
    };
    for (const char *set : sets) {
        Side a, b;
        spit(a.path("data.bin"), random_bytes(200000, 41));
        spit(a.path("cmd.tv"), std::string(set) + "log packets pkt.log\n");
        SockPair sp;
        Proc srv = spawn({build_path("tolvex-sshsub")}, b.dir.path(), b.home.path(),
                         b.nextlog(), -1, sp.fd[1]);
        Proc s = spawn({build_path(), a.path("cmd.tv"), "-Y", "-l", "3", "-s", "data.bin"},
                       a.dir.path(), a.home.path(), a.nextlog(), sp.fd[0]);
        EXPECT_EQ(finish(s, 60000), 0) << set << slurp(s.log);
        sp.close();
        finish(srv, 30000);
        EXPECT_TRUE(slurp(a.path("data.bin")) == slurp(b.path("data.bin"))) << set;
        auto pk = packets(slurp(a.path("pkt.log")));
        EXPECT_GT(bare(pk).size(), 50u) << set;
    }
}

}  // namespace
