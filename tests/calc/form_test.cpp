// The calculator's screen and command loop on the in-memory screen: the
// form at start-up, the prompt, the key dispatch, the identification line,
// the quit question and the screen left at the end.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace {

// The memory screen, also noting what row 25 shows whenever the program
// pauses, because a timed message is gone again once the prompt is back.
struct Pausing : con::MemoryScreen {
    using MemoryScreen::MemoryScreen;
    struct Pause {
        std::string row25;
        unsigned ms;
        int bells;
        bool reverse;  // the text on row 25 is in reverse video
    };
    std::vector<Pause> pauses;
    void sleep_ms(const con::Model& m, unsigned ms) override {
        std::string r = row(25);
        std::size_t n = r.find_last_not_of(' ') + 1;
        bool rev = n > 0;
        for (std::size_t x = 1; x <= n; ++x) rev = rev && cell(static_cast<int>(x), 25).attr == 112;
        pauses.push_back({r.substr(0, n), ms, bells(), rev});
        MemoryScreen::sleep_ms(m, ms);
    }
};

// A fresh calculator run on the given keys until it quits or waits for a
// key that is not there.  start_attr, when given, is the attribute current
// before the program starts.  The screen is copied at the end, because
// every run draws on the one console model and the next run resets it.
struct Session {
    Pausing screen;
    bool quit = false;
    con::Model end;
    explicit Session(std::string_view keys, int start_attr = -1) : screen(keys) {
        sx_test::fresh_globals();
        if (start_attr >= 0) con::textattr(start_attr);
        try {
            calc::run();
            quit = true;
        } catch (const con::ScriptEnd&) {
        }
        end = con::model();
    }
    con::Cell cell(int x, int y) const { return end.cells[y - 1][x - 1]; }
    std::string row(int y) const {
        std::string r;
        for (int x = 1; x <= con::cols; ++x) r += static_cast<char>(cell(x, y).ch);
        return r;
    }
    std::vector<int> attrs(int y) const {
        std::vector<int> a;
        for (int x = 1; x <= con::cols; ++x) a.push_back(cell(x, y).attr);
        return a;
    }
    int x() const { return end.x; }
    int y() const { return end.y; }
    bool cursor_visible() const { return end.cursor_visible(); }
    bool same_cells(const Session& o) const {
        for (int y = 1; y <= con::rows; ++y)
            for (int x = 1; x <= con::cols; ++x)
                if (!(cell(x, y) == o.cell(x, y))) return false;
        return true;
    }
};

const std::string blank(80, ' ');
const std::string prompt_row =
    "SELECT: F<1>, F<2>, F<3>, <C>lr Data, <L>abel, <S>ave Scrn, <I>nfo, <Q>uit < >  ";
const std::string question_row =
    "DO YOU REALLY WANT TO QUIT <Y>es or <N>o? < >                                   ";

const std::vector<std::string>& form_rows = sx_test::startup_rows();

std::string padded(const char* s) {
    std::string r(s);
    r.resize(80, ' ');
    return r;
}

TEST(StartUp, FormRowByRowThenThePrompt) {
    Session c("");
    ASSERT_FALSE(c.quit);
    for (int y = 1; y <= 24; ++y) EXPECT_EQ(c.row(y), form_rows[y - 1]) << "row " << y;
    EXPECT_EQ(c.row(25), prompt_row);
    EXPECT_EQ(c.x(), 77);
    EXPECT_EQ(c.y(), 25);
    EXPECT_TRUE(c.cursor_visible());
    EXPECT_EQ(c.screen.bells(), 1);
    EXPECT_EQ(c.screen.clock(), 0u);
    EXPECT_EQ(c.screen.key_reads(), 0);
}

TEST(StartUp, NormalVideoEverywhereButThePrompt) {
    Session c("");
    for (int y = 1; y <= 24; ++y) EXPECT_EQ(c.attrs(y), std::vector<int>(80, 7)) << "row " << y;
    std::vector<int> row25(78, 112);
    row25.push_back(7);
    row25.push_back(7);
    EXPECT_EQ(c.attrs(25), row25);
    EXPECT_EQ(c.end.attr, 7);
}

