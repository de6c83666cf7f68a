// Fuzzes the line editor on the in-memory console: the input is a field
// (its length and place) and then the key bytes typed into it, a 0 taking
// the byte after it as a scan code, as a PC keyboard gives it.
//
// What must hold: the buffer is exactly length characters and a NUL, all
// printable, the text followed by blanks only; the cursor never leaves the
// field; nothing is written outside the field; after Enter the field on
// the screen shows the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "get_kybrd: %s\n", what);
    std::abort();
}

int field_x, field_y, field_len;

void check_place(const con::Model& m) {
    if (m.y != field_y || m.x < field_x || m.x > field_x + field_len) fail("the cursor left the field");
}

// Keys from the fuzz input; when they run out, the entry ends with the
// chosen key.
class Keys : public con::Backend {
public:
    Keys(const std::uint8_t* d, std::size_t n, int last) : d_(d), n_(n), last_(last) {}
    int read_key(const con::Model& m) override {
        check_place(m);
        if (i_ < n_) return last_read = d_[i_++];
        // A 0 at the end takes the closing key as its scan code, so the
        // closing key is repeated until the editor returns.
        if (++extra_ > 2) fail("the editor goes on reading after Enter or Esc");
        return last_read = last_;
    }
    int last_read = -1;  // the key that ended the entry, once it returns
    bool key_waiting(const con::Model&) override { return i_ < n_; }
    void bell() override {}
    void sleep_ms(const con::Model&, unsigned) override {}

private:
    const std::uint8_t* d_;
    std::size_t n_, i_ = 0;
    int last_, extra_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    field_len = 1 + data[0] % 79;                 // 1 to 79: the echo never passes column 80
    field_x = 1 + data[1] % (80 - field_len);     // field_x + field_len <= 80
    field_y = 1 + (data[2] >> 1) % con::rows;
    int last = data[2] & 1 ? 27 : 13;

    con::reset();
    Keys keys(data + 3, size - 3, last);
    con::set_backend(&keys);
    // A screen of marks with a blank field, so any stray write shows.
    for (auto& row : con::model().cells)
        for (auto& c : row) c = con::Cell{'#', 7};
    for (int x = field_x; x < field_x + field_len; ++x) con::model().cells[field_y - 1][x - 1].ch = ' ';
    con::gotoxy(field_x, field_y);

    std::vector<char> buf(static_cast<std::size_t>(field_len) + 16, '\x55');
    tk::get_kybrd(buf.data(), field_len);
    const con::Model& m = con::model();
    check_place(m);
    bool esc = keys.last_read == 27;
    if (!esc && keys.last_read != 13) fail("the editor returned on a key that is neither Enter nor Esc");

    if (buf[static_cast<std::size_t>(field_len)] != '\0') fail("no NUL after length characters");
    if (std::strlen(buf.data()) != static_cast<std::size_t>(field_len)) fail("a NUL inside the buffer");
    for (std::size_t i = static_cast<std::size_t>(field_len) + 1; i < buf.size(); ++i)
        if (buf[i] != '\x55') fail("wrote past the buffer's length + 1 bytes");
    int count = m.x - field_x;  // the echo moves the cursor one column a character
    for (int i = 0; i < field_len; ++i) {
        unsigned char c = static_cast<unsigned char>(buf[static_cast<std::size_t>(i)]);
        if (c < 32 || c > 127) fail("a character that is not printable");
        if ((i >= count || esc) && c != ' ') fail("not blanks after the text");
    }
    for (int y = 1; y <= con::rows; ++y)
        for (int x = 1; x <= con::cols; ++x) {
            const con::Cell& c = m.cells[y - 1][x - 1];
            bool in_field = y == field_y && x >= field_x && x < field_x + field_len;
            if (c.attr != 7) fail("an attribute changed");
            if (!in_field && c.ch != '#') fail("a write outside the field");
            if (in_field && !esc && c.ch != static_cast<unsigned char>(buf[static_cast<std::size_t>(x - field_x)]))
                fail("the field on the screen is not the buffer");
        }
    con::set_backend(nullptr);
    return 0;
}
