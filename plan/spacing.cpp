// Spacing alone.  Two channels of groups g and h keep max(s_g, s_h, 1 tick)
// apart.  A set keeps every spacing as soon as each pair of neighbours in
// frequency does: for x < y < z, z - x = (z - y) + (y - x) is at least
// max(s_y, s_z) + max(s_x, s_y), which is at least max(s_x, s_z).  So the
// best set ending at a candidate is that candidate after the best set
// ending far enough below it, whatever came before.
#include "plan/spacing.h"

#include <algorithm>

#include "plan/rules.h"

namespace plan {

namespace {

Tick spacing(const Problem& p, int g, int h) {
    return std::max({p.groups[g].rules.tx_tx, p.groups[h].rules.tx_tx, Tick(1)});
}

// From the bottom, each free candidate that keeps the spacing from the
// last one taken, up to the group's cap.
std::vector<std::size_t> greedy(const Problem& p, const Blocker& b, long cap) {
    std::vector<std::size_t> out;
    const Tick s = spacing(p, 0, 0);
    for (std::size_t i = b.first(0); i < b.end(0) && static_cast<long>(out.size()) < cap; ++i)
        if (b.free(i) && (out.empty() || b.freq(i) - b.freq(out.back()) >= s)) out.push_back(i);
    return out;
}

// The dynamic programme: value[i] is the best score of a set whose highest
// channel is candidate i, kept as its channels by priority level and its
// weighted sum, which is all of the score when it adds up.
struct Line {
    const Problem& p;
    const Blocker& b;
    int levels = 1;
    std::vector<int> level;           // of each group
    std::vector<long> counts;         // value[i]: levels entries from i·levels
    std::vector<double> weighted;
    std::vector<std::ptrdiff_t> parent;

    bool better(std::ptrdiff_t a, std::ptrdiff_t c) const {  // value[a] above value[c]; -1: the empty set
        if (c < 0) return a >= 0;
        if (a < 0) return false;
        for (int l = 0; l < levels; ++l) {
            const long x = counts[static_cast<std::size_t>(a * levels + l)], y = counts[static_cast<std::size_t>(c * levels + l)];
            if (x != y) return x > y;
        }
        return weighted[static_cast<std::size_t>(a)] > weighted[static_cast<std::size_t>(c)];
    }

    std::vector<std::size_t> run() {
        const std::size_t n = b.size(), groups = p.groups.size();
        std::vector<std::size_t> by_freq;
        for (std::size_t i = 0; i < n; ++i)
            if (b.free(i)) by_freq.push_back(i);
        std::stable_sort(by_freq.begin(), by_freq.end(), [&](std::size_t x, std::size_t y) { return b.freq(x) < b.freq(y); });
        counts.assign(n * static_cast<std::size_t>(levels), 0);
        weighted.assign(n, 0);
        parent.assign(n, -1);
        // Each group's candidates done so far in frequency order, with the
        // best value among the first k of them.
        std::vector<std::vector<std::size_t>> done(groups);
        std::vector<std::vector<std::ptrdiff_t>> best_of(groups);
        std::vector<std::size_t> reach(groups * groups, 0);  // [g·groups + h]: h's candidates far enough below g's
        std::ptrdiff_t top = -1;
        for (std::size_t i : by_freq) {
            const int g = b.group(i);
            std::ptrdiff_t before = -1;
            for (std::size_t h = 0; h < groups; ++h) {
                std::size_t& k = reach[static_cast<std::size_t>(g) * groups + h];
                const Tick below = b.freq(i) - spacing(p, g, static_cast<int>(h));
                while (k < done[h].size() && b.freq(done[h][k]) <= below) ++k;
                if (k > 0 && better(best_of[h][k - 1], before)) before = best_of[h][k - 1];
            }
            const auto ii = static_cast<std::ptrdiff_t>(i);
            if (before >= 0) {
                std::copy_n(counts.begin() + before * levels, levels, counts.begin() + ii * levels);
                weighted[i] = weighted[static_cast<std::size_t>(before)];
            }
            ++counts[i * static_cast<std::size_t>(levels) + static_cast<std::size_t>(level[g])];
            weighted[i] += p.groups[g].weight;
            parent[i] = before;
            auto& mine = best_of[g];
            mine.push_back(mine.empty() || better(ii, mine.back()) ? ii : mine.back());
            done[g].push_back(i);
            if (better(ii, top)) top = ii;
        }
        std::vector<std::size_t> out;
        for (std::ptrdiff_t i = top; i >= 0; i = parent[static_cast<std::size_t>(i)]) out.push_back(static_cast<std::size_t>(i));
        return out;
    }
};

}  // namespace

bool spacing_only(const Problem& p) {
    if (!p.fixed_rx.empty()) return false;  // judged on the third order whatever the guards
    const CheckedTypes t = checked_types(p);
    for (int k = 1; k <= 4; ++k)
        if (t.two_tone[k]) return false;
    return !t.three_tone;
}

SpacingPlan plan_spacing(const Problem& p, const Objective& objective) {
    SpacingPlan out;
    const Blocker b(p);  // the fixed transmitters' spacing marked
    if (p.groups.size() == 1) {
        out.chosen = greedy(p, b, objective.cap(0));
        out.exact = true;
        out.method = "spacing alone: greedy from the bottom";
        return out;
    }
    // Across zones only equal frequencies conflict, and a channel between
    // two of one zone no longer keeps them apart: no line to solve on.
    if (p.zones.size() > 1) return out;
    Line line{p, b, 1, {}, {}, {}, {}};
    std::vector<int> priorities;
    for (const auto& g : p.groups) priorities.push_back(g.priority);
    std::sort(priorities.begin(), priorities.end(), std::greater<>());
    priorities.erase(std::unique(priorities.begin(), priorities.end()), priorities.end());
    line.levels = static_cast<int>(priorities.size());
    for (const auto& g : p.groups)
        line.level.push_back(static_cast<int>(std::find(priorities.begin(), priorities.end(), g.priority) - priorities.begin()));
    out.chosen = line.run();
    out.exact = std::all_of(p.groups.begin(), p.groups.end(),
                            [](const Group& g) { return g.want < 0 && g.min <= 0 && g.spares <= 0; });
    // Cut down to each group's cap, the highest channels going first.
    std::sort(out.chosen.begin(), out.chosen.end());
    std::vector<long> have(p.groups.size(), 0);
    std::erase_if(out.chosen, [&](std::size_t i) { return ++have[b.group(i)] > objective.cap(b.group(i)); });
    out.method = "spacing alone: the best on the line of frequencies";
    return out;
}

}  // namespace plan
