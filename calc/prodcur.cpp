// The tracking mode: F3 walks through the product cells with the arrow
// keys, and F2's field shows the F2 that mixes with F1 to give F3 there.
#include <cmath>

#include "calc/straymix.h"
#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace calc {
namespace {

// F1 and F3 stay fixed while the arrow keys choose a cell, whose m and n give the F2 to print.
// Each move blanks the old cell, recomputes F2 and draws F3 in the new one. Nothing is handed back
// to the caller: the F2 found exists on the screen alone.
constexpr const char* track_msg =
    "    ++++ PRESS CURSOR KEYS to MOVE F3 through IM PRODUCTS, Esc to EXIT +++++   ";

void goto_cell(int x, int y) { con::gotoxy(15 + 26 * (x - 1), 6 + 2 * y); }

void draw_f3(int x, int y, double f3) {
    goto_cell(x, y);
    con::textattr(112);
    con::cprintf("%11.*f", dec_pt, f3);
    con::textattr(7);
}

void blank_cell(int x, int y) {
    goto_cell(x, y);
    con::cprintf("%11s", "");
}

}  // namespace

void calc_f2(int x, int y, double f1, double f2, double f3) {
    const Cell* c = cell_at(x, y);
    if (!c) return;
    // The f2 passed in is only overwritten. For negative n this solves |m*F1 + n*F2| = F3: in cell
    // 2F1 - 1F2, F1 = 100 and F3 = 90 give (200 + 90) / 1 = 290, and |200 - 290| is 90 again.
    f2 = c->n < 0 ? std::fabs((c->m * f1 + f3) / c->n) : std::fabs((c->m * f1 - f3) / c->n);
    con::gotoxy(19, 20);
    con::printf("%11.*f", dec_pt, f2);
}

void product_cur(double f1, double f2, double f3) {
    // xx and yy keep the cell where F3 is drawn, so that a move can blank it.
    int x = 1, y = 1, xx = 1, yy = 1;
    tk::clr_kybrd();
    tk::clr_cmd_line();
    tk::curoff();
    tk::rev_printf(track_msg);
    calc_f2(1, 1, f1, f2, f3);
    draw_f3(x, y, f3);

    for (;;) {
        int cur_key = con::getch();
        if (cur_key == 'S' || cur_key == 's') {
            tk::clr_kybrd();
            tk::clr_cmd_line();
            tk::curon();
            tk::save_scrn_to_disk();
            tk::clr_kybrd();
            tk::clr_cmd_line();
            tk::curoff();
            tk::rev_printf(track_msg);
            goto_cell(x, y);
            continue;
        }
        if (cur_key == 27) {
            blank_cell(x, y);
            con::gotoxy(19, 22);
            con::printf("%11s", "");
            tk::curon();
            return;
        }
        // An arrow key arrives as 0 and then a scan code: 72 up, 80 down, 77 right, 75 left.
        if (cur_key != 0) continue;

        int y_max;
        switch (con::getch()) {
        case 72:
            if (y > 1) --y;
            break;
        case 80:
            y_max = 1 << x;
            if (y < y_max) ++y;
            break;
        case 77:
            if (x < 3) ++x;  // every column to the right has at least as many rows
            break;
        case 75:
            if (x > 1) --x;
            // Column x has 2^x rows, so going left from row 8 of column 3 lands on row 4 of column
            // 2.
            y_max = 1 << x;
            if (y > y_max) y = y_max;
            break;
        default:
            continue;
        }
        blank_cell(xx, yy);
        xx = x;
        yy = y;
        calc_f2(x, y, f1, f2, f3);
        draw_f3(x, y, f3);
    }
}

}  // namespace calc
