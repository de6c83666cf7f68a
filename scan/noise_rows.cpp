// Finding the tx-noise and blocking rows, a receiver at a time on the pool.
#include "scan/noise_rows.h"

#include <cmath>
#include <mutex>

#include "rf/noise_levels.h"

namespace scan {

namespace {

// Pairs each receiver with each transmitter outside its passband and appends the tx-noise and
// blocking rows whose margin reaches the cut. Receivers are dealt out to pieces on the pool; a
// piece gathers its rows in a list of its own and joins it to the shared output under a mutex at
// its end. Transmitter masks are resolved once beforehand, a receiver's selectivity when its turn
// comes. An empty or unknown name gives a null pointer.
const rf::Mask* named(const rf::PathLibrary& library, const std::string& name) {
    if (name.empty()) return nullptr;
    const auto it = library.masks.find(name);
    return it == library.masks.end() ? nullptr : it->second.get();
}

}  // namespace

void find_noise_rows(const Site& site, const rf::Levels& levels, const rf::PathLibrary& library, double hz_per_unit,
                     const NoiseRows& how, rf::Pool& pool, std::vector<Finding>& out) {
    const std::size_t nt = site.tx.size(), nr = site.rx.size();
    if (nt == 0 || nr == 0) return;
    std::vector<const rf::Mask*> masks(nt);
    for (std::size_t t = 0; t < nt; ++t) {
        const rf::Mask* m = named(library, site.tx[t].mask);
        masks[t] = m ? m : &rf::default_mask();
    }
    std::mutex merge;
    // Never more pieces than receivers: 10 receivers and a pool size of 2 give 8 pieces, and piece
    // 1 takes receivers 1 and 9.
    const std::size_t pieces = std::min<std::size_t>(nr, 4 * std::max(1u, pool.size()));
    pool.run(pieces, [&](std::size_t piece) {
        std::vector<Finding> mine;
        for (std::size_t r = piece; r < nr; r += pieces) {
            const Station& rx = site.rx[r];
            const rf::Mask* selectivity = named(library, rx.selectivity);
            const double threshold = levels.threshold(static_cast<std::uint32_t>(r));
            for (std::uint32_t t = 0; t < nt; ++t) {
                const Station& tx = site.tx[t];
                const double offset = tx.freq - rx.freq;
                if (std::abs(offset) <= (rx.bandwidth + tx.bandwidth) / 2) continue;
                // The negated test drops a NaN offset as well.
                if (how.max_offset && !(std::abs(offset) <= *how.max_offset)) continue;
                auto add = [&](Kind kind, double level) {
                    if (!(level - threshold >= how.cut)) return;  // NaN too: an unknown level is no row
                    Finding f;
                    f.kind = kind;
                    f.freq = tx.freq;
                    f.offset = offset;
                    f.rx = static_cast<std::uint32_t>(r);
                    f.tx[0] = t;
                    f.level = level;
                    f.margin = level - threshold;
                    const rf::Term term{t, 1};
                    f.path = levels.path_figures(f.rx, std::span(&term, 1), rf::Origin::rx);
                    mine.push_back(f);
                };
                const auto rx_index = static_cast<std::uint32_t>(r);
                add(Kind::tx_noise, rf::tx_noise_level(levels, site, *masks[t], t, rx_index, hz_per_unit));
                // Unlike a transmitter's mask, a selectivity has no default: a receiver whose name
                // is not found gets no blocking rows.
                if (selectivity)
                    add(Kind::blocking, rf::blocking_level(levels, site, *selectivity, t, rx_index, hz_per_unit));
            }
        }
        // Pieces append in the order they finish, so the rows are not sorted by receiver.
        std::lock_guard lock(merge);
        out.insert(out.end(), mine.begin(), mine.end());
    });
}

}  // namespace scan
