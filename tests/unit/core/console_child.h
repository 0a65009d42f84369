// Test helpers of the console and interrupt tests: run a piece of code in a
// child process, so that what it does to descriptors, signal actions and ids
// stays there.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The child's exit status: fn's result, or 128 + signal.
inline int in_child(const std::function<int()> &fn) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// What fn writes to standard output in a child; *status gets the child's status.
inline std::string child_output(const std::function<int()> &fn, int *status) {
    int p[2];
    if (pipe(p) < 0) return "";
    *status = in_child([&] {
        close(p[0]);
        dup2(p[1], 1);
        int r = fn();
        std::fflush(stdout);
        return r;
    });
    close(p[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(p[0]);
    return out;
}
