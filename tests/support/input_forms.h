// The forms an input comes in: each line end (LF, CR LF, CR alone) and
// each way of reading it (from memory, or from a descriptor in pieces as
// small as one byte), for tests that every reader reads them all alike.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "rf/csv.h"

namespace sx_test {

enum class LineEnd { lf, crlf, cr };
// From memory, or from a descriptor read so many bytes at a time.
struct Source {
    const char* name;
    std::size_t piece;  // 0: from memory
};

inline const LineEnd line_ends[] = {LineEnd::lf, LineEnd::crlf, LineEnd::cr};
inline const Source sources[] = {{"memory", 0}, {"pieces of 1", 1}, {"pieces of 5", 5}, {"pieces of 64 KiB", 65536}};

inline const char* name_of(LineEnd e) { return e == LineEnd::lf ? "LF" : e == LineEnd::crlf ? "CR LF" : "CR"; }

// `text`, written with LF, in another line end.
inline std::string with_line_end(const std::string& text, LineEnd e) {
    if (e == LineEnd::lf) return text;
    std::string out;
    for (char c : text) out += c != '\n' ? std::string(1, c) : e == LineEnd::crlf ? "\r\n" : "\r";
    return out;
}

// What `read` makes of `text` read from `source`: its own account of the
// result, or "error: " and the message.
template <class Read>
std::string outcome(const std::string& text, const Source& source, const std::string& name, Read&& read,
                    rf::InputLimits limits = {}) {
    try {
        if (source.piece == 0) {
            rf::InputText in(text, name, limits);
            return read(in);
        }
        const int fd = ::memfd_create("input", 0);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::lseek(fd, 0, SEEK_SET) != 0) {
            ADD_FAILURE() << "no memory file";
            return {};
        }
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        rf::InputText in(fd, name, name, limits, source.piece);
        return read(in);
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

// Every form of `text` reads as `want`.
template <class Read>
void expect_every_form(const std::string& text, const std::string& name, const std::string& want, Read&& read,
                       rf::InputLimits limits = {}) {
    for (LineEnd e : line_ends)
        for (const Source& s : sources) {
            SCOPED_TRACE(std::string(name_of(e)) + ", " + s.name);
            EXPECT_EQ(outcome(with_line_end(text, e), s, name, read, limits), want);
        }
}

}  // namespace sx_test
