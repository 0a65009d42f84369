// The SHOW reports on transfer, character sets, the terminal, networks, Telnet, versions
// and features, with their defaults and after settings change: fixtures/show_settings.tv
// runs them and its output must be fixtures/show_settings.out exactly.  What depends on
// the machine or the build is masked as @NAME@: the system inquiry, the local addresses,
// the user, the compiler, the build date and the option words (whose wrapping follows the
// open-files limit).
#include "ptydriver.h"
#include "transfer_link.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

using tlink::slurp;

std::string masked(std::string text, const std::string &dir) {
    for (size_t at; (at = text.find(dir)) != std::string::npos;) text.replace(at, dir.size(), "@DIR@");
    std::erase(text, '\r');   // the escape-character line ends in CR LF
    static const std::pair<const char *, const char *> rules[] = {
        {R"(( Running on: ).*)", "$1@UNAME@"},
        {R"(( TCP/IP) \[.*\])", "$1 [@ADDR@]"},
        {R"(\n        \[ *[0-9.]+\])", ""},
        {R"(( USER   : )(?!tester).*)", "$1@USER@"},
        {R"(( Machine:    ).*)", "$1@MACHINE@"},
        {R"(( OS:         ).*)", "$1@OS@"},
        {R"(( OS Release: ).*)", "$1@RELEASE@"},
        {R"(( OS Version: ).*)", "$1@VERSION@"},
        {R"((GCC version: ).*)", "$1@COMPILER@"},
        {R"(Compiled .*, options:\n(( [^\n]*\n)+))", "Compiled @DATE@, options:\n@OPTIONS@\n"},
    };
    for (const auto &[re, with] : rules) text = std::regex_replace(text, std::regex(re), with);
    return text;
}

TEST(ShowSettings, EveryReportPrintsItsText) {
    e2e::TempDir d;
    d.write("main.tv", slurp(e2e::source_path("tests/e2e/fixtures/show_settings.tv")));
    d.write("other.bin", "x");
    e2e::RunOptions o;
    o.cwd = d.path();
    o.home = d.path();
    o.env = {"TERM=vt100"};
    auto r = e2e::run({e2e::build_path(), "-Y", "+", d.file("main.tv")}, "", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(masked(r.output, d.path()),
              slurp(e2e::source_path("tests/e2e/fixtures/show_settings.out")));
}

}  // namespace
