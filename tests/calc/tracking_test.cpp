// The tracking mode: F3 walked through the product cells with the arrow
// keys, and F2's field showing the F2 that mixes with F1 to give F3.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

const std::string track_msg =
    "    ++++ PRESS CURSOR KEYS to MOVE F3 through IM PRODUCTS, Esc to EXIT +++++   ";

int cell_col(int x) { return 15 + 26 * (x - 1); }
int cell_row(int y) { return 6 + 2 * y; }
int rows_in(int x) { return 1 << x; }

// A memory screen that lets a test look at, or scribble on, the screen
// just before the program reads the last key of the script.
struct Probe : con::MemoryScreen {
    std::function<void(con::Model&)> before_last;
    int bells_before_last = -1;
    using con::MemoryScreen::MemoryScreen;
    int read_key(const con::Model& m) override {
        if (keys_left() == 1) {
            bells_before_last = bells();
            if (before_last) before_last(con::model());
        }
        return con::MemoryScreen::read_key(m);
    }
};

// Runs the calculator on a Probe until it quits or runs out of keys.
struct Track {
    Probe screen;
    explicit Track(std::string_view keys, std::function<void(con::Model&)> hook = {}) : screen(keys) {
        screen.before_last = std::move(hook);
        sx_test::fresh_globals();
        try {
            calc::run();
        } catch (const con::ScriptEnd&) {
        }
    }
    std::string text(int x, int y, int n) const { return screen.text(x, y, n); }
    std::string f2() const { return text(19, 20, 11); }
    std::string f3() const { return text(19, 22, 11); }
};

// Checks that F3 stands in reverse video in cell (x, y) and that every
// other product cell is blank in normal video; x 0 for no cell at all.
void expect_only_f3_at(const Track& r, int x, int y, const std::string& f3) {
    for (int cx = 1; cx <= 3; ++cx)
        for (int cy = 1; cy <= rows_in(cx); ++cy) {
            bool here = cx == x && cy == y;
            SCOPED_TRACE("cell " + std::to_string(cx) + "," + std::to_string(cy));
            EXPECT_EQ(r.text(cell_col(cx), cell_row(cy), 11), here ? f3 : std::string(11, ' '));
            for (int i = 0; i < 11; ++i)
                if (r.screen.cell(cell_col(cx) + i, cell_row(cy)).attr != (here ? 112 : 7)) {
                    ADD_FAILURE() << "attribute at column " << cell_col(cx) + i;
                    break;
                }
        }
}

std::string times(int n, const std::string& key) {
    std::string s;
    while (n-- > 0) s += key;
    return s;
}

const std::string worked = "198.9<Enter>3101.3<Enter>";

TEST(Tracking, WorkedValues) {
    const struct {
        const char* moves;
        int x, y;
        const char* f2;
    } cases[] = {
        {"", 1, 1, "      200.2"},
        {"<Down>", 1, 2, "        2.4"},
        {"<Right>", 2, 1, "      100.1"},
        {"<Right><Down><Down><Down>", 2, 4, "       96.5"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.moves);
        Track r(worked + k.moves);
        expect_only_f3_at(r, k.x, k.y, "      101.3");
        EXPECT_EQ(r.f2(), k.f2);
        EXPECT_EQ(r.f3(), "      101.3");
        EXPECT_EQ(r.text(1, 25, 80), track_msg + " ");
        EXPECT_EQ(r.screen.cell(1, 25).attr, 112);
        EXPECT_FALSE(r.screen.cursor_visible());
    }
}

// F1 10.00 and F3 35.00: the F2 of every cell, worked by hand from
// |m F1 + n F2| = F3.  Where F3 equals m F1 with n positive, F2 is zero.
const char* const f2_10_35[4][9] = {
    {},
    {"", "      45.00", "      25.00"},
    {"", "      22.50", "      12.50", "      55.00", "      15.00"},
    {"", "      11.25", "       6.25", "      18.33", "       5.00", "      32.50", "       2.50",
     "      75.00", "       5.00"},
};

