// Transfers through a link that damages bytes: a relay between two socketpairs corrupts,
// drops and duplicates about one byte in 5000 (seeded, so each run is the same).  A
// transfer either completes with byte-identical files or fails with an error; it never
// reports success with wrong data, and what a failed receive keeps is a true prefix.
#include <gtest/gtest.h>

#include <cstdio>

#include "transfer_link.h"

using namespace tlink;

namespace {

// Each seed is its own test, so that they run side by side: recovering from a lost
// packet costs a timeout, and a few megabytes of damage take their time.
class TransferThroughDamage : public ::testing::TestWithParam<unsigned> {};

TEST_P(TransferThroughDamage, CompletesIdenticalOrFailsNeverWrong) {
    unsigned seed = GetParam();
    Side a, b;
    std::string bin = random_bytes(1 << 20, seed), txt = text_lines(1 << 19, seed);
    spit(a.path("noisy.bin"), bin);
    spit(a.path("noisy.txt"), txt);
    SockPair left, right;
    Proc relay = spawn({build_path("relay"), std::to_string(seed), "5000", "3", "4"},
                       b.home.path(), b.home.path(), b.home.file("relay.log"),
                       std::vector<int>{left.fd[1], right.fd[0]});
    Proc r = spawn({build_path(), "-Y", "-l", "3", "-r"}, b.dir.path(), b.home.path(),
                   b.nextlog(), right.fd[1]);
    Proc s = spawn({build_path(), "-Y", "-l", "3", "-s", "noisy.bin", "noisy.txt"},
                   a.dir.path(), a.home.path(), a.nextlog(), left.fd[0]);
    left.close();
    right.close();
    int ss = finish(s, 600000), rs = finish(r, 600000);
    finish(relay, 60000);
    ASSERT_NE(ss, -1) << "the sender hung";
    ASSERT_NE(rs, -1) << "the receiver hung";

    std::string damage = slurp(b.home.file("relay.log"));
    long passed = 0, damaged = 0;
    std::sscanf(damage.c_str(), "relay: %ld bytes a->b (%ld damaged)", &passed, &damaged);
    EXPECT_GT(damaged, 50) << damage;   // the link really was bad

    EXPECT_EQ(ss == 0, rs == 0) << "the two ends disagree about the outcome";
    if (rs == 0) {
        EXPECT_TRUE(slurp(b.path("noisy.bin")) == bin);
        EXPECT_TRUE(slurp(b.path("noisy.txt")) == txt);
    } else if (exists(b.path("noisy.bin"))) {
        std::string got = slurp(b.path("noisy.bin"));   // kept as incomplete: a prefix
        EXPECT_TRUE(bin.compare(0, got.size(), got) == 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TransferThroughDamage, ::testing::Values(1u, 2u));

}  // namespace
