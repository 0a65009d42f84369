// Standard output (or standard error) captured while a test runs code that prints.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

namespace testsupport {

// Standard output while it lives; with fd 2, standard error.
class Capture {
  public:
    explicit Capture(int fd = 1) : fd_(fd) {
        std::fflush(stream());
        file_ = std::tmpfile();
        saved_ = dup(fd_);
        dup2(fileno(file_), fd_);
    }
    ~Capture() { text(); }
    std::string text() {
        if (saved_ < 0) return got_;
        std::fflush(stream());
        dup2(saved_, fd_);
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
    std::FILE *stream() const { return fd_ == 2 ? stderr : stdout; }
    int fd_;
    std::FILE *file_ = nullptr;
    int saved_ = -1;
    std::string got_;
};

}  // namespace testsupport
