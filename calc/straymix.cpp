// The calculator's life: start-up and the form, the command loop with its
// key dispatch, frequency entry with the digit format and the overflow
// guard, and the commands that live here alone (clear, label, save, info,
// identification, quit).
#include "calc/straymix.h"

#include <cctype>
#include <cstring>

#include "toolkit/console/console.h"
#include "toolkit/number.h"
#include "toolkit/toolkit.h"

namespace calc {

int dec_pt = 0;
int len = 0;

namespace {

// The title fills all 80 columns and every form row is 79 characters and a
// line end: a row of 80 would wrap before its line end and push the rest
// of the form one row down.
constexpr const char* title =
    "STRAYMIX  +++ CALCULATE INTERMODULATION & STRAYMIX PRODUCTS +++                 ";

constexpr const char* form[] = {
    "PRODUCTS ---------->                                                           ",
    "  ------ 2ND ORDER ------   ------ 3RD ORDER ------   ------ 5TH ORDER ------  ",
    "+-------------------------+-------------------------+-------------------------+",
    "| 1F1 - 1F2 =             | 1F1 - 2F2 =             | 1F1 - 4F2 =             |",
    "+-------------------------+-------------------------+-------------------------+",
    "| 1F1 + 1F2 =             | 1F1 + 2F2 =             | 1F1 + 4F2 =             |",
    "+-------------------------+-------------------------+-------------------------+",
    "                          | 2F1 - 1F2 =             | 2F1 - 3F2 =             |",
    "                          +-------------------------+-------------------------+",
    "                          | 2F1 + 1F2 =             | 2F1 + 3F2 =             |",
    "                          +-------------------------+-------------------------+",
    "                                                    | 3F1 - 2F2 =             |",
    "+---------------+-------------+  ****************   +-------------------------+",
    "| Frequency <F1>:             |  * F1 controls  *   | 3F1 + 2F2 =             |",
    "+---------------+-------------+  * digit format *   +-------------------------+",
    "| Frequency <F2>:             |  * for F2 & F3  *   | 4F1 - 1F2 =             |",
    "+---------------+-------------+  ****************   +-------------------------+",
    "| Product   <F3>:             |                     | 4F1 + 1F2 =             |",
    "+---------------+-------------+                     +-------------------------+",
};

constexpr const char* prompt =
    "SELECT: F<1>, F<2>, F<3>, <C>lr Data, <L>abel, <S>ave Scrn, <I>nfo, <Q>uit < >\b\b";
constexpr const char* quit_question = "DO YOU REALLY WANT TO QUIT <Y>es or <N>o? < >\b\b";
constexpr const char* ident =
    "STRAYMIX " STRAYMIX_VERSION " -- intermodulation product calculator -- last edit 2026-12-31";
constexpr const char* f1f2_overflow =
    " ++++ F1 or F2 TOO LARGE -- Screen OVERFLOW on [mF1 + nF2] ++++ ";
constexpr const char* f3_overflow = " ++++ F3 TOO LARGE -- Screen OVERFLOW!! ++++ ";

struct Values {
    double f1 = 0, f2 = 0, f3 = 0;
    char inputs[130] = {};
};

void draw_form() {
    con::printf("%s", title);
    con::printf("\n\n\n");
    for (const char* row : form) con::printf("%s\n", row);
}

// The values and every product fit their 11 columns up to this limit.
bool fits(double sum) { return !(sum > num::pow10(10 - dec_pt) * 0.1111111111111111); }

void overflow(const char* msg) {
    tk::clr_cmd_line();
    tk::beep();
    tk::rev_printf(msg);
    con::delay(250);
}

void show(int row, double v) {
    con::gotoxy(19, row);
    con::printf("%11.*f", dec_pt, v);
}

// Reads a 10-column frequency field after its prompt; false when the
// field is blank (nothing typed, Esc, or a leading blank), with the bell.
bool read_field(Values& v, const char* what) {
    tk::rev_printf(what);
    con::printf(" ");
    tk::get_kybrd(v.inputs, 10);
    if (v.inputs[0] == ' ') {
        tk::beep();
        return false;
    }
    return true;
}

// A value not greater than 0 (a negative one, or a text with no number)
// is refused with the bell: its frequency becomes 0, and its field and the
// products are blanked.
bool positive(Values& v, double x, double& freq) {
    if (x > 0) return true;
    tk::beep();
    freq = 0;
    clr_data(v.f1, v.f2, v.f3);
    return false;
}

// The digit format is the count of characters after the last point of
// the F1 text; a point in the first position gives none.
void enter_f1(Values& v) {
    tk::clr_cmd_line();
    if (!read_field(v, "ENTER Frequency F1:")) return;
    const int old_dec_pt = dec_pt, old_len = len;
    for (int i = 0; i < 10; ++i)
        if (v.inputs[i] == ' ') v.inputs[i] = '\0';
    dec_pt = 0;
    for (int i = 0; v.inputs[i]; ++i)
        if (v.inputs[i] == '.') dec_pt = i;
    len = static_cast<int>(std::strlen(v.inputs));
    if (dec_pt > 0) dec_pt = len - dec_pt - 1;

    double x = num::atof(v.inputs);
    if (!positive(v, x, v.f1)) return;
    // A refused value is never stored, so F1 always matches its field; nor
    // is its digit format, which the kept F1 may not fit (the tracking mode
    // would then print an F2 wider than its field).
    if (!fits(3 * x + 2 * v.f2)) {
        dec_pt = old_dec_pt;
        len = old_len;
        return overflow(f1f2_overflow);
    }
    v.f1 = x;
    show(18, v.f1);
    if (v.f2 > 0) show(20, v.f2);
    products(v.f1, v.f2, v.f3);
}

void enter_f2(Values& v) {
    tk::clr_cmd_line();
    if (!read_field(v, "ENTER Frequency F2:")) return;
    double x = num::atof(v.inputs);
    if (!positive(v, x, v.f2)) return;
    if (!fits(3 * v.f1 + 2 * x)) return overflow(f1f2_overflow);
    v.f2 = x;
    show(20, v.f2);
    products(v.f1, v.f2, v.f3);
}

// F3 starts the tracking mode, which needs F1; afterwards only F1 is left.
void enter_f3(Values& v) {
    tk::clr_cmd_line();
    tk::beep();
    if (v.f1 == 0) {
        tk::rev_printf("ENTER Frequency F1 FIRST!");
        con::delay(500);
        return;
    }
    if (!read_field(v, "ENTER Frequency F3:")) return;
    double x = num::atof(v.inputs);
    if (!positive(v, x, v.f3)) return;
    if (!fits(x)) return overflow(f3_overflow);
    v.f3 = x;
    show(22, v.f3);
    v.f2 = 0;
    clr_data(v.f1, v.f2, v.f3);
    product_cur(v.f1, v.f2, v.f3);
    v.f2 = v.f3 = 0;
    clr_data(v.f1, v.f2, v.f3);
}

void clear_data(Values& v) {
    v.f1 = v.f2 = v.f3 = 0;
    clr_data(0, 0, 0);
}

// The editor fills the text up with blanks, so the new label covers all of
// columns 1 to 78 and an empty entry erases the old one.
void label(Values& v) {
    tk::clr_cmd_line();
    tk::get_kybrd(v.inputs, 78);
    con::gotoxy(1, 3);
    con::printf("%s", v.inputs);
}

void info() {
    tk::push_scrn();
    tk::help(tk::info_pages, 9);
    tk::pop_scrn();
}

// Shown for half a second: a busy count would flash it for microseconds.
void identify() {
    tk::clr_cmd_line();
    tk::beep();
    tk::rev_printf(ident);
    con::delay(500);
}

bool confirm_quit() {
    tk::clr_cmd_line();
    tk::beep();
    tk::rev_printf(quit_question);
    int main_key = con::getche();
    return std::toupper(main_key) == 'Y';
}

}  // namespace

void run() {
    Values v;
    con::clrscr();
    tk::beep();
    draw_form();

    for (;;) {
        tk::clr_kybrd();
        tk::clr_cmd_line();
        tk::rev_printf(prompt);
        int main_key = con::getche();
        switch (main_key) {
        case 13: case 27: case 'Q': case 'q':
            if (confirm_quit()) {
                con::textattr(7);
                con::clrscr();
                return;
            }
            break;
        case '1': enter_f1(v); break;
        case '2': enter_f2(v); break;
        case '3': enter_f3(v); break;
        case 'C': case 'c': clear_data(v); break;
        case 'L': case 'l': label(v); break;
        case 'S': case 's': tk::save_scrn_to_disk(); break;
        case 'I': case 'i': case '?': case '/': info(); break;
        case 'V': case 'v': identify(); break;
        default: tk::beep(); break;
        }
    }
}

}  // namespace calc