TEST(Tracking, EveryCellAndTheRowRules) {
    const std::string start = "110.00<Enter>335.00<Enter>";
    struct Case {
        std::string moves;
        int x, y;
    };
    std::vector<Case> cases;
    for (int x = 1; x <= 3; ++x)
        for (int y = 1; y <= rows_in(x); ++y)
            cases.push_back({times(x - 1, "<Right>") + times(y - 1, "<Down>"), x, y});
    const std::string col3 = "<Right><Right>";
    cases.insert(cases.end(), {
        {"<Up>", 1, 1},
        {"<Left>", 1, 1},
        {times(5, "<Down>"), 1, 2},
        {col3 + "<Right>", 3, 1},
        {col3 + times(12, "<Down>"), 3, 8},
        {col3 + times(6, "<Down>") + "<Left>", 2, 4},
        {col3 + times(6, "<Down>") + "<Left><Left>", 1, 2},
        {col3 + times(4, "<Down>") + "<Left>", 2, 4},
        {col3 + times(3, "<Down>") + "<Left>", 2, 4},
        {col3 + times(2, "<Down>") + "<Left>", 2, 3},
        {col3 + "<Left>", 2, 1},
        {"<Right><Down><Down><Left>", 1, 2},
        {"<Right><Down><Left>", 1, 2},
        {"<Down><Right>", 2, 2},
        {"<Down><Right><Right>", 3, 2},
        {col3 + times(7, "<Down>") + times(9, "<Up>"), 3, 1},
    });
    for (const auto& k : cases) {
        SCOPED_TRACE(k.moves);
        Track r(start + k.moves);
        expect_only_f3_at(r, k.x, k.y, "      35.00");
        EXPECT_EQ(r.f2(), f2_10_35[k.x][k.y]);
    }
}

TEST(Tracking, F3EqualToMultipleOfF1GivesZero) {
    Track r("110.00<Enter>320.00<Enter><Right><Down><Down><Down>");
    EXPECT_EQ(r.f2(), "       0.00");
    Track r0("110<Enter>330<Enter><Right><Right><Down><Down><Down><Down><Down>");
    EXPECT_EQ(r0.f2(), "          0");
}

// Marks F2's field and cell (x, y) where the program draws.
void scribble(con::Model& m, int x, int y) {
    for (int i = 0; i < 11; ++i) {
        m.cells[20 - 1][19 - 1 + i] = {'#', 7};
        m.cells[cell_row(y) - 1][cell_col(x) - 1 + i] = {'#', 7};
    }
}

// At an edge the position holds, but the cell and F2 are drawn again: a
// scribble made just before the key is gone afterwards.
TEST(Tracking, MoveAtAnEdgeRedrawsTheCell) {
    const struct {
        std::string keys;
        int x, y;
    } cases[] = {
        {"<Up>", 1, 1},
        {"<Left>", 1, 1},
        {"<Down><Down>", 1, 2},
        {"<Right><Right><Right>", 3, 1},
        {"<Right><Down><Down><Down><Down>", 2, 4},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keys);
        Track r(worked + k.keys, [&](con::Model& m) { scribble(m, k.x, k.y); });
        EXPECT_EQ(r.text(cell_col(k.x), cell_row(k.y), 11), "      101.3");
        EXPECT_EQ(r.screen.cell(cell_col(k.x), cell_row(k.y)).attr, 112);
        EXPECT_EQ(r.f2().find('#'), std::string::npos) << r.f2();
    }
}

void expect_same_model(const con::Model& a, const con::Model& b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.attr, b.attr);
    EXPECT_EQ(a.cur_start, b.cur_start);
    for (int y = 0; y < con::rows; ++y)
        for (int x = 0; x < con::cols; ++x)
            if (!(a.cells[y][x] == b.cells[y][x])) {
                ADD_FAILURE() << "cell (" << x + 1 << ", " << y + 1 << ") changed";
                return;
            }
}

TEST(Tracking, OtherKeysChangeNothing) {
    const char* keys[] = {"<Home>", "<End>", "<PgUp>", "<PgDn>", "<Ins>", "<Del>", "<F1>",
                          "<F10>",  "<Alt-S>", "<Enter>", "<Tab>", "<BS>",  " ",    "a",
                          "q",      "Z",     "1",     "3",     "<#255>", "<#1>"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        con::Model before;
        Track r(worked + "<Right><Down>" + key, [&](con::Model& m) {
            scribble(m, 2, 2);
            before = m;
        });
        expect_same_model(before, con::model());
        EXPECT_EQ(r.screen.bells(), r.screen.bells_before_last);
    }
}

