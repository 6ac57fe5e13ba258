// The evaluator ends the process on every error stop, with status 0. A stop
// inside a test that runs the evaluator in the test process itself would
// end the test program with status 0 as if it had passed; this guard turns
// such an exit into a failure. Children made by Capture are left alone.

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const pid_t TestProcess = getpid();

void Guard() {
    if (getpid() != TestProcess) return;
    if (const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info()) {
        std::fflush(stdout);
        std::fprintf(stderr, "\nthe process ended inside test %s.%s\n", t->test_suite_name(),
                     t->name());
        _exit(1);
    }
}

const int Registered = std::atexit(Guard);

} // namespace
