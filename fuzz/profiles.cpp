// Fuzzes the planner's profiles reader: the profiles read alike whole and
// in pieces, each model and band once, with ranges in order and every
// number finite, at least 0 and below the limit, whatever units the header
// names.
#include <cmath>
#include <cstdio>
#include <set>

#include "fuzz/inputs.h"
#include "plan/profiles.h"
#include "rf/site.h"

namespace {

void check(const plan::Number& n) {
    if (!std::isfinite(n.value) || n.value < 0 || n.value >= rf::frequency_limit) fuzz::fail("profiles", "a number out of range");
}

std::string account(rf::InputText& in) {
    std::string out;
    std::set<std::string> names;
    char buf[128];
    for (const plan::ProfileRow& p : plan::read_profiles(in)) {
        if (!names.insert(p.model + "\n" + p.band).second) fuzz::fail("profiles", "a profile twice");
        if (p.ranges.empty()) fuzz::fail("profiles", "no ranges");
        out += p.model + ":" + p.band + " " + std::to_string(p.line);
        for (const plan::Span& s : p.ranges) {
            check(s.lo);
            check(s.hi);
            if (s.lo.value > s.hi.value) fuzz::fail("profiles", "an empty range");
            std::snprintf(buf, sizeof buf, " %.17g-%.17g/%d", s.lo.value, s.hi.value, s.hi.decimals);
            out += buf;
        }
        for (const auto* n : {&p.step, &p.tx_tx, &p.im3, &p.im5, &p.im7, &p.im9, &p.im3x3, &p.bandwidth, &p.edge_guard}) {
            if (*n) check(**n);
            std::snprintf(buf, sizeof buf, " %.17g", *n ? (*n)->value : -1.0);
            out += buf;
        }
        out += "\n";
    }
    return out;
}

}  // namespace

FUZZ_READER("profiles", account)
