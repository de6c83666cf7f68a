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

// One text packs in the oddities of spreadsheet files: a byte order mark, blanks and capitals in
// the header, CR LF ends, a blank line, a comma inside quotes and rows shorter than the header.
// "Repeater, north" stands once as tx and once as rx, which is no duplicate, since names clash
// within a role.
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
    // The most decimals among a role's frequencies, here from 146.94 and 146.34. Bandwidths do not
    // count: link's 0.0125 has four, yet rx_decimals stays 2.
    EXPECT_EQ(s.tx_decimals, 2);
    EXPECT_EQ(s.rx_decimals, 2);
}

// Columns are found by their header names, not by position, so role may come first. Without a
// bandwidth column a station gets 0, the same as for an empty field.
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
    // Blanks around the number are dropped, but one inside it spoils it. The C library's strtod
    // would take "inf", "nan" and "0x10" and would stop quietly at the x of "98.9x"; here they
    // give no value, as does an exponent without digits.
    const Case cases[] = {{"98.9", true, 98.9},   {" 946.625 ", true, 946.625}, {"1.013e2", true, 101.3},
                          {".5", true, 0.5},      {"5.", true, 5},              {"-2", true, -2},
                          {"98.9x", false, 0},    {"1,5", false, 0},            {"", false, 0},
                          {"  ", false, 0},       {"inf", false, 0},            {"nan", false, 0},
                          {"0x10", false, 0},     {"1e", false, 0},             {"98 .9", false, 0}};
    // A null locale asks for the current one without changing it. The answer may be overwritten by
    // the next setlocale call, so it is copied into a string before that.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    // French is tried only if German is not installed. Under either, a reader that followed the
    // locale would stop at the point of "98.9" and would take "1,5" as a number, the opposite of
    // what the cases expect.
    const bool comma_locale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = rf::whole_number(c.text);
        ASSERT_EQ(v.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*v, c.value);
        }
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!comma_locale) GTEST_LOG_(INFO) << "no comma locale installed; read in the C locale only";
}

// Counted from the text, not the value: the digits after the point less the exponent, and never
// below 0. "1.0125e2" has 4 - 2 = 2, "1e-3" has 0 + 3 = 3, and "1e3" would have -3 and so gets 0.
// Trailing zeros count, as in "0.000100".
TEST(ScanSite, DecimalsWritten) {
    struct Case {
        const char* text;
        int decimals;
    };
    const Case cases[] = {{"98.9", 1}, {"1340", 0}, {"946.625", 3}, {"1.0125e2", 2},
                          {"1e-3", 3}, {"1e3", 0},  {"5.", 0},      {"0.000100", 6}};
    for (const Case& c : cases) EXPECT_EQ(rf::decimals_of(c.text), c.decimals) << c.text;
}

// Decimals typed past the digits a double holds are noise and not needed;
// every digit within them is the user's, and so are zeros written on
// purpose.
TEST(ScanSite, DecimalsNeeded) {
    struct Case {
        const char* text;
        int decimals;
    };
    // A double keeps 15 significant digits of any decimal number. "1.01250000000001e2" has just
    // 15, so its 14 - 2 = 12 decimals all stay, while "146.940000000000001" has 18 and falls back
    // to the 2 of 146.94. "98.90" keeps the zero that its value alone could not show.
    const Case cases[] = {{"98.90000000000000001", 1}, {"98.9", 1},           {"98.90", 2},     {"101.300", 3},
                          {"98.8999999999", 10},       {"146.9400000001", 10}, {"0.0125", 4},    {"1340", 0},
                          {"1.0125e2", 2},             {"1.01250000000001e2", 12}, {"2.4000001", 7}, {"0.000001", 6},
                          {"100.00000005", 8},         {"0.0010056425", 10},   {"1.01250000000000001e2", 2},
                          {"146.940000000000001", 2}};
    for (const Case& c : cases) {
        const double v = *rf::whole_number(c.text);
        EXPECT_EQ(rf::decimals_needed(c.text, v), c.decimals) << c.text;
    }
    EXPECT_EQ(rf::decimals_of_value(98.9), 1);
    // With no text to go by, rounding noise must not count: the sum is 0.30000000000000004 as a
    // double, yet it needs one decimal. A value as small as 1e-13 counts as having none.
    EXPECT_EQ(rf::decimals_of_value(0.1 + 0.2), 1);
    EXPECT_EQ(rf::decimals_of_value(1e-13), 0);

    // A station's decimals, and the site's most, are those its text needs.
    const auto s = read_site("name,freq,role\nA,98.90000000000000001,tx\nB,96.50,tx\nR,101.3,rx\n", "s.csv");
    EXPECT_EQ(s.tx[0].decimals, 1);
    EXPECT_EQ(s.tx[1].decimals, 2);
    EXPECT_EQ(s.tx_decimals, 2);
    EXPECT_EQ(s.rx_decimals, 1);
}

