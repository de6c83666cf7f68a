// The groups file: one row per group of equipment, with its name, the
// channels it wants, its ranges, raster and rules, or the equipment profile
// that gives them.
#pragma once

#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "plan/exclusions.h"
#include "rf/csv.h"

namespace plan {

// What a group's equipment gives: its ranges, raster, rules and band.
// None (or no ranges): given elsewhere, by a profile or the command line.
struct Equipment {
    std::vector<Span> ranges;
    std::optional<Number> step, tx_tx, im3, im5, im7, im9, im3x3, bandwidth, edge_guard;
};

struct GroupRow : Equipment {
    std::string name;
    std::optional<long> count;  // none: as many as possible
    long min = 0;               // channels the group must have before any group grows past its own
    int priority = 0;           // the order the groups are served in
    double weight = 1;          // a channel's worth against other groups'
    long spares = 0;            // frequencies kept apart, each a replacement for any one channel
    std::string profile;        // the equipment profile it names, if any
    std::string zone;           // where it stands ("" when the file gives no zones)
    int line = 0;
};

// The columns that groups and profiles share: the ranges, then the numbers
// of Equipment in their order.  Each takes a unit in its header.
inline constexpr std::string_view equipment_keys[] = {"ranges", "step",  "tx_tx",     "im3",       "im5",
                                                      "im7",    "im9",   "im3x3",     "bandwidth", "edge_guard"};
constexpr std::size_t equipment_columns = std::size(equipment_keys);

// Reads the equipment columns of one row: fields[i] is the text of
// equipment_keys[i] ("" when absent), unit_hz[i] the unit its header gives
// it in Hz (0: none, the run's `run_hz`).  Throws std::invalid_argument.
void read_equipment(Equipment& e, const std::vector<std::string_view>& fields, const std::vector<double>& unit_hz,
                    double run_hz);

// A header's columns: `own`, then the equipment columns.
std::vector<rf::HeaderColumn> with_equipment(std::initializer_list<rf::HeaderColumn> own);

// The unit in Hz that a header gives each column (0 for none).
std::vector<double> column_units(const rf::Header& header);

// The header's keys in lower case, "tx-tx" read as "tx_tx".
std::string key_of(std::string_view s);

// CSV with a header line: the columns name and ranges (unless profile) are
// needed; count, min, priority, weight, spares, step, tx_tx, im3, im5, im7,
// im9, im3x3, bandwidth, edge_guard, profile, zone and notes may be given,
// the frequencies in the unit of `run_hz` Hz unless the header names one.
// Ranges are LO-HI, separated by blanks or semicolons.  Throws
// rf::InputError naming the line.
std::vector<GroupRow> read_groups(rf::InputText& in, double run_hz = 1e6);

}  // namespace plan
