// Hides the cursor by setting the hide bit of its shape; the cursor's
// position still follows the output.
#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace tk {

void curoff() {
    con::Regs r;
    r.ax = 0x0300;
    con::int86(0x10, &r, &r);
    r.ax = 0x0100;
    r.cx = static_cast<std::uint16_t>(r.cx | 0x2000);
    con::int86(0x10, &r, &r);
}

}  // namespace tk
