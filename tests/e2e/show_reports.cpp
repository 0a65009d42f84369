// The SHOW reports on macros, variables, scripts and the session, each as a script sees
// it: fixtures/show_reports.tv runs them all and its output must be
// fixtures/show_reports.out exactly, with the directory it ran in written as @DIR@.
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

TEST(ShowReports, EveryReportPrintsItsText) {
    e2e::TempDir d;
    d.write("main.tv", slurp(e2e::source_path("tests/e2e/fixtures/show_reports.tv")));
    e2e::RunOptions o;
    o.cwd = d.path();
    o.home = d.path();
    o.env = {"EDITOR=", "BROWSER=", "CDPATH="};
    auto r = e2e::run({e2e::build_path(), "-Y", "+", d.file("main.tv")}, "", o);
    EXPECT_EQ(r.status, 0);
    std::string got = r.output;
    for (size_t at; (at = got.find(d.path())) != std::string::npos;)
        got.replace(at, d.path().size(), "@DIR@");
    EXPECT_EQ(got, slurp(e2e::source_path("tests/e2e/fixtures/show_reports.out")));
}

}  // namespace
