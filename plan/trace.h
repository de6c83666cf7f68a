// A measured trace: the stretches of spectrum that a spectrum analyser saw
// at or above a threshold.
#pragma once

#include <vector>

#include "plan/problem.h"
#include "rf/csv.h"

namespace plan {

struct Occupied {
    double lo = 0, hi = 0;  // in the unit, the guard included
    int line = 0;           // of the stretch's last point
};

// The points' frequencies, first and last, in the unit.
struct TraceSpan {
    double lo = 0, hi = 0;
    int first_line = 0;
    // The points, for the picture: past max_trace_points, each two
    // neighbours become one with the higher level, as an analyser's peak
    // detector does, so that memory stays bounded.
    std::vector<TracePoint> points;
};
constexpr std::size_t max_trace_points = 65536;

// CSV of frequency and level in dBm, separated by commas or by semicolons
// with decimal commas (as the site file is); lines before the first two
// numbers (the analyser's preamble) are skipped, and the last of them may
// give the frequencies' unit ("Freq (MHz);Level (dBm)"), else they are in
// the unit of `run_hz` Hz.  Throws rf::InputError naming the line (and the
// input's rf::FileError).
std::vector<Occupied> read_trace(rf::InputText& in, double threshold, double guard, double run_hz = 1e6,
                                 TraceSpan* span = nullptr);

}  // namespace plan
