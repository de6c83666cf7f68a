// straymix-scan's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/options.h"

namespace {

using scan::parse_args;

// Bit n of the mask stands for order n, so orders 2, 3 and 5 give 4 + 8 + 32 = 44.
TEST(ScanOptions, Defaults) {
    const auto o = parse_args({});
    EXPECT_EQ(o.orders.mask, 1u << 2 | 1u << 3 | 1u << 5);
    EXPECT_FALSE(o.victim);
    EXPECT_EQ(o.format, scan::Format::text);
    EXPECT_EQ(o.file, "");
}

TEST(ScanOptions, GoodArguments) {
    auto o = parse_args({"--orders", "3,5,7", "--csv", "site.csv"});
    EXPECT_EQ(o.orders.mask, 1u << 3 | 1u << 5 | 1u << 7);
    EXPECT_EQ(o.format, scan::Format::csv);
    EXPECT_EQ(o.file, "site.csv");

    // An equals sign may join a value to its option, and the list may be unsorted with spaces
    // after its commas. A lone dash leaves the file name empty, just as giving none does.
    o = parse_args({"--orders=9, 2", "--json", "-"});
    EXPECT_EQ(o.orders.mask, 1u << 2 | 1u << 9);
    EXPECT_EQ(o.format, scan::Format::json);
    EXPECT_EQ(o.file, "");

    // The trailing zero of 101.30 is lost in the double, so victim_decimals carries it. After the
    // bare double dash a name may begin with dashes.
    o = parse_args({"--victim", "101.30", "--width=0.2", "--", "--odd-name.csv"});
    ASSERT_TRUE(o.victim);
    EXPECT_EQ(*o.victim, 101.3);
    EXPECT_EQ(o.victim_decimals, 2);
    EXPECT_EQ(o.width, 0.2);
    EXPECT_EQ(o.file, "--odd-name.csv");

    EXPECT_TRUE(parse_args({"--csv", "--help"}).help);
    EXPECT_TRUE(parse_args({"--version"}).version);
    EXPECT_TRUE(parse_args({"--no-such", "--help"}).help);  // help whatever else is there
}

TEST(ScanOptions, BadArguments) {
    // Orders 1 and 10 fall just outside the accepted 2 to 9. A width without a victim is refused,
    // so the bad width of -2 comes with a valid victim.
    const std::vector<std::vector<std::string>> cases = {
        {"--orders", "1"},          {"--orders", "10"},      {"--orders", "3,,5"}, {"--orders", ""},
        {"--orders", "three"},      {"--orders"},            {"--victim"},         {"--victim", "-1"},
        {"--victim", "101,3"},      {"--victim", "abc"},     {"--width", "0.2"},   {"--victim", "1", "--width", "-2"},
        {"--csv", "--json"},        {"--csv=yes"},           {"--fast"},           {"-x"},
        {"a.csv", "b.csv"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_THROW(parse_args(args), scan::UsageError) << shown;
    }
}

}  // namespace
