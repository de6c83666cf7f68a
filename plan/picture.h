// The plan as a spectrum picture: the ranges and exclusions, the chosen
// channels by group with a guard around each, the fixed stations, and the
// products of the set, with zoomed panels where a guard is too narrow to
// see across the whole band.
#pragma once

#include <string>
#include <vector>

#include "plan/output.h"
#include "rf/svg.h"

namespace plan {

// The TV channels of --tv lists ("eu:21,22") as bands named "TV 21".
// The lists were checked when the problem was built.
std::vector<rf::svg::Band> tv_bands(const std::vector<std::string>& lists);

// A guard is shown at least this many pixels wide, where panels allow.
constexpr int guard_pixels = 8;

// The description without its marks: the panels are the clusters of the
// plan's frequencies, and after them up to max_panels zoomed panels over
// the channels when the narrowest guard would be narrower than
// guard_pixels across those.
rf::svg::Spectrum describe_plan(const Report& r, const std::vector<rf::svg::Band>& tv);

// The picture with every product of the checked types of the set and the
// fixed transmitters as a mark; each channel's closest product stands out.
// `threads` as for the search (0: one per hardware thread).
rf::svg::Picture plan_picture(const Report& r, const std::vector<rf::svg::Band>& tv, unsigned threads = 0);

}  // namespace plan
