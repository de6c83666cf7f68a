// Text for people and machines: fixed-point numbers, JSON strings, CSV
// fields and the width of UTF-8 text, the same in every program's output.
#include "rf/format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include <langinfo.h>

namespace rf {

namespace {

// The largest double's digits, a sign, the point and the decimals.
static_assert(number_room >= std::numeric_limits<double>::max_exponent10 + 1 + 2 + max_decimals);

// Indexed by the count of decimals. A larger max_decimals needs entries added here, as missing
// ones would be 0 without an error.
constexpr std::array<double, max_decimals + 1> pow10_d = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5,  1e6,
                                                         1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

bool utf8_tail(unsigned char c) { return (c & 0xC0) == 0x80; }

// Counts the bytes that begin a character, so a two-byte one is 1, and so is one that a terminal
// shows double width.
std::size_t display_width(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += !utf8_tail(c);
    return n;
}

std::string cut_text(std::string_view s, std::size_t most, std::string_view mark) {
    if (display_width(s) <= most) return std::string(s);
    // The min keeps the unsigned subtraction from wrapping when the mark is wider than most; the
    // result is then the mark alone.
    const std::size_t keep = most - std::min(most, display_width(mark));
    std::size_t end = 0;
    for (std::size_t chars = 0; end < s.size(); ++end)
        if (!utf8_tail(static_cast<unsigned char>(s[end])) && chars++ == keep) break;
    return std::string(s.substr(0, end)).append(mark);
}

// Builds the text in one pass and remembers the last length that leaves room for the mark, since
// the need to cut shows only later.
std::string shown_text(std::string_view text, std::size_t most, std::string_view mark) {
    const std::size_t room = most - std::min(most, display_width(mark));
    std::string out;
    std::size_t chars = 0, fits = 0;  // `fits`: the bytes of out that leave room for the mark
    for (unsigned char c : text) {
        if (utf8_tail(c)) {
            out += static_cast<char>(c);  // part of the character before
        } else if (c < 0x20 || c == 0x7f) {
            static constexpr char hex[] = "0123456789abcdef";
            const char* named = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : c == 0 ? "\\0" : nullptr;
            const std::string shown = named ? std::string(named) : std::string{'\\', 'x', hex[c >> 4], hex[c & 15]};
            out += shown;
            // An escape counts by its shown length, and fits moves only after the whole of it, so
            // a cut cannot fall inside one.
            chars += shown.size();
        } else {
            out += static_cast<char>(c);
            ++chars;
        }
        // With most 5 and a one-character mark, "abcde" comes back whole, while "abcdef" is cut to
        // "abcd" and the mark.
        if (chars > most) return out.substr(0, fits).append(mark);
        if (chars <= room) fits = out.size();
    }
    return out;
}

std::string escaped(std::string_view text) { return shown_text(text, std::string_view::npos, {}); }

// The mark is three bytes but one character: a longer text keeps at most 59 characters before it.
std::string shown_value(std::string_view text) { return shown_text(text, 60, "\xE2\x80\xA6"); }

std::string quoted(std::string_view text) { return "'" + shown_value(text) + "'"; }

bool utf8_locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

namespace {

constexpr std::array<std::uint64_t, 17> pow10_u = {
    1ull,          10ull,          100ull,          1000ull,          10000ull,          100000ull,
    1000000ull,    10000000ull,    100000000ull,    1000000000ull,    10000000000ull,    100000000000ull,
    1000000000000ull, 10000000000000ull, 100000000000000ull, 1000000000000000ull, 10000000000000000ull};

// A number to be written in fixed point, known before it is written: its
// digits as one integer, rounded half away from zero, and the characters
// that it takes.  Only for |v| below 9e15 at its decimals, exact in a
// double's 53 bits; the rest go to std::to_chars.
struct Fixed {
    // The magnitude without its point: -1.25 at 1 decimal has digits 13, negative set and size 4,
    // for "-1.3".
    std::uint64_t digits;
    int decimals;
    bool negative;
    std::size_t size;
};

bool fixed_of(double v, int decimals, Fixed& f) {
    const double scaled = v * pow10_d[decimals];
    // Negated so that a NaN fails too, along with infinities and large values. Passing also keeps
    // the cast below in range.
    if (!(std::abs(scaled) < 9e15)) return false;
    long long n = static_cast<long long>(scaled);
    const double rest = scaled - double(n);  // exact: |scaled| < 2^53
    // The cast drops the fraction toward 0, so rest has v's sign: 2.5 becomes 3 and -2.5 becomes
    // -3.
    if (rest >= 0.5) ++n;
    if (rest <= -0.5) --n;
    f.digits = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    f.decimals = decimals;
    // The sign is taken after rounding, so -0.04 at 1 decimal is "0.0", not "-0.0".
    f.negative = n < 0;
    // The count of digits from the bits: log10(2) is about 1233 / 4096.
    const int guess = (std::bit_width(f.digits) * 1233) >> 12;
    // The guess can be one short, so the table settles it: 999 and 1000 both guess 3, and 1000
    // reaches 10^3, making 4. decimals + 1 leaves room for leading zeros, as in "0.05".
    const int count = std::max({1, guess + (f.digits >= pow10_u[guess] ? 1 : 0), decimals + 1});
    f.size = std::size_t(count) + (decimals > 0) + f.negative;
    return true;
}

// Writes f's characters from the right end back, the point among the
// digits, two digits at a time while the point is not between them.
char* put_fixed(char* out, const Fixed& f) {
    // Filling starts at f.size, so it must match the characters written exactly: one too small
    // would put a character before out.
    char* p = out + f.size;
    std::uint64_t u = f.digits;
    const int decimals = f.decimals;
    int written = 0;
    while (written + 2 <= decimals || (written >= decimals + 1 && u >= 10)) {
        const std::uint64_t two = u % 100;
        u /= 100;
        p -= 2;
        std::memcpy(p, &digit_pairs[2 * two], 2);
        written += 2;
        if (written == decimals) *--p = '.';
    }
    // Runs at least once, and on until a digit stands before the point: digits 5 at 2 decimals
    // already has ".05" and gets its leading 0 here.
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
        if (++written == decimals) *--p = '.';
    } while (u != 0 || written <= decimals);
    if (f.negative) *--p = '-';
    return out + f.size;
}

}  // namespace

char* write_fixed(char* out, double v, int decimals) {
    decimals = std::clamp(decimals, 0, max_decimals);
    Fixed f;
    if (fixed_of(v, decimals, f)) return put_fixed(out, f);
    // Takes the values that fixed_of refuses. out must have room for number_room characters, and
    // no NUL is written after the end.
    const auto [end, error] = std::to_chars(out, out + number_room, v, std::chars_format::fixed, decimals);
    assert(error == std::errc());
    return end;
}

std::string fixed_text(double v, int decimals) {
    char buf[number_room];
    return std::string(buf, write_fixed(buf, v, decimals));
}

std::size_t fixed_width(double v, int decimals) {
    decimals = std::clamp(decimals, 0, max_decimals);
    Fixed f;
    if (fixed_of(v, decimals, f)) return f.size;
    char buf[number_room];
    return std::size_t(write_fixed(buf, v, decimals) - buf);
}

char* write_fixed_right(char* out, double v, int decimals, std::size_t width) {
    decimals = std::clamp(decimals, 0, max_decimals);
    Fixed f;
    if (!fixed_of(v, decimals, f)) {
        char buf[number_room];
        const std::size_t n = std::size_t(write_fixed(buf, v, decimals) - buf);
        if (n < width) out = static_cast<char*>(std::memset(out, ' ', width - n)) + (width - n);
        std::memcpy(out, buf, n);
        return out + n;
    }
    // 3.14159 at 2 decimals in width 8 gets four blanks before "3.14". A number wider than width
    // is written whole.
    if (f.size < width) out = static_cast<char*>(std::memset(out, ' ', width - f.size)) + (width - f.size);
    return put_fixed(out, f);
}

// i must be inside s. A result of 0 means that no well-formed character starts there.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    const std::size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k)
        if (!utf8_tail(static_cast<unsigned char>(s[i + k]))) return 0;
    const unsigned char d = static_cast<unsigned char>(s[i + 1]);
    if (c == 0xE0 && d < 0xA0) return 0;   // overlong
    if (c == 0xED && d >= 0xA0) return 0;  // surrogate
    if (c == 0xF0 && d < 0x90) return 0;   // overlong
    if (c == 0xF4 && d >= 0x90) return 0;  // past U+10FFFF
    return len;
}

std::string json_inner(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
        } else {
            const std::size_t len = utf8_length(s, i);
            out.append(len > 0 ? s.substr(i, len) : std::string_view("\\ufffd"));
            i += std::max<std::size_t>(len, 1);
        }
    }
    return out;
}

std::string json_string(std::string_view s) { return '"' + json_inner(s) + '"'; }

std::string csv_inner(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out;
}

std::string csv_field(std::string_view s) {
    // Blanks at the ends need quotes because CsvReader drops them around an unquoted field.
    const bool quote = s.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t'));
    if (!quote) return std::string(s);
    return '"' + csv_inner(s) + '"';
}

std::string grouped(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // The comma goes before a digit when the digits left are a multiple of three: 1234567 gets
        // one with 6 left and one with 3, "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
        s += digits[i];
    }
    return s;
}

}  // namespace rf
