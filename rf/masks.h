// Masks: a transmitter's noise and spurious emissions relative to its
// carrier at each offset from it, in a reference bandwidth, and the same
// file's masks read as a receiver's selectivity (how far down a carrier at
// an offset counts).  The mask file, its interpolation and the default.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rf/csv.h"

namespace rf {

struct Mask {
    struct Point {
        double offset;     // |f - carrier|, Hz
        double dbc;        // dB relative to the carrier (negative: below it)
        double bandwidth;  // the reference bandwidth of dbc, Hz
    };
    std::string name;
    std::vector<Point> points;  // by offset

    // The emission in `bandwidth` Hz at `offset` Hz from the carrier, dBc:
    // its density (dbc - 10·log10(reference)) linear in dB between the
    // points and held beyond them, plus 10·log10(bandwidth).  With one
    // reference bandwidth throughout this is mask(Δf) + 10·log10(B/B_ref).
    double in_bandwidth(double offset, double bandwidth) const;
    // The dbc at `offset` as written, linear between the points and held:
    // a selectivity's rejection (-60: a carrier there counts 60 dB down).
    double at(double offset) const;
};

// The mask file by name (frequencies in Hz).
using MaskSet = std::map<std::string, std::shared_ptr<const Mask>, std::less<>>;

// Reads a mask file: CSV mask,offset,dbc,bandwidth, offsets and
// bandwidths in the site's unit (or the unit the header gives them).
// Throws InputError for a bad line.
MaskSet read_masks(InputText& in, double hz_per_unit);
MaskSet read_masks(std::string_view text, const std::string& file, double hz_per_unit);

// The mask of a transmitter that names none.  An assumption, from no
// standard: the noise of a solid-state transmitter with no cavity after it,
// -100 dBc/Hz 10 kHz from its carrier, -125 at 100 kHz and -140 from 1 MHz
// on, held closer in and farther out.
const Mask& default_mask();

}  // namespace rf
