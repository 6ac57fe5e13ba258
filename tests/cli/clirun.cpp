// Table-driven end-to-end runner: reads case files, runs each case in a fresh
// temporary directory and compares status, streams and output files.
//
// Usage: clirun BINDIR CASEFILE...
//
// Case file syntax (one directive per line; '#' starts a comment line):
//
//   case NAME                 begins a case; `end` closes it
//   run PROG ARG...           program (looked up in BINDIR unless it holds '/') and
//                             its arguments; words split at blanks, "..." or '...'
//                             group; inside "..." the escapes below apply
//   shell COMMAND             instead of run: /bin/sh -c COMMAND (BINDIR first in PATH)
//   stdin TEXT                standard input (default: empty)
//   file NAME TEXT            an input file created before the run
//   file NAME hex HEXBYTES    the same, from hexadecimal bytes (blanks ignored)
//   setup COMMAND             shell command run in the directory before the run
//                             (after the files are made), BINDIR first in PATH
//   status N                  expected exit status (default 0); `status signal` is
//                             never accepted: a signal always fails the case
//   stdout TEXT / stderr TEXT exact expected stream
//   stdout-has TEXT           stream contains TEXT (also stderr-has, -lacks)
//   out NAME TEXT             output file with exactly these bytes
//   out NAME hex HEXBYTES     the same, as hexadecimal bytes
//   out NAME absent           file must not exist
//   out NAME unchanged        file must hold what it held before the run
//   out-has NAME TEXT         output file contains TEXT
//   out-size NAME N           output file is N bytes long
//   check COMMAND             shell command run after the run; must exit 0
//   timeout SECONDS           hang guard (default 60)
//
// Commands see the environment of the runner; ctest sets SRCDIR to the source
// tree, so a case can copy a fixture with `setup cp "$SRCDIR/data/x" .`.
//
// TEXT is either the rest of the line with C escapes (\n \t \r \\ \" \0 \xHH),
// with no implicit line feed, or a here-document: `<<TAG` takes the following
// lines verbatim up to a line holding only TAG, each ended by a line feed;
// `<<-TAG` does the same but drops the last line feed.
//
// Every case also fails when standard error shows a sanitizer report, or the
// program ends on a signal. The last line printed is "N passed, N failed".

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct FileExpect {
    enum Kind { Exact, Absent, Unchanged, Has, Size } kind;
    std::string name;
    std::string data;
    long size = 0;
};

struct Case {
    std::string name;
    std::string where;
    std::vector<std::string> argv;
    std::string shell;
    std::string stdin_data;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> setup;
    std::vector<std::string> checks;
    int status = 0;
    std::optional<std::string> out, err;
    std::vector<std::string> out_has, err_has, out_lacks, err_lacks;
    std::vector<FileExpect> outfiles;
    int timeout = 60;
};

std::string bindir;

[[noreturn]] void syntax(const std::string& where, const std::string& msg) {
    std::cerr << where << ": " << msg << "\n";
    std::exit(2);
}

int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescape(const std::string& s, const std::string& where) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            r += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
        case 'n': r += '\n'; break;
        case 't': r += '\t'; break;
        case 'r': r += '\r'; break;
        case '0': r += '\0'; break;
        case '\\': r += '\\'; break;
        case '"': r += '"'; break;
        case 'x': {
            if (i + 2 >= s.size()) syntax(where, "bad \\x escape");
            int h = hexval(s[i + 1]), l = hexval(s[i + 2]);
            if (h < 0 || l < 0) syntax(where, "bad \\x escape");
            r += static_cast<char>(h * 16 + l);
            i += 2;
            break;
        }
        default: syntax(where, std::string("unknown escape \\") + c);
        }
    }
    return r;
}

std::string unhex(const std::string& s, const std::string& where) {
    std::string r;
    int hi = -1;
    for (char c : s) {
        if (c == ' ' || c == '\t') continue;
        int v = hexval(c);
        if (v < 0) syntax(where, "bad hex digit");
        if (hi < 0) {
            hi = v;
        } else {
            r += static_cast<char>(hi * 16 + v);
            hi = -1;
        }
    }
    if (hi >= 0) syntax(where, "odd number of hex digits");
    return r;
}

