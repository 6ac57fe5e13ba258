// Helpers of the fuzzing wrappers: each wrapper reads the fuzzed input from
// its standard input (or from the file named by its first argument), lays out
// the files the program reads in the working directory, and then runs the
// program's own code in the same process, so the fuzzer sees its coverage.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace fuzzinput {

[[noreturn]] inline void fail(const char* what) {
    std::perror(what);
    std::exit(99);
}

// The whole input: the file named by argv[1] when given, else standard input.
inline std::string read_input(int argc, char** argv) {
    int fd = 0;
    if (argc > 1) {
        fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
        if (fd < 0) fail(argv[1]);
    }
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) fail("read");
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    if (fd != 0) ::close(fd);
    return data;
}

inline void write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w <= 0) fail("write");
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

inline void write_file(const char* name, const std::string& data) {
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail(name);
    write_all(fd, data.data(), data.size());
    ::close(fd);
}

// Makes the file name the standard input (the program's answers).
inline void stdin_from(const char* name) {
    int fd = ::open(name, O_RDONLY);
    if (fd < 0) fail(name);
    if (::dup2(fd, 0) < 0) fail("dup2");
    ::close(fd);
}

} // namespace fuzzinput
