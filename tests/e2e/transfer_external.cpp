// SET PROTOCOL XMODEM, YMODEM and ZMODEM: the program runs the protocol row's command
// template on its line, and lrzsz answers at the other end of a pseudo-terminal pair.
#include <gtest/gtest.h>

#include "transfer_link.h"

using namespace tlink;

namespace {

struct External {
    const char *name;
    const char *set;          // the SET PROTOCOL line of the program's command file
    std::vector<std::string> peer;   // lrzsz at the far end, in its directory
    bool weSend;
};

// lrzsz on the far end of the pair.  socat joins it to the device through pipes, so that
// its last answer still reaches the line when it exits at once after writing it.
Proc peer_on(PtyPair &pp, Side &side, const std::vector<std::string> &argv) {
    std::string cmd;
    for (const auto &a : argv) cmd += (cmd.empty() ? "" : " ") + a;
    return spawn({"/usr/bin/socat", pp.b + ",raw,echo=0", "EXEC:" + cmd}, side.dir.path(),
                 side.home.path(), side.nextlog());
}

void run_case(const External &c, const std::string &name, const std::string &bytes,
              const std::string &extra = "") {
    Side us, them;
    PtyPair pp;
    ASSERT_TRUE(pp.start());
    Side &from = c.weSend ? us : them;
    Side &to = c.weSend ? them : us;
    spit(from.path(name), bytes);
    spit(us.path("cmd.tv"), extra + c.set + "\n");
    std::vector<std::string> av{build_path(), us.path("cmd.tv"), "-Y", "-q", "-l", pp.a,
                                "-b", "115200"};
    if (c.weSend) {
        av.insert(av.end(), {"-s", name});
    } else {
        av.insert(av.end(), {"-a", name, "-r"});
    }
    Proc peer;
    Proc ours;
    if (c.weSend) {
        peer = peer_on(pp, them, c.peer);
        ours = spawn(av, us.dir.path(), us.home.path(), us.nextlog());
    } else {
        ours = spawn(av, us.dir.path(), us.home.path(), us.nextlog());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::string> pv = c.peer;
        pv.push_back(name);
        peer = peer_on(pp, them, pv);
    }
    EXPECT_EQ(finish(ours, 60000), 0) << c.name << ": " << slurp(ours.log);
    // The peer's own ending is lrzsz's business: at the end of a batch it may still wait
    // for an answer that the closing line took along.
    finish(peer, 5000);
    EXPECT_TRUE(exists(to.path(name)) && slurp(to.path(name)) == bytes)
        << c.name << ": " << slurp(peer.log);
}

// XMODEM pads the last block, so its files are whole blocks.
const std::string binary = random_bytes(128 * 300, 51);

const External cases[] = {
    {"ZmodemSend", "set protocol zmodem", {"/usr/bin/rz", "-q", "-y"}, true},
    {"YmodemSend", "set protocol ymodem", {"/usr/bin/rb", "-q", "-y"}, true},
    {"XmodemSend", "set protocol xmodem", {"/usr/bin/rx", "-q", "-b", "data.bin"}, true},
    {"ZmodemReceive", "set protocol zmodem", {"/usr/bin/sz", "-q"}, false},
    {"YmodemReceive", "set protocol ymodem", {"/usr/bin/sb", "-q"}, false},
    {"XmodemReceive", "set protocol xmodem", {"/usr/bin/sx", "-q"}, false},
};

void PrintTo(const External &e, std::ostream *os) { *os << e.name; }

class ExternalProtocols : public ::testing::TestWithParam<External> {};

TEST_P(ExternalProtocols, TheRowsTemplateRunsOnTheLine) {
    run_case(GetParam(), "data.bin", binary);
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, ExternalProtocols, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// An edited template is the one run: a wrapper leaves its mark and runs sz.
TEST(ExternalProtocol, EditedTemplateIsUsed) {
    Side us, them;
    PtyPair pp;
    ASSERT_TRUE(pp.start());
    spit(us.path("data.bin"), binary);
    spit(us.path("mysz"), "#!/bin/sh\necho ran > edited.mark\nexec /usr/bin/sz \"$@\"\n");
    chmod(us.path("mysz").c_str(), 0755);
    spit(us.path("cmd.tv"), "set protocol zmodem {} {} {./mysz -q %s} {./mysz -q -a %s}\n");
    Proc peer = peer_on(pp, them, {"/usr/bin/rz", "-q", "-y"});
    Proc ours = spawn({build_path(), us.path("cmd.tv"), "-Y", "-q", "-l", pp.a, "-b", "115200",
                       "-s", "data.bin"},
                      us.dir.path(), us.home.path(), us.nextlog());
    EXPECT_EQ(finish(ours, 60000), 0) << slurp(ours.log);
    finish(peer, 5000);
    EXPECT_EQ(slurp(us.path("edited.mark")), "ran\n");
    EXPECT_TRUE(slurp(them.path("data.bin")) == binary);
}

}  // namespace
