#include "calc/straymix.h"
namespace calc {
void run() {}
}
