// Fuzzing wrapper of helixlevels, pnum16 and pnum32: the input is a save file
// without its table record (the header record, then the matrix record and
// anything after it). The wrapper writes fuzz.sav with a zero table record of
// the regular length put back after the header record, and answers the
// dialogue from a fixed answers file. Built with SAVE_PIPE, it hands fuzz.sav
// to the tool through a FIFO, the way a save file from a pipe arrives.
#include "fuzzinput.h"
#include "savetools/savelayout.h"

#include <csignal>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

int fuzz_tool_main(int argc, char** argv);

namespace {

const std::uint32_t TABLE_BYTES = savetools::table_bytes;

std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k)
        s[static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xff);
    return s;
}

// End of the header record: its leading length says how far its trailing
// length lies; a length that does not fit puts the whole input first.
std::size_t header_end(const std::string& data) {
    if (data.size() < 4) return data.size();
    std::uint32_t len = 0;
    for (int k = 3; k >= 0; --k)
        len = len << 8 | static_cast<unsigned char>(data[static_cast<std::size_t>(k)]);
    std::uint64_t end = 8 + static_cast<std::uint64_t>(len);
    return end < data.size() ? static_cast<std::size_t>(end) : data.size();
}

#ifdef SAVE_PIPE
// A child copies fuzz.sav into the FIFO fuzz.pipe while the tool reads it.
void serve_through_fifo() {
    if (::mkfifo("fuzz.pipe", 0600) != 0) fuzzinput::fail("mkfifo");
    const pid_t pid = ::fork();
    if (pid < 0) fuzzinput::fail("fork");
    if (pid > 0) return;
    ::alarm(10); // never outlive a tool that stopped reading
    std::signal(SIGPIPE, SIG_DFL);
    const int in = ::open("fuzz.sav", O_RDONLY | O_CLOEXEC);
    const int out = ::open("fuzz.pipe", O_WRONLY | O_CLOEXEC);
    if (in < 0 || out < 0) ::_exit(1);
    char buf[1 << 16];
    for (ssize_t k; (k = ::read(in, buf, sizeof buf)) > 0;)
        if (::write(out, buf, static_cast<std::size_t>(k)) != k) ::_exit(1);
    ::_exit(0);
}
#endif

} // namespace

int main(int argc, char** argv) {
    std::string data = fuzzinput::read_input(argc, argv);
    std::size_t cut = header_end(data);

    int fd = ::open("fuzz.sav", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fuzzinput::fail("fuzz.sav");
    fuzzinput::write_all(fd, data.data(), cut);
    std::string frame = le32(TABLE_BYTES);
    fuzzinput::write_all(fd, frame.data(), 4);
    // The table's zero bytes stay a hole in the file.
    if (::lseek(fd, TABLE_BYTES, SEEK_CUR) < 0) fuzzinput::fail("lseek");
    fuzzinput::write_all(fd, frame.data(), 4);
    fuzzinput::write_all(fd, data.data() + cut, data.size() - cut);
    ::close(fd);

    // Save file, output file, increment, number of levels (helixlevels only).
#ifdef SAVE_PIPE
    serve_through_fifo();
    fuzzinput::write_file("answers", "fuzz.pipe\nfuzz.out\n1.5\n3\n");
#else
    fuzzinput::write_file("answers", "fuzz.sav\nfuzz.out\n1.5\n3\n");
#endif
    fuzzinput::stdin_from("answers");

#ifdef SAVE_HELIXLEVELS
    char prog[] = "helixlevels";
    char* args[] = {prog, nullptr};
#else
    char prog[] = PNUM_NAME;
    char minimum[] = "3";
    char* args[] = {prog, minimum, nullptr};
#endif
    return fuzz_tool_main(static_cast<int>(sizeof args / sizeof args[0]) - 1, args);
}
