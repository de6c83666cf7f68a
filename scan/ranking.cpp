// The receivers ranked for the summaries.
#include "scan/ranking.h"

#include <algorithm>

#include "scan/search.h"

namespace scan {

std::vector<std::uint32_t> ranked_receivers(const Site& site, const Summary& s) {
    const auto rank = receiver_ranks(site);
    std::vector<std::uint32_t> out;
    for (std::uint32_t r = 0; r < s.by_rx.size(); ++r)
        if (s.by_rx[r] > 0) out.push_back(r);
    std::sort(out.begin(), out.end(), [&](auto a, auto b) {
        if (s.by_rx[a] != s.by_rx[b]) return s.by_rx[a] > s.by_rx[b];
        return rank[a] < rank[b];
    });
    return out;
}

}  // namespace scan
