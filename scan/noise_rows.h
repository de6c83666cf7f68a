// The rows of transmitter noise (kind tx-noise) and blocking (kind
// blocking): every transmitter at every receiver, those whose margin over
// the receiver's threshold reaches a cut.
#pragma once

#include <optional>
#include <vector>

#include "rf/levels.h"
#include "rf/path.h"
#include "rf/pool.h"
#include "scan/mechanisms.h"

namespace scan {

// A transmitter whose carrier lies in the receiver's passband, |Δf| at
// most (B_rx + B_tx)/2, is its wanted or co-channel signal, neither noise
// nor blocking, and is passed over.  Noise needs the receiver's bandwidth;
// blocking a receiver that names a selectivity.  Transmitters without a
// mask take rf::default_mask().  Rows further off than max_offset are
// left out as --max-offset leaves out every finding.
struct NoiseRows {
    double cut = 0;  // the least margin listed, dB
    std::optional<double> max_offset;
};
void find_noise_rows(const Site& site, const rf::Levels& levels, const rf::PathLibrary& library, double hz_per_unit,
                     const NoiseRows& how, rf::Pool& pool, std::vector<Finding>& out);

}  // namespace scan
