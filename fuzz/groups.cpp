// Fuzzes the planner's groups reader: the groups read alike whole and in
// pieces, each named once, with ranges in order and every number finite,
// at least 0 and below the limit.
#include <set>

#include "fuzz/equipment.h"

namespace {

std::string account(rf::InputText& in) {
    std::string out;
    std::set<std::string> names;
    for (const plan::GroupRow& g : plan::read_groups(in)) {
        if (!names.insert(g.name).second) fuzz::fail("groups", "a name twice");
        if (g.ranges.empty() && g.profile.empty()) fuzz::fail("groups", "no ranges");
        out += g.name + " " + std::to_string(g.line) + " " + std::to_string(g.count.value_or(0)) + " " + g.profile + "|" +
               g.zone + fuzz::equipment_account("groups", g) + "\n";
    }
    return out;
}

}  // namespace

FUZZ_READER("groups", account)
