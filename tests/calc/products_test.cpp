// The product table: the cell table against the form, the fourteen products
// of the demonstration pairs as the user sees them, and the blanking of
// the value fields and cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// The even rows 8 to 22 of the form, the 79 characters that the form draws.
std::vector<std::string> product_rows(const sx_test::Calc& c) {
    // Gives eight strings, one for each even row, to match the eight in Pair::rows. The cut at 79
    // leaves column 80 out of the comparison.
    std::vector<std::string> out;
    for (int y = 8; y <= 22; y += 2) out.push_back(c.row(y).substr(0, 79));
    return out;
}

// One scripted session and the state it must end in.
struct Pair {
    // The first character of each entry is the menu command and the rest is the typed text:
    // "11340<Enter>" is command 1 with 1340, and "296.5<Enter>" is command 2 with 96.5.
    const char* keys;
    // Decimals in force after both entries, which is also the number of decimals in every product
    // cell: 3 for 946.625.
    int dec_pt;
    std::vector<std::string> rows;
};

// Products are absolute values, so 1F1 - 4F2 for 1340 and 1240 is |1340 - 4960| = 3620. The
// decimals follow the text of F1, trailing zeros included: with F1 typed as 1.50, an F2 typed as
// 1.5 is shown as 1.50.
const Pair pairs[] = {
    {"11340<Enter>21240<Enter>", 0,
     {
         "| 1F1 - 1F2 =         100 | 1F1 - 2F2 =        1140 | 1F1 - 4F2 =        3620 |",
         "| 1F1 + 1F2 =        2580 | 1F1 + 2F2 =        3820 | 1F1 + 4F2 =        6300 |",
         "                          | 2F1 - 1F2 =        1440 | 2F1 - 3F2 =        1040 |",
         "                          | 2F1 + 1F2 =        3920 | 2F1 + 3F2 =        6400 |",
         "                                                    | 3F1 - 2F2 =        1540 |",
         "| Frequency <F1>:        1340 |  * F1 controls  *   | 3F1 + 2F2 =        6500 |",
         "| Frequency <F2>:        1240 |  * for F2 & F3  *   | 4F1 - 1F2 =        4120 |",
         "| Product   <F3>:             |                     | 4F1 + 1F2 =        6600 |",
     }},
    {"1946.625<Enter>2946.375<Enter>", 3,
     {
         "| 1F1 - 1F2 =       0.250 | 1F1 - 2F2 =     946.125 | 1F1 - 4F2 =    2838.875 |",
         "| 1F1 + 1F2 =    1893.000 | 1F1 + 2F2 =    2839.375 | 1F1 + 4F2 =    4732.125 |",
         "                          | 2F1 - 1F2 =     946.875 | 2F1 - 3F2 =     945.875 |",
         "                          | 2F1 + 1F2 =    2839.625 | 2F1 + 3F2 =    4732.375 |",
         "                                                    | 3F1 - 2F2 =     947.125 |",
         "| Frequency <F1>:     946.625 |  * F1 controls  *   | 3F1 + 2F2 =    4732.625 |",
         "| Frequency <F2>:     946.375 |  * for F2 & F3  *   | 4F1 - 1F2 =    2840.125 |",
         "| Product   <F3>:             |                     | 4F1 + 1F2 =    4732.875 |",
     }},
    {"198.9<Enter>296.5<Enter>", 1,
     {
         "| 1F1 - 1F2 =         2.4 | 1F1 - 2F2 =        94.1 | 1F1 - 4F2 =       287.1 |",
         "| 1F1 + 1F2 =       195.4 | 1F1 + 2F2 =       291.9 | 1F1 + 4F2 =       484.9 |",
         "                          | 2F1 - 1F2 =       101.3 | 2F1 - 3F2 =        91.7 |",
         "                          | 2F1 + 1F2 =       294.3 | 2F1 + 3F2 =       487.3 |",
         "                                                    | 3F1 - 2F2 =       103.7 |",
         "| Frequency <F1>:        98.9 |  * F1 controls  *   | 3F1 + 2F2 =       489.7 |",
         "| Frequency <F2>:        96.5 |  * for F2 & F3  *   | 4F1 - 1F2 =       299.1 |",
         "| Product   <F3>:             |                     | 4F1 + 1F2 =       492.1 |",
     }},
    // F2 first, then F1: F2 is shown again in F1's format and the table fills.
    {"296.5<Enter>198.9<Enter>", 1,
     {
         "| 1F1 - 1F2 =         2.4 | 1F1 - 2F2 =        94.1 | 1F1 - 4F2 =       287.1 |",
         "| 1F1 + 1F2 =       195.4 | 1F1 + 2F2 =       291.9 | 1F1 + 4F2 =       484.9 |",
         "                          | 2F1 - 1F2 =       101.3 | 2F1 - 3F2 =        91.7 |",
         "                          | 2F1 + 1F2 =       294.3 | 2F1 + 3F2 =       487.3 |",
         "                                                    | 3F1 - 2F2 =       103.7 |",
         "| Frequency <F1>:        98.9 |  * F1 controls  *   | 3F1 + 2F2 =       489.7 |",
         "| Frequency <F2>:        96.5 |  * for F2 & F3  *   | 4F1 - 1F2 =       299.1 |",
         "| Product   <F3>:             |                     | 4F1 + 1F2 =       492.1 |",
     }},
    // Equal frequencies: the difference is a zero in the digit format.
    {"11.50<Enter>21.5<Enter>", 2,
     {
         "| 1F1 - 1F2 =        0.00 | 1F1 - 2F2 =        1.50 | 1F1 - 4F2 =        4.50 |",
         "| 1F1 + 1F2 =        3.00 | 1F1 + 2F2 =        4.50 | 1F1 + 4F2 =        7.50 |",
         "                          | 2F1 - 1F2 =        1.50 | 2F1 - 3F2 =        1.50 |",
         "                          | 2F1 + 1F2 =        4.50 | 2F1 + 3F2 =        7.50 |",
         "                                                    | 3F1 - 2F2 =        1.50 |",
         "| Frequency <F1>:        1.50 |  * F1 controls  *   | 3F1 + 2F2 =        7.50 |",
         "| Frequency <F2>:        1.50 |  * for F2 & F3  *   | 4F1 - 1F2 =        4.50 |",
         "| Product   <F3>:             |                     | 4F1 + 1F2 =        7.50 |",
     }},
};

