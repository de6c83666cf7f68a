// The line editor: one fixed-width field at the cursor, echoed through the
// teletype path, ended by Enter or Esc, always returned as exactly length
// characters filled up with blanks.
#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace tk {
namespace {

void rub_out() { con::printf("\b \b"); }

}  // namespace

// Blocks on the key read rather than polling kbhit; each key byte is still
// handled once, in the order typed.
void get_kybrd(char* buffer, int length) {
    int count = 0;
    for (;;) {
        int c = con::getch();
        if (c == 13) break;
        if (c == 27) {
            count = 0;
            break;
        }
        if (count == length) {  // a full field refuses all but Backspace
            if (c == 8) {
                --count;
                rub_out();
                continue;
            }
            con::putchar(7);
            if (c == 0) con::getch();
            continue;
        }
        if (c == 8) {
            if (count > 0) {
                --count;
                rub_out();
            }
        } else if (c == 0) {
            con::getch();
        } else if (c >= 32 && c <= 127) {
            con::putchar(c);
            buffer[count++] = static_cast<char>(c);
        }
    }
    for (int i = count; i < length; ++i) buffer[i] = ' ';
    buffer[length] = '\0';
}

}  // namespace tk
