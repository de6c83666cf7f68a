// A measured trace: the stretches of spectrum that a spectrum analyser saw
// at or above a threshold.
#pragma once

#include <vector>

#include "rf/csv.h"

namespace plan {

struct Occupied {
    double lo = 0, hi = 0;  // in the unit, the guard included
    int line = 0;           // of the stretch's last point
};

// CSV of frequency and level in dBm; lines before the first two numbers
// (the analyser's preamble) are skipped.  Throws rf::InputError naming the
// line (and the input's rf::FileError).
std::vector<Occupied> read_trace(rf::InputText& in, double threshold, double guard);

}  // namespace plan