// The attribute current before the start colours the blank screen, the
// form (written through the teletype path) and the first command line; the
// first reverse-video text sets 7, which the next command line uses.
TEST(StartUp, StartAttributeLastsUntilTheFirstReverseVideo) {
    Session first("", 0x1F);
    EXPECT_EQ(first.cell(1, 1), (con::Cell{'S', 0x1F}));
    EXPECT_EQ(first.cell(80, 24), (con::Cell{' ', 0x1F}));
    EXPECT_EQ(first.cell(79, 25), (con::Cell{' ', 0x1F}));
    EXPECT_EQ(first.cell(78, 25), (con::Cell{'>', 112}));

    Session second("x", 0x1F);
    EXPECT_EQ(second.cell(79, 25), (con::Cell{' ', 7}));
    EXPECT_EQ(second.cell(1, 1), (con::Cell{'S', 0x1F}));

    // At the end the screen is blank in normal video all the same.
    Session quit("qy", 0x1F);
    ASSERT_TRUE(quit.quit);
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(quit.attrs(y), std::vector<int>(80, 7)) << "row " << y;
}

// Keys that select nothing: one bell, the prompt again, the screen as it
// was.  The scan code of an extended key never counts as a second key,
// though some equal command keys (PgUp is "I", PgDn "Q", F9 "C").
TEST(Dispatch, KeysThatSelectNothingOnlyRing) {
    const Session start("");
    const char* keys[] = {"0",     "4",      "9",      "x",      "H",       "<Tab>",  "<BS>",
                          "<#0>",  "<#255>", " ",      "<Up>",   "<Down>",  "<Left>", "<Right>",
                          "<Home>", "<End>", "<PgUp>", "<PgDn>", "<Ins>",   "<Del>",  "<F1>",
                          "<F9>",  "<F10>",  "<Alt-Q>", "<Alt-I>", "<Alt-X>"};
    for (const char* k : keys) {
        SCOPED_TRACE(k);
        Session c(k);
        EXPECT_FALSE(c.quit);
        EXPECT_EQ(c.screen.bells(), 2);
        EXPECT_TRUE(c.same_cells(start));
        EXPECT_EQ(c.x(), 77);
        EXPECT_EQ(c.screen.key_reads(), 1);
        EXPECT_EQ(c.screen.clock(), 0u);
    }
}

