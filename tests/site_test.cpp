// straymix-scan's input: the CSV reader, its numbers, and each bad line
// that stops a run with its file and line.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "rf/site.h"

namespace {

using rf::read_site;

TEST(ScanSite, ReadsStationsOfBothRoles) {
    // Header names match whatever their case or surrounding spaces, and a byte order mark before
    // them is dropped. The blank line is skipped but still counted, which puts the first repeater
    // line on 4 and the second on 5. Both may bear one name because their roles differ.
    const auto s = read_site(
        "\xEF\xBB\xBFName, FREQ ,role,bandwidth,notes\r\n"
        "WXYZ,98.9,tx,0.2,the FM\r\n"
        "\r\n"
        "\"Repeater, north\",146.94,TX,,input below\r\n"
        "\"Repeater, north\",146.34,rx\r\n"
        "  link  ,  101.3  , Rx , 0.0125\n",
        "site.csv");
    // The sizes are asserted because the lines below index into both lists.
    ASSERT_EQ(s.tx.size(), 2u);
    ASSERT_EQ(s.rx.size(), 2u);
    EXPECT_EQ(s.tx[0].name, "WXYZ");
    EXPECT_EQ(s.tx[0].freq, 98.9);
    EXPECT_EQ(s.tx[0].bandwidth, 0.2);
    EXPECT_EQ(s.tx[0].line, 2);
    EXPECT_EQ(s.tx[1].name, "Repeater, north");
    EXPECT_EQ(s.tx[1].bandwidth, 0);  // empty field
    EXPECT_EQ(s.rx[0].bandwidth, 0);  // missing field
    EXPECT_EQ(s.rx[0].line, 5);
    EXPECT_EQ(s.rx[1].name, "link");
    EXPECT_EQ(s.rx[1].freq, 101.3);
    EXPECT_EQ(s.rx[1].bandwidth, 0.0125);
    // Each role reports the most decimals among its own frequencies: 146.94 has two against one
    // for 98.9, and 146.34 has two against one for 101.3.
    EXPECT_EQ(s.tx_decimals, 2);
    EXPECT_EQ(s.rx_decimals, 2);
}

TEST(ScanSite, BandwidthColumnIsOptional) {
    // Role comes first here, so columns must be found by their header names, not by position.
    const auto s = read_site("role,freq,name\ntx,1340,A\ntx,1240,B\n", "am.csv");
    ASSERT_EQ(s.tx.size(), 2u);
    EXPECT_EQ(s.tx[1].freq, 1240);
    EXPECT_EQ(s.tx[1].bandwidth, 0);
    EXPECT_EQ(s.tx_decimals, 0);
}

// Numbers are read with a point whatever the locale, and only when the
// whole field is the number.
TEST(ScanSite, WholeFieldNumbers) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Spaces around a number are allowed but not inside it, and an exponent needs digits. Words
    // and hexadecimal that strtod would take are refused.
    const Case cases[] = {{"98.9", true, 98.9},   {" 946.625 ", true, 946.625}, {"1.013e2", true, 101.3},
                          {".5", true, 0.5},      {"5.", true, 5},              {"-2", true, -2},
                          {"98.9x", false, 0},    {"1,5", false, 0},            {"", false, 0},
                          {"  ", false, 0},       {"inf", false, 0},            {"nan", false, 0},
                          {"0x10", false, 0},     {"1e", false, 0},             {"98 .9", false, 0}};
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string the query returned, so the name is copied
    // before the locale changes.
    const std::string saved = before ? before : "C";
    // The first locale that is installed stays set and the second is then not tried. When neither
    // is, setlocale changes nothing and the cases run in the locale already in force.
    const bool comma_locale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = rf::whole_number(c.text);
        ASSERT_EQ(v.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*v, c.value);
        }
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!comma_locale) GTEST_LOG_(INFO) << "no comma locale installed; read in the C locale only";
}

TEST(ScanSite, DecimalsWritten) {
    struct Case {
        const char* text;
        int decimals;
    };
    // An exponent shifts the count, which stops at 0: 1.0125e2 has four digits after the point,
    // less 2, giving 2, while 1e-3 gives 0 + 3 = 3. Trailing zeros count, so 0.000100 gives 6.
    const Case cases[] = {{"98.9", 1}, {"1340", 0}, {"946.625", 3}, {"1.0125e2", 2},
                          {"1e-3", 3}, {"1e3", 0},  {"5.", 0},      {"0.000100", 6}};
    for (const Case& c : cases) EXPECT_EQ(rf::decimals_of(c.text), c.decimals) << c.text;
}

