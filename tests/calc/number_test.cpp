// The number reader: the leading decimal number of a text and nothing else,
// with a point as the decimal mark in every locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "toolkit/console/console.h"
#include "toolkit/number.h"

namespace {

struct Case {
    const char* text;
    double value;
    int used;   // characters read
};

// Decimal numbers, read as the C library reads them in the "C" locale.
const Case decimals[] = {
    {"98.9", 98.9, 4},
    {"1340", 1340, 4},
    {"946.625", 946.625, 7},
    {"100.", 100, 4},
    {".5", 0.5, 2},
    {"1.2.3", 1.2, 3},
    {"12 34", 12, 2},
    {"1.5e3", 1500, 5},
    {"1.23456789", 1.23456789, 10},
    {"-1.5", -1.5, 4},
    {"+2", 2, 2},
    {"  7", 7, 3},
    {"5.e1", 50, 4},
    {".5E+1", 5, 5},
    {"2e-1x", 0.2, 4},
    {"1e", 1, 1},          // an exponent without digits is not part of the number
    {"1e+", 1, 1},
    {"3E-z", 3, 1},
    {"1,5", 1, 1},         // a comma never continues a number
    {"00012", 12, 5},
    {"123456789012345678901234567890", 1.2345678901234568e29, 30},
    {"1e400", HUGE_VAL, 5},
    {"-1e400", -HUGE_VAL, 6},
    {"1e-400", 0, 6},
    {"0e999999999999", 0, 14},
    {"0.000000000000000000001e330", HUGE_VAL, 27},
    {"1000000000000000000000e-330", 1e-309, 27},
};

TEST(NumberReader, ReadsTheLeadingDecimalNumber) {
    for (const Case& c : decimals) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        double v = num::strtod(c.text, &end);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(end - c.text, c.used);
        EXPECT_EQ(num::atof(c.text), v);
        char* lib_end = nullptr;
        EXPECT_EQ(v, std::strtod(c.text, &lib_end)) << "differs from the C library";
    }
}

// Texts that the C library reads as numbers but that hold none here, or
// only a leading 0 of a hexadecimal number; never negative zero for a text
// without a sign.
TEST(NumberReader, NoHexadecimalInfinitiesOrNaNs) {
    const Case others[] = {
        {"0x1A", 0, 1}, {"0X.8p1", 0, 1}, {"-0x10", 0, 2},
        {"inf", 0, 0}, {"-inf", 0, 0}, {"INFINITY", 0, 0}, {"nan", 0, 0}, {"NaN(1)", 0, 0},
        {"", 0, 0}, {".", 0, 0}, {"-", 0, 0}, {"+-1", 0, 0}, {"e5", 0, 0}, {".e1", 0, 0},
        {"abc", 0, 0}, {" ", 0, 0}, {"x12", 0, 0},
    };
    for (const Case& c : others) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        double v = num::strtod(c.text, &end);
        EXPECT_EQ(v, 0.0);
        EXPECT_EQ(std::signbit(v), c.used == 2);
        EXPECT_EQ(end - c.text, c.used);
    }
}

TEST(NumberReader, PowersOfTen) {
    for (int n = -2; n <= 10; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(num::pow10(n), std::pow(10.0, n));
    }
}

// A locale whose decimal mark is the comma changes nothing.
TEST(NumberReader, CommaLocale) {
    struct Restore {
        std::string name = std::setlocale(LC_ALL, nullptr);
        ~Restore() { std::setlocale(LC_ALL, name.c_str()); }
    } restore;
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"})
        if ((found = std::setlocale(LC_ALL, name))) break;
    if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");

    const char* end = nullptr;
    EXPECT_EQ(num::strtod("98.9", &end), 98.9);
    EXPECT_EQ(std::string(end), "");
    EXPECT_EQ(num::strtod("98,9", &end), 98.0);
    EXPECT_EQ(std::string(end), ",9");
    EXPECT_EQ(num::atof("1.5e3"), 1500.0);
    EXPECT_EQ(num::atof("-946.625"), -946.625);

    // Printed values keep their point too, in both output paths.
    con::MemoryScreen screen;
    con::printf("%11.*f", 1, 98.9);
    con::cprintf("%11.*f", 3, 946.625);
    EXPECT_EQ(screen.text(1, 1, 22), "       98.9    946.625");
}

}  // namespace