// Each command key reaches its command: what row 25 shows when the
// program next waits for a key, the bells so far and the cursor.
TEST(Dispatch, CommandKeys) {
    struct Case {
        const char* keys;
        std::string row25_starts;
        int bells;
        int x, y;
        bool cursor;
    };
    const Case cases[] = {
        {"1", "ENTER Frequency F1: ", 1, 21, 25, true},
        {"2", "ENTER Frequency F2: ", 1, 21, 25, true},
        {"198.9<Enter>3", "ENTER Frequency F3: ", 3, 21, 25, true},  // F1 alone rings
        {"L", blank, 1, 1, 25, true},
        {"l", blank, 1, 1, 25, true},
        {"<Enter>", question_row, 2, 44, 25, true},
        {"<Esc>", question_row, 2, 44, 25, true},
        {"Q", question_row, 2, 44, 25, true},
        {"q", question_row, 2, 44, 25, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session r(c.keys);
        EXPECT_FALSE(r.quit);
        EXPECT_EQ(r.row(25).substr(0, c.row25_starts.size()), c.row25_starts);
        EXPECT_EQ(r.screen.bells(), c.bells);
        EXPECT_EQ(r.x(), c.x);
        EXPECT_EQ(r.y(), c.y);
        EXPECT_EQ(r.cursor_visible(), c.cursor);
    }
}

// The help viewer takes the whole screen with the cursor hidden; the save
// command asks on row 25 in normal video.
TEST(Dispatch, InfoAndSaveKeys) {
    for (const char* k : {"I", "i", "?", "/"}) {
        SCOPED_TRACE(k);
        Session r(k);
        EXPECT_NE(r.row(1), form_rows[0]);
        EXPECT_FALSE(r.cursor_visible());
        EXPECT_EQ(r.screen.bells(), 1);
    }
    for (const char* k : {"S", "s"}) {
        SCOPED_TRACE(k);
        Session r(k);
        EXPECT_NE(r.row(25), prompt_row);
        EXPECT_EQ(r.cell(1, 25).attr, 7);
        EXPECT_EQ(r.y(), 25);
        EXPECT_EQ(r.row(1), form_rows[0]);
    }
}

// Clear data blanks values and products but keeps the label and the digit
// format: an F2 entered next still has the decimals of the last F1.
TEST(Dispatch, ClearDataKeepsLabelAndDigitFormat) {
    const Session empty("Lmy label<Enter>");
    for (const char* k : {"C", "c"}) {
        SCOPED_TRACE(k);
        const std::string filled = "Lmy label<Enter>198.90<Enter>21.5<Enter>";
        Session before(filled);
        ASSERT_NE(before.row(8), empty.row(8));  // the products are there
        Session r(filled + k);
        EXPECT_TRUE(r.same_cells(empty));
        EXPECT_EQ(r.row(3), padded("my label"));
        EXPECT_EQ(r.screen.bells(), before.screen.bells());  // no bell of its own

        Session next(filled + k + "2100<Enter>");
        EXPECT_EQ(next.row(20).substr(18, 11), "     100.00");
        EXPECT_EQ(next.row(18), form_rows[17]);
    }
}

// The label covers columns 1 to 78 of row 3; empty or left with Esc it
// erases the one before.
TEST(Dispatch, LabelRow) {
    struct Case {
        const char* keys;
        const char* row3;
    };
    const Case cases[] = {
        {"Lfirst<Enter>", "first"},
        {"Lfirst<Enter>Lsecond<Enter>", "second"},
        {"Lfirst<Enter>L<Enter>", ""},
        {"Lfirst<Enter>lsec<Esc>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session r(c.keys);
        EXPECT_EQ(r.row(3), padded(c.row3));
        EXPECT_EQ(r.row(25), prompt_row);
        EXPECT_EQ(r.screen.bells(), 1);
    }
    std::string full(78, 'w');
    Session r("L" + full + "<Enter>");
    EXPECT_EQ(r.row(3), full + "  ");
    EXPECT_EQ(r.row(4), blank);
}

// The identification line: a bell, then the line in reverse video for half
// a second, then the prompt.
TEST(Dispatch, IdentificationLine) {
    for (const char* k : {"V", "v"}) {
        SCOPED_TRACE(k);
        Session r(k);
        ASSERT_EQ(r.screen.pauses.size(), 1u);
        const auto& p = r.screen.pauses[0];
        EXPECT_EQ(p.ms, 500u);
        EXPECT_EQ(p.bells, 2);
        EXPECT_TRUE(p.reverse);
        EXPECT_EQ(p.row25.rfind("STRAYMIX", 0), 0u) << p.row25;
        EXPECT_LT(p.row25.size(), 80u);
        EXPECT_EQ(r.row(25), prompt_row);
        EXPECT_EQ(r.screen.bells(), 2);
        EXPECT_EQ(r.row(1), form_rows[0]);
    }
}

// Keys typed while a command runs are thrown away before the next prompt.
TEST(Loop, KeysTypedAheadAreDroppedAtThePrompt) {
    Session r("V{q1<Up>}");
    EXPECT_EQ(r.row(25), prompt_row);
    EXPECT_EQ(r.screen.bells(), 2);
    EXPECT_EQ(r.screen.keys_left(), 0u);
    EXPECT_FALSE(r.quit);
}

TEST(Quit, YesEndsWithABlankScreenInNormalVideo) {
    for (const char* k : {"qy", "qY", "Qy", "<Enter>y", "<Esc>Y", "qnqy"}) {
        SCOPED_TRACE(k);
        Session r(k);
        ASSERT_TRUE(r.quit);
        for (int y = 1; y <= 25; ++y) {
            EXPECT_EQ(r.row(y), blank) << "row " << y;
            EXPECT_EQ(r.attrs(y), std::vector<int>(80, 7)) << "row " << y;
        }
        EXPECT_EQ(r.x(), 1);
        EXPECT_EQ(r.y(), 1);
        EXPECT_EQ(r.end.attr, 7);
    }
}

TEST(Quit, QuestionWaitsInColumn44) {
    Session r("q");
    EXPECT_EQ(r.row(25), question_row);
    std::vector<int> attrs(45, 112);
    attrs.resize(80, 7);
    EXPECT_EQ(r.attrs(25), attrs);
    EXPECT_EQ(r.x(), 44);
    EXPECT_EQ(r.screen.bells(), 2);
    EXPECT_EQ(r.row(1), form_rows[0]);
}

// Any other answer goes back to the prompt without a bell; an extended
// key's scan code is dropped and not taken for a command (PgDn is "Q").
TEST(Quit, AnyOtherAnswerReturnsWithoutABell) {
    const Session start("");
    for (const char* k : {"qn", "qN", "q<Enter>", "q<Esc>", "qq", "qx", "q1", "q<Up>", "q<PgDn>", "q<F9>"}) {
        SCOPED_TRACE(k);
        Session r(k);
        EXPECT_FALSE(r.quit);
        EXPECT_TRUE(r.same_cells(start));
        EXPECT_EQ(r.x(), 77);
        EXPECT_EQ(r.screen.bells(), 2);
        EXPECT_EQ(r.screen.key_reads(), 2);
    }
}

}  // namespace