// Decimals that only add noise past 1e-9 of the value are not needed;
// zeros written on purpose are.
TEST(ScanSite, DecimalsNeeded) {
    struct Case {
        const char* text;
        int decimals;
    };
    // 98.8999999999 is 1e-10 away from 98.9, well within the allowance of about 1e-7, so one
    // decimal is enough. 2.4000001 differs from 2.4 by 1e-7, more than its allowance of 2.4e-9, so
    // all seven stay.
    const Case cases[] = {{"98.90000000000000001", 1}, {"98.9", 1},        {"98.90", 2},     {"101.300", 3},
                          {"98.8999999999", 1},        {"146.9400000001", 2}, {"0.0125", 4},  {"1340", 0},
                          {"1.0125e2", 2},             {"1.01250000000001e2", 2}, {"2.4000001", 7}, {"0.000001", 6}};
    for (const Case& c : cases) {
        // The result is dereferenced unchecked, so each text added to the table must be a valid
        // number.
        const double v = *rf::whole_number(c.text);
        EXPECT_EQ(rf::decimals_needed(c.text, v), c.decimals) << c.text;
    }
    // With no text to go by, only the double counts: 0.1 + 0.2 is slightly off 0.3 and still needs
    // one decimal. 1e-13 gives 0, although 0 is not within 1e-9 of it in proportion.
    EXPECT_EQ(rf::decimals_of_value(98.9), 1);
    EXPECT_EQ(rf::decimals_of_value(0.1 + 0.2), 1);
    EXPECT_EQ(rf::decimals_of_value(1e-13), 0);

    // A station's decimals, and the site's most, are those its text needs.
    const auto s = read_site("name,freq,role\nA,98.90000000000000001,tx\nB,96.50,tx\nR,101.3,rx\n", "s.csv");
    EXPECT_EQ(s.tx[0].decimals, 1);
    EXPECT_EQ(s.tx[1].decimals, 2);
    // B's written zero in 96.50 sets the transmitters' figure. The receiver's single decimal is
    // kept apart from it.
    EXPECT_EQ(s.tx_decimals, 2);
    EXPECT_EQ(s.rx_decimals, 1);
}

// A header separated by semicolons, as a spreadsheet writes it where the
// decimal mark is a comma: then the numbers take decimal commas.
TEST(ScanSite, SemicolonsAndDecimalCommas) {
    // With semicolons as separators a bare comma is plain text, as in the last field of the first
    // station, and a quoted semicolon stays in the name. F2 shows that a decimal point is still
    // read here.
    const auto s = read_site(
        "name;freq;role;bandwidth;\"notes, misc\"\n"
        "\"FM; main\";98,9;tx;0,2;a, b\n"
        "F2;96.5;tx;0,2\n"
        "link;101,30;rx\n",
        "semi.csv");
    ASSERT_EQ(s.tx.size(), 2u);
    ASSERT_EQ(s.rx.size(), 1u);
    EXPECT_EQ(s.tx[0].name, "FM; main");
    EXPECT_EQ(s.tx[0].freq, 98.9);
    EXPECT_EQ(s.tx[0].bandwidth, 0.2);
    EXPECT_EQ(s.tx[1].freq, 96.5);
    EXPECT_EQ(s.rx[0].freq, 101.3);
    EXPECT_EQ(s.rx[0].decimals, 2);
    // A comma file keeps its commas as separators, and a decimal comma is no number there.
    EXPECT_THROW(read_site("name,freq,role\nA,\"98,9\",tx\n", "c.csv"), rf::InputError);
    // The exception is caught by hand because its message is checked too. A point that groups
    // thousands is refused beside a decimal comma, and the message quotes the field as written.
    try {
        read_site("name;freq;role\nA;1.234,5;tx\n", "semi.csv");
        ADD_FAILURE() << "read without complaint";
    } catch (const rf::InputError& e) {
        EXPECT_EQ(std::string(e.what()), "semi.csv:2: frequency '1.234,5' is not a number");
    }
    // The separator is the second argument. With a semicolon given, the comma in the last field
    // does not split it.
    EXPECT_EQ(rf::split_csv_line("a;\"b;c\";d,e", ';'), (std::vector<std::string>{"a", "b;c", "d,e"}));
}

