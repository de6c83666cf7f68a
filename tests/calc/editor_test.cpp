// The line editor on its own: a field on row 25 of the memory screen, keys
// from a script, then what the field shows, where the cursor stands, what
// the buffer holds and how often the bell rang.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace {

struct Edit {
    con::MemoryScreen screen;
    std::string buffer;   // all length + 1 bytes the editor returned, NUL included
    int x;

    Edit(const char* keys, int x0, int length) : screen(keys), x(x0) {
        // The buffer's old contents and the cells around the field must not
        // show through.
        char buf[130];
        std::memset(buf, 'Z', sizeof buf);
        if (x0 > 1) {
            con::gotoxy(x0 - 1, 25);
            con::putchar('#');
        }
        con::gotoxy(x0, 25);
        tk::get_kybrd(buf, length);
        buffer.assign(buf, static_cast<std::size_t>(length) + 1);
    }
    std::string field(int n) const { return screen.text(x, 25, n); }
};

std::string padded(const std::string& s, int length) {
    return s + std::string(static_cast<std::size_t>(length) - s.size(), ' ') + '\0';
}

struct Case {
    const char* keys;
    const char* shown;   // the field's 10 cells after the call
    int cursor;          // column of the cursor
    const char* text;    // buffer before the blanks that fill it up
    int bells;
};

// A 10-column field from column 21, as frequency entry uses it.
const Case cases[] = {
    {"98.9<Enter>", "98.9", 25, "98.9", 0},
    {"12<Esc>", "12", 23, "", 0},
    {"123<BS><BS>4<Enter>", "14", 23, "14", 0},
    {"<Enter>", "", 21, "", 0},
    {"<BS><Left><Tab>5<Enter>", "5", 22, "5", 0},
    {"1234567890x<Enter>", "1234567890", 31, "1234567890", 1},
    {"1234567890<Right><Enter>", "1234567890", 31, "1234567890", 1},
    {" 7<Enter>", " 7", 23, " 7", 0},
    // Backspace works at a full field; what it took back never comes back.
    {"1234567890<BS>7<Enter>", "1234567897", 31, "1234567897", 0},
    {"1234567890<BS><BS><BS><Enter>", "1234567", 28, "1234567", 0},
    // Every kind of byte that a full field refuses rings once.
    {"1234567890<Tab><#200><#1><F1><Home> <Enter>", "1234567890", 31, "1234567890", 6},
    // Below a full field they are dropped without a sound.
    {"<#1><#31><#128><#255><F10><Del><Up>9<Enter>", "9", 22, "9", 0},
    {"~<#127><Enter>", "~\x7f", 23, "~\x7f", 0},
    // Typed-ahead keys are taken as typed.
    {"{12}3<Enter>", "123", 24, "123", 0},
    {"abc<BS><BS><BS><BS><BS>d<Enter>", "d", 22, "d", 0},
    // Esc at a full field still empties the buffer; the screen keeps the text.
    {"1234567890<Esc>", "1234567890", 31, "", 0},
};

TEST(LineEditor, TenColumnField) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Edit e(c.keys, 21, 10);
        EXPECT_EQ(e.field(10), std::string(c.shown) + std::string(10 - std::strlen(c.shown), ' '));
        EXPECT_EQ(e.screen.cursor_x(), c.cursor);
        EXPECT_EQ(e.screen.cursor_y(), 25);
        EXPECT_EQ(e.buffer, padded(c.text, 10));
        EXPECT_EQ(e.screen.bells(), c.bells);
        EXPECT_EQ(e.screen.text(20, 25, 1), "#") << "the cell in front of the field was touched";
        EXPECT_EQ(e.screen.text(31, 25, 50), std::string(50, ' '));
        EXPECT_EQ(e.screen.keys_left(), 0u) << "a key byte was left unread";
    }
}

// The scan code of an extended key is read and dropped together with its
// 0: Right is scan code 77, which would otherwise show up as an "M".
TEST(LineEditor, ExtendedKeyTakesBothBytes) {
    Edit e("<Right><Left>x<Enter>", 21, 10);
    EXPECT_EQ(e.buffer, padded("x", 10));
    EXPECT_EQ(e.screen.key_reads(), 4);
}

// The label's field from column 1: full at column 78, so the echo never
// reaches column 80 and the screen never scrolls.
TEST(LineEditor, FullLabelFieldStopsAtColumn79) {
    const std::string text(78, 'a');
    Edit e((text + "bc<Enter>").c_str(), 1, 78);
    EXPECT_EQ(e.buffer, text + '\0');
    EXPECT_EQ(e.screen.cursor_x(), 79);
    EXPECT_EQ(e.screen.cursor_y(), 25);
    EXPECT_EQ(e.screen.row(25), text + "  ");
    EXPECT_EQ(e.screen.bells(), 2);
}

// The echo goes through the teletype path: each cell keeps its attribute.
TEST(LineEditor, EchoKeepsTheCellAttribute) {
    con::MemoryScreen screen("ab<BS><Enter>");
    con::gotoxy(1, 25);
    con::textattr(112);
    con::cprintf("XYZ");
    con::textattr(7);
    con::gotoxy(1, 25);
    char buf[11];
    tk::get_kybrd(buf, 10);
    EXPECT_EQ(screen.text(1, 25, 3), "a Z");
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(screen.cell(x, 25).attr, 112) << "column " << x;
    EXPECT_EQ(screen.cell(4, 25).attr, 7);
}

}  // namespace
