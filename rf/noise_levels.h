// The levels of a transmitter's noise in a receiver's channel and of a
// carrier that blocks a receiver, at the receiver's input.
#pragma once

#include <cstdint>

#include "rf/levels.h"
#include "rf/masks.h"

namespace rf {

// P_tx + mask(Δf) in the receiver's bandwidth - the path's loss at the
// receiver's frequency (the transmitter's filters and feeder as well as
// the receiver's): dBm, NaN where a power or a coupling is missing.
// Frequencies and the bandwidth in the site's unit, hz_per_unit to Hz.
double tx_noise_level(const Levels& levels, const Site& site, const Mask& mask, std::uint32_t tx, std::uint32_t rx,
                      double hz_per_unit);

// The carrier at the receiver's input (its coupling at its own frequency)
// less the selectivity's rejection at its offset: dBm, NaN where unknown.
double blocking_level(const Levels& levels, const Site& site, const Mask& selectivity, std::uint32_t tx,
                      std::uint32_t rx, double hz_per_unit);

}  // namespace rf
