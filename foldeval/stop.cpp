// The evaluator's one way to end a run: every error stop and the final
// status.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "fold.h"

void Stop(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    Finish(0);
}

void Finish(int status) {
    std::exit(status);
}
