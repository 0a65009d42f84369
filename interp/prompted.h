// Prompted text and password input: one line from the keyboard under the caller's prompt,
// with the parser's line editing, into the caller's buffer (cut to size - 1 characters,
// always terminated).  readpass echoes nothing and keeps the line out of every log and of
// command recall.  Both restore the prompt in force and give 0; an empty text when the
// input ended or was interrupted before a line was read.
#pragma once

#include <string>

int readtext(const char *prompt, char *buf, int size);
int readpass(const char *prompt, char *buf, int size);   // prompt NULL: none

// Holds the prompt in force (kept in psave, interp/queries.h, for the interrupt recovery)
// while a question shows its own, and puts it back when the question ends however it ends.
class prompt_hold {
  public:
    explicit prompt_hold(const char *question);
    ~prompt_hold();
    prompt_hold(const prompt_hold &) = delete;
    prompt_hold &operator=(const prompt_hold &) = delete;

  private:
    std::string saved_;
    bool had_;
};
