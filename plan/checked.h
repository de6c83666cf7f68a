// The set that --check judges: a site file (its txrx rows the channels, by
// the group of a group column; its tx and rx rows the fixed stations) or the
// planner's own CSV (group, name, freq).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plan/channels.h"
#include "rf/site.h"

namespace plan {

struct CheckedInput {
    std::string name;                   // as messages name the file
    std::vector<ChannelRow> channels;
    std::optional<rf::Site> site;       // when the file is a site file: its fixed stations
};

// Reads the file at `path` ("-" for standard input) whole (within the
// inputs' bounds), to tell the two forms by the header's role column.
// Throws rf::InputError and rf::FileError.
CheckedInput read_checked(const std::string& path, double run_hz);

}  // namespace plan
