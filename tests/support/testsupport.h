// Helpers the unit tests share: whole files in and out, a scratch folder,
// and running code in a child process with its output captured (for code
// that ends the process).

#ifndef TESTS_SUPPORT_TESTSUPPORT_H
#define TESTS_SUPPORT_TESTSUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace testsupport {

// The whole content of a file; "" when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes data as the whole content of a file.
inline void put(const std::filesystem::path& p, std::string_view data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A fresh folder under /tmp, removed with its content when the object ends
// in the process that made it (children that inherit it leave it alone).
class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "rnakit-test") {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty() && ::getpid() == owner_) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
    pid_t owner_ = ::getpid();
};

// How a child process ended and what it wrote.
struct ChildResult {
    bool exited = false; // ended by exit; else by the signal below
    int status = -1;     // exit status when exited
    int signal = 0;      // signal number when not exited
    std::string out, err;
    // The code run in the child came back instead of ending the process.
    bool returned() const;
};

// Exit status of a child whose code came back.
constexpr int returned_status = 77;
inline bool ChildResult::returned() const {
    return exited && status == returned_status;
}

namespace detail {
inline std::string read_back(std::FILE* f) {
    std::string s;
    if (!f) return s;
    std::fflush(f);
    std::rewind(f);
    char buf[4096];
    std::size_t k;
    while ((k = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, k);
    std::fclose(f);
    return s;
}
} // namespace detail

// Runs fn in a child process with input as its standard input and its
// standard output and error captured; when fn comes back the child flushes
// the standard output and ends with returned_status.
template <class Fn> ChildResult run_in_child(Fn fn, std::string_view input = {}) {
    ChildResult r;
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (!in || !out || !err) return r;
    if (!input.empty()) std::fwrite(input.data(), 1, input.size(), in);
    std::fflush(in);
    std::rewind(in);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::fileno(in), 0);
        ::dup2(::fileno(out), 1);
        ::dup2(::fileno(err), 2);
        fn();
        std::fflush(stdout);
        ::_exit(returned_status);
    }
    std::fclose(in);
    int ws = 0;
    if (pid > 0 && ::waitpid(pid, &ws, 0) == pid) {
        r.exited = WIFEXITED(ws);
        r.status = r.exited ? WEXITSTATUS(ws) : -1;
        r.signal = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
    }
    r.out = detail::read_back(out);
    r.err = detail::read_back(err);
    return r;
}

} // namespace testsupport

#endif
