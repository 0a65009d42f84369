// A pipe made the line as an inherited descriptor, for the line-layer unit
// tests: the test writes the far end, the line layer reads the near one.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"

class PipeLine : public ::testing::Test {
  protected:
    int far = -1;    // the test's end: what it writes here the line reads
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        far = p[1];
        near_ = p[0];
        int lcl = 1;
        ASSERT_EQ(ttopen(std::to_string(near_).c_str(), &lcl, 0, 0), 0);
        ASSERT_EQ(ttyfd, near_);
        ttprty = 0;
        needpchk = 0;
        xfrcan = 1;
        xfrchr = 3;
        xfrnum = 3;
        ignflag = dblflag = 0;
        for (short &d : dblt) d = 0;
        sig_int_pending = 0;
        sig_alrm_pending = 0;
    }
    void TearDown() override {
        ttclos(0);
        if (far >= 0) close(far);
        close(near_);
        xlocal = 0;
        ttpush = csave = -1;
        le_init();
        sig_int_pending = 0;
        sig_alrm_pending = 0;
    }
    void feed(const std::string &s) {
        ASSERT_EQ(write(far, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    void hangup() {
        close(far);
        far = -1;
    }

  private:
    int near_ = -1;
};
