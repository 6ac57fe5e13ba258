// vek's run of scripts: the per-script reset and the read loop.
#include "vekrun.h"
#include "vekcommand.h"
#include "vekerror.h"
#include "vekregistry.h"
#include "vektoken.h"
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t MAXLINE = VEK_LINEBUF - 1; // bytes of a line, its line feed not counted

// Script lines cut from blocks read straight from the file: a read returns
// what has arrived, so a line typed or piped in runs as soon as it is whole.
class linereader {
  public:
    // Starts on a new file.
    void reset(int fd) {
        fd_ = fd;
        start_ = end_ = 0;
        eof_ = false;
    }

    // The next line, ended in place where its line feed was; null at the end.
    // Counts the line; dies on a line over MAXLINE bytes and on a read error.
    char* next() {
        for (;;) {
            char* line = buf_ + start_;
            size_t have = end_ - start_;
            char* feed = static_cast<char*>(memchr(line, '\n', have));
            if (feed || (eof_ && have > 0)) {
                size_t len = feed ? static_cast<size_t>(feed - line) : have;
                N_line++;
                if (len > MAXLINE) die("line too long");
                line[len] = '\0';
                start_ += feed ? len + 1 : len;
                return line;
            }
            if (eof_) return nullptr;
            if (have > MAXLINE) {
                N_line++;
                die("line too long");
            }
            // Keep the part line at the front and fill the rest.
            memmove(buf_, line, have);
            start_ = 0;
            end_ = have;
            ssize_t n;
            do
                n = read(fd_, buf_ + end_, BLOCK - end_);
            while (n < 0 && errno == EINTR);
            if (n < 0) diescript(Current_file);
            if (n == 0)
                eof_ = true;
            else
                end_ += static_cast<size_t>(n);
        }
    }

  private:
    static constexpr size_t BLOCK = 1 << 16;
    int fd_ = -1;
    size_t start_ = 0, end_ = 0;
    bool eof_ = false;
    char buf_[BLOCK + 1]; // one byte more for the terminator of a last line
};

} // namespace

void init() {
    N_line = 0;
    Ldebug = 0;
    Fp_out = stdout;
    Fp_err = stderr;
    loadfonts();
    kelreleaseall();
}

void vekgo(int fd) {
    static linereader reader;
    reader.reset(fd);
    while (char* line = reader.next())
        vekrunline(line);
}

int vekmain(int argc, char** argv) {
    veksilencegd();
    // Over a file-size limit a write fails with EFBIG and is reported.
    signal(SIGXFSZ, SIG_IGN);
    kelclearall();
    if (argc < 2) {
        init();
        Current_file = "STDIN";
        vekgo(STDIN_FILENO);
    } else {
        for (int i = 1; i < argc; i++) {
            int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
            if (fd < 0) diescript(argv[i]);
            init();
            Current_file = argv[i];
            vekgo(fd);
            close(fd);
        }
    }
    exit(0);
}
