// The score of a set from its channels by group.
#include "plan/objective.h"

#include <algorithm>

namespace plan {

// Ranks sets of channels by a list of sums compared part by part. The constructor gives each group
// a cap, numbers the distinct priorities from the highest down as levels, and sorts the groups for
// serving; plan_part then splits a count into plan and spares, and score adds the split into the
// parts. The problem is kept by reference and must outlive the objective.
Objective::Objective(const Problem& p) : p_(p) {
    const std::size_t n = p.groups.size();
    std::vector<int> priorities;
    for (std::size_t g = 0; g < n; ++g) {
        const Group& gr = p.groups[g];
        const long all = static_cast<long>(gr.candidates.size());
        cap_.push_back(gr.want < 0 ? all : std::min(all, gr.want + std::max(0L, gr.spares)));
        priorities.push_back(gr.priority);
    }
    std::sort(priorities.begin(), priorities.end(), std::greater<>());
    priorities.erase(std::unique(priorities.begin(), priorities.end()), priorities.end());
    levels_ = static_cast<int>(priorities.size());
    for (const auto& gr : p.groups)
        level_.push_back(static_cast<int>(std::find(priorities.begin(), priorities.end(), gr.priority) - priorities.begin()));
    for (std::size_t g = 0; g < n; ++g) order_.push_back(static_cast<int>(g));
    // The floor of 1 keeps a group whose cap is 0 from dividing by zero.
    auto room = [&](int g) { return static_cast<double>(p.groups[g].candidates.size()) / std::max(1L, cap_[g]); };
    tightest_ = order_;
    std::stable_sort(tightest_.begin(), tightest_.end(), [&](int a, int b) { return room(a) < room(b); });
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        return level_[a] != level_[b] ? level_[a] < level_[b] : room(a) < room(b);
    });
}

long Objective::plan_part(int g, long n) const {
    const Group& gr = p_.groups[g];
    if (gr.want >= 0) return std::min(n, gr.want);
    // With n 5, minimum 4 and 2 spares this is max(min(5, 4), 3) = 4 for the plan and 1 spare: the
    // minimum is filled before any spare.
    return std::max(std::min(n, gr.min), n - std::max(0L, gr.spares));
}

Score Objective::score(const std::vector<long>& by_group) const {
    Score s;
    s.parts.assign(1 + 2 * static_cast<std::size_t>(levels_), 0);
    for (std::size_t g = 0; g < by_group.size(); ++g) {
        const int gi = static_cast<int>(g);
        const long n = std::min(by_group[g], cap_[g]), plan = plan_part(gi, n);
        s.parts[0] += std::min(plan, p_.groups[g].min);
        s.parts[1 + static_cast<std::size_t>(level_[g])] += plan;
        s.parts[1 + static_cast<std::size_t>(levels_ + level_[g])] += n - plan;
        s.weighted += p_.groups[g].weight * static_cast<double>(plan);
    }
    return s;
}

}  // namespace plan
