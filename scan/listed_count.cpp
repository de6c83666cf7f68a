// The count made from the hits as a listing streams them past, for a site
// whose many distinct bandwidths make the sorted sums dear: each figure, and
// who takes part in each hit, for the fix list.
#include "scan/count.h"

#include <algorithm>

#include "scan/counter.h"

namespace scan {

using counting::top_order;

// Tallies hits batch by batch and keeps a small record of the transmitters in each, so that the
// fix list can later be worked out without the hits themselves. add runs once for each batch, and
// finish once at the end, since it moves the counts out. The records are limited to a given number
// over all batches: the batch that would pass it is not counted, and add returns false from then
// on, so the counts are then not those of the whole listing.
ListedCount::ListedCount(const Site& site, std::uint64_t most) : site_(site), most_(most) {
    s_.rx_by_order.assign(site.rx.size(), {});
    s_.by_rx.assign(site.rx.size(), 0);
    s_.by_tx.assign(site.tx.size(), 0);
}

bool ListedCount::add(const Grouped& g, Pool& pool) {
    if (spent_) return false;
    const std::size_t nt = site_.tx.size(), nr = site_.rx.size();
    // The blocks as the search left them, in pieces over the threads.
    std::vector<std::size_t> first(g.blocks.size() + 1, 0);
    // Running sums give each hit its own slot: blocks of 3, 0 and 5 hits start at 0, 3 and 3, with
    // 8 in all. The threads can therefore write their records without a lock.
    for (std::size_t b = 0; b < g.blocks.size(); ++b) first[b + 1] = first[b] + g.blocks[b].size();
    const std::size_t base = takers_.size();
    if (base + first.back() > most_) {
        spent_ = true;
        takers_ = {};
        return false;
    }
    takers_.resize(base + first.back());
    const std::size_t pieces = std::min<std::size_t>(g.blocks.size(), 4 * std::size_t{pool.size()});
    std::vector<Summary> part(pieces);
    pool.run(pieces, [&](std::size_t q) {
        Summary& t = part[q];
        t.rx_by_order.assign(nr, {});
        t.by_tx.assign(nt, 0);
        // Whole blocks, split without gap or overlap: 10 blocks in 4 pieces are cut at 0, 2, 5, 7
        // and 10.
        for (std::size_t b = g.blocks.size() * q / pieces; b < g.blocks.size() * (q + 1) / pieces; ++b)
            for (std::size_t k = 0; k < g.blocks[b].size(); ++k) {
                const Hit& h = g.blocks[b][k];
                double bw = 0;
                for (int i = 0; i < h.terms; ++i) bw = std::max(bw, site_.tx[h.tx[i]].bandwidth);
                const auto& r = site_.rx[h.rx];
                const bool dc = is_dc(product_of(site_, h), r.freq, r.bandwidth, bw, h.order);
                // A site counted so holds at most max_stations transmitters.
                const std::uint16_t tx[3] = {std::uint16_t(h.tx[0]), std::uint16_t(h.tx[1]), std::uint16_t(h.tx[2])};
                // A hit that is_dc picks out still fills its slot, marked not live, so that
                // positions hold; it enters no count and finish passes over it.
                takers_[base + first[b] + k] = {{tx[0], tx[1], tx[2]}, h.terms, !dc};
                if (dc) continue;
                ++t.hits;
                ++t.by_order[h.order];
                ++t.rx_by_order[h.rx][h.order];
                for (int i = 0; i < h.terms; ++i) ++t.by_tx[h.tx[i]];
            }
    });
    // Each piece counted on its own, so the sums are made here on one thread. The pieces leave
    // by_rx alone; it comes from the counts by order.
    for (const Summary& t : part) {
        s_.hits += t.hits;
        for (int p = 2; p <= top_order; ++p) s_.by_order[p] += t.by_order[p];
        for (std::size_t r = 0; r < nr; ++r)
            for (int p = 2; p <= top_order; ++p) {
                s_.rx_by_order[r][p] += t.rx_by_order[r][p];
                s_.by_rx[r] += t.rx_by_order[r][p];
            }
        for (std::size_t x = 0; x < nt; ++x) s_.by_tx[x] += t.by_tx[x];
    }
    return true;
}

Summary ListedCount::finish(std::size_t fix_lines, const LeftOut* left_out) {
    Summary s = std::move(s_);
    // A signed copy to count down, while s.by_tx keeps the full figures.
    const std::vector<std::int64_t> part(s.by_tx.begin(), s.by_tx.end());
    count_fix_list(s, part, fix_lines, left_out,
                   [&](std::uint32_t best, const std::vector<bool>&, std::vector<std::int64_t>& part) {
        // Each live hit that best takes part in is retired, and all its transmitters lose one.
        // With hits A+B and A+C, choosing A takes two from A and one each from B and C. Clearing
        // live stops a later choice from subtracting the same hit again.
        for (Takers& h : takers_) {
            if (!h.live || std::find(h.tx, h.tx + h.terms, best) == h.tx + h.terms) continue;
            h.live = false;
            for (int i = 0; i < h.terms; ++i) --part[h.tx[i]];
        }
                   });
    takers_ = {};
    return s;
}

}  // namespace scan
