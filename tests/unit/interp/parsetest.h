// Helpers for driving the parser from strings: a command put into the command buffer,
// console input from a pipe, and the console output captured.
#pragma once

#include "interp/fields.h"
#include "interp/lexer.h"

#include <cstdio>
#include <string>

namespace parsetest {

// Starts a new command whose text (with its line end) is already in the buffer.
inline void command(const std::string &text) {
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s", text.c_str());
    cmres();
}

// Everything written to standard output while it lives.
class Capture {
  public:
    Capture();
    ~Capture();
    std::string text();   // what was written so far (and stops capturing)

  private:
    int saved_ = -1;
    std::FILE *file_ = nullptr;
    std::string got_;
    bool done_ = false;
};

// Standard input reads the given text, then end of file, while it lives.
class Stdin {
  public:
    explicit Stdin(const std::string &text);
    ~Stdin();

  private:
    int saved_ = -1;
};

}  // namespace parsetest