// A spreadsheet's file read alike whatever its line ends, CR alone as on
// old Macs too, with a note over two lines in quotes: one record, the lines
// after it counted as they stand in the file.
TEST(ScanSite, EveryLineEndAndQuotedLineBreaks) {
    // As lines: 1 the header, 2 and 3 station A with its quoted break, 4 blank, 5 B, 6 and 7 R,
    // whose quoted note ends in a line break. A station's line is the one its record starts on, so
    // R is at 6 and a row added at the end is at 8.
    const std::string text =
        "name,freq,role,notes\nA,98.9,tx,\"mast,\nwest side\"\n\nB,96.5,tx,\nR,101.3,rx,\"\"\"studio\"\"\n\"\n";
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(end == std::string("\r") ? "CR" : end == std::string("\n") ? "LF" : "CR LF");
        std::string t;
        // Every line end is swapped, those inside the quotes too, so that the breaks within a
        // field are tested in all three forms.
        for (char c : text) t += c == '\n' ? std::string(end) : std::string(1, c);
        const auto s = read_site(t, "s.csv");
        ASSERT_EQ(s.tx.size(), 2u);
        ASSERT_EQ(s.rx.size(), 1u);
        EXPECT_EQ(s.tx[1].name, "B");
        EXPECT_EQ(s.tx[1].line, 5);
        EXPECT_EQ(s.rx[0].line, 6);
        try {
            // The bad row comes after both two-line records, so its number is right only if each
            // quoted break was counted once. CR LF counted as two ends would give a number above
            // 8.
            read_site(t + "C,x,tx" + end, "s.csv");
            ADD_FAILURE() << "read without complaint";
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), "s.csv:8: frequency 'x' is not a number");
        }
    }
}

// A header separated by semicolons, as a spreadsheet writes it where the
// decimal mark is a comma: then the numbers take decimal commas.
TEST(ScanSite, SemicolonsAndDecimalCommas) {
    // The comma inside the quoted header name must not make this a comma file. In the rows an
    // unquoted comma is plain text, as in the note "a, b", and a decimal point is still read
    // beside decimal commas, as in 96.5.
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
    // The zero typed in "101,30" counts after a decimal comma as it does after a point.
    EXPECT_EQ(s.rx[0].decimals, 2);
    // A comma file keeps its commas as separators, and a decimal comma is no number there.
    EXPECT_THROW(read_site("name,freq,role\nA,\"98,9\",tx\n", "c.csv"), rf::InputError);
    // A point as thousands mark is refused rather than guessed at: "1.234,5" is neither 1234.5 nor
    // 1.234.
    try {
        read_site("name;freq;role\nA;1.234,5;tx\n", "semi.csv");
        ADD_FAILURE() << "read without complaint";
    } catch (const rf::InputError& e) {
        EXPECT_EQ(std::string(e.what()), "semi.csv:2: frequency '1.234,5' is not a number");
    }
    EXPECT_EQ(rf::split_csv_line("a;\"b;c\";d,e", ';'), (std::vector<std::string>{"a", "b;c", "d,e"}));
}

