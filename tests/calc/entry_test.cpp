// Frequency entry as the user meets it: the digit format that the F1 text
// sets, the overflow guard at and just past its limit, the bells and the
// timed messages, what each outcome leaves on the form, and the label and
// clear commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// The memory screen, also keeping what stood on the screen whenever the
// program paused or waited for a key.
struct Pause {
    unsigned ms;
    std::string row25;
    int reverse;    // cells of row 25 in reverse video from column 1, the rest normal; else -1
    int bells;      // bells rung so far
};

struct Wait {
    std::vector<std::string> rows;   // all 25
    int x, reverse;                  // the cursor's column; reverse as above
};

class Recorder : public con::MemoryScreen {
public:
    using MemoryScreen::MemoryScreen;
    std::vector<Pause> pauses;
    std::vector<Wait> waits;   // at each key read

    void sleep_ms(const con::Model& m, unsigned ms) override {
        pauses.push_back({ms, row(25), reverse_run(), bells()});
        MemoryScreen::sleep_ms(m, ms);
    }
    int read_key(const con::Model& m) override {
        Wait w{{}, cursor_x(), reverse_run()};
        for (int y = 1; y <= 25; ++y) w.rows.push_back(row(y));
        waits.push_back(std::move(w));
        return MemoryScreen::read_key(m);
    }

private:
    int reverse_run() const {
        int n = 0;
        while (n < 80 && cell(n + 1, 25).attr == 112) ++n;
        for (int x = n + 1; x <= 80; ++x)
            if (cell(x, 25).attr != 7) return -1;
        return n;
    }
};

// A fresh calculator run on the keys until it waits for one more.
struct Session {
    Recorder screen;
    explicit Session(std::string_view keys) : screen(keys) {
        sx_test::fresh_globals();
        try {
            calc::run();
        } catch (const con::ScriptEnd&) {
        }
    }
    std::string row(int y) const { return screen.row(y); }
    std::string f1() const { return screen.text(19, 18, 11); }
    std::string f2() const { return screen.text(19, 20, 11); }
    std::string f3() const { return screen.text(19, 22, 11); }
    std::string cells_text() const {   // the fourteen cells, one after another
        std::string s;
        for (const calc::Cell& c : calc::cells) s += screen.text(c.col, c.row, 11);
        return s;
    }
};

const std::string blank(11, ' ');
const std::string no_cells(14 * 11, ' ');

std::string line(const char* msg) { return msg + std::string(80 - std::strlen(msg), ' '); }

const char* const f1f2_overflow = " ++++ F1 or F2 TOO LARGE -- Screen OVERFLOW on [mF1 + nF2] ++++ ";
const char* const f3_overflow = " ++++ F3 TOO LARGE -- Screen OVERFLOW!! ++++ ";
const char* const f1_first = "ENTER Frequency F1 FIRST!";

