// Runs a piece of code in a child process and collects what it prints on the
// standard output and how it ends, so that error stops (which end the
// process) can be checked exactly.
#pragma once

#include "testsupport.h"

#include <string>
#include <sys/resource.h>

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
    testsupport::ChildResult c = testsupport::run_in_child([&] {
        if (stackLimit > 0) {
            rlimit rl{};
            getrlimit(RLIMIT_STACK, &rl);
            rl.rlim_cur = static_cast<rlim_t>(stackLimit);
            setrlimit(RLIMIT_STACK, &rl);
        }
        fn();
    });
    if (!c.exited) return {SIGNALLED + c.signal, c.out};
    return {c.returned() ? RETURNED : c.status, c.out};
}
