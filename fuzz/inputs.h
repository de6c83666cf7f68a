// What the fuzz targets of the input readers share: each input is read
// from memory and from a descriptor in small pieces, with the usual bounds
// or with small ones (so that short inputs meet them too), and the two
// readings must agree, result or message.  A reader may throw only the
// input errors: anything else escapes and is a crash.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rf/csv.h"

namespace fuzz {

[[noreturn]] inline void fail(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    std::abort();
}

// What `read` makes of `text`: its account of the result, or the message.
template <class Read>
std::string outcome(const std::string& text, rf::InputLimits limits, std::size_t piece, Read& read) {
    int fd = -1;
    try {
        if (piece == 0) {
            rf::InputText in(text, "in.csv", limits);
            return read(in);
        }
        fd = ::memfd_create("fuzz", 0);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::lseek(fd, 0, SEEK_SET) != 0)
            fail("fuzz", "no memory file");
        rf::InputText in(fd, "in.csv", "in.csv", limits, piece);
        std::string out = read(in);
        ::close(fd);
        return out;
    } catch (const rf::InputError& e) {
        if (fd >= 0) ::close(fd);
        return std::string("line: ") + e.what();
    } catch (const rf::FileError& e) {
        if (fd >= 0) ::close(fd);
        return std::string("file: ") + e.what();
    }
}

// Reads the fuzzer's bytes both ways.  The first byte picks the size of the
// pieces and, when it is odd, bounds of a few hundred bytes.
template <class Read>
void read_alike(const char* target, const std::uint8_t* data, std::size_t size, Read read) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const unsigned pick = size > 0 ? data[0] : 0;
    const rf::InputLimits limits = pick & 1 ? rf::InputLimits{32 + pick, 4096} : rf::InputLimits{};
    const std::string whole = outcome(text, limits, 0, read);
    const std::string pieces = outcome(text, limits, 1 + (pick >> 1) % 7, read);
    if (whole != pieces) fail(target, "read whole: " + whole + "\nread in pieces: " + pieces);
}

}  // namespace fuzz

// The entry of a reader's target: `account` reads an rf::InputText and
// gives its account of the result.
#define FUZZ_READER(target, account)                                                \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        fuzz::read_alike(target, data, size, account);                              \
        return 0;                                                                   \
    }