// Builds runs of a character of more than one byte, which std::string's count constructor cannot
// do, as it repeats a single char. An n of 0 or less gives an empty string.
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
    // Text quoted in a message is held to 60 characters, the ellipsis included. Seventy x become
    // 59 and the ellipsis; the two-byte letters count as one each, so 20 + 39 of them fit. The
    // escape of \x01 takes four places: 56 + 4 + 1 for the y is 61, too long, and the cut falls
    // before the escape rather than inside it. The case with the NUL gives its length, 9, because
    // a plain literal would end at that byte.
    const Case cases[] = {
        {"B,,tx,0", "s.csv:3: no frequency"},
        {"B,abc,tx,0", "s.csv:3: frequency 'abc' is not a number"},
        {"B,12abc,rx", "s.csv:3: frequency '12abc' is not a number"},
        {"B,-5,tx", "s.csv:3: negative frequency '-5'"},
        {"B,1e999,tx", "s.csv:3: frequency '1e999' is out of range (below 1e15)"},
        {"B,1.7e308,tx", "s.csv:3: frequency '1.7e308' is out of range (below 1e15)"},
        {"B,1e15,tx", "s.csv:3: frequency '1e15' is out of range (below 1e15)"},
        {"B,1e308,tx,0", "s.csv:3: frequency '1e308' is out of range (below 1e15)"},
        {"B,inf,tx", "s.csv:3: frequency 'inf' is not a number"},
        {"B,100,tx,-0.1", "s.csv:3: negative bandwidth '-0.1'"},
        {"B,100,tx,wide", "s.csv:3: bandwidth 'wide' is not a number"},
        {"B,100,tx,1e400", "s.csv:3: bandwidth '1e400' is out of range (below 1e15)"},
        {"B,100,tx,1000000000000000", "s.csv:3: bandwidth '1000000000000000' is out of range (below 1e15)"},
        {"B,100,xmit", "s.csv:3: unknown role 'xmit' (tx, rx or txrx)"},
        {"B,100,", "s.csv:3: no role (tx, rx or txrx)"},
        {",100,tx", "s.csv:3: no name"},
        {"B,100,tx,0,extra", "s.csv:3: 5 fields where the header has 4"},
        {"\"B,100,tx", "s.csv:3: unterminated quoted field"},
        {"\"B\"x,100,tx", "s.csv:3: text after a closing quote"},
        {"B\"C,100,tx", "s.csv:3: a quote inside an unquoted field"},
        {"A,101,tx", "s.csv:3: transmitter 'A' is named on line 2 already"},
        {"C,300,rx", "s.csv:4: receiver 'C' is named on line 3 already"},
        {"B,100," + std::string(70, 'x'),
         "s.csv:3: unknown role '" + std::string(59, 'x') + "\xE2\x80\xA6' (tx, rx or txrx)"},
        {"B,100," + std::string(20, 'x') + repeat("\xC3\xA9", 50),
         "s.csv:3: unknown role '" + std::string(20, 'x') + repeat("\xC3\xA9", 39) + "\xE2\x80\xA6' (tx, rx or txrx)"},
        // Control characters shown escaped, within the 60; a NUL byte is
        // no text.
        {"B,100,\"t\tx\x1b[0m\"", "s.csv:3: unknown role 't\\tx\\x1b[0m' (tx, rx or txrx)"},
        {"B,100,\"" + std::string(56, 'x') + "\x01y\"",
         "s.csv:3: unknown role '" + std::string(56, 'x') + "\xE2\x80\xA6' (tx, rx or txrx)"},
        {std::string("B,100,t\0x", 9), "s.csv:3: a NUL byte (binary data, or text in UTF-16: save it as UTF-8)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            read_site(head + c.text + "\nC,200,rx\n", "s.csv");
            ADD_FAILURE() << "read without complaint";
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            // The exception's line must be the one in its message. rfind from position 0 can match
            // only at the start, and the colon after the number keeps 3 from passing for 30.
            EXPECT_EQ(c.message.rfind("s.csv:" + std::to_string(e.line) + ":", 0), 0u);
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
    // The two lists run at different places: mic 2 is the third transmitter but the fifth
    // receiver, so a station is matched by its id and not by its index.
    EXPECT_TRUE(rf::same_station(s.tx[2], s.rx[4]));
    EXPECT_FALSE(rf::same_station(s.tx[0], s.rx[4]));
    EXPECT_FALSE(rf::same_station(s.tx[1], s.rx[1]));
    EXPECT_FALSE(rf::same_station(rf::Station{}, rf::Station{}));  // made by a program
    // Ids number the rows over both roles: FM, the second row, has 1 and the scanner, the third,
    // has 2, although each stands at index 1 of its own list.
    EXPECT_EQ(s.tx[1].id, 1);
    EXPECT_EQ(s.rx[1].id, 2);
    using C = std::vector<std::pair<double, bool>>;
    // Flattens the conversions into pairs of IF and high side, so that a whole chain is compared
    // at once, its order and length included.
    auto stages = [](const rf::Station& st) {
        C out;
        for (const auto& c : st.conversions) out.emplace_back(c.if_freq, c.high_side);
        return out;
    };
    EXPECT_EQ(stages(s.rx[0]), C{});
    // No injection given means low side.
    EXPECT_EQ(stages(s.rx[1]), (C{{10.7, false}}));
    // One side given for several IFs holds for them all, and its case does not matter.
    EXPECT_EQ(stages(s.rx[2]), (C{{45, true}, {0.455, true}}));
    EXPECT_EQ(stages(s.rx[3]), (C{{21.4, true}, {0.45, false}}));
    EXPECT_EQ(stages(s.rx[4]), (C{{10.7, true}}));
    // The IFs have a count of their own, here from 0.455. They leave rx_decimals at the 1 of the
    // frequencies.
    EXPECT_EQ(s.if_decimals, 3);
    EXPECT_EQ(s.rx_decimals, 1);
}

// Each bad IF or injection stops the reading at its line.
TEST(ScanSite, BadConversions) {
    struct Case {
        const char* row;
        const char* message;
    };
    // An empty message marks a row that must be read. With low-side injection the oscillator
    // stands at the frequency less the IF, so 7.1 with an IF of 45 or 100 with 100 leaves nothing
    // above 0. Each further stage converts the IF before it: in "10.7;10.7" the second has 10.7 -
    // 10.7 = 0 and fails, while the same pair passes with high. A bad frequency is reported before
    // a bad IF in the same row.
    const Case cases[] = {
        {"B,100,rx,0,abc,", "s.csv:3: IF 'abc' is not a number"},
        {"B,100,rx,0,0,", "s.csv:3: IF '0' is not above 0"},
        {"B,100,rx,0,-10.7,", "s.csv:3: IF '-10.7' is not above 0"},
        {"B,100,rx,0,1e999,", "s.csv:3: IF '1e999' is out of range (below 1e15)"},
        {"B,2e15,rx,0,1e15,high", "s.csv:3: frequency '2e15' is out of range (below 1e15)"},
        {"B,100,rx,0,1e15,high", "s.csv:3: IF '1e15' is out of range (below 1e15)"},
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
            // Reached when the row was read, which is right just for the cases with an empty
            // message; the others fail here.
            EXPECT_STREQ(c.message, "") << "read without complaint";
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.line, 3);
        }
    }
}