TEST(Tracking, EscBlanksCellAndF3AndShowsTheCursor) {
    sx_test::fresh_globals();
    con::MemoryScreen screen("<Down><Esc>");
    calc::dec_pt = 1;
    con::gotoxy(19, 22);
    con::printf("%11.1f", 101.3);
    calc::product_cur(98.9, 0, 101.3);
    EXPECT_EQ(screen.text(15, 10, 11), std::string(11, ' '));
    EXPECT_EQ(screen.cell(15, 10).attr, 7);
    EXPECT_EQ(screen.text(15, 8, 11), std::string(11, ' '));
    EXPECT_EQ(screen.text(19, 22, 11), std::string(11, ' '));
    EXPECT_EQ(screen.text(19, 20, 11), "        2.4") << "the caller blanks F2";
    EXPECT_EQ(screen.text(1, 25, 79), track_msg);
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.keys_left(), 0u);
}

// Back at the prompt only F1 is left, and the products come back once F2
// is entered again.
TEST(Tracking, AfterExitOnlyF1Remains) {
    Track r(worked + "<Right><Esc>");
    EXPECT_EQ(r.text(19, 18, 11), "       98.9");
    EXPECT_EQ(r.f2(), std::string(11, ' '));
    EXPECT_EQ(r.f3(), std::string(11, ' '));
    expect_only_f3_at(r, 0, 0, "");
    EXPECT_EQ(r.text(1, 25, 8), "SELECT: ");
    EXPECT_TRUE(r.screen.cursor_visible());

    Track again(worked + "<Right><Esc>21.1<Enter>");
    EXPECT_EQ(again.text(15, 8, 11), "       97.8");
}

TEST(Tracking, TypedAheadKeysAreDropped) {
    Track r("198.9<Enter>3101.3<Enter>{<Down><Right>}");
    expect_only_f3_at(r, 1, 1, "      101.3");
}

struct TrackingCapture : ::testing::Test {
    sx_test::InTempDir here;
    const fs::path& dir = here.dir;
};

TEST_F(TrackingCapture, HoldsF3InItsCellAndF2InItsField) {
    Track r(worked + "<Right><Down><Down><Down>Strk.txt<Enter><Up>");
    const std::string file = sx_test::slurp("trk.txt");
    ASSERT_EQ(file.size(), 1968u);
    auto line = [&](int y) { return file.substr((y - 1) * 82, 79); };
    EXPECT_EQ(line(14), "                          | 2F1 + 1F2 =       101.3 | 2F1 + 3F2 =             |");
    EXPECT_EQ(line(20), "| Frequency <F2>:        96.5 |  * for F2 & F3  *   | 4F1 - 1F2 =             |");
    EXPECT_EQ(line(22), "| Product   <F3>:       101.3 |                     | 4F1 + 1F2 =             |");
    EXPECT_EQ(line(8), "| 1F1 - 1F2 =             | 1F1 - 2F2 =             | 1F1 - 4F2 =             |");

    // The mode goes on from the same cell with its message back.
    expect_only_f3_at(r, 2, 3, "      101.3");
    EXPECT_EQ(r.f2(), "      299.1");
    EXPECT_EQ(r.text(1, 25, 80), track_msg + " ");
    EXPECT_FALSE(r.screen.cursor_visible());
}

TEST_F(TrackingCapture, CursorIsShownForTheNameOnly) {
    bool visible = false;
    Track r(worked + "sx.txt<Enter>", [&](con::Model& m) { visible = m.cursor_visible(); });
    EXPECT_TRUE(visible);
    EXPECT_FALSE(r.screen.cursor_visible());
    EXPECT_TRUE(fs::exists("x.txt"));
}

// An abandoned save says nothing and rings nothing; a failed one rings;
// either way the message comes back and the cell and F2 stay.
TEST_F(TrackingCapture, AbandonedOrFailedSaveGoesOn) {
    const struct {
        const char* keys;
        int bells;
    } cases[] = {
        {"S<Esc>", 0},
        {"s<Enter>", 0},
        {"Snodir/x.txt<Enter>", 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keys);
        Track r(worked + "<Down>" + k.keys);
        EXPECT_EQ(r.screen.bells() - r.screen.bells_before_last, k.bells);
        expect_only_f3_at(r, 1, 2, "      101.3");
        EXPECT_EQ(r.f2(), "        2.4");
        EXPECT_EQ(r.text(1, 25, 80), track_msg + " ");
        EXPECT_FALSE(r.screen.cursor_visible());
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
