// Fuzzes the planner's groups reader: the groups read alike whole and in
// pieces, each named once, with ranges in order and every number finite,
// at least 0 and below the limit.
#include <cmath>
#include <cstdio>
#include <set>

#include "fuzz/inputs.h"
#include "plan/groups.h"
#include "rf/site.h"

namespace {

void check(const plan::Number& n) {
    if (!std::isfinite(n.value) || n.value < 0 || n.value >= rf::frequency_limit) fuzz::fail("groups", "a number out of range");
}

std::string account(rf::InputText& in) {
    std::string out;
    std::set<std::string> names;
    char buf[128];
    for (const plan::GroupRow& g : plan::read_groups(in)) {
        if (!names.insert(g.name).second) fuzz::fail("groups", "a name twice");
        if (g.ranges.empty()) fuzz::fail("groups", "no ranges");
        out += g.name + " " + std::to_string(g.line) + " " + std::to_string(g.count.value_or(0));
        for (const plan::Span& s : g.ranges) {
            check(s.lo);
            check(s.hi);
            if (s.lo.value > s.hi.value) fuzz::fail("groups", "an empty range");
            std::snprintf(buf, sizeof buf, " %.17g-%.17g/%d", s.lo.value, s.hi.value, s.hi.decimals);
            out += buf;
        }
        for (const auto* n : {&g.step, &g.tx_tx, &g.im3, &g.im5, &g.im7, &g.im9, &g.im3x3, &g.bandwidth, &g.edge_guard}) {
            if (*n) check(**n);
            std::snprintf(buf, sizeof buf, " %.17g", *n ? (*n)->value : -1.0);
            out += buf;
        }
        out += "\n";
    }
    return out;
}

}  // namespace

FUZZ_READER("groups", account)
