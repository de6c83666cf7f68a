// The screen capture: asks for a file name on the cursor's row and writes
// the characters of rows 1 to 24 to it, 80 bytes and CR LF a row.
#include <signal.h>

#include <cstdio>
#include <string>

#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace tk {
namespace {

constexpr unsigned message_ms = 1000;  // a failure stays readable this long

void fail(int row, const char* text, const char* name = nullptr) {
    con::gotoxy(1, row);
    if (name)
        con::printf(text, name);
    else
        con::printf("%s", text);
    beep();
    con::delay(message_ms);
}

// A file-size limit is signalled with SIGXFSZ, whose default action ends
// the program; ignored while the file is written, it fails the write like
// a full disk does.
class NoFileSizeSignal {
public:
    NoFileSizeSignal() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &saved_);
    }
    ~NoFileSizeSignal() { sigaction(SIGXFSZ, &saved_, nullptr); }
    NoFileSizeSignal(const NoFileSizeSignal&) = delete;
    NoFileSizeSignal& operator=(const NoFileSizeSignal&) = delete;

private:
    struct sigaction saved_ {};
};

// Reads every cell from the screen, as the capture must show what is there
// at that moment.  Returns false at the first byte that could not be
// written; the file is unbuffered, so each byte reports its own failure.
bool write_rows(std::FILE* f) {
    for (int y = 1; y <= 24; ++y) {
        for (int x = 1; x <= 80; ++x) {
            con::gotoxy(x, y);
            con::Regs r;
            r.ax = 0x0800;
            con::int86(0x10, &r, &r);
            if (std::putc(r.ax & 0xFF, f) == EOF) return false;
        }
        if (std::putc('\r', f) == EOF || std::putc('\n', f) == EOF) return false;
    }
    return true;
}

}  // namespace

void save_scrn_to_disk() {
    int row = con::wherey();
    con::gotoxy(1, row);
    con::clreol();
    con::printf("SAVE TO <DR:FILENAME.EXT>: ");
    char field[25];
    get_kybrd(field, 24);
    if (field[0] == ' ') return;

    con::gotoxy(1, row);
    con::clreol();
    std::string name(field);
    name.erase(name.find_last_not_of(' ') + 1);
    // Opened as typed; the name never passes through a shell.
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return fail(row, "!! CANNOT SAVE TO: %s !!", field);
    std::setvbuf(f, nullptr, _IONBF, 0);
    bool ok;
    {
        NoFileSizeSignal guard;
        ok = write_rows(f);
        // A failed close loses the capture as surely as a failed write.
        if (std::fclose(f) != 0) ok = false;
    }
    if (!ok) fail(row, "!! FILE/DEVICE ERROR !! ");
}

}  // namespace tk