// The figures of the levels: all optional, each in its role's rows.
TEST(ScanSite, LevelFigures) {
    const auto s = read_site(
        "name,freq,role,power,gain,x,y,z,threshold,iip2,iip3,tal,isolator\n"
        "A,98.9,tx,50,2.15,-10.5,20,30,,,,12,25\n"
        "B,96.5,tx,,,0,0,0,,,,,\n"
        "R,101.3,rx,,-1,,,,-110,40,-5,,\n",
        "site.csv");
    const rf::Station &a = s.tx[0], &b = s.tx[1], &r = s.rx[0];
    EXPECT_EQ(a.power, 50);
    EXPECT_EQ(a.gain, 2.15);
    // A fatal check, because the lines below dereference the position.
    ASSERT_TRUE(a.position);
    EXPECT_EQ(a.position->frame, rf::Position::Frame::local);
    EXPECT_EQ(a.position->x, -10.5);
    EXPECT_EQ(a.position->z, 30);
    // The figure is optional: compared with a number, one not given is unequal and fails the
    // check, with no need to test for it first.
    EXPECT_EQ(a.tal, 12);
    EXPECT_EQ(a.isolator, 25);
    EXPECT_FALSE(b.power);
    // An empty gain becomes 0, whereas an empty power or tal stays recognisable as not given.
    EXPECT_EQ(b.gain, 0);
    EXPECT_FALSE(b.tal);
    EXPECT_FALSE(r.position);
    EXPECT_EQ(r.gain, -1);
    EXPECT_EQ(r.threshold, -110);
    EXPECT_EQ(r.iip2, 40);
    EXPECT_EQ(r.iip3, -5);

    const auto g = read_site("name,freq,role,lat,lon,height\nA,98.9,tx,-33.86,151.21,120\nR,101.3,rx,,,\n", "g.csv");
    ASSERT_TRUE(g.tx[0].position);
    EXPECT_EQ(g.tx[0].position->frame, rf::Position::Frame::geographic);
    EXPECT_EQ(g.tx[0].position->lat, -33.86);
    EXPECT_EQ(g.tx[0].position->lon, 151.21);
    EXPECT_EQ(g.tx[0].position->height, 120);
    EXPECT_FALSE(g.rx[0].position);

    // Without the columns, nothing is given.
    const auto plain = read_site("name,freq,role\nA,98.9,tx\n", "p.csv");
    EXPECT_FALSE(plain.tx[0].power || plain.tx[0].position || plain.tx[0].tal || plain.tx[0].isolator);
    EXPECT_EQ(plain.tx[0].gain, 0);
}

