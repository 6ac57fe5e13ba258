// Runs a piece of code in a child process and collects what it prints on the
// standard output and how it ends, so that error stops (which end the
// process) can be checked exactly.
#pragma once

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// How the child ended: its exit status, RETURNED when the code came back
// normally, or SIGNALLED + the signal number.
constexpr int RETURNED = 1000;
constexpr int SIGNALLED = 2000;

struct Outcome {
    int status;
    std::string out;
};

// stackLimit, when non-zero, caps the child's stack in bytes.
template <class Fn> Outcome Capture(Fn fn, long stackLimit = 0) {
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) return {-1, "pipe failed"};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        close(fds[1]);
        if (stackLimit > 0) {
            rlimit rl{};
            getrlimit(RLIMIT_STACK, &rl);
            rl.rlim_cur = static_cast<rlim_t>(stackLimit);
            setrlimit(RLIMIT_STACK, &rl);
        }
        fn();
        std::fflush(stdout);
        _exit(77);
    }
    close(fds[1]);
    Outcome o{0, ""};
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        o.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFSIGNALED(st))
        o.status = SIGNALLED + WTERMSIG(st);
    else
        o.status = WEXITSTATUS(st) == 77 ? RETURNED : WEXITSTATUS(st);
    return o;
}
