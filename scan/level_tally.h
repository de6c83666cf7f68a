// What a levelled report counts of the hits that pass, each thread in a
// tally of its own (LevelTally): by order, receiver and transmitter, their
// levels, and a sample of the hits above threshold for the fix list that
// all threads keep together within a bound (AboveSample).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "rf/levels.h"
#include "rf/pool.h"
#include "scan/fix_list.h"
#include "scan/search.h"

namespace scan {

// The hits above threshold that a levelled fix list is made of: every one
// while they fit `most`, else those whose transmitters hash to a number
// with its lowest `shift` bits clear, each standing for 2^shift hits, the
// least shift that fits.  Which hits are kept depends on the hits alone,
// not on which thread met them first or when, so that a run gives the
// same fix list every time.
//
// While the hits come, each thread keeps those of the shift it last saw,
// and all count together, in one word changed in one atomic step, the
// shift and the hits counted at it.  A thread that finds the shift raised
// drops what it no longer keeps and counts what is left anew, at the new
// shift.  So the count never exceeds the hits that the shift keeps, and a
// shift is left only once it cannot fit; the threads' hits hold every one
// of the last shift, and the least shift that fits is found from them at
// the end (fitting_shift).
struct AboveSample {
    std::atomic<std::uint64_t> state{0};  // shift << count_bits | hits counted at it
    static constexpr unsigned count_bits = 58;
    // The hash has 24 bits: past them a sparser sample keeps the same hits.
    static constexpr unsigned max_shift = 24;
    static unsigned shift_of(std::uint64_t state) { return static_cast<unsigned>(state >> count_bits); }
    static std::uint64_t count_of(std::uint64_t state) { return state & ((std::uint64_t{1} << count_bits) - 1); }
    static std::uint64_t state_of(unsigned shift, std::uint64_t count) { return std::uint64_t{shift} << count_bits | count; }
    // The largest shift that keeps the hit of these transmitters (64 for
    // every one): the number of low bits clear in their hash.
    static unsigned level(const HitTx& tx) {
        const std::uint64_t h =
            ((std::uint64_t(tx[0]) << 32 | tx[1]) * 0x9e3779b97f4a7c15ull ^ tx[2]) * 0x9e3779b97f4a7c15ull;
        return static_cast<unsigned>(std::countr_zero((h ^ (h >> 29)) * 0xbf58476d1ce4e5b9ull >> 40));
    }
    static bool keeps(const HitTx& tx, unsigned shift) { return level(tx) >= shift; }
};

// What one thread tallies of the hits of a levelled report that pass: on
// cache lines of its own, since it counts every hit.
struct alignas(64) LevelTally {
    std::array<std::uint64_t, 10> per_order{};
    std::vector<std::uint64_t> per_tx, hits_rx, above_rx, unknown_rx;
    std::vector<double> worst_rx;
    std::uint64_t hits = 0, unknown = 0, partial = 0, above = 0;
    // The levels worked out, by each figure of rf/path.h their paths used
    // (bit i of PathFigure at i).
    std::array<std::uint64_t, 6> by_path{};
    void count_path(std::uint8_t figures) {
        for (std::size_t i = 0; i < by_path.size(); ++i) by_path[i] += (figures >> i) & 1;
    }
    std::uint64_t others = 0;  // rows of the other kinds (add_other), not in hits
    std::uint64_t self_left_out = 0;  // rows on a station they come from, not counted
    // The transmitters of each hit above threshold in the sample (see
    // AboveSample), at the sample's level `shift` as this thread saw it last.
    std::vector<HitTx> above_tx;
    unsigned shift = 0;
    std::uint64_t unpublished = 0;  // kept, not yet added to the sample's count
    // Counts a hit that passes, of a level known or not (its margin over
    // the threshold of receiver h.rx); one above threshold goes into the
    // sample, which keeps at most `most`.
    void add(const Hit& h, const std::optional<rf::Level>& level, double margin, AboveSample& sample,
             std::size_t most) {
        add_row(h.rx, {h.tx[0], h.tx[1], h.terms == 3 ? h.tx[2] : no_tx}, level, margin, sample, most);
        ++hits;
        ++per_order[h.order];
        for (int i = 0; i < h.terms; ++i) ++per_tx[h.tx[i]];
    }
    // A row of another kind at receiver rx (a product in one of its
    // response windows, another mechanism's finding), made of the
    // transmitters `tx`: it counts at its receiver, above threshold and
    // in the fix list as a hit does, and by its kind rather than by order.
    void add_other(int kind, std::uint32_t rx, HitTx tx, const std::optional<rf::Level>& level, double margin,
                   AboveSample& sample, std::size_t most) {
        add_row(rx, tx, level, margin, sample, most);
        ++by_kind[kind];
        ++others;
    }
    std::uint64_t rows() const { return hits + others; }  // of every kind
    std::array<std::uint64_t, 10> by_kind{};  // add_other's rows, by scan::Kind (as FindingCounts)
    std::array<std::uint64_t, 10> harmonic_by_order{};  // of the harmonic findings counted
    void add_row(std::uint32_t rx, HitTx tx, const std::optional<rf::Level>& level, double margin,
                 AboveSample& sample, std::size_t most) {
        if (level) {
            worst_rx[rx] = std::max(worst_rx[rx], margin);
            partial += level->partial;
            if (margin > 0) {
                ++above;
                ++above_rx[rx];
                if (tx[0] != no_tx) add_above(tx, sample, most);
            }
        } else {
            ++unknown;
            ++unknown_rx[rx];
        }
        ++hits_rx[rx];
    }
    void add_above(HitTx tx, AboveSample& sample, std::size_t most);
    void publish(AboveSample& sample, std::size_t most);
    // Another thread's figures added to these (sized for the site).
    void merge(const LevelTally& other);
    void size_for(const Site& site) {
        if (!per_tx.empty() || site.tx.empty()) return;
        per_tx.assign(site.tx.size(), 0);
        hits_rx.assign(site.rx.size(), 0);
        above_rx.assign(site.rx.size(), 0);
        unknown_rx.assign(site.rx.size(), 0);
        worst_rx.assign(site.rx.size(), -std::numeric_limits<double>::infinity());
    }
};

// The threads' samples of the hits above threshold cut to the least shift
// that keeps at most `most` of them (every one when they fit), as the fix
// list takes them: `total` of them in all, kept or not.
AboveLists fitted_sample(std::vector<LevelTally>& tallies, const AboveSample& sample, std::uint64_t total,
                         std::size_t most, Pool& pool);

}  // namespace scan
