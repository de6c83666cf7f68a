// Transmitter noise and blocking at a receiver's input.
#include "rf/noise_levels.h"

#include <cmath>
#include <limits>

namespace rf {

// Both functions add decibel figures: the transmitter's power, less the coupling, plus a mask's
// value at the frequency offset. Noise is coupled at the receiver's frequency, a blocking carrier
// at its own.
double tx_noise_level(const Levels& levels, const Site& site, const Mask& mask, std::uint32_t tx, std::uint32_t rx,
                      double hz_per_unit) {
    const Station &t = site.tx[tx], &r = site.rx[rx];
    if (!t.power || !(r.bandwidth > 0)) return std::numeric_limits<double>::quiet_NaN();
    const double offset = (r.freq - t.freq) * hz_per_unit;
    return *t.power + mask.in_bandwidth(offset, r.bandwidth * hz_per_unit) -
           levels.coupling_tx_rx(tx, rx, r.freq * hz_per_unit);
}

double blocking_level(const Levels& levels, const Site& site, const Mask& selectivity, std::uint32_t tx,
                      std::uint32_t rx, double hz_per_unit) {
    const Station &t = site.tx[tx], &r = site.rx[rx];
    if (!t.power) return std::numeric_limits<double>::quiet_NaN();
    // Added because a rejection is a negative dbc: 40 dBm less 70 dB of coupling, with -60, gives
    // -90 dBm.
    return *t.power - levels.coupling_tx_rx(tx, rx, t.freq * hz_per_unit) +
           selectivity.at((t.freq - r.freq) * hz_per_unit);
}

}  // namespace rf
