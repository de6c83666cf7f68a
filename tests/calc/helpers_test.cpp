// The console helpers: the bell, showing and hiding the cursor without
// losing its shape, reverse-video messages, the command line and the
// dropping of keys typed ahead.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace {

std::uint16_t shape() {
    con::Regs r;
    r.ax = 0x0300;
    con::int86(0x10, &r, &r);
    return r.cx;
}

void set_shape(std::uint16_t cx) {
    con::Regs r;
    r.ax = 0x0100;
    r.cx = cx;
    con::int86(0x10, &r, &r);
}

// Every cell different, so a change anywhere shows.
void fill_screen() {
    for (int y = 0; y < con::rows; ++y)
        for (int x = 0; x < con::cols; ++x)
            con::model().cells[y][x] = {static_cast<unsigned char>('!' + (x * 3 + y) % 90),
                                        static_cast<unsigned char>((x + y) & 0x7F)};
}

struct Snapshot {
    con::Model m = con::model();
    bool operator==(const Snapshot& o) const {
        for (int y = 0; y < con::rows; ++y)
            for (int x = 0; x < con::cols; ++x)
                if (!(m.cells[y][x] == o.m.cells[y][x])) return false;
        return m.x == o.m.x && m.y == o.m.y && m.attr == o.m.attr &&
               m.cur_start == o.m.cur_start && m.cur_end == o.m.cur_end;
    }
};

TEST(Beep, RingsOnceAndChangesNothingElse) {
    for (auto [x, y] : {std::pair{1, 1}, {40, 12}, {80, 25}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        con::MemoryScreen s;
        fill_screen();
        con::textattr(0x1E);
        con::gotoxy(x, y);
        Snapshot before;
        tk::beep();
        EXPECT_EQ(s.bells(), 1);
        EXPECT_TRUE(Snapshot() == before);  // not even a scroll at (80, 25)
    }
}

// Only the hide bit changes: bits 6 and 7 of the start line and the whole
// end line stay, so hiding and showing again gives back the same shape.
TEST(CursorShape, HideAndShowKeepTheShape) {
    const std::uint16_t shapes[] = {0x0607, 0x000D, 0xC60D, 0x4B0C, 0x2607, 0xFF00};
    for (auto sh : shapes) {
        SCOPED_TRACE(::testing::Message() << std::hex << sh);
        con::MemoryScreen s;
        con::gotoxy(17, 9);
        set_shape(sh);
        tk::curoff();
        EXPECT_EQ(shape(), sh | 0x2000);
        EXPECT_FALSE(s.cursor_visible());
        tk::curoff();
        EXPECT_EQ(shape(), sh | 0x2000);
        tk::curon();
        EXPECT_EQ(shape(), sh & ~0x2000);
        EXPECT_TRUE(s.cursor_visible());
        tk::curon();
        EXPECT_EQ(shape(), sh & ~0x2000);
        if (!(sh & 0x2000)) {
            tk::curoff();
            tk::curon();
            EXPECT_EQ(shape(), sh);
        }
        // The position still follows the output.
        EXPECT_EQ(s.cursor_x(), 17);
        EXPECT_EQ(s.cursor_y(), 9);
        EXPECT_EQ(s.bells(), 0);
    }
}

TEST(CursorShape, HiddenCursorStillFollowsOutput) {
    con::MemoryScreen s;
    tk::curoff();
    con::gotoxy(5, 5);
    con::cprintf("abc");
    EXPECT_EQ(s.cursor_x(), 8);
    EXPECT_FALSE(s.cursor_visible());
}

TEST(RevPrintf, ReverseVideoThenNormalWhateverCameBefore) {
    struct Case {
        const char* text;
        int start_attr;
        int x_after;
    };
    const Case cases[] = {
        {"ENTER Frequency F1:", 7, 20},
        {"ENTER Frequency F1:", 0x1E, 20},
        {"", 0x4F, 1},        // nothing written, and still normal video after
        {"< >\b\b", 112, 2},  // the cursor waits between the brackets
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "'" << c.text << "' from " << c.start_attr);
        con::MemoryScreen s;
        con::gotoxy(1, 25);
        con::textattr(c.start_attr);
        tk::rev_printf(c.text);
        std::string visible;
        for (const char* p = c.text; *p && *p != '\b'; ++p) visible += *p;
        EXPECT_EQ(s.text(1, 25, static_cast<int>(visible.size())), visible);
        for (int x = 1; x <= static_cast<int>(visible.size()); ++x) EXPECT_EQ(s.cell(x, 25).attr, 112) << x;
        EXPECT_EQ(s.cell(static_cast<int>(visible.size()) + 1, 25), (con::Cell{' ', 7}));
        EXPECT_EQ(s.cursor_x(), c.x_after);
        EXPECT_EQ(s.cursor_y(), 25);
        EXPECT_EQ(con::model().attr, 7);
    }
}