TEST(ScanSite, BadLevelFigures) {
    const std::string head = "name,freq,role,power,gain,x,y,z,lat,lon,height,threshold,iip2,iip3,tal,isolator\n";
    struct Case {
        const char* line;
        const char* message;
    };
    // The commas put each figure under its column of the sixteen in the head, so one too few or
    // too many tests another column. Levels are held to a million either way and x to a thousand
    // million. A position is whole or absent, in one frame, and a figure of the other role is an
    // error rather than ignored.
    const Case cases[] = {
        {"B,100,tx,abc,,,,,,,,,,,,", "s.csv:2: power 'abc' is not a number"},
        {"B,100,tx,50,high,,,,,,,,,,,", "s.csv:2: gain 'high' is not a number"},
        {"B,100,tx,1e999,,,,,,,,,,,,", "s.csv:2: power '1e999' is out of range (-1000000 to 1000000)"},
        {"B,100,rx,,,,,,,,,1e308,,,,", "s.csv:2: threshold '1e308' is out of range (-1000000 to 1000000)"},
        {"B,100,tx,,,1e300,0,0,,,,,,,,", "s.csv:2: x '1e300' is out of range (-1000000000 to 1000000000)"},
        {"B,100,rx,,,,,,,,,,,12x,,", "s.csv:2: iip3 '12x' is not a number"},
        {"B,100,tx,,,,,,,,,,,,-1,", "s.csv:2: negative tal '-1'"},
        {"B,100,tx,,,,,,,,,,,,,-20", "s.csv:2: negative isolator '-20'"},
        {"B,100,tx,,,,,,10,20,-3,,,,,", "s.csv:2: negative height '-3'"},
        {"B,100,tx,,,,,,90.5,20,3,,,,,", "s.csv:2: lat '90.5' is outside -90 to 90"},
        {"B,100,tx,,,,,,10,-181,3,,,,,", "s.csv:2: lon '-181' is outside -180 to 180"},
        {"B,100,tx,,,,,,10,east,3,,,,,", "s.csv:2: lon 'east' is not a number"},
        {"B,100,tx,,,1,2,,,,,,,,,", "s.csv:2: a position needs x, y and z: no z"},
        {"B,100,tx,,,,,,10,,3,,,,,", "s.csv:2: a position needs lat, lon and height: no lon"},
        {"B,100,tx,,,1,2,3,10,20,,,,,,", "s.csv:2: both x, y, z and lat, lon, height given"},
        {"B,100,rx,40,,,,,,,,,,,,", "s.csv:2: power is a transmitter figure, given for a receiver"},
        {"B,100,rx,,,,,,,,,,,,,20", "s.csv:2: isolator is a transmitter figure, given for a receiver"},
        {"B,100,tx,,,,,,,,,-110,,,,", "s.csv:2: threshold is a receiver figure, given for a transmitter"},
        {"B,100,tx,,,,,,,,,,30,,,", "s.csv:2: iip2 is a receiver figure, given for a transmitter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            read_site(head + c.line + "\n", "s.csv");
            ADD_FAILURE() << "read without complaint";
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // One frame a site: the later line of the other frame is the wrong one,
    // whichever role comes first.
    try {
        read_site(head + "R,99,rx,,,,,,1,2,3,,,,,\nA,100,tx,,,,,,,,,,,,,\nB,101,tx,,,0,0,0,,,,,,,,\n", "s.csv");
        ADD_FAILURE() << "read without complaint";
    } catch (const rf::InputError& e) {
        EXPECT_EQ(std::string(e.what()), "s.csv:4: a position in x, y, z where line 2 has lat, lon, height (one frame a site)");
    }
}

// A column that looks like a known one is read as it, its unit checked; a
// slip from a known key is an error naming it; other columns are notes.
// The frequencies' unit comes from the header, bandwidths brought into it.
TEST(ScanSite, ColumnsThatLookLikeKnownOnes) {
    rf::SiteReading how;
    how.others = rf::OtherColumns::like_known;
    how.header_unit = true;
    struct Case {
        const char* header;
        const char* row;  // A's: a receiver, or a transmitter with its power
        double power, iip3, unit_hz, bandwidth;
    };
    // Stands for a figure not given; it works because no case below has a real -1.
    const double none = -1;
    // A bandwidth with a unit of its own is brought into the unit of the frequencies: 12500 Hz
    // beside kHz is 12.5, and 12.5 kHz beside MHz is 0.0125. One without a unit is taken to be in
    // that of the frequencies already.
    const Case cases[] = {
        {"Name,Freq,Role,Power (dBm)", "A,152,tx,47", 47, none, 1e6, 0},
        {"name,freq,role,POWER_DBM,licence", "A,152,tx,47,L-1", 47, none, 1e6, 0},
        {"name,freq,role,Power [dBm],notes", "A,152,tx,47,spare", 47, none, 1e6, 0},
        {"name,freq,role,iip_3", "A,152,rx,-4", none, -4, 1e6, 0},
        {"name,freq,role,I.I.P.3 (dBm)", "A,152,rx,-4", none, -4, 1e6, 0},
        {"name,freq (kHz),role,bandwidth (Hz)", "A,152000,rx,12500", none, none, 1e3, 12.5},
        {"name,Freq_kHz,role,bandwidth", "A,152000,rx,12.5", none, none, 1e3, 12.5},
        {"name,freq,role,bandwidth_khz", "A,152,rx,12.5", none, none, 1e6, 0.0125},
        {"name,freq,role,id,comment,site", "A,152,rx,7,x,y", none, none, 1e6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string text = std::string(c.header) + "\n" + c.row + "\nZ,150,tx\n";
        rf::InputText in(text, "s.csv");
        const rf::Site site = rf::read_site(in, how);
        // Z is always a transmitter, so two of them mean that A is one too and, being first in the
        // text, at index 0. Otherwise A is the only receiver.
        const rf::Station& a = site.tx.size() == 2 ? site.tx[0] : site.rx[0];
        EXPECT_EQ(a.power.value_or(none), c.power);
        EXPECT_EQ(a.iip3.value_or(none), c.iip3);
        EXPECT_EQ(site.unit_hz, c.unit_hz);
        EXPECT_NEAR(a.bandwidth, c.bandwidth, 1e-12);
    }
    struct Bad {
        const char* header;
        const char* message;
        bool mhz_given = false;
    };
    // A unit that does not fit is refused, not converted, as with power in W. "Power" and
    // "power_dbm" come down to the same key and so count as a repeat, named by that key, while the
    // other messages quote the header as typed.
    const Bad bad[] = {
        {"name,freq,role,powr", "s.csv:1: unknown column 'powr' (power?)"},
        {"name,freq,role,Threshhold", "s.csv:1: unknown column 'Threshhold' (threshold?)"},
        {"name,freq,role,image_rejectoin", "s.csv:1: unknown column 'image_rejectoin' (image_rejection?)"},
        {"name,freq,role,power (W)", "s.csv:1: column 'power (W)': 'power' is in dBm, not 'W'"},
        {"name,freq,role,iip3 (dB)", "s.csv:1: column 'iip3 (dB)': 'iip3' is in dBm, not 'dB'"},
        {"name,freq,role,Power,power_dbm", "s.csv:1: column 'power' appears twice"},
        {"name,freq (kHz),role", "s.csv:1: the header gives the frequencies in kHz, --unit MHz", true},
        {"name,freq (furlongs),role", "s.csv:1: column 'freq (furlongs)': unknown unit 'furlongs' (Hz, kHz, MHz or GHz)"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.header);
        rf::SiteReading given = how;
        // given_hz keeps its default, which the expected message shows to be MHz, against the kHz
        // of the header.
        given.given = b.mhz_given;
        const std::string text = std::string(b.header) + "\nA,152,rx,1\n";
        rf::InputText in(text, "s.csv");
        try {
            rf::read_site(in, given);
            ADD_FAILURE() << "read without complaint";
        } catch (const rf::InputError& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
    }
    // The header's unit agreeing with the one given is no contradiction.
    rf::SiteReading khz = how;
    khz.given = true;
    khz.given_hz = 1e3;
    rf::InputText in("name,freq (kHz),role\nA,152000,rx\n", "s.csv");
    EXPECT_EQ(rf::read_site(in, khz).unit_hz, 1e3);
}

// Values that no radio station has are read with a warning naming the
// station, as is a station far beyond the rest of its site: the run goes on.
TEST(ScanSite, WarningsOnValuesAndPlacesNoStationHas) {
    const auto site = read_site(
        "name,freq,role,power,threshold,gain,lat,lon,height\n"
        "A,152,tx,50000,,2,51.5,-0.1,30\n"
        "B,153.2,tx,47,,2,51.501,-0.1,30\n"
        "C,150.8,rx,,110,2,51.5,-0.101,30\n"
        "D,150.8,rx,,,2,-0.1,51.5,30\n"
        "R,146.9,txrx,40,-118,2,51.502,-0.1,30\n"
        "E,154.4,rx,,-120,150,51.5,-0.1,30\n",
        "s.csv");
    const std::vector<std::string> want = {
        "s.csv:2: warning: power '50000' of 'A' is outside what a radio station has (-60 to 100 dBm)",
        "s.csv:4: warning: threshold '110' of 'C' is outside what a radio station has (-170 to 30 dBm)",
        "s.csv:7: warning: gain '150' of 'E' is outside what a radio station has (-40 to 80 dBi)",
        "s.csv:5: warning: 'D' stands 7056 km from the rest of the site (a position mistyped, lat and lon swapped?)",
    };
    EXPECT_EQ(site.warnings, want);
    // A site spread wide but even has none: each station as far from the
    // rest as the others.
    const auto wide = read_site("name,freq,role,x,y,z\nA,152,tx,0,0,0\nB,153,tx,300e3,0,0\nC,151,rx,0,300e3,0\n"
                                "D,150,rx,300e3,300e3,0\n",
                                "w.csv");
    // The four stand on the corners of a square of 300 km: each has two others at 300 km and one
    // at about 424 km, so none is farther out than the rest.
    EXPECT_TRUE(wide.warnings.empty());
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
    // Blanks are dropped around a field but kept inside quotes, and a doubled quote gives one.
    // Each separator starts a new field, so "a,," has three, and an empty line has one empty field
    // rather than none. A CR left at the end is not part of the last field.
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
