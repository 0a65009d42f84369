// The SHOW reports on the line, the modem and dialing as a script sees them:
// fixtures/show_dialing.tv runs them and its output must be fixtures/show_dialing.out
// exactly, with the directory it ran in written as @DIR@.
#include "ptydriver.h"

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string replaced(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

TEST(ShowDialing, ModemDialFlowAndCommunications) {
    e2e::TempDir d;
    d.write("one.dir", "");
    d.write("two.dir", "");
    d.write("main.tv", replaced(slurp(e2e::source_path("tests/e2e/fixtures/show_dialing.tv")),
                                "@DIR@", d.path()));
    e2e::RunOptions o;
    o.cwd = d.path();
    o.home = d.path();
    auto r = e2e::run({e2e::build_path(), "-Y", "+", d.file("main.tv")}, "", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(replaced(r.output, d.path(), "@DIR@"),
              slurp(e2e::source_path("tests/e2e/fixtures/show_dialing.out")));
}

}  // namespace
