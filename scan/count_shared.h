// The hits that two transmitters take part in together, for every other
// transmitter at once: what the exact count's fix list takes off the shares
// of those left when it takes one away.  Inside the counter only.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/counter.h"

namespace scan::counting {

// The ends of the receivers' windows for one order and bandwidth, each
// sorted rising: lo, hi, and the ends of the negative side, -hi and -lo.
// `wide` when every window is so much wider than delta that the merged
// count below holds.
struct Ends {
    std::vector<double> lo, hi, neg_hi, neg_lo;
    double slack = 0;  // the widest half window
    bool wide = true;
};

// The shares of the transmitters left, from the windows of every
// bandwidth class and their ends, made once for the whole fix list.
class SharedHits {
public:
    explicit SharedHits(const Counter& c);
    // The hits that s takes part in with each t of `left` (the transmitters
    // still there but s), by transmitter.
    std::vector<std::int64_t> with(std::uint32_t s, const std::vector<std::uint32_t>& left) const;

private:
    std::int64_t two_tone(std::uint32_t s, std::uint32_t t, int ct, int p, int ks,
                          const std::vector<double>& rx_freq) const;
    std::int64_t three_tone(std::uint32_t s, std::uint32_t t, int ct, int p, int ks, int kt,
                            const std::vector<std::vector<Sorted>>& K) const;
    const Counter& c_;
    std::vector<std::vector<std::vector<Window>>> win_;  // [class][order][receiver]
    std::vector<std::vector<Ends>> ends_;                // [class][order]
};

}  // namespace scan::counting