TEST(ProductTable, DemonstrationPairsOnTheForm) {
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.keys);
        sx_test::Calc c(p.keys);
        EXPECT_EQ(calc::dec_pt, p.dec_pt);
        EXPECT_EQ(product_rows(c), p.rows);
        // Start-up bell and the one refusal while the other value was 0.
        EXPECT_EQ(c.screen.bells(), 2);
        // Colour is checked over all 80 columns, so column 80, which product_rows cuts off, is
        // covered here. The ASSERT ends the whole test at the first wrong cell instead of
        // reporting up to 640 of them.
        for (int y = 8; y <= 22; y += 2)
            for (int x = 1; x <= 80; ++x)
                ASSERT_EQ(c.screen.cell(x, y).attr, 7) << "(" << x << ", " << y << ")";
    }
}

// Every cell of the table sits where the form puts its label, and its k
// entry of im and idx holds its own product and order.
TEST(ProductTable, CellTableMatchesFormAndArrays) {
    // Running the session fills calc::im and calc::idx with the products of 1340 and 1240, which
    // the loop below compares with the table.
    sx_test::Calc c("11340<Enter>21240<Enter>");
    // Cells met so far in each column. Columns count from 1, so slot 0 stays unused.
    int per_column[4] = {};
    for (const calc::Cell& cell : calc::cells) {
        SCOPED_TRACE(cell.label);
        ++per_column[cell.x];
        // Within a column, the table must list its cells by rising y without gaps. Cells of
        // different columns could still be interleaved.
        EXPECT_EQ(cell.y, per_column[cell.x]) << "cells of a column run from the top";
        // Columns 1, 2 and 3 start their values at screen columns 15, 41 and 67.
        EXPECT_EQ(cell.col, 15 + 26 * (cell.x - 1));
        // Cells stand on every second row: y = 1 is row 8 and y = 8 is row 22.
        EXPECT_EQ(cell.row, 6 + 2 * cell.y);
        // The order is the sum of the multiples without their signs: 3F1 - 2F2 has m = 3 and n =
        // -2, so order 5.
        EXPECT_EQ(cell.order, cell.m + std::abs(cell.n));
        // The order also decides the column: order 2 in the first, 3 in the second and 5 in the
        // third.
        EXPECT_EQ(cell.order, cell.x == 1 ? 2 : cell.x == 2 ? 3 : 5);
        // A nine-character label and " = " fill the 12 columns before the value, so the first
        // label starts at column 3.
        EXPECT_EQ(c.text(cell.col - 12, cell.row, 12), std::string(cell.label) + " = ");
        // The value takes 11 columns and a blank the twelfth, so the frame's bar comes right
        // after: column 27 for a cell at column 15.
        EXPECT_EQ(c.text(cell.col + 12, cell.row, 1), "|");
        // Compares addresses: the lookup must return the table's own entry, not an equal copy.
        EXPECT_EQ(calc::cell_at(cell.x, cell.y), &cell);
        // ASSERT rather than EXPECT, because k indexes the arrays below and a value out of range
        // must end the test first.
        ASSERT_GE(cell.k, 1);
        ASSERT_LE(cell.k, 14);
        // Exact comparison is sound here, since whole numbers of this size have no rounding error
        // in a double.
        EXPECT_EQ(calc::im[cell.k], std::fabs(cell.m * 1340.0 + cell.n * 1240.0));
        EXPECT_EQ(calc::idx[cell.k], cell.order);
    }
    EXPECT_EQ(per_column[1], 2);
    EXPECT_EQ(per_column[2], 4);
    EXPECT_EQ(per_column[3], 8);
    // Positions just outside the table: column 0, row 0, one row past the end of each column (3, 5
    // and 9) and column 4.
    for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {1, 3}, {2, 5}, {3, 9}, {4, 1}}) EXPECT_EQ(calc::cell_at(x, y), nullptr);
}

