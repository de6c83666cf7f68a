// Fuzzes the site reader: a station's every figure read alike whole and in
// pieces, and what it reads stays within the bounds that the scan and the
// plan count on (frequencies, bandwidths and IFs finite, at least 0 and
// below the limit; names unique in a role; lines increasing).
#include <cmath>
#include <cstdio>
#include <set>

#include "fuzz/inputs.h"
#include "rf/site.h"

namespace {

bool in_range(double v) { return std::isfinite(v) && v >= 0 && v < rf::frequency_limit; }

std::string account(rf::InputText& in) {
    const rf::Site site = rf::read_site(in);
    std::string out;
    char buf[256];
    for (const auto* list : {&site.tx, &site.rx}) {
        std::set<std::string> names;
        int line = 0;
        for (const rf::Station& s : *list) {
            if (!in_range(s.freq) || !in_range(s.bandwidth)) fuzz::fail("site", "a frequency out of range");
            if (!names.insert(s.name).second) fuzz::fail("site", "a name twice in one role");
            if (s.line <= line) fuzz::fail("site", "lines out of order");
            line = s.line;
            std::snprintf(buf, sizeof buf, "%d %d %.17g %.17g %d %.17g |", s.line, s.id, s.freq, s.bandwidth,
                          s.decimals, s.power.value_or(-1e300));
            out += s.name + " " + buf;
            for (const rf::Conversion& c : s.conversions) {
                if (!in_range(c.if_freq) || c.if_freq == 0) fuzz::fail("site", "an IF out of range");
                std::snprintf(buf, sizeof buf, " %.17g%c", c.if_freq, c.high_side ? 'h' : 'l');
                out += buf;
            }
            out += "\n";
        }
    }
    return out + std::to_string(site.tx_decimals) + " " + std::to_string(site.rx_decimals);
}

}  // namespace

FUZZ_READER("site", account)
