// Fuzzes the antenna pattern reader: a pattern read alike whole and in
// pieces, its gain finite and every attenuation finite and at least 0, so
// that a gain toward any direction stays a finite number.
#include <cmath>
#include <cstdio>

#include "fuzz/inputs.h"
#include "rf/antenna_pattern.h"

namespace {

std::string account(rf::InputText& in) {
    const rf::AntennaPattern p = rf::read_pattern(in);
    if (!std::isfinite(p.gain) || !(p.frequency > 0) || !std::isfinite(p.frequency)) fuzz::fail("pattern", "a bad header");
    std::string out = p.name + "\n";
    char buf[64];
    for (const auto* cut : {&p.horizontal, &p.vertical})
        for (double db : *cut) {
            if (!std::isfinite(db) || db < 0) fuzz::fail("pattern", "a bad attenuation");
            std::snprintf(buf, sizeof buf, "%.17g ", db);
            out += buf;
        }
    if (!std::isfinite(p.horizontal_at(1e300)) || !std::isfinite(p.vertical_at(-123.4)))
        fuzz::fail("pattern", "an angle out of the cut");
    std::snprintf(buf, sizeof buf, "%.17g %.17g", p.gain, p.frequency);
    return out + buf;
}

}  // namespace

FUZZ_READER("pattern", account)
