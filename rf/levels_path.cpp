// The figures that a level's couplings are made of, for the rows that say
// which they used.
#include "rf/levels.h"

namespace rf {

std::uint8_t Levels::path_figures(std::uint32_t rx, std::span<const Term> terms, Origin origin) const {
    auto pair = [&](std::optional<double> given, const PathEnd& a, const PathEnd& b, bool positions, double hz) {
        if (given) return std::uint8_t(path_isolation);
        if (!positions) return std::uint8_t(0);
        if (paths_.plain()) return std::uint8_t(path_free_space);
        return paths_.figures(a, b, hz);
    };
    std::uint8_t figures = 0;
    const bool none_given = iso_.at_rx[rx].empty();  // most receivers of a large site
    for (const Term& t : terms)
        figures |= pair(none_given ? std::nullopt : iso_.tx_rx(t.tx, rx), paths_.tx(t.tx), paths_.rx(rx), tx_at_[t.tx].given && rx_at_[rx].given,
                        tx_hz_[t.tx]);
    if (origin == Origin::tx && terms.size() == 2) {
        const std::uint32_t a = terms[0].tx, b = terms[1].tx;
        figures |= pair(iso_.tx_tx(b, a), paths_.tx(b), paths_.tx(a), tx_at_[a].given && tx_at_[b].given, tx_hz_[b]);
    }
    return figures;
}

}  // namespace rf
