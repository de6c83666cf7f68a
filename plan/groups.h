// The groups file: one row per group of equipment, with its name, the
// channels it wants, its ranges, raster and rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plan/exclusions.h"
#include "rf/csv.h"

namespace plan {

struct GroupRow {
    std::string name;
    std::optional<long> count;  // none: as many as possible
    long min = 0;               // channels the group must have before any group grows past its own
    int priority = 0;           // the order the groups are served in
    double weight = 1;          // a channel's worth against other groups'
    long spares = 0;            // frequencies kept apart, each a replacement for any one channel
    std::vector<Span> ranges;
    // None: the command line's value (or its default).
    std::optional<Number> step, tx_tx, im3, im5, im7, im9, im3x3, bandwidth;
    int line = 0;
};

// CSV with a header line: the columns name and ranges are needed; count,
// min, priority, weight, spares, step, tx_tx, im3, im5, im7, im9, im3x3 and
// bandwidth may be given.
// Ranges are LO-HI, separated by blanks or semicolons.  Throws
// rf::InputError naming the line.
std::vector<GroupRow> read_groups(rf::InputText& in);

}  // namespace plan
