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
    const auto s = read_site(
        "\xEF\xBB\xBFName, FREQ ,role,bandwidth,notes\r\n"
        "WXYZ,98.9,tx,0.2,the FM\r\n"
        "\r\n"
        "\"Repeater, north\",146.94,TX,,input below\r\n"
        "\"Repeater, north\",146.34,rx\r\n"
        "  link  ,  101.3  , Rx , 0.0125\n",
        "site.csv");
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
    EXPECT_EQ(s.tx_decimals, 2);
    EXPECT_EQ(s.rx_decimals, 2);
}

TEST(ScanSite, BandwidthColumnIsOptional) {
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
    const Case cases[] = {{"98.9", true, 98.9},   {" 946.625 ", true, 946.625}, {"1.013e2", true, 101.3},
                          {".5", true, 0.5},      {"5.", true, 5},              {"-2", true, -2},
                          {"98.9x", false, 0},    {"1,5", false, 0},            {"", false, 0},
                          {"  ", false, 0},       {"inf", false, 0},            {"nan", false, 0},
                          {"0x10", false, 0},     {"1e", false, 0},             {"98 .9", false, 0}};
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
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
    const Case cases[] = {{"98.9", 1}, {"1340", 0}, {"946.625", 3}, {"1.0125e2", 2},
                          {"1e-3", 3}, {"1e3", 0},  {"5.", 0},      {"0.000100", 6}};
    for (const Case& c : cases) EXPECT_EQ(rf::decimals_of(c.text), c.decimals) << c.text;
}

// Each bad line stops the reading with "file:line: what is wrong".
TEST(ScanSite, BadLines) {
    struct Case {
        const char* text;
        const char* message;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            read_site(head + c.text + "\nC,200,rx\n", "s.csv");
            ADD_FAILURE() << "read without complaint";
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.line, 3);
        }
    }
}

TEST(ScanSite, BadHeaders) {
    struct Case {
        const char* text;
        const char* message;
    };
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
