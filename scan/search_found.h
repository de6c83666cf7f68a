// The hits as the search finds them (Found), and the found hits indexed
// by receiver or packed into blocks for the caller.  Within scan/ only:
// the search's files share it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rf/big_alloc.h"
#include "rf/pool.h"
#include "scan/search.h"

namespace scan::search {

struct Cut;

// Hits as the workers find them, in blocks that never move; each
// worker's blocks start small and grow, so a few hits cost little memory.
// The blocks together hold `limit` hits at most: one more ends the search
// with TooManyHits.  With `keep`, each worker keeps only the first `keep`
// hits of each receiver in report order instead, in at most twice that.
// Only the threads of `pool` add, each to lists of its own.
class Found {
public:
    explicit Found(const Pool& pool, std::size_t limit = SIZE_MAX, std::size_t keep = 0, std::size_t receivers = 0)
        : pool_(pool), lists_(pool.size()), since_(limit < SIZE_MAX ? pool.size() : 0), limit_(limit), keep_(keep) {
        if (keep_ > 0) kept_.assign(pool.size(), std::vector<std::vector<Hit>>(receivers));
        // The workers add what they hold to a shared count in steps, a few
        // thousand hits at most, so that the count costs nothing per hit.
        step_ = std::clamp<std::size_t>(limit / (8 * std::size_t{pool.size()}), 1, 4096);
    }
    void add(const Hit& h) {
        if (keep_ > 0) return add_kept(h);
        if (!since_.empty()) {
            Since& since = pool_.mine(since_);
            if (++since.n == step_) count_step(since);
        }
        auto& l = pool_.mine(lists_);
        if (l.empty() || l.back().size() == l.back().capacity()) new_block(l);
        l.back().push_back(h);
    }
    std::vector<std::vector<BigVector<Hit>>>& lists() { return lists_; }
    // The hits kept of receiver r by every worker.
    std::vector<std::vector<std::vector<Hit>>>& kept() { return kept_; }
    std::size_t keep() const { return keep_; }

private:
    // Out of line (search_found.cpp), so that add(), met for every hit in
    // the sweeps, stays small enough to be inlined there: a new block and a
    // step of the shared count are rare, and a kept hit's sort costs more
    // than its call.
    void add_kept(const Hit& h);
    static void new_block(std::vector<BigVector<Hit>>& l);
    struct Since;
    void count_step(Since& since);

    // Blocks of 1,024 hits, 8,192, then in whole huge pages (see
    // big_alloc.h) 65,536 and `largest`: few blocks in small pages, and
    // none in huge ones until a worker has thousands of hits.
    static constexpr std::size_t largest = std::size_t{1} << Grouped::block_bits;
    const Pool& pool_;
    std::vector<std::vector<BigVector<Hit>>> lists_;
    struct alignas(64) Since {
        std::size_t n = 0;
    };
    std::vector<Since> since_;  // each worker's hits not yet counted in held_
    std::size_t limit_, keep_, step_ = 1;
    std::atomic<std::size_t> held_{0};
    std::vector<std::vector<std::vector<Hit>>> kept_;
};

// Indexes the found hits by receiver rank with a counting sort; each
// receiver's hits stay in the order found.
Grouped by_receiver(const Site& site, Found& found, const Cut& cut);

// Lists of hits, one for each receiver rank, packed into blocks and
// indexed as the search groups them.
Grouped pack(std::vector<std::vector<Hit>>& by_rank);

// The first `keep` hits of each receiver in report order, from what the
// workers kept of them.
Grouped kept_by_receiver(const Site& site, Found& found, const Cut& cut);

}  // namespace scan::search
