// Files of channels: those on air that stay (--existing), a set to judge
// (--check, in the planner's own CSV), and the crew's names for the
// channels of each group (--names).
#pragma once

#include <string>
#include <vector>

#include "plan/exclusions.h"
#include "rf/csv.h"

namespace plan {

struct ChannelRow {
    std::string name, group;  // group "" when the file gives none
    Number freq;
    int line = 0;
};

// CSV with a header line: name and freq are needed, group may be given
// (and the planner's own columns closest and product, and notes, are
// passed over; so are the rows its spare column marks yes), freq in the
// unit of `run_hz` Hz unless the header names one.  Names are distinct.
// Throws rf::InputError naming the line.
std::vector<ChannelRow> read_channels(rf::InputText& in, double run_hz = 1e6);

struct NameRow {
    std::string group, name;  // group "" when the file gives none
    int line = 0;
};

// CSV with a header line: name is needed, group may be given; the rows of
// a group name its channels in the order of frequency.  Throws
// rf::InputError naming the line.
std::vector<NameRow> read_names(rf::InputText& in);

}  // namespace plan