// Generation order of the fourteen (m, n) pairs, by k.
TEST(ProductTable, GenerationOrder) {
    // The screen has to exist before products is called, as it counts the bells checked at the
    // end.
    con::MemoryScreen screen;
    sx_test::fresh_globals();
    // With F1 = 10 and F2 = 1 all fourteen results differ, so two swapped entries cannot go
    // unnoticed. They also rise with k, but only for such values: k runs by m and then by n, and
    // with 1340 and 1240 entry 1 is 3620 while entry 2 is 1140.
    calc::products(10, 1, 0);
    // |10m + n| spells m and n: 10 - 4 = 6, 10 - 2 = 8, ...
    const double want_im[15] = {0, 6, 8, 9, 11, 12, 14, 17, 19, 21, 23, 28, 32, 39, 41};
    // The order for each k: entry 1 is 1F1 - 4F2, so 1 + 4 = 5, and entry 3 is 1F1 - 1F2, so 2.
    const double want_idx[15] = {0, 5, 3, 2, 2, 3, 5, 5, 3, 3, 5, 5, 5, 5, 5};
    // Starts at 0 on purpose: slot 0 belongs to no product and must still read 0 after the run.
    for (int k = 0; k < 15; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(calc::im[k], want_im[k]);
        EXPECT_EQ(calc::idx[k], want_idx[k]);
    }
    EXPECT_EQ(screen.bells(), 0);
}

