// vek's image handlers: create and destroy, and the image files read and written.
#include "gdformat.h"
#include "vekerror.h"
#include "vekhandlers.h"
#include "vekregistry.h"
#include "vektoken.h"
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// ------------------------------------------------------------ reading images

enum class Format { Gd, Gif, Png, Xbm };

// The whole file, or false when it is longer than any image within the
// limits can be.
bool readall(FILE* in, std::vector<unsigned char>& data) {
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) {
        if (data.size() + n > static_cast<size_t>(VEK_MAX_FILE)) return false;
        data.insert(data.end(), chunk, chunk + n);
    }
    return true;
}

// The image size a file announces, checked before gd allocates the image.
bool announcedsizeok(Format format, const std::vector<unsigned char>& d) {
    auto word16 = [&](size_t at) { return d.size() >= at + 2 ? d[at] << 8 | d[at + 1] : 0; };
    switch (format) {
    case Format::Gif:
        // Logical screen: every frame gd accepts lies inside it.
        if (d.size() < 10) return true;
        return vekimagesizewithin(d[6] + (d[7] << 8), d[8] + (d[9] << 8));
    case Format::Png: {
        // The header chunk's width and height, 32-bit big-endian, after the signature.
        if (d.size() < 24) return true;
        auto word32 = [&](size_t at) {
            return static_cast<long>(d[at]) << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3];
        };
        return vekimagesizewithin(word32(16), word32(20));
    }
    case Format::Gd: {
        size_t at = word16(0) == 0xffff ? 2 : 0;
        long w = word16(at), h = word16(at + 2);
        return vekimagesizewithin(w, h);
    }
    case Format::Xbm: {
        // Every "#define NAME_width N" / "_height N" line, as gd's reader parses them.
        long w = 0, h = 0;
        size_t start = 0;
        while (start < d.size()) {
            size_t end = start;
            while (end < d.size() && d[end] != '\n')
                end++;
            std::string line(d.begin() + static_cast<long>(start),
                             d.begin() + static_cast<long>(end));
            std::string name(line.size() + 1, '\0');
            int value = 0;
            if (line.compare(0, 7, "#define") == 0 &&
                sscanf(line.c_str(), "#define %s %d", name.data(), &value) == 2) {
                name.resize(strlen(name.c_str()));
                size_t us = name.rfind('_');
                std::string type = us == std::string::npos ? name : name.substr(us + 1);
                if (type == "width" && value > w) w = value;
                if (type == "height" && value > h) h = value;
            }
            start = end + 1;
        }
        return vekimagesizewithin(w, h);
    }
    }
    return false;
}

// Walks the blocks of a GIF up to the end of its first image's data: gd
// itself accepts a file cut short there and returns a partly blank image.
bool gifcomplete(const std::vector<unsigned char>& d) {
    size_t size = d.size(), p = 13;
    if (size < 13) return false;
    if (d[10] & 0x80) p += 3 * (2u << (d[10] & 7));
    auto subblocks = [&]() {
        for (;;) {
            if (p >= size) return false;
            unsigned n = d[p++];
            if (n == 0) return true;
            p += n;
        }
    };
    for (;;) {
        if (p >= size) return false;
        unsigned char b = d[p++];
        if (b == 0x21) {
            p++; // extension label
            if (!subblocks()) return false;
        } else if (b == 0x2c) {
            if (p + 9 > size) return false;
            unsigned char flags = d[p + 8];
            p += 9;
            if (flags & 0x80) p += 3 * (2u << (flags & 7));
            p++; // LZW minimum code size
            return subblocks();
        } else if (b == 0x3b) {
            return false; // trailer before any image
        }
        // gd skips any other byte between blocks
    }
}

