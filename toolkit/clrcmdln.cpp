// Blanks the command line, row 25, and leaves the cursor at its start.
#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace tk {

void clr_cmd_line() {
    con::gotoxy(1, 25);
    con::clreol();
}

}  // namespace tk
