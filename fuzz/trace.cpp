// Fuzzes the planner's trace reader: the stretches read alike whole and in
// pieces (a preamble passed over line by line), finite, starting in order
// (widened by the guard, neighbours may overlap) and within the limit.
#include <cmath>
#include <cstdio>

#include "fuzz/inputs.h"
#include "plan/trace.h"
#include "rf/site.h"

namespace {

std::string account(rf::InputText& in) {
    std::string out;
    char buf[96];
    double last = -1e300;
    for (const plan::Occupied& o : plan::read_trace(in, -80, 0.1)) {
        if (!std::isfinite(o.lo) || !std::isfinite(o.hi) || o.lo > o.hi || o.lo < last ||
            o.hi > rf::frequency_limit + 0.1)
            fuzz::fail("trace", "a stretch out of order or range");
        last = o.lo;
        std::snprintf(buf, sizeof buf, "%.17g-%.17g\n", o.lo, o.hi);
        out += buf;
    }
    return out;
}

}  // namespace

FUZZ_READER("trace", account)
