// The equipment profiles file: one row per model and band, with the tuning
// ranges, raster, bandwidth, guards and edge guard of that class of
// equipment, for groups to name instead of giving them each time.
#pragma once

#include <string>
#include <vector>

#include "plan/groups.h"
#include "rf/csv.h"

namespace plan {

struct ProfileRow : Equipment {
    std::string model, band;  // band "" when the model has one row
    int line = 0;
};

// CSV with a header line: model and ranges are needed; band and the other
// equipment columns (step, tx_tx, im3, im5, im7, im9, im3x3, bandwidth,
// edge_guard) and notes may be given, in the unit of `run_hz` Hz unless
// the header names one.  Throws rf::InputError naming the line.
std::vector<ProfileRow> read_profiles(rf::InputText& in, double run_hz = 1e6);

// The profile that a group's `profile` field names: "MODEL", or
// "MODEL:BAND" for a model of several bands.  Throws std::invalid_argument
// saying what is wrong.
const ProfileRow& find_profile(const std::vector<ProfileRow>& profiles, const std::string& named);

// The group's row with what its profile gives where the row gives nothing;
// its own ranges must lie within the profile's tuning ranges.  Throws
// std::invalid_argument.
void apply_profile(GroupRow& row, const ProfileRow& profile);

}  // namespace plan
