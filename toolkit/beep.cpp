// The bell: BEL through the teletype path, so no cell changes and the
// cursor stays.
#include "toolkit/console/console.h"
#include "toolkit/toolkit.h"

namespace tk {

void beep() { con::printf("\a"); }

}  // namespace tk
