// Fuzzes the planner's profiles reader: the profiles read alike whole and
// in pieces, each model and band once, with ranges in order and every
// number finite, at least 0 and below the limit, whatever units the header
// names.
#include <set>

#include "fuzz/equipment.h"
#include "plan/profiles.h"

namespace {

std::string account(rf::InputText& in) {
    std::string out;
    std::set<std::string> names;
    for (const plan::ProfileRow& p : plan::read_profiles(in)) {
        if (!names.insert(p.model + "\n" + p.band).second) fuzz::fail("profiles", "a profile twice");
        if (p.ranges.empty()) fuzz::fail("profiles", "no ranges");
        out += p.model + ":" + p.band + " " + std::to_string(p.line) + fuzz::equipment_account("profiles", p) + "\n";
    }
    return out;
}

}  // namespace

FUZZ_READER("profiles", account)
