// The console operations on the in-memory screen: the two output paths and
// their control bytes, wrap and scroll, attributes, clearing, cursor moves,
// screen copies, the video services, key reads and the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/console/console.h"

namespace {

struct Console : ::testing::Test {
    con::MemoryScreen s;
    con::Model& m = con::model();

    // A cell of a pattern in which moves and overwrites show.
    static con::Cell patterned(int x, int y) {
        return {static_cast<unsigned char>('A' + (x + y) % 26),
                static_cast<unsigned char>(x % 16 | (y % 8) << 4)};
    }
    void pattern() {
        for (int y = 1; y <= con::rows; ++y)
            for (int x = 1; x <= con::cols; ++x) m.cells[y - 1][x - 1] = patterned(x, y);
    }
};

using Out = int (*)(const char*, ...);

struct PathCase {
    const char* name;
    Out out;
};

const PathCase both_paths[] = {{"printf", con::printf}, {"cprintf", con::cprintf}};

TEST_F(Console, FreshScreenIsBlankInAttributeSevenWithTheCursorShownAtHome) {
    // A screen left dirty by an earlier run must not leak into the next one.
    {
        con::MemoryScreen dirty;
        con::textattr(112);
        con::gotoxy(40, 12);
        con::cprintf("dirty");
        con::Regs r;
        r.ax = 0x0100;
        r.cx = 0x2707;
        con::int86(0x10, &r, &r);
    }
    con::MemoryScreen fresh;
    for (int y = 1; y <= con::rows; ++y)
        for (int x = 1; x <= con::cols; ++x) ASSERT_EQ(fresh.cell(x, y), (con::Cell{' ', 7}));
    EXPECT_EQ(con::model().attr, 7);  // the cell under the cursor, blink bit clear
    EXPECT_EQ(fresh.cursor_x(), 1);
    EXPECT_EQ(fresh.cursor_y(), 1);
    EXPECT_TRUE(fresh.cursor_visible());
    // Output in the start attribute is normal video.
    con::cprintf("x");
    EXPECT_EQ(fresh.cell(1, 1), (con::Cell{'x', 7}));
}

TEST_F(Console, BothPathsWrapAfterColumn80AndScrollBelowRow25) {
    for (const auto& p : both_paths) {
        SCOPED_TRACE(p.name);
        con::MemoryScreen fresh;
        con::gotoxy(79, 1);
        p.out("abc");
        EXPECT_EQ(fresh.text(79, 1, 2), "ab");
        EXPECT_EQ(fresh.cell(1, 2).ch, 'c');
        EXPECT_EQ(fresh.cursor_x(), 2);
        EXPECT_EQ(fresh.cursor_y(), 2);

        // The last cell of the screen: the cursor passes it, the screen
        // moves up a row and the cursor waits at the start of a blank row 25.
        con::gotoxy(1, 25);
        p.out("bottom");
        con::gotoxy(80, 25);
        p.out("Z");
        EXPECT_EQ(fresh.text(1, 1, 1), "c");
        EXPECT_EQ(fresh.text(1, 24, 6), "bottom");
        EXPECT_EQ(fresh.cell(80, 24).ch, 'Z');
        EXPECT_EQ(fresh.row(25), std::string(80, ' '));
        EXPECT_EQ(fresh.cursor_x(), 1);
        EXPECT_EQ(fresh.cursor_y(), 25);
    }
}

// BEL, BS and CR do the same in both paths; LF is a line end only to the
// teletype path and a glyph to the console path, as is every other
// control byte.
TEST_F(Console, ControlBytesInBothPaths) {
    struct Case {
        const char* text;
        int start_x;
        const char* row;  // columns 1 to 8 afterwards
        int x, y, bells;
        bool console;     // which path
    };
    const Case cases[] = {
        {"ab\bc", 1, "ac      ", 3, 1, 0, false},
        {"ab\bc", 1, "ac      ", 3, 1, 0, true},
        {"ab\b\b", 1, "ab      ", 1, 1, 0, false},   // BS erases nothing
        {"\b\bx", 1, "x       ", 2, 1, 0, true},     // nor passes column 1
        {"\b\bx", 1, "x       ", 2, 1, 0, false},
        {"abc\rX", 1, "Xbc     ", 2, 1, 0, false},
        {"abc\rX", 1, "Xbc     ", 2, 1, 0, true},
        {"a\ab", 1, "ab      ", 3, 1, 1, false},     // BEL: a bell, no cell, no move
        {"a\ab", 1, "ab      ", 3, 1, 1, true},
        {"ab\ncd", 1, "ab      ", 3, 2, 0, false},   // LF: column 1 of the next row
        {"ab\ncd", 1, "ab\ncd   ", 6, 1, 0, true},   // shown as its glyph
        {"\x01\x1b\x7f", 3, "  \x01\x1b\x7f   ", 6, 1, 0, true},
        {"\t", 1, "\t       ", 2, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.console ? "cprintf " : "printf ") + "'" + c.text + "'");
        con::MemoryScreen fresh;
        con::gotoxy(c.start_x, 1);
        if (c.console)
            con::cprintf("%s", c.text);
        else
            con::printf("%s", c.text);
        EXPECT_EQ(fresh.text(1, 1, 8), c.row);
        EXPECT_EQ(fresh.cursor_x(), c.x);
        EXPECT_EQ(fresh.cursor_y(), c.y);
        EXPECT_EQ(fresh.bells(), c.bells);
    }
}

