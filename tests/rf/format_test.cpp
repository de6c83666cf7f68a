// The text of the outputs: JSON strings and the pictures' XML text keep
// exactly the well-formed UTF-8 and replace every other byte alike.
#include <gtest/gtest.h>

#include <string>

#include "rf/format.h"
#include "rf/svg.h"

namespace {

// Each byte that starts no whole, shortest, in-range sequence is one U+FFFD.
TEST(TextFormats, JsonAndXmlKeepTheSameUtf8AndReplaceTheSameBytes) {
    const std::string bad = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::string in, kept;  // kept: U+FFFD for each byte replaced
    } cases[] = {
        {"two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E", "\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E"},
        {"a lone tail", "a\x80z", "a" + bad + "z"},
        {"cut short", "\xE2\x82", bad + bad},
        {"overlong two", "\xC0\xAF", bad + bad},
        {"overlong three", "\xE0\x80\xAF", bad + bad + bad},
        {"overlong four", "\xF0\x80\x80\xAF", bad + bad + bad + bad},
        {"surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"past U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
        {"no lead byte above F4, however many tails follow", "\xF5\x80\x80", bad + bad + bad},
        {"FF and its tails", "\xFF\xBF\xBF", bad + bad + bad},
        {"F8 of five bytes", "\xF8\x88\x80\x80\x80", bad + bad + bad + bad + bad},
    };
    for (const auto& c : cases) {
        std::string json = "\"";
        for (std::size_t at = 0; at < c.kept.size();) {
            if (c.kept.compare(at, bad.size(), bad) == 0) {
                json += "\\ufffd";
                at += bad.size();
            } else {
                json += c.kept[at++];
            }
        }
        EXPECT_EQ(rf::json_string(c.in), json + "\"") << c.what;
        EXPECT_EQ(rf::svg::xml_text(c.in), c.kept) << c.what;
    }
}

}  // namespace
