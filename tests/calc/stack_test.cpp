// The screen stack: one saved copy of every cell, character and attribute.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

// Every cell different from its neighbours in character and attribute, so
// a copy that shifts, transposes or drops attributes shows up.
void paint(unsigned char salt) {
    auto& m = con::model();
    for (int y = 0; y < con::rows; ++y)
        for (int x = 0; x < con::cols; ++x)
            m.cells[y][x] = con::Cell{static_cast<unsigned char>(33 + (x + 7 * y + salt) % 90),
                                      static_cast<unsigned char>((x * 3 + y + salt) % 256)};
}

void expect_same_cells(const con::Model& want, const con::Model& got) {
    for (int y = 0; y < con::rows; ++y)
        for (int x = 0; x < con::cols; ++x)
            if (!(want.cells[y][x] == got.cells[y][x])) {
                ADD_FAILURE() << "cell (" << x + 1 << ", " << y + 1 << ") differs";
                return;
            }
}

struct Stack : ::testing::Test {
    con::MemoryScreen screen;
    void SetUp() override { sx_test::fresh_globals(); }
};

TEST_F(Stack, PopRestoresEveryCellAndLeavesCursorAndAttribute) {
    paint(0);
    con::gotoxy(40, 12);
    const con::Model before = con::model();
    tk::push_scrn();
    EXPECT_EQ(screen.cursor_x(), 1);  // the whole-screen window homes the cursor
    EXPECT_EQ(screen.cursor_y(), 1);

    con::textattr(112);
    con::clrscr();
    con::gotoxy(10, 20);
    con::cprintf("drawn over");
    tk::curoff();
    tk::pop_scrn();

    expect_same_cells(before, con::model());
    EXPECT_EQ(screen.cursor_x(), 20);
    EXPECT_EQ(screen.cursor_y(), 20);
    EXPECT_EQ(con::model().attr, 112);
    EXPECT_FALSE(screen.cursor_visible());
}

TEST_F(Stack, BufferHoldsCellsRowByRowCharacterThenAttribute) {
    paint(5);
    tk::push_scrn();
    for (auto [x, y] : {std::pair{1, 1}, {80, 1}, {1, 2}, {37, 13}, {80, 25}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        int i = 2 * ((y - 1) * 80 + (x - 1));
        EXPECT_EQ(tk::scrn_buff[i], screen.cell(x, y).ch);
        EXPECT_EQ(tk::scrn_buff[i + 1], screen.cell(x, y).attr);
    }
}

TEST_F(Stack, SecondPushReplacesFirstAndPopRepeats) {
    paint(1);
    tk::push_scrn();
    paint(2);
    const con::Model second = con::model();
    tk::push_scrn();
    paint(3);
    tk::pop_scrn();
    expect_same_cells(second, con::model());
    paint(4);
    tk::pop_scrn();
    expect_same_cells(second, con::model());
}

TEST_F(Stack, PopBeforeAnyPushGivesBlackOnBlackNuls) {
    paint(0);
    tk::pop_scrn();
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            if (!(screen.cell(x, y) == con::Cell{0, 0})) {
                ADD_FAILURE() << "cell (" << x << ", " << y << ") is not 0/0";
                return;
            }
}

// The info command brackets the help viewer with the pair: the form, the
// label and the values come back as they were, the command line included.
TEST(StackInCalculator, InfoBringsBackFormLabelAndValues) {
    sx_test::Calc before("Lmy label<Enter>198.9<Enter>21.1<Enter>");
    const con::Model want = con::model();
    sx_test::Calc after("Lmy label<Enter>198.9<Enter>21.1<Enter>I<PgDn><Esc>");
    ASSERT_FALSE(after.quit);
    expect_same_cells(want, con::model());
    EXPECT_EQ(after.text(1, 3, 8), "my label");
    EXPECT_EQ(after.text(19, 18, 11), "       98.9");
}

}  // namespace
