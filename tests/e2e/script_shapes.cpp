// Macro texts and multi-line blocks whose pieces come out empty (adjacent or trailing
// commas, comment lines, braces on lines of their own): every piece is run from the text
// itself, and nothing is ever read from standard input in its place.
#include "script_run.h"

#include <gtest/gtest.h>
#include <string>

using e2e::ScriptRun;

namespace {

// Standard input holds a command that must never run; each script ends with "exit 3",
// so a script that stopped early ends with another status.
const char *const kStdin = "echo FROMSTDIN\n";

struct Shape {
    const char *name;
    const char *script;
    const char *output;
};

const Shape shapes[] = {
    {"adjacent commas", "define m0 echo x,,echo y\ndo m0\n", "x\ny\n"},
    {"leading comma", "define m ,echo b\ndo m\n", "b\n"},
    {"two trailing commas", "define m echo a,,\ndo m\n", "a\n"},
    {"trailing comma", "define m echo a,\ndo m\necho b\n", "a\nb\n"},
    {"comment line in a block", "if 1 {\n  echo a\n; a note\n  echo b\n}\n", "a\nb\n"},
    {"comment line in a loop", "while 1 {\n  echo w\n# a note\n  break\n}\n", "w\n"},
    {"else after the closing brace", "if 1 {\n  echo a\n} else {\n  echo b\n}\n", "a\n"},
    {"else taken", "if 0 {\n  echo a\n} else {\n  echo b\n}\n", "b\n"},
    {"else on its own line", "if 0 {\n  echo a\n}\nelse {\n  echo b\n}\n", "b\n"},
    {"unindented nested blocks", "if 1 {\nif 1 {\necho a\n}\necho b\n}\n", "a\nb\n"},
    {"xif body ending in a comma", "xif 1 {echo a,}\n", "a\n"},
    {"for body ending in a comma", "for \\%i 1 2 1 {echo a\\%i,}\n", "a1\na2\n"},
};

TEST(ScriptShapes, EmptyPiecesAreBlankCommands) {
    for (const auto &c : shapes) {
        ScriptRun s;
        auto r = s.run(std::string(c.script) + "echo end\nexit 3\n", kStdin);
        EXPECT_EQ(r.status, 3) << c.name;
        EXPECT_EQ(r.output, std::string(c.output) + "end\n") << c.name;
    }
}

TEST(ScriptShapes, CommandLineMacroWithLeadingComma) {
    e2e::TempDir dir;
    e2e::RunOptions o;
    o.cwd = dir.path();
    auto r = e2e::run({e2e::build_path(), "-Y", "-C", ",echo a,,echo b,exit 3"}, kStdin, o);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.output, "a\nb\n");
}

}  // namespace

namespace {

// An S-expression left open goes on over more lines only when typed: from a file it is
// refused, and the keyboard is not read for the rest of it.
// An open expression goes on over the file's lines, never over standard input; one that
// the file never closes fails at its end.
TEST(ScriptShapes, OpenExpressionFromAFileTakesTheFilesNextLines) {
    ScriptRun s;
    auto r = s.run("(setq x (+ 1 2\n 3))\necho \\m(x)\nexit 3\n", kStdin);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.output, "6\n");
    // Standard input is read only once the file has ended.
    r = s.run("echo before\n(setq x (+ 1 2)\n", "exit 3\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.output, "before\n" + s.failed("?Unbalanced S-Expression: \"(setq x (+ 1 2)\"", 2));
}

}  // namespace
