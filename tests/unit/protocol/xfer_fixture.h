// Shared set-up of the transfer-file, sending and receiving tests: the packet-layer
// fixture (a socketpair as the line) run inside a fresh temporary directory, with the
// file-transfer settings put back to their defaults around each test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/globals.h"
#include "core/tables.h"
#include "core/translog.h"
#include "core/zfile.h"
#include "pkt_fixture.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/sinit.h"
#include "protocol/xferfile.h"

namespace xfertest {

// Both SetUp and TearDown run this, so a test may leave these globals changed. Pointers are
// overwritten and not freed: storage a test hung on one of them stays the test's own to release.
inline void xferdefaults() {
    fncact = 2;
    fncnv = 1;
    fnrpath = 0;
    fnspath = 0;
    keep = 2;
    dest = 0;
    server = 0;
    en_cwd = 3;
    en_hos = 3;
    nopush = 0;
    usepipes = 0;
    stdouf = stdinf = 0;
    pipesend = 0;
    sendmode = 0;
    sendstart = 0;
    rs_len = 0;
    fncsav = -1;
    xferlog = 0;
    epktsent = epktrcvd = 0;
    pktmsgbuf[0] = '\0';
    // Repointed at the buffer emptied just above, so a message from an earlier test is not read
    // through it.
    epktmsg = pktmsgbuf;
    cmarg2 = const_cast<char *>("");
    cmlist = nullptr;
    nfils = 0;
    filcnt = filrej = 0;
    tfc = ffc = 0;
    recursive = 0;
    nolinks = 0;
    matchdot = 0;
    filepeek = 0;
    xfermode = 0;
    wearealike = 0;
    whoareu[0] = '\0';
    o_isopen = i_isopen = 0;
    rcvfilter = nullptr;
    sndfilter = nullptr;
    rcv_move = rcv_rename = nullptr;
    rcvexcept[0] = nullptr;
    sndexcept[0] = nullptr;
    eofmethod = 0;
    what = 0;
    success = 0;
    interrupted = 0;
}

// A file that cannot be opened gives an empty string, just as an empty file does; ask exists()
// when the difference matters.
inline std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void spit(const std::string &path, const std::string &text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// stat follows links, so a dangling symbolic link counts as missing.
inline bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Runs each test in its own temporary directory.
class XferTest : public pkttest::PacketTest {
  protected:
    std::string dir, home;

    void SetUp() override {
        pkttest::PacketTest::SetUp();
        xferdefaults();
        // A writable array, because mkdtemp puts the chosen name over the X's in place.
        char tpl[] = "/tmp/xfertestXXXXXX";
        ASSERT_NE(mkdtemp(tpl), nullptr);
        dir = tpl;
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        home = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // Static because the global pointers keep these addresses after the test ends; later tests
        // find them set and reuse them.
        static char inbuf[ZINBUFSIZ], outbuf[ZOBUFSIZ];
        if (!zinbuffer) zinbuffer = inbuf;
        if (!zoutbuffer) {
            zoutbuffer = outbuf;
            zobufsize = ZOBUFSIZ;
        }
        zoutptr = zoutbuffer;
        zoutcnt = 0;
    }
    void TearDown() override {
        zclose(ZOFILE);
        zclose(ZINFILE);
        // Leave the directory before it is removed; otherwise the next test's getcwd would fail in
        // a deleted directory.
        EXPECT_EQ(chdir(home.c_str()), 0);
        std::filesystem::remove_all(dir);
        xferdefaults();
        pkttest::PacketTest::TearDown();
    }
};

}  // namespace xfertest
