// The save-file reader on a pipe: the matrix grows as its entries arrive, so
// a header whose N promises more than the pipe brings allocates no more than
// the bytes read.

#include "recio/recio.h"
#include "savetools/savefile.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The largest single request made of operator new.
std::atomic<std::size_t> Largest{0};

// The replaced forms of new end here, so Largest sees the requests of both the reading and the
// writing thread.
void* allocate(std::size_t n) {
    std::size_t seen = Largest.load();
    // A failed exchange reloads seen, so the loop ends once the other thread has stored n or more;
    // a plain store could lower the maximum.
    while (n > seen && !Largest.compare_exchange_weak(seen, n)) {
    }
    // malloc(0) may return null, which would look like exhausted memory, so a request for 0 bytes
    // takes 1.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t n) {
    return allocate(n);
}
void* operator new[](std::size_t n) {
    return allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
// Memory comes from malloc, so each form of delete must be replaced too and hand it to free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;
using namespace recio;

// Least significant byte first whatever the host order: 79 gives 4f 00 00 00.
std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k)
        s[static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xff);
    return s;
}

// A header record for n bases and vmin -100, and a table record of zeros.
std::string header_and_table(std::int32_t n) {
    // Six 4-byte fields and 55 blanks make the 79 bytes announced before and after the record.
    std::string head = le32(static_cast<std::uint32_t>(n)) + le32(0) + le32(1) + le32(0) +
                       le32(static_cast<std::uint32_t>(-100)) + le32(0) + std::string(55, ' ');
    const std::string table(2821700, '\0');
    return le32(79) + head + le32(79) + le32(2821700) + table + le32(2821700);
}

class SavePipe : public ::testing::Test {
  protected:
    void SetUp() override {
        old = fs::current_path();
        fs::current_path(dir.path());
        static char a0[] = "savepipe";
        static char* argv[] = {a0, nullptr};
        recio_init(1, argv);
        // The reader gets no file name as an argument; it finds save.fifo through this answer on
        // channel 5.
        testsupport::put("answers", "save.fifo\n");
        ASSERT_EQ(::mkfifo("save.fifo", 0600), 0);
        ASSERT_TRUE(
            open_channel(5, "answers", OpenStatus::old_file, Form::text, Access::read, true));
        ASSERT_TRUE(
            open_channel(6, "prompts", OpenStatus::unknown, Form::text, Access::write, true));
    }
    void TearDown() override {
        close_channel(30);
        // dir is destroyed after TearDown, so the process leaves the folder before it is removed.
        fs::current_path(old);
    }
    // Sends the bytes through the FIFO while the reader reads it.
    template <class Entry>
    std::optional<savetools::SaveFile<Entry>> read_through_fifo(const std::string& bytes) {
        // Opening a FIFO for writing blocks until a reader opens it, and the pipe holds far less
        // than the 2.8 MB table, so both ends need their own thread.
        std::thread writer([&bytes] {
            const int fd = ::open("save.fifo", O_WRONLY);
            if (fd < 0) return;
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t k = ::write(fd, bytes.data() + at, bytes.size() - at);
                if (k <= 0) break;
                at += static_cast<std::size_t>(k);
            }
            ::close(fd);
        });
        auto s = savetools::read_save_file<Entry>(true);
        // Closing the reading end first releases a writer blocked on a full pipe; the join would
        // otherwise wait forever.
        close_channel(30);
        writer.join();
        return s;
    }
    testsupport::TempDir dir;
    fs::path old;
};

TEST_F(SavePipe, AMatrixRecordShorterThanNTimesNAllocatesNothingLarge) {
    // N = 23170 asks for 2,147,395,600 bytes; the record holds 8.
    const std::string file = header_and_table(23170) + le32(8) + std::string(8, '\1') + le32(8);
    // Reset only now, since building the file makes large requests of its own.
    Largest = 0;
    EXPECT_FALSE(read_through_fifo<std::int32_t>(file).has_value());
    EXPECT_LT(Largest.load(), std::size_t(64) << 20);
}

TEST_F(SavePipe, TheMatrixFromAPipeIsTheMatrixOfTheFile) {
    std::string matrix;
    // The 16-bit cast keeps the sign out of the upper half: -1 becomes ff ff 00 00, and the first
    // two bytes are the entry.
    for (std::int16_t v : {-1, 2, 300, -400, 5, 6, 7, 8, -32768})
        matrix += le32(static_cast<std::uint16_t>(v)).substr(0, 2);
    const auto s =
        read_through_fifo<std::int16_t>(header_and_table(3) + le32(18) + matrix + le32(18));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->base_count, 3);
    EXPECT_EQ(s->vmin, -100);
    // The nine entries keep their file order between one leading and one trailing zero, so the
    // first one read is at index 1.
    const std::vector<std::int16_t> want = {0, -1, 2, 300, -400, 5, 6, 7, 8, -32768, 0};
    EXPECT_EQ(std::vector<std::int16_t>(s->matrix.begin(), s->matrix.end()), want);
}

} // namespace
