// What makes one set better than another.  Of a group's channels the plan
// takes up to its count (a group without one: all but its spares, never
// below its minimum) and the rest are its spares.  Sets are compared on,
// in turn:
//   1. the channels of the plan up to each group's minimum, summed;
//   2. the plan's channels of each priority level, the highest first;
//   3. the spares of each priority level, the highest first;
//   4. the plan's channels weighted by their group's weight, summed.
// Every part grows with a group's channel count, so the score of counts
// that bound a set's bounds the set's score.
#pragma once

#include <string>
#include <vector>

#include "plan/problem.h"

namespace plan {

struct Score {
    std::vector<long> parts;  // 1 to 3 above, in that order
    double weighted = 0;      // 4
    bool operator<(const Score& o) const { return parts != o.parts ? parts < o.parts : weighted < o.weighted; }
    bool operator==(const Score& o) const = default;
    bool operator<=(const Score& o) const { return !(o < *this); }
};

class Objective {
public:
    explicit Objective(const Problem& p);

    // The most channels of group g that the search takes: its count and
    // its spares, or every candidate.
    long cap(int g) const { return cap_[g]; }
    // Of n channels of group g, those of the plan; the rest are spares.
    long plan_part(int g, long n) const;
    Score score(const std::vector<long>& by_group) const;
    // The groups in the order they are served: unmet minimums aside, the
    // highest priority first and, within one, the least flexible (fewest
    // candidates for each channel wanted).
    const std::vector<int>& order() const { return order_; }
    // The groups least flexible first, whatever their priority: the order
    // their minimums, of equal worth, are best met in.
    const std::vector<int>& tightest() const { return tightest_; }

private:
    const Problem& p_;
    std::vector<long> cap_;
    std::vector<int> level_;  // each group's place among the priorities, 0 the highest
    int levels_ = 0;
    std::vector<int> order_, tightest_;
};

}  // namespace plan
