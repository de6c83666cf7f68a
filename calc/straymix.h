// The intermodulation calculator: the form, the command loop, frequency
// entry, the product table and the tracking mode.
#pragma once

namespace calc {

extern int dec_pt;       // digits after the point of every value on the form
extern int len;          // length of the last F1 text up to its first blank
extern double im[15];    // products, 1-based, in generation order
extern double idx[15];   // the order of each product

// The product cells: place, label, multiples and order, one row a cell.
struct Cell {
    int x, y;            // column of cells (1..3) and row index in it
    int col, row;        // screen place of the value field
    const char* label;
    int m, n, order;
    int k;               // entry of im and idx
};
extern const Cell cells[14];
const Cell* cell_at(int x, int y);   // nullptr outside the table

void products(double f0, double f1, double f2);
void prt_products();
void prt_order(int order, int x, int y);
void clr_data(double f1, double f2, double f3);

void product_cur(double f1, double f2, double f3);
void calc_f2(int x, int y, double f1, double f2, double f3);

// The whole life of the calculator on the console in use.
void run();

}  // namespace calc
