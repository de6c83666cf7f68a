// The pruning of a site by --min-margin, from the levels' bounds: which
// receivers, orders, transmitters and leads can still give a hit strong
// enough to list.
#include "scan/prune.h"

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "scan/hit_levels.h"

namespace scan {

namespace {

// What the bounds let through at each receiver: the orders (bit p) whose
// bound reaches its threshold plus the margin, and, with a mask, the lead
// bits of every transmitter there (bits[r * transmitters + t]).
struct AtReceivers {
    std::vector<char> keep_rx;
    std::vector<unsigned> masks;
    std::vector<std::uint8_t> bits;  // empty without a mask
};

AtReceivers reach_at_receivers(const Site& site, rf::Levels& levels, double min_margin, Orders orders,
                               const std::vector<bool>& reach, bool by_lead, Pool& pool) {
    AtReceivers out;
    out.keep_rx.assign(site.rx.size(), 0);
    out.masks.assign(site.rx.size(), 0);
    std::vector<rf::Levels::AtReceiver> rows(pool.size());
    const std::size_t nt = site.tx.size();
    out.bits.assign(by_lead ? site.rx.size() * nt : 0, 0);
    pool.run(site.rx.size(), [&](std::size_t r) {
        rf::Levels::AtReceiver& row = pool.mine(rows);
        levels.fill(row, static_cast<std::uint32_t>(r), rf::Levels::Row::bounds);
        const double cut = levels.threshold(static_cast<std::uint32_t>(r)) + min_margin;
        for (int p = 2; p <= 9; ++p)
            if (orders.has(p) && levels.bound(row, p) >= cut) out.masks[r] |= 1u << p;
        out.keep_rx[r] = out.masks[r] != 0;
        if (by_lead && out.keep_rx[r]) {
            const std::span<std::uint8_t> of_r(out.bits.data() + r * nt, nt);
            lead_bits(levels, row, cut, orders, of_r);
            for (std::uint32_t t = 0; t < nt; ++t)
                if (!reach[t]) of_r[t] = 0;
        }
    });
    return out;
}

constexpr std::uint32_t gone = ~0u;

// The stations kept, in the site's order, into `out`: the transmitters
// that may reach the margin and the widest, the receivers kept, and the
// isolations of those renumbered (in the same order).  Returns each
// transmitter's place among those kept, or `gone`.
std::vector<std::uint32_t> keep_stations(const Site& site, const rf::Isolations& iso, const std::vector<bool>& reach,
                                         const std::vector<char>& keep_rx, Pruned& out) {
    std::size_t widest = 0;
    for (std::size_t t = 0; t < site.tx.size(); ++t)
        if (site.tx[t].bandwidth > site.tx[widest].bandwidth) widest = t;
    out.site.tx_decimals = site.tx_decimals;
    out.site.radius = site.radius;
    out.site.rx_decimals = site.rx_decimals;
    out.site.if_decimals = site.if_decimals;
    std::vector<std::uint32_t> new_tx(site.tx.size(), gone);
    for (std::size_t t = 0; t < site.tx.size(); ++t)
        if (reach[t] || t == widest) {
            new_tx[t] = static_cast<std::uint32_t>(out.site.tx.size());
            out.site.tx.push_back(site.tx[t]);
            out.tx_kept.push_back(static_cast<std::uint32_t>(t));
        }
    auto kept = [&](const rf::Isolations::List& list) {
        rf::Isolations::List l;
        for (const auto& [t, db] : list)
            if (new_tx[t] != gone) l.emplace_back(new_tx[t], db);
        return l;
    };
    for (std::size_t t = 0; t < site.tx.size(); ++t)
        if (new_tx[t] != gone) out.isolations.at_tx.push_back(kept(iso.at_tx[t]));
    std::vector<std::uint32_t> new_rx(site.rx.size(), gone);
    for (std::size_t r = 0; r < site.rx.size(); ++r)
        if (keep_rx[r]) {
            new_rx[r] = static_cast<std::uint32_t>(out.site.rx.size());
            out.site.rx.push_back(site.rx[r]);
            out.rx_kept.push_back(static_cast<std::uint32_t>(r));
            out.isolations.at_rx.push_back(kept(iso.at_rx[r]));
        }
    // Between receivers (an oscillator's path), renumbered as those kept.
    for (std::size_t r = 0; r < site.rx.size(); ++r)
        if (keep_rx[r]) {
            rf::Isolations::List l;
            if (r < iso.at_rx_rx.size())
                for (const auto& [other, db] : iso.at_rx_rx[r])
                    if (new_rx[other] != gone) l.emplace_back(new_rx[other], db);
            out.isolations.at_rx_rx.push_back(std::move(l));
        }
    return new_tx;
}

// The mask of leads renumbered as the stations kept.  A mask that leaves
// out few of the entries of the orders searched (an eighth) saves less
// than it costs the search to read: none then.
LeadMask kept_leads(const Site& site, const AtReceivers& at, const std::vector<std::uint32_t>& new_tx,
                    const Pruned& pruned) {
    unsigned all_c = 0;
    for (int p = 2; p <= 9; ++p)
        if (pruned.orders.has(p))
            for (int c = 1; c < p; ++c) all_c |= 1u << (c - 1);
    const std::size_t nt = site.tx.size();
    LeadMask m;
    m.tx_count = pruned.site.tx.size();
    m.bits.reserve(pruned.site.rx.size() * m.tx_count);
    std::size_t open = 0;
    for (std::size_t r = 0; r < site.rx.size(); ++r) {
        if (!at.keep_rx[r]) continue;
        for (std::size_t t = 0; t < nt; ++t)
            if (new_tx[t] != gone) {
                m.bits.push_back(at.bits[r * nt + t]);
                open += static_cast<std::size_t>(std::popcount(at.bits[r * nt + t] & all_c));
            }
    }
    if (8 * open >= 7 * m.bits.size() * static_cast<std::size_t>(std::popcount(all_c))) m = {};
    return m;
}

}  // namespace

Pruned prune(const Site& site, const rf::Isolations& iso, rf::Levels& levels, double min_margin, Orders orders,
             Pool& pool) {
    Pruned out;
    const std::vector<bool> reach = levels.may_reach(min_margin, orders, pool);
    const bool by_lead = site.rx.size() * site.tx.size() <= lead_mask_most;
    const AtReceivers at = reach_at_receivers(site, levels, min_margin, orders, reach, by_lead, pool);
    unsigned reached = 0;
    for (unsigned m : at.masks) reached |= m;
    // Each kind of product at those of its own orders that still reach the
    // margin: a three-tone order of --orders3 is not a two-tone one too.
    out.orders = Orders{orders.mask & reached, orders.split() ? orders.three_mask() & reached : Orders::same_orders};
    const std::vector<std::uint32_t> new_tx = keep_stations(site, iso, reach, at.keep_rx, out);
    out.changed = out.site.tx.size() != site.tx.size() || out.site.rx.size() != site.rx.size() ||
                  out.orders.mask != orders.mask || out.orders.three_mask() != orders.three_mask();
    if (by_lead) out.leads = kept_leads(site, at, new_tx, out);
    return out;
}

}  // namespace scan
