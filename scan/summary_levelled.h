// The summary of a levelled report: the hits that pass by order, their
// levels, the receivers ranked by harm, the fix list of the hits above
// threshold, and what the levels took by default; text and JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rf/levels.h"
#include "rf/site.h"
#include "scan/fix_list.h"
#include "scan/level_tally.h"

namespace scan {

// What the summary is made of: all threads' tallies together, the
// receivers with hits by harm, the fix list, the stations that took each
// default, and the levels' warning.
struct LevelledFigures {
    const LevelTally& all;
    std::vector<std::uint32_t> ranked;
    std::vector<FixLine> fix;
    rf::Levels::Defaulted defaulted;
    std::string warning;
};

// For people, after a blank line (the table's summary), or the line saying
// that nothing hits; the warning and the defaults at the end, wrapped.
std::string levelled_summary_text(const rf::Site& site, const LevelledFigures& f, rf::Orders orders, int decimals);
// The same as one JSON object.
std::string levelled_summary_json(const rf::Site& site, const LevelledFigures& f, rf::Orders orders, int decimals);

}  // namespace scan
