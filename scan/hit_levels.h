// A scan hit's level: its terms handed to the level model (rf/levels.h)
// with the row of its receiver; and the leads that a search with a margin
// to reach may leave out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rf/levels.h"
#include "scan/search.h"

namespace scan {

// `at` is the row of h.rx, made with levels.fill(at, h.rx).
inline std::optional<rf::Level> level_of(const rf::Levels& levels, rf::Levels::AtReceiver& at, const Hit& h) {
    const rf::Term terms[3] = {{h.tx[0], h.k[0]}, {h.tx[1], h.k[1]}, {h.tx[2], h.k[2]}};
    return levels.level_of(at, std::span(terms, h.terms));
}

// The figures that h's level used (rf/path.h), made where `origin` says.
inline std::uint8_t path_of(const rf::Levels& levels, const Hit& h, rf::Origin origin) {
    const rf::Term terms[3] = {{h.tx[0], h.k[0]}, {h.tx[1], h.k[1]}, {h.tx[2], h.k[2]}};
    return levels.path_figures(h.rx, std::span(terms, h.terms), origin);
}

// LeadMask's bits of every transmitter at the receiver of `row` (a row
// with bounds), out[tx]: bit c - 1 set when tx, with a coefficient of c,
// may take part in a product of the wanted orders there whose level
// reaches `cut` dBm, or may be unknown (the bounds are then infinite).
inline void lead_bits(const rf::Levels& levels, const rf::Levels::AtReceiver& row, double cut, Orders orders,
                      std::span<std::uint8_t> out) {
    thread_local std::vector<double> bound;
    bound.resize(out.size());
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    for (int c = 1; c <= 8; ++c)
        for (int p = c + 1; p <= 9; ++p) {
            if (!orders.has(p)) continue;
            levels.bounds_with(row, p, c, bound);
            for (std::size_t t = 0; t < out.size(); ++t)
                if (bound[t] >= cut) out[t] |= static_cast<std::uint8_t>(1u << (c - 1));
        }
}

// The mask of the levels' whole site for a margin over each receiver's
// threshold (the bounds prepared first: Levels::prepare_bounds).
inline LeadMask lead_mask(const rf::Levels& levels, const Site& site, double min_margin, Orders orders, Pool& pool) {
    LeadMask m;
    m.tx_count = site.tx.size();
    m.bits.resize(site.rx.size() * m.tx_count);
    std::vector<rf::Levels::AtReceiver> rows(pool.size());
    pool.run(site.rx.size(), [&](std::size_t r) {
        rf::Levels::AtReceiver& row = pool.mine(rows);
        levels.fill(row, static_cast<std::uint32_t>(r), rf::Levels::Row::bounds);
        const double cut = levels.threshold(static_cast<std::uint32_t>(r)) + min_margin;
        lead_bits(levels, row, cut, orders, std::span(m.bits.data() + r * m.tx_count, m.tx_count));
    });
    return m;
}

}  // namespace scan
