// Standard output captured while a test runs code that prints.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

namespace testsupport {

// Standard output while it lives.
class Capture {
  public:
    Capture() {
        std::fflush(stdout);
        file_ = std::tmpfile();
        saved_ = dup(1);
        dup2(fileno(file_), 1);
    }
    ~Capture() { text(); }
    std::string text() {
        if (saved_ < 0) return got_;
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
        std::rewind(file_);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) got_.append(buf, n);
        std::fclose(file_);
        return got_;
    }

  private:
    std::FILE *file_ = nullptr;
    int saved_ = -1;
    std::string got_;
};

}  // namespace testsupport
