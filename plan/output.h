// The plan written out: text by group, CSV, JSON, and a site file that
// straymix-scan reads back.
#pragma once

#include <string>
#include <vector>

#include "plan/check.h"
#include "plan/options.h"
#include "plan/problem.h"
#include "plan/search.h"

namespace plan {

struct Report {
    const Problem& problem;
    const PlanResult& result;
    const CheckResult& check;
    bool prove_asked = false;
};

// The independent check of the set, its spares included, with each
// channel's closest product among the plan on air alone (its spares off)
// and each spare's with the whole plan and the other spares.
CheckResult check_set(const Problem& p, const PlanResult& res);

// The channels' names: each group's channels by the crew's names in the
// order of frequency (--names), the rest numbered ("iem 3"), its spares
// apart ("iem spare 1"); then the fixed transmitters and the existing
// channels, as the check names its makers.
std::vector<std::string> channel_names(const Report& r);
// What falls short, a line each, for standard error and the report: a
// count not met, a minimum not met, spares not found, a proof stopped at
// the time and how far it got.
std::vector<std::string> shortfalls(const Report& r);

// The plan on air, its spares left out, with the channels' names.
struct OnAir {
    std::vector<Chosen> set;
    std::vector<std::string> names;
};
OnAir on_air(const Report& r);

std::string write_text(const Report& r);
std::string write_csv(const Report& r);
std::string write_json(const Report& r);
// Each chosen channel, then each existing one, as a txrx row with its
// group, then the fixed stations as they were.
std::string write_site(const Report& r);

}  // namespace plan
