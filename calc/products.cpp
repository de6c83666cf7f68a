// The product table: the fourteen product cells of the form, the products
// |m*F1 + n*F2| computed into im and idx, their display by order, and the
// blanking of the value fields.
#include "calc/straymix.h"

#include <cmath>

#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace calc {

double im[15];
double idx[15];

// Columns of cells hold the 2nd, 3rd and 5th order; within a column the
// cells follow generation order (m ascending, negative n first).
const Cell cells[14] = {
    {1, 1, 15, 8, "1F1 - 1F2", 1, -1, 2, 3},   {1, 2, 15, 10, "1F1 + 1F2", 1, +1, 2, 4},
    {2, 1, 41, 8, "1F1 - 2F2", 1, -2, 3, 2},   {2, 2, 41, 10, "1F1 + 2F2", 1, +2, 3, 5},
    {2, 3, 41, 12, "2F1 - 1F2", 2, -1, 3, 8},  {2, 4, 41, 14, "2F1 + 1F2", 2, +1, 3, 9},
    {3, 1, 67, 8, "1F1 - 4F2", 1, -4, 5, 1},   {3, 2, 67, 10, "1F1 + 4F2", 1, +4, 5, 6},
    {3, 3, 67, 12, "2F1 - 3F2", 2, -3, 5, 7},  {3, 4, 67, 14, "2F1 + 3F2", 2, +3, 5, 10},
    {3, 5, 67, 16, "3F1 - 2F2", 3, -2, 5, 11}, {3, 6, 67, 18, "3F1 + 2F2", 3, +2, 5, 12},
    {3, 7, 67, 20, "4F1 - 1F2", 4, -1, 5, 13}, {3, 8, 67, 22, "4F1 + 1F2", 4, +1, 5, 14},
};

const Cell* cell_at(int x, int y) {
    for (const Cell& c : cells)
        if (c.x == x && c.y == y) return &c;
    return nullptr;
}

void products(double f0, double f1, double f2) {
    clr_data(f0, f1, f2);
    if (!(f0 > 0) || !(f1 > 0)) {
        tk::beep();
        return;
    }
    int k = 0;
    for (int m = 1; m <= 4; ++m)
        for (int n = -4; n <= 4; ++n) {
            if (n == 0) continue;
            int p = m + std::abs(n);
            if (p != 2 && p != 3 && p != 5) continue;
            ++k;
            idx[k] = p;
            im[k] = std::fabs(m * f0 + n * f1);
        }
    prt_products();
}

void prt_products() {
    prt_order(2, 15, 8);
    prt_order(3, 41, 8);
    prt_order(5, 67, 8);
}

void prt_order(int order, int x, int y) {
    for (int j = 1; j <= 14; ++j) {
        if (idx[j] != order) continue;
        con::gotoxy(x, y);
        con::printf("%11.*f", dec_pt, im[j]);
        y += 2;
    }
}

void clr_data(double f1, double f2, double f3) {
    const double values[3] = {f1, f2, f3};
    for (int i = 0; i < 3; ++i)
        if (!(values[i] > 0)) {
            con::gotoxy(19, 18 + 2 * i);
            con::printf("%11s", "");
        }
    // 12 blanks: the field and the blank column before the frame bar.
    for (int col = 1; col <= 3; ++col)
        for (int y = 1; y <= (1 << col); ++y) {
            con::gotoxy(15 + 26 * (col - 1), 6 + 2 * y);
            con::printf("%12s", "");
        }
}

}  // namespace calc
