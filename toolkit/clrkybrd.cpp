// Throws away the keys typed ahead, both bytes of an extended key
// included; never waits.
#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace tk {

void clr_kybrd() {
    while (con::kbhit()) con::getch();
}

}  // namespace tk
