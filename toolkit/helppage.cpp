// The help viewer: draws one page of 24 lines with its footer, and pages
// through them by key until Esc.
#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace tk {

// Lines of 80 characters fill one row each and the wrap carries the cursor
// on, so pages 1 to 9 leave it at (1, 25) for a footer of 79 characters;
// page 10's empty last line puts its footer of 80 on row 24.  No page
// scrolls the screen.
void page(const help_page* pages, int page_no, int last_page) {
    con::clrscr();
    curoff();
    for (const char* line : pages[page_no]) con::printf("%s", line);
    con::textattr(112);
    con::cprintf("[SCRN# %1d of %1d]%c", page_no + 1, last_page + 1, 177);
    con::cprintf("PRESS:%c<ENTER>%c<%c>%c<Pg Dn>%c<%c>%c<Pg Up>", 177, 177, 25, 177, 177, 24, 177);
    con::cprintf("%c%c%c+++ <Esc> to EXIT +++%c", 177, 177, 177, 177);
    con::textattr(7);
}

// Character codes and scan codes share one switch, so "G", "H", "I", "O",
// "P" and "Q" act as the keys whose scan codes they equal.
void help(const help_page* pages, int last_page) {
    int cur = 0;
    page(pages, cur, last_page);
    for (;;) {
        clr_kybrd();  // keys repeated while a page was drawn are dropped
        int key = con::getch();
        if (key == 0) key = con::getch();
        int to = cur;
        switch (key) {
        case 13: case 80: case 81: to = cur + 1; break;
        case 72: case 73: to = cur - 1; break;
        case 71: to = 0; break;
        case 79: to = last_page; break;
        case 27: curon(); return;
        default:
            if (key >= 49 && key <= 49 + last_page) {
                cur = key - 49;
                page(pages, cur, last_page);
            }
            continue;
        }
        if (to == cur || to < 0 || to > last_page) {
            beep();
            continue;
        }
        cur = to;
        page(pages, cur, last_page);
    }
}

}  // namespace tk