void imageread(char** words, Format format, const char* openmessage, const char* readmessage) {
    vekkel* kel = kelopen(words[1]);
    FILE* in = fopen(words[2], "rb");
    // The system's reason names the image, not the file.
    if (!in) diesystem(words[1], openmessage);
    std::vector<unsigned char> data;
    bool whole = false;
    try {
        whole = readall(in, data);
    } catch (const std::bad_alloc&) {
        die("out of memory");
    }
    fclose(in);
    if (!whole || data.empty() || !announcedsizeok(format, data)) die(readmessage);
    if (format == Format::Gif && !gifcomplete(data)) die(readmessage);
    gdImagePtr im = nullptr;
    const int size = static_cast<int>(data.size() > INT_MAX ? INT_MAX : data.size());
    if (format == Format::Gif) {
        im = gdImageCreateFromGifPtr(size, data.data());
    } else if (format == Format::Png) {
        // libpng prints its warnings (an interlaced file draws one every time)
        // to stdio's stderr: they go nowhere, vek's own lines stay alone.
        FILE* saved = stderr;
        FILE* quiet = fopen("/dev/null", "w");
        if (quiet) stderr = quiet;
        im = gdImageCreateFromPngPtr(size, data.data());
        stderr = saved;
        if (quiet) fclose(quiet);
    } else {
        FILE* mem = fmemopen(data.data(), data.size(), "rb");
        if (!mem) die("out of memory");
        im = format == Format::Gd ? vekgdread(mem) : gdImageCreateFromXbm(mem);
        fclose(mem);
    }
    if (!im) die(readmessage);
    if (gdImageTrueColor(im) || !vekimagesizeok(gdImageSX(im), gdImageSY(im))) {
        gdImageDestroy(im);
        die(readmessage);
    }
    kel->im = im;
    kelset(kel);
}

// ------------------------------------------------------------ writing images

// LEVEL: the PNG compression level, -1 for zlib's default.
void imagewrite(char** words, Format format, int level = -1) {
    const char* path = words[2];
    int fd = -1;
    if (strcmp(path, "stdout") != 0) {
        // Opened without truncation: an existing file survives an unknown kel.
        fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) diesystem(path, "Can't open output file.");
    }
    vekkel* kel = kelarg(words[1]);
    FILE* out = Fp_out;
    if (fd >= 0) {
        if (ftruncate(fd, 0) != 0) { /* a device or pipe: nothing to cut */
        }
        out = fdopen(fd, "wb");
        if (!out) die("out of memory");
    }
    // A failed write is seen in the stream's state, or again when it is flushed.
    errno = 0;
    bool ok = true;
    if (format == Format::Gif)
        gdImageGif(kel->im, out);
    else if (format == Format::Png) {
        // gd makes no PNG of an image without colours, and says so only here.
        int size = 0;
        void* png = gdImagePngPtrEx(kel->im, &size, level);
        if (!png) die("gdImagePng");
        ok = fwrite(png, 1, static_cast<size_t>(size), out) == static_cast<size_t>(size);
        gdFree(png);
    } else
        ok = vekgdwrite(kel->im, out) == 0;
    if (fflush(out) != 0 || ferror(out)) ok = false;
    if (!ok) {
        if (errno == 0) errno = EIO;
        diesystem(path, "Can't write output file.");
    }
    if (fd >= 0 && fclose(out) != 0) diesystem(path, "Can't write output file.");
}

} // namespace

void imagecreate(int, char** words) {
    vekkel* kel = kelopen(words[1]);
    int w = vekintword(words, 2);
    int h = vekintword(words, 3);
    gdImagePtr im = vekimagesizeok(w, h) ? gdImageCreate(w, h) : nullptr;
    if (!im) die("gdImageCreate");
    kel->im = im;
}

void imagecreatefromgd(int, char** words) {
    imageread(words, Format::Gd, "Can't open gd file.", "gdImageCreateFromGd");
}

void imagecreatefromgif(int, char** words) {
    imageread(words, Format::Gif, "Can't open gif file.", "gdImageCreateFromGif");
}

void imagecreatefrompng(int, char** words) {
    imageread(words, Format::Png, "Can't open png file.", "gdImageCreateFromPng");
}

void imagecreatefromxbm(int, char** words) {
    imageread(words, Format::Xbm, "Can't open xbm file.", "gdImageCreateFromXbm");
}

void imagedestroy(int, char** words) {
    vekkel* kel = kelbyname(words[1]);
    if (!kel) die("No such kel.");
    kelrelease(kel);
}

void imagegd(int, char** words) {
    imagewrite(words, Format::Gd);
}

void imagegif(int, char** words) {
    imagewrite(words, Format::Gif);
}

void imagepng(int, char** words) {
    imagewrite(words, Format::Png);
}

void imagepngz(int, char** words) {
    int level = vekintword(words, 3);
    if (level < 0 || level > 9) die("compression level out of range");
    imagewrite(words, Format::Png, level);
}
