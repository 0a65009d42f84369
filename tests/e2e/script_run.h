// Runs a script as "tolvex -Y + main.tv" on pipes, in a temporary directory, for the
// end-to-end tests of the script commands.
#pragma once

#include "ptydriver.h"

#include <string>
#include <vector>

namespace e2e {

struct ScriptRun {
    TempDir dir;
    RunResult run(const std::string &text, const std::string &input = "",
                  int timeout_ms = 20000) {
        dir.write("main.tv", text);
        RunOptions o;
        o.cwd = dir.path();
        return e2e::run({build_path(), "-Y", "+", dir.file("main.tv")}, input, o, timeout_ms);
    }
    // An error line of main.tv's command at `line`, with the command stack after it.
    std::string failed(const std::string &message, int line) const {
        return message + "\nCommand stack:\n  1. File  : " + dir.file("main.tv") + " (line " +
               std::to_string(line) + ")\n  0. Prompt: (top level)\n";
    }
    // The command stack shown after an error in `macro`, run by main.tv's command at `line`.
    std::string macrostack(const std::string &macro, int line) const {
        return "Command stack:\n  2. Macro : " + macro + "\n  1. File  : " + dir.file("main.tv") +
               " (line " + std::to_string(line) + ")\n  0. Prompt: (top level)\n";
    }
};

}  // namespace e2e
