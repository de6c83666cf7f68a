// The plan written out: text by group, CSV, JSON, and a site file that
// straymix-scan reads back.
#pragma once

#include <string>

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

std::string write_text(const Report& r);
std::string write_csv(const Report& r);
std::string write_json(const Report& r);
// Each chosen channel, then each existing one, as a txrx row with its
// group, then the fixed stations as they were.
std::string write_site(const Report& r);

}  // namespace plan
