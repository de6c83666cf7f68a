// The console operations over the screen model: cursor, attributes, the two
// output paths, key reads through the back-end, screen copies and the few
// video services the program uses.
#include "console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace con {
namespace {

// Stands in until a back-end is set, so output works without one. Reading a key throws, since no
// key could ever arrive.
class NoKeys : public Backend {
public:
    int read_key(const Model&) override { throw ScriptEnd("no console back-end"); }
    bool key_waiting(const Model&) override { return false; }
    void bell() override {}
    void sleep_ms(const Model&, unsigned) override {}
};

NoKeys no_keys;
Model screen;
Backend* backend = &no_keys;
int pending_scan = -1;  // scan code of an extended key whose 0 was read

// The source and target rows overlap, which is why this is memmove and not memcpy.
void scroll_up(unsigned char fill) {
    std::memmove(&screen.cells[0], &screen.cells[1], sizeof(screen.cells[0]) * (rows - 1));
    std::fill(std::begin(screen.cells[rows - 1]), std::end(screen.cells[rows - 1]), Cell{' ', fill});
}

// Moves down without touching the column; callers that want column 1 set it themselves. On the
// last row the cursor stays and the contents move up.
void line_feed(unsigned char fill) {
    if (++screen.y > rows) {
        scroll_up(fill);
        screen.y = rows;
    }
}

// Puts a glyph at the cursor and advances it, wrapping after column 80 and
// scrolling when it passes the last cell of the screen.
void put_glyph(unsigned char c, unsigned char attr, unsigned char fill) {
    // The cursor counts from 1 and the cells from 0. Wrapping happens at once, so a glyph put in
    // the bottom right cell scrolls the screen.
    screen.cells[screen.y - 1][screen.x - 1] = Cell{c, attr};
    if (++screen.x > cols) {
        screen.x = 1;
        line_feed(fill);
    }
}

// BEL, BS and CR act alike in both output paths; true when c was one.
bool control(unsigned char c) {
    switch (c) {
    case 7: backend->bell(); return true;
    // Backspace only moves the cursor: it erases nothing and stops at column 1.
    case 8: if (screen.x > 1) --screen.x; return true;
    case 13: screen.x = 1; return true;
    default: return false;
    }
}

// Formats in the C locale whatever the process's locale is: values on the
// form always have a decimal point.
class CLocale {
public:
    CLocale() {
        // Made once and kept for the life of the process. If that fails, the thread's locale is
        // left as it is and the destructor has nothing to restore.
        static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
        old_ = c ? uselocale(c) : nullptr;
    }
    ~CLocale() {
        if (old_) uselocale(old_);
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    locale_t old_;
};

template <class Out>
int vformat(const char* fmt, va_list ap, Out out) {
    CLocale c_locale;
    char small[256];
    va_list copy;
    // Formatting uses up an argument list, so the first pass takes a copy and leaves ap intact for
    // a second. 255 characters still fit beside the terminator; 256 need the larger buffer.
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return n;
    if (static_cast<std::size_t>(n) < sizeof small) {
        for (int i = 0; i < n; ++i) out(static_cast<unsigned char>(small[i]));
    } else {
        std::vector<char> big(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), fmt, ap);
        for (int i = 0; i < n; ++i) out(static_cast<unsigned char>(big[i]));
    }
    return n;
}

bool in_rect(int l, int t, int r, int b) {
    return l >= 1 && t >= 1 && r <= cols && b <= rows && l <= r && t <= b;
}

}  // namespace

Model& model() { return screen; }

// The back-end is not owned, so it must outlive its use here. Null brings back the one without
// keys.
void set_backend(Backend* b) { backend = b ? b : &no_keys; }

// The back-end stays set; only the screen and a half-read extended key are dropped.
void reset() {
    screen = Model{};
    pending_scan = -1;
}

void tty_out(unsigned char c) {
    if (control(c)) return;
    if (c == '\n') {
        screen.x = 1;
        line_feed(7);
        return;
    }
    // Text on this path takes on the attribute already in the cell, whereas con_out writes the
    // current one.
    put_glyph(c, screen.cells[screen.y - 1][screen.x - 1].attr, 7);
}

