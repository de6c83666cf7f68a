// What the fuzz targets of the groups and profiles readers check alike: the
// equipment of a row, its ranges in order and every number finite, at
// least 0 and below the limit, written down for the two readings to agree.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "fuzz/inputs.h"
#include "plan/groups.h"
#include "rf/site.h"

namespace fuzz {

inline std::string equipment_account(const char* target, const plan::Equipment& e) {
    auto check = [&](const plan::Number& n) {
        if (!std::isfinite(n.value) || n.value < 0 || n.value >= rf::frequency_limit) fail(target, "a number out of range");
    };
    std::string out;
    char buf[128];
    for (const plan::Span& s : e.ranges) {
        check(s.lo);
        check(s.hi);
        if (s.lo.value > s.hi.value) fail(target, "an empty range");
        std::snprintf(buf, sizeof buf, " %.17g-%.17g/%d", s.lo.value, s.hi.value, s.hi.decimals);
        out += buf;
    }
    for (const auto* n : {&e.step, &e.tx_tx, &e.im3, &e.im5, &e.im7, &e.im9, &e.im3x3, &e.bandwidth, &e.edge_guard}) {
        if (*n) check(**n);
        std::snprintf(buf, sizeof buf, " %.17g", *n ? (*n)->value : -1.0);
        out += buf;
    }
    return out;
}

}  // namespace fuzz
