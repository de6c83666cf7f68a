// Fuzzes the filter file reader: the filters read alike whole and in
// pieces, each with its points in order, every attenuation finite and at
// least 0, so that a port's loss is never a gain.
#include <cmath>
#include <cstdio>

#include "fuzz/inputs.h"
#include "rf/filters.h"

namespace {

std::string account(rf::InputText& in) {
    const rf::FilterSet set = rf::read_filters(in, 1e6);
    std::string out;
    char buf[96];
    for (const auto& [name, f] : set) {
        out += name + ":";
        double last = -INFINITY;
        for (const auto& [hz, db] : f->points) {
            if (!(hz > last) || !std::isfinite(db) || db < 0) fuzz::fail("filters", "a bad point");
            last = hz;
            std::snprintf(buf, sizeof buf, " %.17g %.17g", hz, db);
            out += buf;
        }
        if (!(f->least() >= 0) || !(f->attenuation(98e6, 99e6) >= f->least())) fuzz::fail("filters", "a loss below the least");
        out += "\n";
    }
    return out;
}

}  // namespace

FUZZ_READER("filters", account)
