// The levelled report's tallies and the sample of hits above threshold
// that they keep together.
#include "scan/level_tally.h"

namespace scan {

void LevelTally::add_above(HitTx tx, AboveSample& sample, std::size_t most) {
    if (AboveSample::shift_of(sample.state.load(std::memory_order_relaxed)) != shift) publish(sample, most);
    if (!AboveSample::keeps(tx, shift)) return;
    above_tx.push_back(tx);
    // The count is shared in steps, so that the threads seldom meet on it.
    if (++unpublished < 4096) return;
    publish(sample, most);
}

// Adds the hits not yet counted to the count at the sample's shift, read
// in the same step; the shift raised when they are more than `most`.  At
// a shift raised since, by this thread or another, what it no longer
// keeps goes first, and all that is left is counted there.
void LevelTally::publish(AboveSample& sample, std::size_t most) {
    std::uint64_t state = sample.state.load();
    for (;;) {
        const unsigned now = AboveSample::shift_of(state);
        if (now != shift) {
            std::erase_if(above_tx, [&](const auto& e) { return !AboveSample::keeps(e, now); });
            shift = now;
            unpublished = above_tx.size();
        }
        if (unpublished == 0) return;
        const std::uint64_t count = AboveSample::count_of(state) + unpublished;
        const bool raise = count > most && now < AboveSample::max_shift;
        const std::uint64_t next = raise ? AboveSample::state_of(now + 1, 0) : AboveSample::state_of(now, count);
        if (!sample.state.compare_exchange_weak(state, next)) continue;
        unpublished = 0;
        if (!raise) return;
        state = next;
    }
}

void LevelTally::merge(const LevelTally& t) {
    for (int o = 0; o < 10; ++o) per_order[o] += t.per_order[o];
    for (std::size_t i = 0; i < t.per_tx.size(); ++i) per_tx[i] += t.per_tx[i];
    for (std::size_t r = 0; r < hits_rx.size(); ++r) {
        hits_rx[r] += t.hits_rx[r];
        above_rx[r] += t.above_rx[r];
        unknown_rx[r] += t.unknown_rx[r];
        worst_rx[r] = std::max(worst_rx[r], t.worst_rx[r]);
    }
    hits += t.hits;
    others += t.others;
    for (std::size_t k = 0; k < by_kind.size(); ++k) by_kind[k] += t.by_kind[k];
    for (std::size_t o = 0; o < harmonic_by_order.size(); ++o) harmonic_by_order[o] += t.harmonic_by_order[o];
    self_left_out += t.self_left_out;
    unknown += t.unknown;
    partial += t.partial;
    for (std::size_t i = 0; i < by_path.size(); ++i) by_path[i] += t.by_path[i];
    above += t.above;
}

namespace {

// The least shift that keeps at most `most` of the hits in `lists`, from
// `least` up: the lists hold every hit that `least` keeps.
unsigned fitting_shift(const std::vector<std::vector<HitTx>*>& lists, unsigned least, std::size_t most) {
    std::array<std::uint64_t, 65> at_level{};  // hits whose largest keeping shift is the index
    for (const auto* list : lists)
        for (const auto& e : *list) ++at_level[AboveSample::level(e)];
    std::uint64_t kept = 0;  // the hits that a shift of `shift` keeps
    for (unsigned l = least; l < at_level.size(); ++l) kept += at_level[l];
    unsigned shift = least;
    for (; shift < AboveSample::max_shift && kept > most; ++shift) kept -= at_level[shift];
    return shift;
}

}  // namespace

AboveLists fitted_sample(std::vector<LevelTally>& tallies, const AboveSample& sample, std::uint64_t total,
                         std::size_t most, Pool& pool) {
    // Each thread's sample at the least level that fits.
    AboveLists above{{}, 1, total};
    for (LevelTally& t : tallies)
        if (!t.above_tx.empty()) above.lists.push_back(&t.above_tx);
    const unsigned shift = fitting_shift(above.lists, AboveSample::shift_of(sample.state.load()), most);
    above.weight = float(std::uint64_t{1} << shift);
    if (shift > 0)
        pool.run(above.lists.size(), [&](std::size_t k) {
            auto& list = *above.lists[k];
            std::erase_if(list, [&](const auto& e) { return !AboveSample::keeps(e, shift); });
        });
    return above;
}

}  // namespace scan
