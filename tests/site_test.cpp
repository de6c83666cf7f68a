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
        {"B,100,xmit", "s.csv:3: unknown role 'xmit' (tx, rx or txrx)"},
        {"B,100,", "s.csv:3: no role (tx, rx or txrx)"},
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

// A txrx row is one station in both lists; `if` and `injection` give a
// receiver its conversions, in the order the signal goes through them.
TEST(ScanSite, TransceiversAndConversions) {
    const auto s = read_site(
        "name,freq,role,bandwidth,if,injection\n"
        "mic 1,470.1,txrx,0.2,,\n"
        "FM,98.9,tx,0.2,,\n"
        "scanner,200.7,rx,0.2,10.7,\n"
        "HF,7.1,RX,0.003,\"45;0.455\",High\n"
        "dual,433.9,rx,0.025,21.4;0.45,high;low\n"
        "mic 2,470.6,TxRx,0.2,10.7,high\n",
        "site.csv");
    ASSERT_EQ(s.tx.size(), 3u);
    ASSERT_EQ(s.rx.size(), 5u);
    EXPECT_EQ(s.tx[0].name, "mic 1");
    EXPECT_EQ(s.rx[0].name, "mic 1");
    EXPECT_TRUE(rf::same_station(s.tx[0], s.rx[0]));
    EXPECT_TRUE(rf::same_station(s.tx[2], s.rx[4]));
    EXPECT_FALSE(rf::same_station(s.tx[0], s.rx[4]));
    EXPECT_FALSE(rf::same_station(s.tx[1], s.rx[1]));
    EXPECT_FALSE(rf::same_station(rf::Station{}, rf::Station{}));  // made by a program
    EXPECT_EQ(s.tx[1].id, 1);
    EXPECT_EQ(s.rx[1].id, 2);
    using C = std::vector<std::pair<double, bool>>;
    auto stages = [](const rf::Station& st) {
        C out;
        for (const auto& c : st.conversions) out.emplace_back(c.if_freq, c.high_side);
        return out;
    };
    EXPECT_EQ(stages(s.rx[0]), C{});
    EXPECT_EQ(stages(s.rx[1]), (C{{10.7, false}}));
    EXPECT_EQ(stages(s.rx[2]), (C{{45, true}, {0.455, true}}));
    EXPECT_EQ(stages(s.rx[3]), (C{{21.4, true}, {0.45, false}}));
    EXPECT_EQ(stages(s.rx[4]), (C{{10.7, true}}));
    EXPECT_EQ(s.if_decimals, 3);
    EXPECT_EQ(s.rx_decimals, 1);
}

// Each bad IF or injection stops the reading at its line.
TEST(ScanSite, BadConversions) {
    struct Case {
        const char* row;
        const char* message;
    };
    const Case cases[] = {
        {"B,100,rx,0,abc,", "s.csv:3: IF 'abc' is not a number"},
        {"B,100,rx,0,0,", "s.csv:3: IF '0' is not above 0"},
        {"B,100,rx,0,-10.7,", "s.csv:3: IF '-10.7' is not above 0"},
        {"B,100,rx,0,1e999,", "s.csv:3: IF '1e999' is out of range"},
        {"B,100,rx,0,10.7;;0.455,", "s.csv:3: an empty IF in '10.7;;0.455'"},
        {"B,100,rx,0,10.7;,", "s.csv:3: an empty IF in '10.7;'"},
        {"B,100,rx,0,\"10,7\",", "s.csv:3: IF '10,7' is not a number"},
        {"B,100,rx,0,45;21.4;10.7;0.455;0.05,high", "s.csv:3: more than 4 IFs in '45;21.4;10.7;0.455;0.05'"},
        {"B,7.1,rx,0,45,", "s.csv:3: IF '45' is not below the frequency it converts, as low-side injection needs (injection high?)"},
        {"B,100,rx,0,10.7,low", ""},
        {"B,100,rx,0,100,low", "s.csv:3: IF '100' is not below the frequency it converts, as low-side injection needs (injection high?)"},
        {"B,100,rx,0,10.7;10.7,", "s.csv:3: IF '10.7' is not below the frequency it converts, as low-side injection needs (injection high?)"},
        {"B,100,rx,0,10.7;10.7,high", ""},
        {"B,100,rx,0,10.7,above", "s.csv:3: unknown injection 'above' (low or high)"},
        {"B,100,rx,0,10.7;0.455,high;sideways", "s.csv:3: unknown injection 'sideways' (low or high)"},
        {"B,100,rx,0,10.7;0.455,high;low;low", "s.csv:3: injection 'high;low;low' has 3 sides for 2 IFs"},
        {"B,100,rx,0,,high", "s.csv:3: injection 'high' without an IF"},
        {"B,100,tx,0,10.7,", "s.csv:3: an IF on a transmitter (only rx and txrx rows have one)"},
        {"B,100,tx,0,,low", "s.csv:3: an injection on a transmitter (only rx and txrx rows have one)"},
        {"B,100,txrx,0,10.7,low", ""},
    };
    const std::string head = "name,freq,role,bandwidth,if,injection\nA,100,tx,0,,\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        try {
            read_site(head + c.row + "\nC,200,rx,,,\n", "s.csv");
            EXPECT_STREQ(c.message, "") << "read without complaint";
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
        {"name,freq,role,IF,if\n", "in.csv:1: column 'if' appears twice"},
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