std::vector<std::string> split_words(const std::string& s, const std::string& where) {
    std::vector<std::string> words;
    size_t i = 0;
    while (true) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size()) break;
        std::string w;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') {
            if (s[i] == '\'') {
                size_t e = s.find('\'', i + 1);
                if (e == std::string::npos) syntax(where, "unclosed '");
                w += s.substr(i + 1, e - i - 1);
                i = e + 1;
            } else if (s[i] == '"') {
                std::string raw;
                ++i;
                while (i < s.size() && s[i] != '"') {
                    if (s[i] == '\\' && i + 1 < s.size()) raw += s[i++];
                    raw += s[i++];
                }
                if (i >= s.size()) syntax(where, "unclosed \"");
                ++i;
                w += unescape(raw, where);
            } else {
                w += s[i++];
            }
        }
        words.push_back(w);
    }
    return words;
}

class Reader {
  public:
    Reader(const std::string& path) : path_(path), in_(path) {
        if (!in_) syntax(path, "cannot open case file");
    }
    bool next(std::string& line) {
        if (!std::getline(in_, line)) return false;
        ++lineno_;
        return true;
    }
    std::string where() const { return path_ + ":" + std::to_string(lineno_); }

    // TEXT after a directive: inline with escapes, or a here-document.
    std::string text(const std::string& rest) {
        if (rest.rfind("<<", 0) == 0) {
            bool strip = rest.size() > 2 && rest[2] == '-';
            std::string tag = rest.substr(strip ? 3 : 2);
            std::string data, line;
            std::string start = where();
            while (true) {
                if (!next(line)) syntax(start, "here-document " + tag + " not closed");
                if (line == tag) break;
                data += line;
                data += '\n';
            }
            if (strip && !data.empty()) data.pop_back();
            return data;
        }
        return unescape(rest, where());
    }

  private:
    std::string path_;
    std::ifstream in_;
    int lineno_ = 0;
};

void split_first(const std::string& s, std::string& head, std::string& rest) {
    size_t p = s.find(' ');
    if (p == std::string::npos) {
        head = s;
        rest.clear();
    } else {
        head = s.substr(0, p);
        rest = s.substr(p + 1);
    }
}

std::vector<Case> parse(const std::string& path) {
    Reader rd(path);
    std::vector<Case> cases;
    std::string line;
    Case* cur = nullptr;
    while (rd.next(line)) {
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos) continue;
        std::string t = line.substr(b);
        if (t[0] == '#') continue;
        std::string key, rest;
        split_first(t, key, rest);
        if (key == "case") {
            if (cur) syntax(rd.where(), "case inside case");
            cases.emplace_back();
            cur = &cases.back();
            cur->name = rest;
            cur->where = rd.where();
            continue;
        }
        if (!cur) syntax(rd.where(), "directive outside a case: " + key);
        if (key == "end") {
            if (cur->argv.empty() && cur->shell.empty()) syntax(rd.where(), "case without run");
            cur = nullptr;
        } else if (key == "run") {
            cur->argv = split_words(rest, rd.where());
        } else if (key == "shell") {
            cur->shell = rest;
        } else if (key == "stdin") {
            cur->stdin_data = rd.text(rest);
        } else if (key == "file") {
            std::string name, data;
            split_first(rest, name, data);
            if (data.rfind("hex ", 0) == 0)
                cur->files.emplace_back(name, unhex(data.substr(4), rd.where()));
            else
                cur->files.emplace_back(name, rd.text(data));
        } else if (key == "setup") {
            cur->setup.push_back(rest);
        } else if (key == "check") {
            cur->checks.push_back(rest);
        } else if (key == "status") {
            cur->status = std::atoi(rest.c_str());
        } else if (key == "timeout") {
            cur->timeout = std::atoi(rest.c_str());
        } else if (key == "stdout") {
            cur->out = rd.text(rest);
        } else if (key == "stderr") {
            cur->err = rd.text(rest);
        } else if (key == "stdout-has") {
            cur->out_has.push_back(rd.text(rest));
        } else if (key == "stderr-has") {
            cur->err_has.push_back(rd.text(rest));
        } else if (key == "stdout-lacks") {
            cur->out_lacks.push_back(rd.text(rest));
        } else if (key == "stderr-lacks") {
            cur->err_lacks.push_back(rd.text(rest));
        } else if (key == "out" || key == "out-has" || key == "out-size") {
            FileExpect fe;
            std::string data;
            split_first(rest, fe.name, data);
            if (key == "out-has") {
                fe.kind = FileExpect::Has;
                fe.data = rd.text(data);
            } else if (key == "out-size") {
                fe.kind = FileExpect::Size;
                fe.size = std::atol(data.c_str());
            } else if (data == "absent") {
                fe.kind = FileExpect::Absent;
            } else if (data == "unchanged") {
                fe.kind = FileExpect::Unchanged;
            } else if (data.rfind("hex ", 0) == 0) {
                fe.kind = FileExpect::Exact;
                fe.data = unhex(data.substr(4), rd.where());
            } else {
                fe.kind = FileExpect::Exact;
                fe.data = rd.text(data);
            }
            cur->outfiles.push_back(fe);
        } else {
            syntax(rd.where(), "unknown directive " + key);
        }
    }
    if (cur) syntax(rd.where(), "case " + cur->name + " not ended");
    return cases;
}

