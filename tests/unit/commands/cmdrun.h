// What the command-set tests share: standard output captured while a command runs, one
// command line dispatched as the command loop does it, and settings put back afterwards.
#pragma once

#include "commands/docmd.h"
#include "interp/cmdtab.h"
#include "interp/fields.h"
#include "interp/lexer.h"

#include "capture.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <strings.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace cmdrun {

using testsupport::Capture;

struct Outcome {
    int rc;
    std::string said;
};

// A keyword table must be in order without duplicates: the lookup depends on it.
inline void expect_sorted(const keyword_entry *t, int n, const char *name) {
    for (int i = 1; i < n; i++)
        EXPECT_LT(strcasecmp(t[i - 1].word, t[i].word), 0) << name << ": " << t[i - 1].word << " / " << t[i].word;
}

// Parses the command word as the command loop does and dispatches it.
inline Outcome dispatch(const std::string &text) {
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", text.c_str());
    cmres();
    Capture out;
    int x = cmkey2(cmdtab, ncmd, "Command", "", toktab, nullptr, 1);
    if (x == -5) x = tokcode(chktok(toktab));
    int rc = docmd(x);
    std::string said = out.text();
    std::erase(said, '\r');   // service mode writes Telnet line ends
    return {rc, said};
}

// Puts variables back as they were when it was made, in reverse order, when it goes.
class Keep {
  public:
    template <typename T>
    Keep &operator()(T &v) {
        T old = v;
        undo_.push_back([&v, old] { v = old; });
        return *this;
    }
    void also(std::function<void()> f) { undo_.push_back(std::move(f)); }
    ~Keep() {
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
    }

  private:
    std::vector<std::function<void()>> undo_;
};

}  // namespace cmdrun