// A count of zero or less gives an empty string. The count is of copies, not bytes, so 50 copies
// of a two-byte character make 100 bytes.
std::string repeat(const std::string& s, int n) {
    std::string out;
    while (n-- > 0) out += s;
    return out;
}

// Each bad line stops the reading with "file:line: what is wrong".
TEST(ScanSite, BadLines) {
    struct Case {
        std::string text, message;
    };
    const std::string head = "name,freq,role,bandwidth\nA,100,tx,0\n";
    const Case cases[] = {
        {"B,,tx,0", "s.csv:3: no frequency"},
        {"B,abc,tx,0", "s.csv:3: frequency 'abc' is not a number"},
        {"B,12abc,rx", "s.csv:3: frequency '12abc' is not a number"},
        {"B,-5,tx", "s.csv:3: negative frequency '-5'"},
        {"B,1e999,tx", "s.csv:3: frequency '1e999' is out of range"},
        {"B,inf,tx", "s.csv:3: frequency 'inf' is not a number"},
        {"B,100,tx,-0.1", "s.csv:3: negative bandwidth '-0.1'"},
        {"B,100,tx,wide", "s.csv:3: bandwidth 'wide' is not a number"},
        {"B,100,tx,1e400", "s.csv:3: bandwidth '1e400' is out of range"},
        {"B,100,xmit", "s.csv:3: unknown role 'xmit' (tx or rx)"},
        {"B,100,", "s.csv:3: no role (tx or rx)"},
        {",100,tx", "s.csv:3: no name"},
        {"B,100,tx,0,extra", "s.csv:3: 5 fields where the header has 4"},
        {"\"B,100,tx", "s.csv:3: unterminated quoted field"},
        {"\"B\"x,100,tx", "s.csv:3: text after a closing quote"},
        {"B\"C,100,tx", "s.csv:3: a quote inside an unquoted field"},
        {"A,101,tx", "s.csv:3: transmitter 'A' is named on line 2 already"},
        {"C,300,rx", "s.csv:4: receiver 'C' is named on line 3 already"},
        {"B,100," + std::string(70, 'x'),
         "s.csv:3: unknown role '" + std::string(59, 'x') + "\xE2\x80\xA6' (tx or rx)"},
        {"B,100," + std::string(20, 'x') + repeat("\xC3\xA9", 50),
         "s.csv:3: unknown role '" + std::string(20, 'x') + repeat("\xC3\xA9", 39) + "\xE2\x80\xA6' (tx or rx)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // The good line that follows also shows that an open quote is reported on its own line
            // and does not run on into the next.
            read_site(head + c.text + "\nC,200,rx\n", "s.csv");
            ADD_FAILURE() << "read without complaint";
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            // Searching backwards from position 0 can only match at the start, so this checks that
            // the exception's line field agrees with the line in its text.
            EXPECT_EQ(c.message.rfind("s.csv:" + std::to_string(e.line) + ":", 0), 0u);
        }
    }
}

TEST(ScanSite, BadHeaders) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Without a header the error names the last line looked at: 1 for empty input, 2 after two
    // blank lines. Repeated columns are found regardless of case, so Freq clashes with freq.
    const Case cases[] = {
        {"", "in.csv:1: no header line (name,freq,role,bandwidth)"},
        {"\n\n", "in.csv:2: no header line (name,freq,role,bandwidth)"},
        {"name,role\nA,tx\n", "in.csv:1: the header has no column 'freq'"},
        {"freq,role\n100,tx\n", "in.csv:1: the header has no column 'name'"},
        {"name,freq\nA,100\n", "in.csv:1: the header has no column 'role'"},
        {"name,freq,role,Freq\n", "in.csv:1: column 'freq' appears twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            read_site(c.text, "in.csv");
            ADD_FAILURE() << "read without complaint";
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(ScanSite, CsvFields) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    };
    // Spaces are trimmed outside quotes and kept inside them, and a doubled quote stands for one.
    // Each separator starts a new field, so two trailing commas give two empty fields, and an
    // empty line still gives one.
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {" a , b ,c ", {"a", "b", "c"}},
        {"\"a, b\",c", {"a, b", "c"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"\" kept \" ,y", {" kept ", "y"}},
        {"a,,", {"a", "", ""}},
        {"", {""}},
        {"a,b\r", {"a", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(rf::split_csv_line(c.line), c.fields) << c.line;
}

}  // namespace
