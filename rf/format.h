// Text for people and machines, the same in every program's output:
// fixed-point numbers, JSON strings, CSV fields and the width of UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rf {

// Numbers are printed with this many decimals at most.
constexpr int max_decimals = 12;

// The longest text write_fixed writes.
constexpr std::size_t number_room = 340;

// v rounded to `decimals` decimals (kept within 0 to max_decimals), without
// a point when there are none; never "-0".  Writes at most number_room
// characters and returns their end.
char* write_fixed(char* out, double v, int decimals);
// The same as a string.
std::string fixed_text(double v, int decimals);
// The characters that write_fixed(v, decimals) writes, without writing them.
std::size_t fixed_width(double v, int decimals);
// The same number right-aligned in `width` characters (more if it needs
// them), spaces before it; returns its end.
char* write_fixed_right(char* out, double v, int decimals, std::size_t width);

// A JSON string literal, quotes included; bytes that are not UTF-8 become
// U+FFFD.
std::string json_string(std::string_view s);
// Its text between the quotes, for a writer that puts the quotes itself.
std::string json_inner(std::string_view s);

// A CSV field, quoted when it holds a comma, a quote, a line break or blanks
// at either end.
std::string csv_field(std::string_view s);
// The text of a quoted field between its quotes: each quote doubled.
std::string csv_inner(std::string_view s);

// A count with its thousands grouped, 1234567 as "1,234,567".
std::string grouped(std::uint64_t n);

// Whether c continues a UTF-8 sequence.
bool utf8_tail(unsigned char c);

// The bytes of the character at s[i] (i inside s): 1 to 4 for a whole,
// shortest sequence of a code point up to U+10FFFF that is not a
// surrogate, 0 for a byte that starts none.  What the outputs keep of a
// name; each other byte becomes U+FFFD.
std::size_t utf8_length(std::string_view s, std::size_t i);

// Characters (UTF-8 code points) that a text takes up.
std::size_t display_width(std::string_view s);

// s whole when it takes up at most `most` characters, or else its first
// characters and `mark` in `most` characters.
std::string cut_text(std::string_view s, std::size_t most, std::string_view mark = "\xE2\x80\xA6");

// Text with its control characters escaped (\n, \t, \0, \x1b), cut to
// `most` characters with `mark` at the end when it is longer (an escape is
// never cut in two).  A table writes names so: a raw line break or escape
// would break its columns.
std::string shown_text(std::string_view text, std::size_t most, std::string_view mark);
// The same, never cut.
std::string escaped(std::string_view text);
// A value as a message shows it: escaped, cut with "…" past 60 characters.
std::string shown_value(std::string_view text);
// The same in single quotes, as the readers' messages show a field.
std::string quoted(std::string_view text);

// Whether the locale's character type (LC_CTYPE, as set) is UTF-8: then
// the table may write "·" and "−".
bool utf8_locale();

}  // namespace rf
