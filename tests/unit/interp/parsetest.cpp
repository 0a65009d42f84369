#include "parsetest.h"

#include <unistd.h>

namespace parsetest {

Capture::Capture() {
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = dup(1);
    dup2(fileno(file_), 1);
}

std::string Capture::text() {
    if (done_) return got_;
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    std::rewind(file_);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) got_.append(buf, n);
    std::fclose(file_);
    done_ = true;
    return got_;
}

Capture::~Capture() { text(); }

Stdin::Stdin(const std::string &text) {
    int fds[2];
    if (pipe(fds) != 0) return;
    ssize_t w = write(fds[1], text.data(), text.size());
    (void)w;
    close(fds[1]);
    saved_ = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
}

Stdin::~Stdin() {
    if (saved_ < 0) return;
    dup2(saved_, 0);
    close(saved_);
}

}  // namespace parsetest
