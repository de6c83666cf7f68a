// The text console: an 80x25 screen of cells (character byte, attribute byte)
// with one cursor, the PC console operations the program is written against,
// and the back-end that shows the screen and supplies the keys.
//
// The model below is the one source of truth for the screen.  Back-ends only
// mirror it (the terminal) or expose it (the in-memory screen of the tests),
// and they are brought up to date whenever the program waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace con {

constexpr int cols = 80;
constexpr int rows = 25;

struct Cell {
    unsigned char ch = ' ';
    unsigned char attr = 7;
    bool operator==(const Cell&) const = default;
};

struct Model {
    Cell cells[rows][cols];
    int x = 1, y = 1;             // cursor, 1-based
    unsigned char attr = 7;       // current attribute of console output
    unsigned char cur_start = 6;  // cursor shape: start scan line, bit 5 = hidden
    unsigned char cur_end = 7;    // cursor shape: end scan line
    bool cursor_visible() const { return (cur_start & 0x20) == 0; }
};

// Keys as the back-ends hand them over: a byte 0..255, or an extended key
// as ext + scan code (getch then gives 0 and the scan code).
constexpr int ext = 0x100;

// A key that no PC keyboard has (a character outside the PC's set, typed
// in a UTF-8 terminal): an extended key of scan code 0, which nothing in
// the program takes for a command, so it is the unknown key everywhere.
constexpr int unknown_key = ext + 0;

// Code page 437, the PC's character set: each byte's Unicode character.
extern const char16_t cp437[256];

// PC scan codes of the letter keys A to Z, which Alt and a letter give.
inline constexpr unsigned char alt_scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                               49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

class Backend {
public:
    virtual ~Backend() = default;
    virtual int read_key(const Model& m) = 0;   // blocks until a key
    virtual bool key_waiting(const Model& m) = 0;  // never blocks
    virtual void bell() = 0;
    virtual void sleep_ms(const Model& m, unsigned ms) = 0;
};

// The screen and the back-end in use.  reset() blanks the screen in
// attribute 7, homes the cursor, shows it and drops any half-read key.
Model& model();
void set_backend(Backend* b);
void reset();

// --- console operations ---------------------------------------------------
void clrscr();
void clreol();
void gotoxy(int x, int y);
int wherex();
int wherey();
void textattr(int attr);
void window(int left, int top, int right, int bottom);
int cprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int putchar(int c);
int getch();
int getche();
int kbhit();
int gettext(int left, int top, int right, int bottom, void* dest);
int puttext(int left, int top, int right, int bottom, const void* src);
void delay(unsigned ms);

// Video BIOS services 01h (set cursor shape), 03h (read cursor shape and
// position) and 08h (read character and attribute at the cursor).
struct Regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};
int int86(int intno, Regs* in, Regs* out);

// Writes of the two output paths, exposed for the back-ends' tests.
void tty_out(unsigned char c);   // teletype: keeps the cell's attribute
void con_out(unsigned char c);   // console: current attribute

}  // namespace con

// --- in-memory back-end, for tests -----------------------------------------
//
// Keys come from a script: plain characters stand for themselves, <Name>
// for a named key (<Enter> <Esc> <BS> <Tab> <Up> <Down> <Left> <Right>
// <Home> <End> <PgUp> <PgDn> <Ins> <Del> <F1>..<F10> <Alt-A>..<Alt-Z>
// <Unknown> <lt> <lbrace> <rbrace>, <#N> for the byte N).  Keys between { and } are
// typed ahead: kbhit sees them and clr_kybrd throws them away.  All other
// keys are only delivered when the program waits for a key, as a person
// would type them.  Waiting for a key when the script is used up throws
// ScriptEnd, so a test fails instead of hanging; so does asking kbhit a
// million times in a row without reading a key.
namespace con {

struct ScriptEnd : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses a key script into back-end keys (byte or ext + scan code); the
// second member tells whether the key is typed ahead.
std::vector<std::pair<int, bool>> parse_keys(std::string_view script);

class MemoryScreen : public Backend {
public:
    explicit MemoryScreen(std::string_view script = {});
    ~MemoryScreen() override;
    MemoryScreen(const MemoryScreen&) = delete;
    MemoryScreen& operator=(const MemoryScreen&) = delete;

    void type(std::string_view script);
    std::size_t keys_left() const { return keys_.size(); }
    int bells() const { return bells_; }
    unsigned long clock() const { return clock_; }
    int key_reads() const { return reads_; }

    // The screen as the program left it.
    Cell cell(int x, int y) const;
    std::string row(int y) const;        // the 80 characters of row y
    std::string text(int x, int y, int n) const;
    int cursor_x() const;
    int cursor_y() const;
    bool cursor_visible() const;

    int read_key(const Model& m) override;
    bool key_waiting(const Model& m) override;
    void bell() override { ++bells_; }
    void sleep_ms(const Model& m, unsigned ms) override;

private:
    static constexpr long max_idle_polls = 1000000;
    std::deque<std::pair<int, bool>> keys_;
    long idle_polls_ = 0;  // kbhit answers "no" since the last key read
    int bells_ = 0;
    int reads_ = 0;
    unsigned long clock_ = 0;
};

// --- terminal back-end -------------------------------------------------------
namespace term {
// Takes over the terminal (standard input and output).  Returns false, with
// a one-line reason in err, when there is no usable terminal.
bool start(std::string& err);
// Gives the terminal back as it was; safe to call more than once.
void stop();
// Key decoding of terminal input, separate from the I/O for tests and
// fuzzing.  Decodes the key at the front of buf[0..n).  Returns the bytes
// used (0 when the bytes so far are the beginning of a longer sequence and
// more may follow), and sets key to a back-end key, or to -1 when the
// bytes are a sequence that stands for no PC key.  With final set, no more
// bytes are coming and a lone Esc is the Esc key.  With utf8 set the
// terminal sends UTF-8: a character of the PC's set becomes its byte, any
// other one (or a broken sequence) unknown_key; without it every byte is
// a key of its own.
std::size_t decode_key(const unsigned char* buf, std::size_t n, bool final, bool utf8, int& key);
}  // namespace term

}  // namespace con
