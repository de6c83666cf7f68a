// The found hits handed on: indexed by receiver in the blocks found, or
// packed from lists of each receiver's hits.
#include "scan/search_found.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <utility>

#include "scan/search_sort.h"

namespace scan::search {

// Gathers each worker's hits without locks, then merges them into one Grouped once the workers are
// done. Hits added without a keep count sit in per-worker blocks, which by_receiver moves into the
// result and indexes. Hits under a keep count sit in per-worker lists for each receiver, which
// kept_by_receiver merges, cuts and sorts before pack copies them into blocks. Either way an index
// entry holds the block number in its high bits and the place within the block in its low
// block_bits. Both by_receiver and kept_by_receiver empty the Found they read, so each result can
// be taken once.
void Found::add_kept(const Hit& h) {
    auto& v = pool_.mine(kept_)[h.rx];
    v.push_back(h);
    // Trimming only at this size spreads its cost: with keep_ 10 a list is cut from 36 to 10, then
    // takes 26 more hits before the next cut. A dropped hit has keep_ others not after it, so the
    // final result can do without it.
    if (v.size() >= 2 * keep_ + 16) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(keep_), v.end(), report_before);
        v.resize(keep_);
    }
}

void Found::count_step(Since& since) {
    since.n = 0;
    // fetch_add returns the count before this step, hence the second + step_.
    if (held_.fetch_add(step_, std::memory_order_relaxed) + step_ > limit_) throw TooManyHits();
}

void Found::new_block(std::vector<BigVector<Hit>>& l) {
    const std::size_t size = l.empty() ? 1024 : std::min(8 * l.back().capacity(), largest);
    l.emplace_back();
    l.back().reserve(size);
}

Grouped by_receiver(const Site& site, Found& found, const Cut& cut) {
    const auto rank = receiver_ranks(site);
    const std::size_t nr = site.rx.size();
    auto& lists = found.lists();
    const std::size_t groups = lists.size();
    std::size_t work = 0;
    std::vector<std::size_t> first_block(groups + 1);
    for (std::size_t g = 0; g < groups; ++g) {
        // Numbers the blocks worker by worker; the moves into out.blocks below must follow the
        // same order.
        first_block[g + 1] = first_block[g] + lists[g].size();
        for (const auto& b : lists[g]) work += b.size();
    }
    if (first_block[groups] > std::size_t{1} << (32 - Grouped::block_bits))
        throw std::length_error("too many hits to report");
    // count[g * nr + r]: worker g's hits for the receiver of rank r, then
    // where the next of them goes.  Each worker's counts apart, so that
    // no two workers share a cache line of them.
    std::vector<std::size_t> count(groups * nr + 1);
    cut.run(groups, work, [&](std::size_t g) {
        for (const auto& b : lists[g])
            for (const Hit& h : b) ++count[g * nr + rank[h.rx]];
    });
    Grouped out;
    out.rx_start.resize(nr + 1);
    std::size_t total = 0;
    // With 2 and 3 hits from two workers for rank 0, then 1 and 0 for rank 1, the places start at
    // 0, 2, 5 and 6, and rx_start becomes 0, 5, 6.
    for (std::size_t r = 0; r < nr; ++r) {
        out.rx_start[r] = total;
        for (std::size_t g = 0; g < groups; ++g) {
            const std::size_t c = count[g * nr + r];
            count[g * nr + r] = total;
            total += c;
        }
    }
    out.rx_start[nr] = total;
    out.index.resize(total);
    // The ranges of places are disjoint, so the workers fill the index without locking.
    cut.run(groups, work, [&](std::size_t g) {
        for (std::size_t b = 0; b < lists[g].size(); ++b) {
            const std::uint32_t block = static_cast<std::uint32_t>(first_block[g] + b) << Grouped::block_bits;
            const auto& hits = lists[g][b];
            assert(hits.size() <= std::size_t{1} << Grouped::block_bits);  // a place fits its bits of the index
            for (std::size_t k = 0; k < hits.size(); ++k)
                out.index[count[g * nr + rank[hits[k].rx]]++] = block | static_cast<std::uint32_t>(k);
        }
    });
    for (auto& l : lists)
        for (auto& b : l) out.blocks.push_back(std::move(b));
    return out;
}

Grouped pack(std::vector<std::vector<Hit>>& by_rank) {
    Grouped out;
    out.rx_start.push_back(0);
    constexpr std::size_t block = std::size_t{1} << Grouped::block_bits;
    std::size_t total = 0;
    for (auto& list : by_rank) total += list.size();
    out.index.reserve(total);
    for (auto& list : by_rank) {
        for (const Hit& h : list) {
            if (out.blocks.empty() || out.blocks.back().size() == block) {
                if (out.blocks.size() >= std::size_t{1} << (32 - Grouped::block_bits))
                    throw std::length_error("too many hits to report");
                out.blocks.emplace_back();
                out.blocks.back().reserve(std::min(block, total - out.index.size()));
            }
            // Taken before the push_back, while the block's size is still this hit's place.
            out.index.push_back(static_cast<std::uint32_t>(out.blocks.size() - 1) << Grouped::block_bits |
                                static_cast<std::uint32_t>(out.blocks.back().size()));
            out.blocks.back().push_back(h);
        }
        out.rx_start.push_back(out.index.size());
        // Swapping frees the list's memory at once, where clear() would keep its capacity.
        std::vector<Hit>().swap(list);
    }
    return out;
}

Grouped kept_by_receiver(const Site& site, Found& found, const Cut& cut) {
    const auto rank = receiver_ranks(site);
    const std::size_t nr = site.rx.size(), keep = found.keep();
    auto& kept = found.kept();
    std::vector<std::vector<Hit>> by_rank(nr);
    // Ranks are distinct, so each task has its own output list and its own receiver's lists.
    cut.run(nr, nr * keep * kept.size(), [&](std::size_t r) {
        auto& out = by_rank[rank[r]];
        for (auto& of_worker : kept) {
            out.insert(out.end(), of_worker[r].begin(), of_worker[r].end());
            std::vector<Hit>().swap(of_worker[r]);
        }
        if (out.size() > keep) {
            std::nth_element(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(keep), out.end(), report_before);
            out.resize(keep);
        }
        // nth_element only splits the hits around place keep, leaving them unsorted.
        std::sort(out.begin(), out.end(), report_before);
    });
    return pack(by_rank);
}

}  // namespace scan::search