TEST_F(Console, LineEndOnTheLastRowScrolls) {
    con::gotoxy(1, 1);
    con::printf("top");
    con::gotoxy(5, 25);
    con::printf("end\n");
    EXPECT_EQ(s.text(1, 1, 3), "   ");
    EXPECT_EQ(s.text(5, 24, 3), "end");
    EXPECT_EQ(s.cursor_x(), 1);
    EXPECT_EQ(s.cursor_y(), 25);
}

TEST_F(Console, TeletypeKeepsEachCellsAttributeConsoleWritesTheCurrentOne) {
    con::textattr(112);
    con::cprintf("ABCD");
    EXPECT_EQ(s.cell(1, 1), (con::Cell{'A', 112}));
    con::textattr(0x1E);
    con::gotoxy(2, 1);
    con::printf("xy");
    EXPECT_EQ(s.text(1, 1, 4), "AxyD");
    EXPECT_EQ(s.cell(2, 1).attr, 112);
    EXPECT_EQ(s.cell(3, 1).attr, 112);
    con::printf("z");  // onto a blank cell of attribute 7
    con::cprintf("w");
    EXPECT_EQ(s.cell(4, 1), (con::Cell{'z', 112}));
    EXPECT_EQ(s.cell(5, 1), (con::Cell{'w', 0x1E}));
    EXPECT_EQ(m.attr, 0x1E);  // printf leaves the current attribute alone
}

TEST_F(Console, PutcharIsTheTeletypePath) {
    con::textattr(112);
    con::gotoxy(80, 3);
    EXPECT_EQ(con::putchar('\xB1'), 0xB1);
    EXPECT_EQ(s.cell(80, 3), (con::Cell{0xB1, 7}));
    EXPECT_EQ(s.cursor_x(), 1);
    EXPECT_EQ(s.cursor_y(), 4);
    con::putchar('\n');
    EXPECT_EQ(s.cursor_y(), 5);
}

// Longer than any buffer a formatter might keep on the stack.
TEST_F(Console, LongFormattedTextIsWrittenWhole) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    EXPECT_EQ(con::cprintf("%s|%d", text.c_str(), 42), 303);
    EXPECT_EQ(s.row(1), text.substr(0, 80));
    EXPECT_EQ(s.row(3), text.substr(160, 80));
    EXPECT_EQ(s.text(1, 4, 63), text.substr(240) + "|42");
    EXPECT_EQ(s.cursor_x(), 64);
    EXPECT_EQ(s.cursor_y(), 4);
}

