// The command-line helpers that every program shares: CLI11's errors in
// the form "--option: what is wrong", and the readers of number options.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <limits>
#include <string>
#include <vector>

#include "rf/cli.h"

namespace {

// A program of one option, one list and one flag, without a positional
// argument: the error, or the list's values as given.
std::string error_of(const std::vector<std::string>& args) {
    CLI::App app("t", "t");
    app.set_help_flag();
    std::string value;
    std::vector<std::string> list;
    bool flag = false;
    app.add_option("--value", value);
    app.add_option("--list", list);
    app.add_flag("--flag", flag);
    try {
        rf::parse_command_line(app, args);
    } catch (const rf::UsageError& e) {
        return e.what();
    }
    std::string values;
    for (const auto& v : list) values += "[" + v + "]";
    return values;
}

TEST(Cli, ParseErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--value", "1", "--flag"}, ""},
        {{"--value=1"}, ""},
        {{"extra"}, "extra: not expected"},
        {{"--value", "1", "--value=2"}, "--value: given more than once"},
        {{"--flag", "--flag"}, "--flag: given more than once"},
        {{"--flag=true"}, "--flag: takes no value"},
        {{"--value"}, "--value: needs a value"},
        {{"--valu", "1"}, "--valu: no such option"},
        {{"--=1"}, "--=1: no such option"},
        {{"--list", "b", "--value", "1", "--list=a", "--list", "c"}, "[b][a][c]"},
        {{"--list", "a", "b"}, "b: not expected"},
        {{"--list"}, "--list: needs a value"},
        {{"--list="}, "--list: needs a value"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.args), c.message) << c.args.front();
    EXPECT_TRUE(rf::asks_for({"--value", "1", "-h"}, {"--help", "-h"}));
    EXPECT_FALSE(rf::asks_for({"--", "-h"}, {"--help", "-h"}));
}

TEST(Cli, OneOfChoices) {
    EXPECT_EQ(rf::one_of({"--value", "1"}, {"--csv", "--json"}), "");
    EXPECT_EQ(rf::one_of({"--json", "--", "--csv"}, {"--csv", "--json"}), "--json");
    try {
        rf::one_of({"--csv", "x", "--json"}, {"--csv", "--json"});
        ADD_FAILURE();
    } catch (const rf::UsageError& e) {
        EXPECT_EQ(std::string(e.what()), "--json: one output format only, and --csv is given");
    }
}

TEST(Cli, NumberValues) {
    EXPECT_EQ(rf::number_value("--w", " 0.25 "), 0.25);
    EXPECT_EQ(rf::whole_value("--n", "12", 0, 12), 12);
    constexpr long long any = std::numeric_limits<long long>::max();
    struct Case {
        const char* text;
        long long low, high;
        const char* message;
    };
    const Case cases[] = {
        {"", 0, 9, "--n: an empty value is not a whole number"},
        {"0x10", 0, 99, "--n: 0x10 is not a whole number"},
        {"13", 0, 12, "--n: 13 is not from 0 to 12"},
        {"0", 1, any, "--n: 0 is less than 1"},
        {"1e30", 1, any, "--n: 1e30 is not a whole number"},
        {"100000000000000000000", 1, any, "--n: 100000000000000000000 is out of range"},
    };
    for (const Case& c : cases) {
        try {
            rf::whole_value("--n", c.text, c.low, c.high);
            ADD_FAILURE() << c.text;
        } catch (const rf::UsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_THROW(rf::number_value("--w", "nan"), rf::UsageError);
}

// One way of showing a value in every message: control characters and NUL
// escaped, cut with "…" past 60 characters (an escape counted as it shows,
// and never cut in two).
TEST(Cli, ValuesShownInMessages) {
    const std::string mark = "\xE2\x80\xA6";
    const std::pair<std::string, std::string> cases[] = {
        {std::string(60, 'a'), std::string(60, 'a')},
        {std::string(61, 'a'), std::string(59, 'a') + mark},
        {"tab\there\nline\r", "tab\\there\\nline\\r"},
        {std::string("nul\0!", 5), "nul\\0!"},
        {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
        {std::string(58, 'a') + "\t", std::string(58, 'a') + "\\t"},
        {std::string(58, 'a') + "\tb", std::string(58, 'a') + mark},
        {std::string(57, 'a') + "\x01", std::string(57, 'a') + mark},
        {"\xC3\xA9" + std::string(59, 'a'), "\xC3\xA9" + std::string(59, 'a')},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(rf::shown_value(text), shown) << text;
    EXPECT_EQ(rf::quoted("a\tb"), "'a\\tb'");
}

// The same escaping in a table's column of 40 characters, whose mark may
// be "..." (a locale without UTF-8), and whole where nothing is cut.
TEST(Cli, TextShownInAColumn) {
    const std::pair<std::string, std::string> cases[] = {
        {"line\nbreak\x1b", "line\\nbreak\\x1b"},
        {std::string(40, 'a'), std::string(40, 'a')},
        {std::string(41, 'a'), std::string(37, 'a') + "..."},
        {std::string(36, 'a') + "\x1b" + "b", std::string(36, 'a') + "..."},
        {std::string(33, 'a') + "\r" + "bcdefg", std::string(33, 'a') + "\\r" + "bc..."},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(rf::shown_text(text, 40, "..."), shown) << text;
    EXPECT_EQ(rf::escaped(std::string(70, 'a') + "\n"), std::string(70, 'a') + "\\n");
}

}  // namespace
