// A message in reverse video at the cursor; normal video is current after.
#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace tk {

void rev_printf(const char* text) {
    con::textattr(112);
    con::cprintf("%s", text);
    con::textattr(7);
}

}  // namespace tk