bool read_file(const std::string& path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    data = ss.str();
    return true;
}

void write_file(const std::string& path, const std::string& data) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << data;
}

std::string visible(const std::string& s, size_t max = 4000) {
    std::string r;
    for (size_t i = 0; i < s.size() && i < max; ++i) {
        unsigned char c = s[i];
        if (c == '\n') {
            r += "\\n\n";
        } else if (c == '\t') {
            r += "\\t";
        } else if (c < 32 || c >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            r += buf;
        } else {
            r += static_cast<char>(c);
        }
    }
    if (s.size() > max) r += "...(" + std::to_string(s.size()) + " bytes)";
    return r;
}

std::string diff(const std::string& what, const std::string& want, const std::string& got) {
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    std::ostringstream o;
    o << "  " << what << " differs at byte " << i << "\n  --- expected ---\n"
      << visible(want) << "\n  --- actual ---\n"
      << visible(got) << "\n";
    return o.str();
}

std::string path_env() {
    const char* p = std::getenv("PATH");
    return bindir + ":" + (p ? p : "/usr/bin:/bin");
}

// Runs a command in dir with the given stdin file; returns the wait status, or
// -1 on a timeout (the process group is killed).
int run_process(const std::string& dir, const std::vector<std::string>& argv,
                const std::string& in, const std::string& out, const std::string& err,
                int timeout) {
    pid_t pid = fork();
    if (pid < 0) return -2;
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0) _exit(127);
        int fi = open(in.c_str(), O_RDONLY);
        int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fi < 0 || fo < 0 || fe < 0) _exit(127);
        dup2(fi, 0);
        dup2(fo, 1);
        dup2(fe, 2);
        close(fi);
        close(fo);
        close(fe);
        setenv("PATH", path_env().c_str(), 1);
        std::vector<char*> av;
        for (auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
        av.push_back(nullptr);
        execv(av[0], av.data());
        std::fprintf(stderr, "clirun: cannot run %s: %s\n", av[0], std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);
    int status = 0;
    for (int waited = 0;; waited += 10) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return -2;
        if (waited >= timeout * 1000) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(10000);
    }
}

bool sanitizer_report(const std::string& err) {
    return err.find("ERROR: AddressSanitizer") != std::string::npos ||
           err.find("runtime error:") != std::string::npos ||
           err.find("ERROR: LeakSanitizer") != std::string::npos;
}