TEST_F(Console, ClearingUsesTheCurrentAttribute) {
    pattern();
    con::textattr(0x4F);
    con::gotoxy(30, 7);
    con::clreol();
    EXPECT_EQ(s.cell(29, 7), patterned(29, 7));
    for (int x = 30; x <= 80; ++x) ASSERT_EQ(s.cell(x, 7), (con::Cell{' ', 0x4F})) << x;
    EXPECT_EQ(s.cell(1, 8), patterned(1, 8));
    EXPECT_EQ(s.cursor_x(), 30);
    EXPECT_EQ(s.cursor_y(), 7);

    con::textattr(0x17);
    con::clrscr();
    for (int y = 1; y <= con::rows; ++y)
        for (int x = 1; x <= con::cols; ++x) ASSERT_EQ(s.cell(x, y), (con::Cell{' ', 0x17}));
    EXPECT_EQ(s.cursor_x(), 1);
    EXPECT_EQ(s.cursor_y(), 1);
}

TEST_F(Console, GotoxyIgnoresPositionsOffTheScreen) {
    const int bad[][2] = {{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}, {0, 0}};
    con::gotoxy(10, 5);
    for (const auto& p : bad) {
        con::gotoxy(p[0], p[1]);
        EXPECT_EQ(con::wherex(), 10) << p[0] << "," << p[1];
        EXPECT_EQ(con::wherey(), 5) << p[0] << "," << p[1];
    }
    con::gotoxy(80, 25);
    EXPECT_EQ(con::wherex(), 80);
    EXPECT_EQ(con::wherey(), 25);
    con::window(1, 1, 80, 25);
    EXPECT_EQ(con::wherex(), 1);
    EXPECT_EQ(con::wherey(), 1);
}

TEST_F(Console, GettextCopiesRowByRowCharacterThenAttribute) {
    pattern();
    con::gotoxy(33, 9);
    std::vector<unsigned char> buf(4000, 0xEE);
    ASSERT_TRUE(con::gettext(1, 1, 80, 25, buf.data()));
    for (auto [x, y] : {std::pair{1, 1}, {80, 1}, {1, 2}, {37, 13}, {80, 25}}) {
        std::size_t at = (static_cast<std::size_t>(y - 1) * 80 + (x - 1)) * 2;
        EXPECT_EQ(buf[at], s.cell(x, y).ch) << x << "," << y;
        EXPECT_EQ(buf[at + 1], s.cell(x, y).attr) << x << "," << y;
    }

    std::vector<unsigned char> other(4000);
    for (std::size_t i = 0; i < other.size(); ++i) other[i] = static_cast<unsigned char>(i * 7 + 3);
    ASSERT_TRUE(con::puttext(1, 1, 80, 25, other.data()));
    EXPECT_EQ(s.cell(1, 1), (con::Cell{other[0], other[1]}));
    EXPECT_EQ(s.cell(80, 25), (con::Cell{other[3998], other[3999]}));
    std::vector<unsigned char> back(4000);
    con::gettext(1, 1, 80, 25, back.data());
    EXPECT_EQ(back, other);

    ASSERT_TRUE(con::puttext(1, 1, 80, 25, buf.data()));
    con::gettext(1, 1, 80, 25, back.data());
    EXPECT_EQ(back, buf);
    EXPECT_EQ(s.cursor_x(), 33);  // neither copy moves the cursor
    EXPECT_EQ(s.cursor_y(), 9);
}

