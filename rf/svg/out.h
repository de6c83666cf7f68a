// The text of an SVG document as it is made: gathered in a buffer and
// handed on in pieces of some tens of kB, numbers in the C locale whatever
// the user's, and the two elements drawn most often.
#pragma once

#include <cassert>
#include <charconv>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "rf/format.h"
#include "rf/svg.h"

namespace rf::svg {

class Out {
public:
    static constexpr std::size_t piece = std::size_t(1) << 16;

    explicit Out(const std::function<void(std::string_view)>& put) : put_(put) { buf_.reserve(piece); }
    Out& operator<<(std::string_view s) {
        buf_ += s;
        if (buf_.size() >= piece) flush();
        return *this;
    }
    Out& operator<<(int v) {
        char buf[12];  // "-2147483648"
        const auto [end, error] = std::to_chars(buf, buf + sizeof buf, v);
        assert(error == std::errc());
        return *this << std::string_view(buf, static_cast<std::size_t>(end - buf));
    }
    // One decimal: the half pixels of lines drawn on a pixel's middle.
    Out& operator<<(double v) {
        char buf[number_room];
        return *this << std::string_view(buf, static_cast<std::size_t>(write_fixed(buf, v, 1) - buf));
    }
    void flush() {
        if (!buf_.empty()) put_(buf_);
        buf_.clear();
    }

private:
    const std::function<void(std::string_view)>& put_;
    std::string buf_;
};

inline void rect(Out& o, int x, int y, int w, int h) {
    o << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << w << "\" height=\"" << h << "\"/>";
}

// Text at (x, y), escaped; `anchor` and `extra` are attributes as written.
inline void text(Out& o, double x, double y, std::string_view s, const char* anchor = nullptr,
                 const char* extra = nullptr) {
    o << "<text x=\"" << x << "\" y=\"" << y << "\"";
    if (anchor) o << " text-anchor=\"" << anchor << "\"";
    if (extra) o << " " << extra;
    o << ">" << xml_text(s) << "</text>\n";
}

}  // namespace rf::svg