bool run_case(const Case& c, std::string& why) {
    char tmpl[] = "/tmp/clirun.XXXXXX";
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base ? base : "/tmp") + "/clirun.XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    char* dirp = mkdtemp(buf.data());
    if (!dirp) dirp = mkdtemp(tmpl);
    if (!dirp) {
        why = "  cannot make a temporary directory\n";
        return false;
    }
    std::string dir = dirp;
    std::string meta = dir + "/.clirun";
    fs::create_directory(meta);
    std::string work = dir + "/w";
    fs::create_directory(work);

    for (auto& [name, data] : c.files) write_file(work + "/" + name, data);
    write_file(meta + "/stdin", c.stdin_data);
    std::ostringstream fails;
    for (auto& cmd : c.setup) {
        int st = run_process(work, {"/bin/sh", "-c", cmd}, "/dev/null", meta + "/setup.out",
                             meta + "/setup.err", c.timeout);
        if (st != 0) {
            std::string e;
            read_file(meta + "/setup.err", e);
            fails << "  setup failed: " << cmd << "\n" << e;
        }
    }
    std::map<std::string, std::optional<std::string>> before;
    for (auto& fe : c.outfiles) {
        if (fe.kind != FileExpect::Unchanged) continue;
        std::string d;
        before[fe.name] = read_file(work + "/" + fe.name, d) ? std::optional(d) : std::nullopt;
    }

    std::vector<std::string> argv;
    if (!c.shell.empty()) {
        argv = {"/bin/sh", "-c", c.shell};
    } else {
        argv = c.argv;
        if (argv[0].find('/') == std::string::npos) argv[0] = bindir + "/" + argv[0];
    }
    int st = fails.str().empty() ? run_process(work, argv, meta + "/stdin", meta + "/stdout",
                                               meta + "/stderr", c.timeout)
                                 : -3;
    std::string out, err;
    read_file(meta + "/stdout", out);
    read_file(meta + "/stderr", err);

    if (st == -1) {
        fails << "  timed out after " << c.timeout << " s\n";
    } else if (st >= 0 && WIFSIGNALED(st)) {
        fails << "  killed by signal " << WTERMSIG(st) << "\n";
    } else if (st >= 0 && WEXITSTATUS(st) != c.status) {
        fails << "  status " << WEXITSTATUS(st) << ", expected " << c.status << "\n";
    }
    if (st >= -1) {
        if (sanitizer_report(err)) fails << "  sanitizer report on stderr\n";
        if (c.out && *c.out != out) fails << diff("stdout", *c.out, out);
        if (c.err && *c.err != err) fails << diff("stderr", *c.err, err);
        for (auto& h : c.out_has)
            if (out.find(h) == std::string::npos)
                fails << "  stdout lacks: " << visible(h) << "\n";
        for (auto& h : c.err_has)
            if (err.find(h) == std::string::npos)
                fails << "  stderr lacks: " << visible(h) << "\n";
        for (auto& h : c.out_lacks)
            if (out.find(h) != std::string::npos)
                fails << "  stdout has: " << visible(h) << "\n";
        for (auto& h : c.err_lacks)
            if (err.find(h) != std::string::npos)
                fails << "  stderr has: " << visible(h) << "\n";
        for (auto& fe : c.outfiles) {
            std::string d;
            bool there = read_file(work + "/" + fe.name, d);
            switch (fe.kind) {
            case FileExpect::Absent:
                if (fs::exists(work + "/" + fe.name)) fails << "  " << fe.name << " exists\n";
                break;
            case FileExpect::Unchanged: {
                auto& b = before[fe.name];
                if (b.has_value() != there || (there && *b != d))
                    fails << "  " << fe.name << " changed\n";
                break;
            }
            case FileExpect::Exact:
                if (!there)
                    fails << "  " << fe.name << " missing\n";
                else if (d != fe.data)
                    fails << diff(fe.name, fe.data, d);
                break;
            case FileExpect::Has:
                if (!there || d.find(fe.data) == std::string::npos)
                    fails << "  " << fe.name << " lacks: " << visible(fe.data) << "\n";
                break;
            case FileExpect::Size:
                if (!there || static_cast<long>(d.size()) != fe.size)
                    fails << "  " << fe.name << " size " << (there ? d.size() : 0)
                          << ", expected " << fe.size << "\n";
                break;
            }
        }
        for (auto& cmd : c.checks) {
            int cs = run_process(work, {"/bin/sh", "-c", cmd}, "/dev/null", meta + "/check.out",
                                 meta + "/check.err", c.timeout);
            if (cs != 0) {
                std::string o, e;
                read_file(meta + "/check.out", o);
                read_file(meta + "/check.err", e);
                fails << "  check failed: " << cmd << "\n" << o << e;
            }
        }
    }
    why = fails.str();
    if (!why.empty()) {
        if (!err.empty() && !c.err) why += "  stderr was:\n" + visible(err, 2000) + "\n";
        if (!out.empty() && !c.out) why += "  stdout was:\n" + visible(out, 2000) + "\n";
    }
    if (why.empty() || !std::getenv("CLIRUN_KEEP")) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    } else {
        why += "  kept in " + dir + "\n";
    }
    return why.empty();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: clirun BINDIR CASEFILE...\n";
        return 2;
    }
    bindir = fs::absolute(argv[1]).string();
    const char* only = std::getenv("CLIRUN_ONLY");
    int passed = 0, failed = 0;
    for (int a = 2; a < argc; ++a) {
        for (const Case& c : parse(argv[a])) {
            if (only && c.name.find(only) == std::string::npos) continue;
            std::string why;
            if (run_case(c, why)) {
                ++passed;
            } else {
                ++failed;
                std::cout << "FAIL " << c.name << " (" << c.where << ")\n" << why;
            }
        }
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed ? 1 : 0;
}