// A refusal leaves the cells blank and the arrays as the last good run
// left them; one bell whichever value is missing.
TEST(ProductTable, RefusalKeepsArraysAndBlanks) {
    // The two values passed to the refused call and the text each value field must hold
    // afterwards. Zero, negative and NaN values all count as missing, and only the field of a
    // missing value is blanked.
    struct Case {
        double f1, f2;
        const char* f1_field;
        const char* f2_field;
    } cases[] = {
        {1340, 0, "       1340", "           "},
        {0, 1240, "           ", "       1240"},
        {0, 0, "           ", "           "},
        {-5, 1240, "           ", "       1240"},
        {1340, NAN, "       1340", "           "},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.f1 << " " << t.f2);
        con::MemoryScreen screen;
        sx_test::fresh_globals();
        // A good run first, so that the arrays hold known products that a refused call could
        // damage.
        calc::products(1340, 1240, 0);
        // Local copies of the same size as the global arrays: fourteen products and the unused
        // slot 0.
        double im[15], idx[15];
        std::memcpy(im, calc::im, sizeof im);
        std::memcpy(idx, calc::idx, sizeof idx);
        // Both value fields are written by hand, so that a field wrongly blanked and one wrongly
        // kept both show.
        con::gotoxy(19, 18);
        con::printf("       1340");
        con::gotoxy(19, 20);
        con::printf("       1240");
        calc::products(t.f1, t.f2, 0);
        // The screen counts bells from its creation, so this total covers the good run as well as
        // the refusal.
        EXPECT_EQ(screen.bells(), 1);
        EXPECT_EQ(std::memcmp(im, calc::im, sizeof im), 0);
        EXPECT_EQ(std::memcmp(idx, calc::idx, sizeof idx), 0);
        EXPECT_EQ(screen.text(19, 18, 11), t.f1_field);
        EXPECT_EQ(screen.text(19, 20, 11), t.f2_field);
        for (const calc::Cell& cell : calc::cells) EXPECT_EQ(screen.text(cell.col, cell.row, 11), std::string(11, ' '));
    }
}

// What clr_data blanks, cell by cell, over a screen full of marks: the
// 12 columns of each product cell always, each value field whose value is
// not positive, and nothing else.
TEST(ProductTable, ClearDataBlanksExactly) {
    // The arguments of clr_data and, for each, whether its field must end up blank. NaN is not
    // greater than zero, so it blanks its field like 0 or -1.
    struct Case {
        double f1, f2, f3;
        bool f1_blank, f2_blank, f3_blank;
    } cases[] = {
        {0, 0, 0, true, true, true},
        {1, 2, 3, false, false, false},
        {1, 0, 3, false, true, false},
        {-1, 2, 0, true, false, true},
        {NAN, 2, 3, true, false, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.f1 << " " << t.f2 << " " << t.f3);
        con::MemoryScreen screen;
        // Writes 1999 marks, one short of the 2000 cells, because a text console scrolls once its
        // bottom right cell is filled.
        for (int i = 0; i < 80 * 25 - 1; ++i) con::putchar('X');
        calc::clr_data(t.f1, t.f2, t.f3);
        // Works out from the table and the flags of the case whether a cell must be blank. Product
        // cells span 12 columns, the value fields only 11, from 19 to 29.
        auto blanked = [&](int x, int y) {
            for (const calc::Cell& c : calc::cells)
                if (y == c.row && x >= c.col && x < c.col + 12) return true;
            if (x >= 19 && x <= 29)
                return (y == 18 && t.f1_blank) || (y == 20 && t.f2_blank) || (y == 22 && t.f3_blank);
            return false;
        };
        // Checks both ways, that each expected blank is there and that every other mark survived.
        // Row 25 is left out, as its last cell never got a mark.
        for (int y = 1; y <= 24; ++y)
            for (int x = 1; x <= 80; ++x)
                ASSERT_EQ(screen.cell(x, y).ch, blanked(x, y) ? ' ' : 'X') << "(" << x << ", " << y << ")";
        // Blanking is silent: the bell of a refusal does not come from clr_data.
        EXPECT_EQ(screen.bells(), 0);
    }
}

}  // namespace