TEST_F(Console, VideoServices) {
    con::Regs r;
    r.ax = 0x0300;
    con::int86(0x10, &r, &r);
    EXPECT_EQ(r.cx, 0x0607);  // the shape at start: lines 6 to 7, shown

    con::gotoxy(12, 4);
    r.ax = 0x0300;
    con::int86(0x10, &r, &r);
    EXPECT_EQ(r.dx, 0x030B);  // row and column from 0

    r.ax = 0x0100;
    r.cx = 0xC00D;  // bits 6 and 7 set, hidden bit clear
    con::int86(0x10, &r, &r);
    EXPECT_TRUE(s.cursor_visible());
    r.cx = 0x2B0C;
    con::int86(0x10, &r, &r);
    EXPECT_FALSE(s.cursor_visible());
    r = {};
    r.ax = 0x0300;
    con::int86(0x10, &r, &r);
    EXPECT_EQ(r.cx, 0x2B0C);

    con::textattr(0x5A);
    con::cprintf("Q");
    con::gotoxy(12, 4);
    r.ax = 0x0800;
    r.bx = 0;
    con::int86(0x10, &r, &r);
    EXPECT_EQ(r.ax, 0x5A00 | 'Q');
}

TEST_F(Console, ExtendedKeyIsZeroThenItsScanCode) {
    s.type("<Up>a<F10>");
    EXPECT_EQ(con::kbhit(), 0);  // not typed ahead: only there when asked for
    EXPECT_EQ(con::getch(), 0);
    EXPECT_NE(con::kbhit(), 0);  // the scan code waits
    EXPECT_EQ(con::getch(), 72);
    EXPECT_EQ(con::kbhit(), 0);
    EXPECT_EQ(con::getch(), 'a');
    EXPECT_EQ(con::getch(), 0);
    EXPECT_EQ(con::getch(), 68);
    EXPECT_EQ(s.key_reads(), 3);
    EXPECT_THROW(con::getch(), con::ScriptEnd);
    EXPECT_EQ(con::kbhit(), 0);  // never waits, never throws
}

TEST_F(Console, TypedAheadKeysAreSeenByKbhit) {
    s.type("{x<Down>}y");
    EXPECT_NE(con::kbhit(), 0);
    EXPECT_EQ(con::getch(), 'x');
    EXPECT_NE(con::kbhit(), 0);
    EXPECT_EQ(con::getch(), 0);
    EXPECT_NE(con::kbhit(), 0);
    EXPECT_EQ(con::getch(), 80);
    EXPECT_EQ(con::kbhit(), 0);
    EXPECT_EQ(con::getch(), 'y');
    EXPECT_EQ(s.keys_left(), 0u);
}

TEST_F(Console, GetcheEchoesInTheCurrentAttribute) {
    s.type("k<Right><Enter>");
    con::gotoxy(10, 25);
    con::textattr(112);
    con::cprintf("ab");
    con::textattr(7);
    con::gotoxy(11, 25);
    EXPECT_EQ(con::getche(), 'k');
    EXPECT_EQ(s.cell(11, 25), (con::Cell{'k', 7}));
    EXPECT_EQ(s.cursor_x(), 12);
    // An extended key echoes its 0 as a glyph; the scan code is not echoed.
    EXPECT_EQ(con::getche(), 0);
    EXPECT_EQ(s.cell(12, 25), (con::Cell{0, 7}));
    EXPECT_EQ(con::getch(), 77);
    EXPECT_EQ(s.cursor_x(), 13);
    // Enter is CR: the echo takes the cursor to column 1.
    EXPECT_EQ(con::getche(), 13);
    EXPECT_EQ(s.cursor_x(), 1);
    EXPECT_EQ(s.cursor_y(), 25);
}

// A key that is not typed ahead only comes to a read, so a loop that polls
// for it would never end; it ends the run instead.
TEST_F(Console, PollingForeverEndsTheRun) {
    s.type("x");
    EXPECT_THROW(
        for (;;) {
            if (con::kbhit()) break;
            con::delay(10);
        },
        con::ScriptEnd);
    EXPECT_EQ(con::getch(), 'x');
    s.type("{y}");
    EXPECT_NE(con::kbhit(), 0);
}

TEST_F(Console, DelayAdvancesTheVirtualClock) {
    con::delay(250);
    con::delay(0);
    con::delay(500);
    EXPECT_EQ(s.clock(), 750u);
    EXPECT_EQ(s.bells(), 0);
    EXPECT_EQ(s.key_reads(), 0);
}

}  // namespace
