// The receivers ranked for the summaries.
#include "scan/ranking.h"

#include <algorithm>

#include "scan/search.h"

namespace scan {

// Both rankings gather the receivers that have hits, then sort their indices by falling figures,
// with receiver_ranks settling what is still tied, as std::sort keeps no order among equals.
std::vector<std::uint32_t> ranked_receivers(const Site& site, const Summary& s) {
    const auto rank = receiver_ranks(site);
    std::vector<std::uint32_t> out;
    // The places in by_rx also index rank, so the summary must be of this same site.
    for (std::uint32_t r = 0; r < s.by_rx.size(); ++r)
        if (s.by_rx[r] > 0) out.push_back(r);
    std::sort(out.begin(), out.end(), [&](auto a, auto b) {
        if (s.by_rx[a] != s.by_rx[b]) return s.by_rx[a] > s.by_rx[b];
        return rank[a] < rank[b];
    });
    return out;
}

std::vector<std::uint32_t> ranked_by_harm(const Site& site, const LevelTally& all) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t r = 0; r < site.rx.size(); ++r)
        if (all.hits_rx[r] > 0) out.push_back(r);
    const auto rank = receiver_ranks(site);
    std::sort(out.begin(), out.end(), [&](auto a, auto b) {
        // A NaN here would break the strict ordering std::sort needs.
        if (all.worst_rx[a] != all.worst_rx[b]) return all.worst_rx[a] > all.worst_rx[b];
        // At equal worst margins, 5 hits above threshold out of 6 go before 2 out of 40.
        if (all.above_rx[a] != all.above_rx[b]) return all.above_rx[a] > all.above_rx[b];
        if (all.hits_rx[a] != all.hits_rx[b]) return all.hits_rx[a] > all.hits_rx[b];
        return rank[a] < rank[b];
    });
    return out;
}

}  // namespace scan
