// straymix-scan's command line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "scan/options.h"

namespace {

using scan::parse_args;

// With no arguments parse_args still returns a complete set of options. Fields tested as true or
// false here hold a value only once their option is given, which keeps "not given" apart from a
// given 0.
TEST(ScanOptions, Defaults) {
    const auto o = parse_args({});
    // Bit p of the mask stands for order p, so orders 2, 3 and 5 make 4 + 8 + 32 = 44.
    EXPECT_EQ(o.orders.mask, 1u << 2 | 1u << 3 | 1u << 5);
    EXPECT_FALSE(o.victim);
    EXPECT_EQ(o.format, scan::Format::text);
    EXPECT_EQ(o.file, "");
    EXPECT_FALSE(o.summary);
    // A 0 here can only mean that --top was not given, since BadArguments has --top 0 refused as
    // less than 1.
    EXPECT_EQ(o.top, 0u);
    EXPECT_FALSE(o.max_offset);
    // Unset rather than 0, because --decimals 0 is a valid request, as GoodArguments checks.
    EXPECT_FALSE(o.decimals);
    EXPECT_EQ(o.criterion, -6);
    EXPECT_FALSE(o.unit_given);
}

TEST(ScanOptions, GoodArguments) {
    // Each parse returns a fresh result, so assigning to o drops everything from the parse before.
    // The list 3,5,7 sets bits 8 + 32 + 128 = 168, with none of the default order 2 left in.
    auto o = parse_args({"--orders", "3,5,7", "--csv", "site.csv"});
    EXPECT_EQ(o.orders.mask, 1u << 3 | 1u << 5 | 1u << 7);
    EXPECT_EQ(o.format, scan::Format::csv);
    EXPECT_EQ(o.file, "site.csv");

    // The shard is written K/N and K counts from 1: 3/8 is the third of eight, while 0/4 and 5/4
    // are refused in BadArguments.
    o = parse_args({"--radius", "2.5", "--shard", "3/8", "--site-summary", "site.csv"});
    EXPECT_EQ(o.radius, 2.5);
    EXPECT_EQ(o.shard, 3u);
    EXPECT_EQ(o.shards, 8u);
    EXPECT_TRUE(o.site_summary);

    // An option that needs a value takes the next argument even when it starts with a dash, so -10
    // is read as a number and not as an unknown option. By the same rule --victim --csv complains
    // that --csv is not a number.
    o = parse_args({"--criterion", "-10", "--unit", "kHz", "s.csv"});
    EXPECT_EQ(o.criterion, -10);
    EXPECT_TRUE(o.unit_given);
    // The unit comes back as its size in hertz, so kHz gives 1e3.
    EXPECT_EQ(scan::site_reading(o).given_hz, 1e3);

    // The value may also be joined with an equals sign, the list need not be in rising order, and
    // a blank after a comma is skipped: "9, 2" gives 4 + 512 = 516.
    o = parse_args({"--orders=9, 2", "--json", "-"});
    EXPECT_EQ(o.orders.mask, 1u << 2 | 1u << 9);
    EXPECT_EQ(o.format, scan::Format::json);
    EXPECT_EQ(o.file, "");

    // The bare -- ends the options, so the argument after it is the FILE although it starts with
    // two dashes.
    o = parse_args({"--victim", "101.30", "--width=0.2", "--", "--odd-name.csv"});
    ASSERT_TRUE(o.victim);
    EXPECT_EQ(*o.victim, 101.3);
    // Decimals are counted from the text, not from the number: 101.30 equals 101.3 but was written
    // with two.
    EXPECT_EQ(o.victim_decimals, 2);
    EXPECT_EQ(o.width, 0.2);
    EXPECT_EQ(o.file, "--odd-name.csv");

    // Spreadsheet noise in the victim's frequency asks for no more decimals.
    EXPECT_EQ(parse_args({"--victim", "98.90000000000000001"}).victim_decimals, 1);

    // FILE may stand before the options as well as after them.
    o = parse_args({"site.csv", "--summary", "--top", "10", "--max-offset=0.05", "--decimals", "0", "--jsonl"});
    EXPECT_TRUE(o.summary);
    EXPECT_EQ(o.top, 10u);
    // ASSERT rather than EXPECT, because it leaves the test before the next line dereferences an
    // empty value.
    ASSERT_TRUE(o.max_offset);
    EXPECT_EQ(*o.max_offset, 0.05);
    ASSERT_TRUE(o.decimals);
    EXPECT_EQ(*o.decimals, 0);
    EXPECT_EQ(o.format, scan::Format::jsonl);
    EXPECT_EQ(o.file, "site.csv");

    // --orders3 narrows the three-transmitter products alone: the general mask keeps 3, 5 and 7
    // while three_mask() holds just bit 3.
    o = parse_args({"--orders", "3,5,7", "--orders3", "3", "--victims", "all", "--self", "--min-spacing=0.2"});
    EXPECT_EQ(o.orders.mask, 1u << 3 | 1u << 5 | 1u << 7);
    EXPECT_EQ(o.orders.three_mask(), 1u << 3);
    EXPECT_TRUE(o.victims_all && o.self);
    ASSERT_TRUE(o.min_spacing);
    EXPECT_EQ(*o.min_spacing, 0.2);
    o = parse_args({"--victims", "rx"});
    // Joined with ||, so one field left set is enough to fail. split() is false here because no
    // --orders3 was given.
    EXPECT_FALSE(o.victims_all || o.self || o.min_spacing || o.orders.split());

    // A margin of either sign: below 0 asks for the near misses too.
    for (const auto& [args, margin] : std::vector<std::pair<std::vector<std::string>, double>>{
             {{"--min-margin", "-10"}, -10}, {{"--min-margin=-2.5"}, -2.5}, {{"--min-margin", "6"}, 6}, {{"--min-margin", "-0"}, 0}}) {
        o = parse_args(args);
        ASSERT_TRUE(o.min_margin);
        EXPECT_EQ(*o.min_margin, margin);
        // The comparison above cannot see this, as -0.0 == 0.0 is true; only signbit tells the two
        // apart.
        EXPECT_FALSE(*o.min_margin == 0 && std::signbit(*o.min_margin));  // written 0, not -0
    }
    o = parse_args({"--victims", "rx"});
    EXPECT_FALSE(o.victims_all || o.self || o.min_spacing || o.orders.split());

    // The arguments before the help flag would each raise a UsageError by themselves in the last
    // two checks, so parse_args must not give up at the first error before it has looked for help.
    for (const char* help : {"--help", "-h"}) {
        EXPECT_TRUE(parse_args({"--csv", help}).help);
        EXPECT_TRUE(parse_args({"--no-such", help}).help);  // help whatever else is there
        EXPECT_TRUE(parse_args({"--orders", "3", "--orders", "5", help}).help);
    }
    EXPECT_TRUE(parse_args({"--version"}).version);
    EXPECT_FALSE(parse_args({"--", "-h"}).help);  // a file of that name
}

// Each error names its option and what is wrong with it.
TEST(ScanOptions, BadArguments) {
    // args holds what follows the program's name, and message is the whole text of the error,
    // compared exactly. Any change of wording in the parser has to be made here too.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Limits are tried on the edge and beyond it: 1e15 itself is refused, and so are orders 1 and
    // 10. --orders3 starts at 3 because three transmitters with coefficients of at least 1 cannot
    // sum to less. When two formats clash, the later one is blamed and the earlier one named. The
    // last case shows an overlong argument cut short and ended with an ellipsis in UTF-8.
    const Case cases[] = {
        {{"--orders", "1"}, "--orders: 1 is not an order from 2 to 9"},
        {{"--orders", "10"}, "--orders: 10 is not an order from 2 to 9"},
        {{"--orders", "3,,5"}, "--orders: an empty item is not an order from 2 to 9"},
        {{"--orders", ""}, "--orders: an empty item is not an order from 2 to 9"},
        {{"--orders=3,5,"}, "--orders: an empty item is not an order from 2 to 9"},
        {{"--orders", "three"}, "--orders: three is not an order from 2 to 9"},
        {{"--orders"}, "--orders: needs a value"},
        {{"--orders="}, "--orders: needs a value"},
        {{"--orders", "3", "--orders", "5"}, "--orders: given more than once"},
        {{"--radius", "-1"}, "--radius: -1 is negative"},
        {{"--radius", "far"}, "--radius: far is not a number"},
        {{"--shard", "0/4"}, "--shard: 0/4 is not K/N with 1 <= K <= N"},
        {{"--shard", "5/4"}, "--shard: 5/4 is not K/N with 1 <= K <= N"},
        {{"--shard", "2"}, "--shard: 2 is not K/N with 1 <= K <= N"},
        {{"--shard", "1/-3"}, "--shard: 1/-3 is not K/N with 1 <= K <= N"},
        {{"--victim"}, "--victim: needs a value"},
        {{"--victim", "-1"}, "--victim: -1 is negative"},
        {{"--victim", "101,3"}, "--victim: 101,3 is not a number"},
        {{"--victim", "abc"}, "--victim: abc is not a number"},
        {{"--victim", "1e999"}, "--victim: 1e999 is out of range (below 1e15)"},
        {{"--victim", "1e15"}, "--victim: 1e15 is out of range (below 1e15)"},
        {{"--victim", "100", "--width", "2e15"}, "--width: 2e15 is out of range (below 1e15)"},
        {{"--isolation", "-"}, "--isolation: - is standard input, from which the site is read"},
        {{"--criterion", "abc"}, "--criterion: abc is not a number"},
        {{"--criterion", "200"}, "--criterion: 200 is not an I/N from -100 to 100 dB"},
        {{"--criterion", "nan"}, "--criterion: nan is not a number"},
        {{"--victim", "--csv"}, "--victim: --csv is not a number"},
        {{"--victim", "1", "--victim", "2"}, "--victim: given more than once"},
        {{"--width", "0.2"}, "--width: only with --victim"},
        {{"--victim", "1", "--width", "-2"}, "--width: -2 is negative"},
        {{"--csv", "--json"}, "--json: one output format only, and --csv is given"},
        {{"--jsonl", "--csv"}, "--csv: one output format only, and --jsonl is given"},
        {{"--csv", "--csv"}, "--csv: given more than once"},
        {{"--summary", "--summary"}, "--summary: given more than once"},
        {{"--csv=yes"}, "--csv: takes no value"},
        {{"--summary=no"}, "--summary: takes no value"},
        {{"--top", "0"}, "--top: 0 is less than 1"},
        {{"--top", "2.5"}, "--top: 2.5 is not a whole number"},
        {{"--top", "-3"}, "--top: -3 is less than 1"},
        {{"--top", "1e3"}, "--top: 1e3 is not a whole number"},
        {{"--top", "99999999999999999999"}, "--top: 99999999999999999999 is out of range"},
        {{"--top", "ten"}, "--top: ten is not a whole number"},
        {{"--max-offset", "wide"}, "--max-offset: wide is not a number"},
        {{"--max-offset", "-0.1"}, "--max-offset: -0.1 is negative"},
        {{"--decimals", "13"}, "--decimals: 13 is not from 0 to 12"},
        {{"--decimals", "-1"}, "--decimals: -1 is not from 0 to 12"},
        {{"--decimals", "2.0"}, "--decimals: 2.0 is not a whole number"},
        {{"--orders3", "2,3"}, "--orders3: 2 is not an order from 3 to 9"},
        {{"--orders3", "3;5"}, "--orders3: 3;5 is not an order from 3 to 9"},
        {{"--orders3"}, "--orders3: needs a value"},
        {{"--victims", "tx"}, "--victims: tx is neither rx nor all"},
        {{"--victims", "ALL"}, "--victims: ALL is neither rx nor all"},
        {{"--victims", "all", "--victims", "rx"}, "--victims: given more than once"},
        {{"--self=yes"}, "--self: takes no value"},
        {{"--min-spacing", "0"}, "--min-spacing: 0 is not above 0"},
        {{"--min-spacing", "-0.1"}, "--min-spacing: -0.1 is negative"},
        {{"--min-spacing", "near"}, "--min-spacing: near is not a number"},
        {{"--min-margin", "near"}, "--min-margin: near is not a number"},
        {{"--min-margin", "inf"}, "--min-margin: inf is not a number"},
        {{"--min-margin="}, "--min-margin: needs a value"},
        {{"--fast"}, "--fast: no such option"},
        {{"--fast=1"}, "--fast: no such option"},
        {{"-x"}, "-x: no such option"},
        {{"a.csv", "b.csv"}, "b.csv: more than one FILE"},
        {{"--", "a.csv", "b.csv"}, "b.csv: more than one FILE"},
        {{""}, "FILE: an empty name"},
        {{"--orders", std::string(70, '7')},
         "--orders: 77777777777777777777777777777777777777777777777777777777777\xE2\x80\xA6 is not an order from 2 to 9"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        // Adds the arguments to a failure reported within this round of the loop, which would
        // otherwise not tell which case it was.
        SCOPED_TRACE(shown);
        try {
            parse_args(c.args);
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const scan::UsageError& e) {
            // The conversion to std::string makes this compare the text; two plain char pointers
            // would be compared by address.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
