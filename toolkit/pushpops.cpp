// The screen stack: one saved copy of all 80x25 cells with their
// attributes.  A push replaces the copy; a pop may be repeated.
#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace tk {

unsigned char scrn_buff[4000];

void push_scrn() {
    con::window(1, 1, 80, 25);
    con::gettext(1, 1, 80, 25, scrn_buff);
}

// The cursor, its visibility and the attribute stay as they are.
void pop_scrn() { con::puttext(1, 1, 80, 25, scrn_buff); }

}  // namespace tk