// How the F1 text sets the digit format; F2 is not entered, so an accepted
// F1 rings the product table's bell once, and so does a refused one.
TEST(FrequencyEntry, DigitFormatOfTheF1Text) {
    struct Case {
        const char* typed;
        int dec_pt, len;
        const char* field;   // F1's field afterwards; blank when refused
    } cases[] = {
        {"98.9", 1, 4, "       98.9"},
        {"1340", 0, 4, "       1340"},
        {"946.625", 3, 7, "    946.625"},
        {"100.", 0, 4, "        100"},
        {".5", 0, 2, "          0"},   // 0.5 shown without decimals
        {"0.5", 1, 3, "        0.5"},
        {"1.2.3", 1, 5, "        1.2"},
        {"12 34", 0, 2, "         12"},
        {"1.5e3", 3, 5, "   1500.000"},
        {"1.23456789", 8, 10, " 1.23456789"},
        {"-1.5", 1, 4, "           "},
        {"0.000", 3, 5, "           "},
        {"abc", 0, 3, "           "},
        {"1,5", 0, 3, "          1"},
        {"0x1A", 0, 4, "           "},
        {"inf", 0, 3, "           "},
        {"nan", 0, 3, "           "},
        {"1e2.5", 1, 5, "      100.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Session r(std::string("1") + c.typed + "<Enter>");
        EXPECT_EQ(calc::dec_pt, c.dec_pt);
        EXPECT_EQ(calc::len, c.len);
        EXPECT_EQ(r.f1(), c.field);
        EXPECT_EQ(r.f2(), blank);
        EXPECT_EQ(r.cells_text(), no_cells);
        EXPECT_EQ(r.screen.bells(), 2);
        EXPECT_TRUE(r.screen.pauses.empty());
    }
}

// The guard's limit for each digit format, at and just past it, for
// either value alone and for the two together.
TEST(FrequencyEntry, OverflowLimits) {
    struct Case {
        const char* keys;
        bool refused;
        const char* f1;
        const char* f2;
    } cases[] = {
        {"2555555555<Enter>", false, "           ", "  555555555"},
        {"2555555556<Enter>", true, "           ", "           "},
        {"1370370370<Enter>", false, "  370370370", "           "},
        {"1370370371<Enter>", true, "           ", "           "},
        {"1370370369<Enter>21<Enter>", false, "  370370369", "          1"},
        {"1370370370<Enter>21<Enter>", true, "  370370370", "           "},
        {"21<Enter>1370370369<Enter>", false, "  370370369", "          1"},
        {"1.1<Enter>2555555555<Enter>", false, "          0", "  555555555"},
        {"10.1<Enter>255555555<Enter>", false, "        0.1", " 55555555.0"},
        {"10.1<Enter>255555556<Enter>", true, "        0.1", "           "},
        {"1370370.370<Enter>", false, " 370370.370", "           "},
        {"1370370.371<Enter>", true, "           ", "           "},
        {"11.23456789<Enter>", false, " 1.23456789", "           "},
        {"11.23456789<Enter>24<Enter>", true, " 1.23456789", "           "},
        {"15.55555555<Enter>", true, "           ", "           "},
        {"11e999<Enter>", true, "           ", "           "},
        {"21e999<Enter>", true, "           ", "           "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session r(c.keys);
        EXPECT_EQ(r.f1(), c.f1);
        EXPECT_EQ(r.f2(), c.f2);
        // Whatever was accepted fits: the blank and the frame bar behind
        // every field and cell are still there.
        for (const calc::Cell& cell : calc::cells) EXPECT_EQ(r.screen.text(cell.col + 11, cell.row, 2), " |");
        for (int y : {18, 20, 22}) EXPECT_EQ(r.screen.text(30, y, 2), " |");
        if (c.refused) {
            ASSERT_EQ(r.screen.pauses.size(), 1u);
            EXPECT_EQ(r.screen.pauses[0].ms, 250u);
            EXPECT_EQ(r.screen.pauses[0].row25, line(f1f2_overflow));
            EXPECT_EQ(r.screen.pauses[0].reverse, static_cast<int>(std::strlen(f1f2_overflow)));
            EXPECT_EQ(r.screen.pauses[0].bells, r.screen.bells()) << "the bell comes before the pause";
        } else {
            EXPECT_TRUE(r.screen.pauses.empty());
        }
    }
}

// F3 is held to the limit alone, whatever F1 and F2 add up to.
TEST(FrequencyEntry, F3Limit) {
    struct Case {
        const char* keys;
        bool refused;
    } cases[] = {
        {"11.0<Enter>3111111111<Enter><Esc>", false},
        {"11.0<Enter>3111111112<Enter>", true},
        {"11.0<Enter>255555553<Enter>3111111111<Enter><Esc>", false},
        {"11<Enter>31111111111<Enter><Esc>", false},
        {"11<Enter>31111111112<Enter>", true},
        {"11<Enter>31e999<Enter>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session r(c.keys);
        EXPECT_EQ(r.row(25).substr(0, 8), "SELECT: ") << "not back at the prompt";
        if (c.refused) {
            ASSERT_EQ(r.screen.pauses.size(), 1u);
            EXPECT_EQ(r.screen.pauses[0].ms, 250u);
            EXPECT_EQ(r.screen.pauses[0].row25, line(f3_overflow));
            EXPECT_EQ(r.screen.pauses[0].reverse, static_cast<int>(std::strlen(f3_overflow)));
        } else {
            EXPECT_TRUE(r.screen.pauses.empty());
        }
    }
}

// The prompt in reverse video, one blank in normal video, then the field
// from column 21, echoed in normal video.
TEST(FrequencyEntry, PromptAndFieldOnCommandLine) {
    struct Case {
        const char* keys;
        const char* row25;
        int cursor;
    } cases[] = {
        {"1", "ENTER Frequency F1: ", 21},
        {"198.9", "ENTER Frequency F1: 98.9", 25},
        {"2123<BS>", "ENTER Frequency F2: 12", 23},
        {"11<Enter>3", "ENTER Frequency F3: ", 21},
        {"11<Enter>31234567890", "ENTER Frequency F3: 1234567890", 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session r(c.keys);
        const Wait& w = r.screen.waits.back();
        EXPECT_EQ(w.rows[24], line(c.row25));
        EXPECT_EQ(w.reverse, 19);
        EXPECT_EQ(w.x, c.cursor);
    }
}

// What each outcome leaves: the three fields, the cells, the digit format,
// the bells and the timed message.  All but the first case start from the
// table of F1 98.9 and F2 96.5, which has rung two bells (start-up, and the
// table's refusal while F2 was 0).
TEST(FrequencyEntry, OutcomeOfEachEntry) {
    const std::string table = Session("198.9<Enter>296.5<Enter>").cells_text();
    ASSERT_NE(table, no_cells);
    const std::string S = "198.9<Enter>296.5<Enter>";
    struct Case {
        std::string keys;
        const char* f1;
        const char* f2;
        const char* f3;
        std::string cells;
        int dec_pt;
        int bells;
        unsigned pause;       // 0: none
        const char* message;  // row 25 during the pause
    } cases[] = {
        {"3", "           ", "           ", "           ", no_cells, 0, 2, 500, f1_first},
        // F1
        {S + "1<Enter>", "       98.9", "       96.5", blank.c_str(), table, 1, 3, 0, ""},
        {S + "1 12<Enter>", "       98.9", "       96.5", blank.c_str(), table, 1, 3, 0, ""},
        {S + "112<Esc>", "       98.9", "       96.5", blank.c_str(), table, 1, 3, 0, ""},
        {S + "1-1.50<Enter>", "           ", "       96.5", blank.c_str(), no_cells, 2, 3, 0, ""},
        {S + "1abc<Enter>", "           ", "       96.5", blank.c_str(), no_cells, 0, 3, 0, ""},
        {S + "1400000000<Enter>", "       98.9", "       96.5", blank.c_str(), table, 1, 3, 250, f1f2_overflow},
        {S + "197.5<Enter>", "       97.5", "       96.5", blank.c_str(), "", 1, 2, 0, ""},
        {S + "198.90<Enter>", "      98.90", "      96.50", blank.c_str(), "", 2, 2, 0, ""},
        // F2
        {S + "2<Enter>", "       98.9", "       96.5", blank.c_str(), table, 1, 3, 0, ""},
        {S + "2<Esc>", "       98.9", "       96.5", blank.c_str(), table, 1, 3, 0, ""},
        {S + "2-3<Enter>", "       98.9", "           ", blank.c_str(), no_cells, 1, 3, 0, ""},
        {S + "255555555<Enter>", "       98.9", "       96.5", blank.c_str(), table, 1, 3, 250, f1f2_overflow},
        {S + "297.5<Enter>", "       98.9", "       97.5", blank.c_str(), "", 1, 2, 0, ""},
        {S + "296.54321<Enter>", "       98.9", "       96.5", blank.c_str(), "", 1, 2, 0, ""},
        // F3
        {S + "3<Enter>", "       98.9", "       96.5", blank.c_str(), table, 1, 4, 0, ""},
        {S + "3 5<Enter>", "       98.9", "       96.5", blank.c_str(), table, 1, 4, 0, ""},
        {S + "30<Enter>", "       98.9", "       96.5", blank.c_str(), no_cells, 1, 4, 0, ""},
        {S + "3111111112<Enter>", "       98.9", "       96.5", blank.c_str(), table, 1, 4, 250, f3_overflow},
        {S + "3100<Enter><Esc>", "       98.9", "           ", blank.c_str(), no_cells, 1, 3, 0, ""},
        // Clear data
        {S + "c", "           ", "           ", blank.c_str(), no_cells, 1, 2, 0, ""},
        {S + "c3", "           ", "           ", blank.c_str(), no_cells, 1, 3, 500, f1_first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session r(c.keys);
        EXPECT_EQ(r.f1(), c.f1);
        EXPECT_EQ(r.f2(), c.f2);
        EXPECT_EQ(r.f3(), c.f3);
        if (c.cells.empty()) {   // a new table: no cell blank
            const std::string cells = r.cells_text();
            for (std::size_t i = 0; i < cells.size(); i += 11)
                EXPECT_NE(cells.substr(i, 11), blank) << "cell " << i / 11;
        } else {
            EXPECT_EQ(r.cells_text(), c.cells);
        }
        EXPECT_EQ(calc::dec_pt, c.dec_pt);
        EXPECT_EQ(r.screen.bells(), c.bells);
        EXPECT_EQ(r.screen.clock(), c.pause);
        if (c.pause) {
            ASSERT_EQ(r.screen.pauses.size(), 1u);
            EXPECT_EQ(r.screen.pauses[0].row25, line(c.message));
            EXPECT_EQ(r.screen.pauses[0].reverse, static_cast<int>(std::strlen(c.message)));
            EXPECT_EQ(r.screen.pauses[0].bells, c.bells);
        }
        EXPECT_EQ(r.row(25).substr(0, 8), "SELECT: ");
    }
}

// During the tracking mode F3 stands in its field with F1, and F2 and the
// cells of the other columns are blank.
TEST(FrequencyEntry, F3AcceptedHandsOverWithF2Blank) {
    Session r("198.9<Enter>296.5<Enter>3100<Enter><Esc>");
    ASSERT_GE(r.screen.waits.size(), 2u);
    const auto& during = r.screen.waits[r.screen.waits.size() - 2].rows;   // at the Esc
    EXPECT_EQ(during[17].substr(18, 11), "       98.9");
    EXPECT_EQ(during[21].substr(18, 11), "      100.0");
    for (const calc::Cell& c : calc::cells)
        if (c.x > 1) {
            EXPECT_EQ(during[c.row - 1].substr(c.col - 1, 11), blank) << c.label;
        }
}

// A value that the guard refuses is not stored: the next entries work with
// the value that the form still shows.
TEST(FrequencyEntry, RefusedValueIsNotStored) {
    const std::string golden = Session("11340<Enter>21240<Enter>").cells_text();
    struct Case {
        const char* keys;
        const char* f1;
        const char* f2;
        const char* cells;   // nullptr: the 1340/1240 table
    } cases[] = {
        // A refused F1 leaves the old F1 for the F2 entry's guard and table.
        {"11340<Enter>1400000000<Enter>21240<Enter>", "       1340", "       1240", nullptr},
        // A refused F2 is not shown again by the next F1.
        {"11340<Enter>21240<Enter>2600000000<Enter>11340<Enter>", "       1340", "       1240", nullptr},
        // A refused first F1 leaves F1 at 0: the F2 that follows has no table.
        {"2500000000<Enter>1100000000<Enter>21<Enter>", "           ", "          1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session r(c.keys);
        EXPECT_EQ(r.f1(), c.f1);
        EXPECT_EQ(r.f2(), c.f2);
        EXPECT_EQ(r.cells_text(), c.cells ? no_cells : golden);
        EXPECT_EQ(r.screen.pauses.size(), 1u);
    }
    // Nor is its digit format: the F2 that the tracking mode solves from
    // the kept F1 must fit the field in the kept format.
    {
        Session r("1370370370<Enter>199999.9999<Enter>31<Enter>");
        EXPECT_EQ(calc::dec_pt, 0);
        EXPECT_EQ(r.f1(), "  370370370");
        EXPECT_EQ(r.f2(), "  370370371");
        EXPECT_EQ(r.screen.text(30, 20, 2), " |");
    }
    // And key 3 still finds F1 not entered.
    Session r("2500000000<Enter>1100000000<Enter>3");
    ASSERT_EQ(r.screen.pauses.size(), 2u);
    EXPECT_EQ(r.screen.pauses[1].ms, 500u);
    EXPECT_EQ(r.screen.pauses[1].row25, line(f1_first));
}

// The decimals of a refused F1 text stay in force for the values that
// follow, and F2 typed before any F1 has none.
TEST(FrequencyEntry, DigitFormatOutlivesRefusals) {
    struct Case {
        const char* keys;
        const char* f1;
        const char* f2;
        int bells;
    } cases[] = {
        {"10.000<Enter>25<Enter>", "           ", "      5.000", 3},
        {"2123.45<Enter>", "           ", "        123", 2},
        {"198.9<Enter>c2123.45<Enter>", "           ", "      123.5", 3},
        {"11.25<Enter>c1 9<Enter>25<Enter>", "           ", "       5.00", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session r(c.keys);
        EXPECT_EQ(r.f1(), c.f1);
        EXPECT_EQ(r.f2(), c.f2);
        EXPECT_EQ(r.cells_text(), no_cells);
        EXPECT_EQ(r.screen.bells(), c.bells);
    }
}

// The label takes columns 1 to 78 of row 3; an empty entry or Esc erases
// it; nothing else on the form moves.
TEST(LabelAndClear, Label) {
    const std::string full(78, 'L');
    struct Case {
        std::string keys;
        std::string row3;
    } cases[] = {
        {"LSite 7, tower B<Enter>", "Site 7, tower B"},
        {"lfirst<Enter>Lsecond<Enter>", "second"},
        {"Lfirst<Enter>L<Enter>", ""},
        {"Lfirst<Enter>Lnew<Esc>", ""},
        {"L" + full + "xy<Enter>", full},
        {"Lab<BS>c<Enter>", "ac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session r(c.keys);
        EXPECT_EQ(r.row(3), c.row3 + std::string(80 - c.row3.size(), ' '));
        for (int x = 1; x <= 80; ++x) ASSERT_EQ(r.screen.cell(x, 3).attr, 7);
        EXPECT_EQ(r.row(2), std::string(80, ' '));
        EXPECT_EQ(r.row(4), std::string(80, ' '));
        EXPECT_EQ(r.row(5).substr(0, 20), "PRODUCTS ---------->");
    }
}

// The label field starts at column 1 of a cleared command line, with no
// prompt in front of it.
TEST(LabelAndClear, LabelFieldOnCommandLine) {
    Session r("Labc");
    EXPECT_EQ(r.row(25), "abc" + std::string(77, ' '));
    EXPECT_EQ(r.screen.cursor_x(), 4);
    EXPECT_EQ(r.screen.cursor_y(), 25);
}

// Clear data blanks every value and cell and leaves the label and the
// digit format.
TEST(LabelAndClear, ClearKeepsLabelAndFormat) {
    for (const char* key : {"c", "C"}) {
        SCOPED_TRACE(key);
        Session r(std::string("Lnote<Enter>1946.625<Enter>2946.375<Enter>") + key);
        EXPECT_EQ(r.row(3).substr(0, 6), "note  ");
        EXPECT_EQ(r.f1(), blank);
        EXPECT_EQ(r.f2(), blank);
        EXPECT_EQ(r.cells_text(), no_cells);
        EXPECT_EQ(calc::dec_pt, 3);
        EXPECT_EQ(r.screen.bells(), 2);
    }
}

}  // namespace