TEST(RevPrintf, CommandPromptLeavesTheCursorInColumn77) {
    con::MemoryScreen s;
    tk::clr_cmd_line();
    tk::rev_printf("SELECT: F<1>, F<2>, F<3>, <C>lr Data, <L>abel, <S>ave Scrn, <I>nfo, <Q>uit < >\b\b");
    EXPECT_EQ(s.cursor_x(), 77);
    EXPECT_EQ(s.cursor_y(), 25);
    EXPECT_EQ(s.cell(78, 25), (con::Cell{'>', 112}));
    EXPECT_EQ(s.cell(79, 25), (con::Cell{' ', 7}));
}

TEST(RevPrintf, ControlCharactersAct) {
    con::MemoryScreen s;
    con::gotoxy(1, 25);
    tk::rev_printf("\aAB\rC");
    EXPECT_EQ(s.bells(), 1);
    EXPECT_EQ(s.text(1, 25, 3), "CB ");
    EXPECT_EQ(s.cursor_x(), 2);
}

TEST(ClrCmdLine, BlanksRow25InTheCurrentAttributeFromAnywhere) {
    for (int attr : {7, 112, 0x1E}) {
        for (auto [x, y] : {std::pair{1, 25}, {80, 25}, {33, 3}, {1, 1}}) {
            SCOPED_TRACE(::testing::Message() << "attr " << attr << " from " << x << "," << y);
            con::MemoryScreen s;
            fill_screen();
            con::Model before = con::model();
            con::textattr(attr);
            con::gotoxy(x, y);
            tk::clr_cmd_line();
            for (int cx = 1; cx <= 80; ++cx)
                ASSERT_EQ(s.cell(cx, 25), (con::Cell{' ', static_cast<unsigned char>(attr)})) << cx;
            for (int ry = 1; ry <= 24; ++ry)
                for (int cx = 1; cx <= 80; ++cx) ASSERT_EQ(s.cell(cx, ry), before.cells[ry - 1][cx - 1]);
            EXPECT_EQ(s.cursor_x(), 1);
            EXPECT_EQ(s.cursor_y(), 25);
            EXPECT_EQ(con::model().attr, attr);
        }
    }
}

// Only what is typed ahead goes; the first key typed after it stays for
// the next read.
TEST(ClrKybrd, DropsEveryKeyTypedAheadAndNeverWaits) {
    struct Case {
        const char* script;
        std::size_t left;
        int next;  // the key read afterwards
    };
    const Case cases[] = {
        {"x", 1, 'x'},
        {"{a}x", 1, 'x'},
        {"{abc<F1><Up>}x", 1, 'x'},
        {"{<Left>}<Right>", 1, 0},
        {"{ab}{cd}x{y}", 2, 'x'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        con::MemoryScreen s(c.script);
        tk::clr_kybrd();
        EXPECT_EQ(s.keys_left(), c.left);
        EXPECT_EQ(con::getch(), c.next);
    }
    con::MemoryScreen empty;
    tk::clr_kybrd();  // nothing waiting: returns without a read
    EXPECT_EQ(empty.key_reads(), 0);
}

// The scan code of an extended key already half read is dropped too.
TEST(ClrKybrd, DropsTheWaitingScanCode) {
    con::MemoryScreen s("<PgDn>q");
    EXPECT_EQ(con::getch(), 0);
    tk::clr_kybrd();
    EXPECT_EQ(con::kbhit(), 0);
    EXPECT_EQ(con::getch(), 'q');
}

}  // namespace
