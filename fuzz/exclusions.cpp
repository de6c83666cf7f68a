// Fuzzes the planner's exclusion file reader: the ranges read alike whole
// and in pieces, each not empty, finite and within the limit.
#include <cmath>
#include <cstdio>

#include "fuzz/inputs.h"
#include "plan/exclusions.h"
#include "rf/site.h"

namespace {

std::string account(rf::InputText& in) {
    std::string out;
    char buf[96];
    for (const plan::Span& s : plan::read_exclude_file(in)) {
        if (!(s.lo.value >= 0 && s.lo.value <= s.hi.value && s.hi.value < rf::frequency_limit))
            fuzz::fail("exclusions", "a range out of order or range");
        std::snprintf(buf, sizeof buf, "%.17g/%d-%.17g/%d\n", s.lo.value, s.lo.decimals, s.hi.value, s.hi.decimals);
        out += buf;
    }
    return out;
}

}  // namespace

FUZZ_READER("exclusions", account)