// A line feed is not handled here: it is stored as a glyph and the cursor moves one column.
void con_out(unsigned char c) {
    if (control(c)) return;
    put_glyph(c, screen.attr, screen.attr);
}

void clrscr() {
    for (auto& row : screen.cells) std::fill(std::begin(row), std::end(row), Cell{' ', screen.attr});
    screen.x = screen.y = 1;
}

void clreol() {
    auto& row = screen.cells[screen.y - 1];
    std::fill(row + screen.x - 1, row + cols, Cell{' ', screen.attr});
}

void gotoxy(int x, int y) {
    // Positions off the screen are ignored and the cursor stays put. Other functions index cells
    // by the cursor unchecked, so it must remain in range.
    if (x < 1 || x > cols || y < 1 || y > rows) return;
    screen.x = x;
    screen.y = y;
}

int wherex() { return screen.x; }
int wherey() { return screen.y; }

void textattr(int attr) { screen.attr = static_cast<unsigned char>(attr); }

// The program only ever uses the whole screen as its window.
void window(int, int, int, int) { screen.x = screen.y = 1; }

int cprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vformat(fmt, ap, con_out);
    va_end(ap);
    return n;
}

int printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vformat(fmt, ap, tty_out);
    va_end(ap);
    return n;
}

int putchar(int c) {
    tty_out(static_cast<unsigned char>(c));
    return static_cast<unsigned char>(c);
}

// An extended key takes two calls: for ext + 72 the first returns 0 and the next returns 72
// without asking the back-end.
int getch() {
    if (pending_scan >= 0) {
        int s = pending_scan;
        pending_scan = -1;
        return s;
    }
    int k = backend->read_key(screen);
    if (k >= ext) {
        pending_scan = (k - ext) & 0xFF;
        return 0;
    }
    return k & 0xFF;
}

int getche() {
    int c = getch();
    con_out(static_cast<unsigned char>(c));
    return c;
}

// A scan code still owed counts as a waiting key, so a loop that drains the keyboard takes both
// halves.
int kbhit() { return pending_scan >= 0 || backend->key_waiting(screen); }

// The buffer needs two bytes a cell, character then attribute, row by row: 10 columns by 2 rows
// take 40. A rectangle not wholly on the screen returns 0 and copies nothing.
int gettext(int l, int t, int r, int b, void* dest) {
    if (!in_rect(l, t, r, b)) return 0;
    auto* p = static_cast<unsigned char*>(dest);
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) {
            *p++ = screen.cells[y - 1][x - 1].ch;
            *p++ = screen.cells[y - 1][x - 1].attr;
        }
    return 1;
}

int puttext(int l, int t, int r, int b, const void* src) {
    if (!in_rect(l, t, r, b)) return 0;
    auto* p = static_cast<const unsigned char*>(src);
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x, p += 2) screen.cells[y - 1][x - 1] = Cell{p[0], p[1]};
    return 1;
}

void delay(unsigned ms) { backend->sleep_ms(screen, ms); }

int int86(int intno, Regs* in, Regs* out) {
    // Working on a copy lets in and out be the same object, and registers that a service does not
    // set pass through unchanged.
    Regs r = *in;
    if (intno == 0x10) {
        switch (in->ax >> 8) {
        case 0x01:
            screen.cur_start = static_cast<unsigned char>(in->cx >> 8);
            screen.cur_end = static_cast<unsigned char>(in->cx & 0xFF);
            break;
        case 0x03:
            r.cx = static_cast<std::uint16_t>(screen.cur_start << 8 | screen.cur_end);
            // Row and column are returned counting from 0, with the row in the high byte: column 1
            // of row 25 gives 0x1800.
            r.dx = static_cast<std::uint16_t>((screen.y - 1) << 8 | (screen.x - 1));
            break;
        case 0x08: {
            const Cell& c = screen.cells[screen.y - 1][screen.x - 1];
            r.ax = static_cast<std::uint16_t>(c.attr << 8 | c.ch);
            break;
        }
        default: break;
        }
    }
    *out = r;
    return r.ax;
}

}  // namespace con
