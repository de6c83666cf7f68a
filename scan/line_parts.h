// What the table's, CSV's and JSON's lines of a hit are written with:
// bytes put through a raw pointer, the formula, and the numbers, each a
// text kept for the next line that has the same.  Inline, since tens of
// millions of lines are written with them: inside the line writer only
// (lines.cpp and lines_table.cpp, lines_csv.cpp, lines_json.cpp).
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "rf/format.h"
#include "scan/lines.h"

namespace scan::line_parts {

inline const std::string_view middle_dot = "\xC2\xB7";    // ·
inline const std::string_view minus_sign = "\xE2\x88\x92";  // −

inline char* put(char* at, std::string_view t) {
    std::memcpy(at, t.data(), t.size());
    return at + t.size();
}

inline char* spaces(char* at, std::size_t n) {
    std::memset(at, ' ', n);
    return at + n;
}

inline char* put_int(char* at, int v) { return std::to_chars(at, at + 12, v).ptr; }

// The level columns of the table: "  level   margin  origin".
constexpr std::size_t level_width = 7, margin_width = 7;

// Where a level is made, as the origin column says it.
inline std::string_view origin_of(const LevelCell& c) {
    return c.state == LevelCell::unknown ? "unknown" : c.state == LevelCell::rx ? "rx" : "tx";
}

// A text that this thread wrote last for a writer and a key: copied when
// the same comes again instead of made anew.  On a raster a receiver's
// lines share a few frequencies and offsets (in report order in long
// runs, in margin order mixed), and in margin order its rows come in runs
// of one level and margin to the tenth.
struct TextMemo {
    static constexpr std::size_t most = 64;
    static_assert(most <= LineWriter::slack, "a move past a line's end stays within its slack");
    using Key = std::array<std::uint64_t, 3>;
    std::uint64_t writer = 0;  // LineWriter::id_; 0 for none
    Key key{};
    std::size_t size = 0;
    char text[most];
    // The text copied to `at` (line room allows the whole `most`) and its
    // end, or null when this is another's.
    char* put(char* at, std::uint64_t of, const Key& k) const {
        if (writer != of || key != k) return nullptr;
        std::memcpy(at, text, most);
        return at + size;
    }
    void keep(std::uint64_t of, const Key& k, const char* from, const char* to) {
        size = static_cast<std::size_t>(to - from);
        writer = size <= most ? of : 0;
        key = k;
        if (writer) std::memcpy(text, from, size);
    }
};

inline std::uint64_t bits_of(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The frequencies and offsets in a small table by their bits; the
// receiver's frequency and the level and margin one each.
inline thread_local TextMemo numbers_memo[16];
inline thread_local TextMemo receiver_memo, level_memo;

inline std::size_t memo_place(double product, double offset) {
    return ((bits_of(product) ^ (bits_of(offset) * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull) >> 60;
}

// v in tenths as write_fixed rounds it to one decimal: equal tenths write
// equal texts.
inline long long tenths(float v) {
    const double scaled = double(v) * 10;
    if (!(std::abs(scaled) < 9e15)) return std::numeric_limits<long long>::min();
    long long n = static_cast<long long>(scaled);
    const double rest = scaled - double(n);
    n += (rest >= 0.5) - (rest <= -0.5);
    return n;
}

}  // namespace scan::line_parts

namespace scan {

inline char* LineWriter::put_formula(char* at, const Terms& t, bool ascii) const {
    using namespace line_parts;
    const auto& names = format_ == Format::text ? tx_.table : format_ == Format::csv ? tx_.csv : tx_.json;
    for (int i = 0; i < t.n; ++i) {
        if (i > 0) {
            *at++ = ' ';
            at = t.k[i] > 0 ? put(at, "+") : ascii ? put(at, "-") : put(at, minus_sign);
            *at++ = ' ';
        } else if (t.k[i] < 0) {
            at = ascii ? put(at, "-") : put(at, minus_sign);
        }
        const int k = std::abs(t.k[i]);
        if (k > 1) {
            *at++ = static_cast<char>('0' + k);
            at = ascii ? put(at, "*") : put(at, middle_dot);
        }
        at = names.put(at, t.tx[i]);
    }
    return at;
}

inline char* LineWriter::put_rx_freq(char* at, std::size_t rx, int decimals) const {
    using namespace line_parts;
    const TextMemo::Key key{rx, std::uint64_t(decimals), 0};
    if (char* end = receiver_memo.put(at, id_, key)) return end;
    char* const end = rf::write_fixed(at, shown_freq_.empty() ? site_.rx[rx].freq : shown_freq_[rx], decimals);
    receiver_memo.keep(id_, key, at, end);
    return end;
}

// Two numbers of a line and what lies between them, in the line's format:
// the table's right-aligned in their widths, JSON's with the second's key.
inline char* LineWriter::put_pair(char* at, double a, int da, std::size_t wa, double b, int db, std::size_t wb,
                           std::string_view json_key) const {
    using namespace line_parts;
    switch (format_) {
        case Format::text:
            at = rf::write_fixed_right(at, a, da, wa);
            at = spaces(at, 2);
            return rf::write_fixed_right(at, b, db, wb);
        case Format::csv:
            at = rf::write_fixed(at, a, da);
            *at++ = ',';
            return rf::write_fixed(at, b, db);
        case Format::json:
        case Format::jsonl:
            at = rf::write_fixed(at, a, da);
            at = put(at, json_key);
            return rf::write_fixed(at, b, db);
    }
    return at;
}

// The frequency |product| and the offset.
inline char* LineWriter::put_numbers(char* at, double product, double offset, int pd, int od) const {
    using namespace line_parts;
    TextMemo& memo = numbers_memo[memo_place(product, offset)];
    const TextMemo::Key key{bits_of(product), bits_of(offset), std::uint64_t(pd) << 32 | std::uint32_t(od)};
    if (char* end = memo.put(at, id_, key)) return end;
    char* const end = put_pair(at, product, pd, widths_.freq, offset, od, widths_.offset, ",\"offset\":");
    memo.keep(id_, key, at, end);
    return end;
}

// The level and the margin, one decimal each.
inline char* LineWriter::put_level_margin(char* at, float level, float margin) const {
    using namespace line_parts;
    const long long l = tenths(level), m = tenths(margin);
    const bool plain = l != std::numeric_limits<long long>::min() && m != std::numeric_limits<long long>::min();
    const TextMemo::Key key{std::uint64_t(l), std::uint64_t(m), 0};
    if (plain)
        if (char* end = level_memo.put(at, id_, key)) return end;
    char* const end = put_pair(at, level, 1, level_width, margin, 1, margin_width, ",\"margin\":");
    if (plain) level_memo.keep(id_, key, at, end);
    return end;
}

}  // namespace scan
