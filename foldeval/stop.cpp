// The evaluator's one way to end a run: every error stop and the final
// status, with the standard output checked, so that a result that could not
// be written is never reported as a success.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fold.h"

void Stop(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    Finish(0);
}

void Finish(int status) {
    errno = 0;
    bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    int err = errno;
    if (std::fclose(stdout) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::fprintf(stderr, "foldeval: cannot write the standard output: %s\n",
                     err ? std::strerror(err) : "write error");
        std::exit(2);
    }
    std::exit(status);
}
