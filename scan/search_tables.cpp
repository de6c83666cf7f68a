// Making the search's tables of a site: ranks, keys, a narrower net and
// the mask of leads.
#include "scan/search_tables.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "scan/search_sort.h"

namespace scan::search {

namespace {

std::vector<std::uint16_t> sorted_by(const std::vector<double>& v) {
    std::vector<std::uint16_t> order(v.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return v[a] < v[b]; });
    return order;
}

}  // namespace

Tables make_tables(const Site& site) {
    // Ranks and receivers are packed in 16 bits of the lists' ids and of
    // the hits: find_grouped takes no more stations than that.
    assert(site.tx.size() <= max_stations && site.rx.size() <= max_stations);
    Tables t;
    std::vector<double> bw;
    for (const auto& s : site.tx) bw.push_back(s.bandwidth);
    t.index = sorted_by(bw);
    for (auto i : t.index) {
        t.f.push_back(site.tx[i].freq);
        t.bw.push_back(site.tx[i].bandwidth);
    }
    t.by_freq = sorted_by(t.f);
    for (const auto& s : site.tx) t.site_f.push_back(s.freq);
    for (const auto& r : site.rx) {
        t.rf.push_back(r.freq);
        t.rbw.push_back(r.bandwidth);
    }
    auto range = [](const std::vector<double>& v, double& lo, double& hi) {
        if (v.empty()) return;
        auto [a, b] = std::minmax_element(v.begin(), v.end());
        lo = *a, hi = *b;
    };
    double unused = 0;
    range(t.f, unused, t.f_max);
    range(t.rf, unused, t.rf_max);
    range(t.bw, unused, t.bw_max);
    range(t.rbw, unused, t.rbw_max);
    // The lists' values are sums of a few frequencies: finite, as the
    // site's reader takes none from 1e15 on, so that no sort meets NaN.
    assert(std::isfinite(32 * std::max(t.f_max, t.rf_max)));
    return t;
}

void narrow_to(Tables& t, Orders orders, double most, double above) {
    t.above = above;
    if (!(most < std::numeric_limits<double>::infinity())) return;
    t.most = most;
    int top = 0;
    for (int p = 2; p <= 9; ++p)
        if (orders.has(p)) top = p;
    for (std::uint32_t r = 0; r < t.rf.size(); ++r)
        t.reach.push_back(std::min(own_rx_part(t, r) + top * t.bw_max / 2 * (1 + 1e-9), most));
}

void key_receivers(Tables& t) {
    for (int k = 0; k < 2; ++k) {
        const double s = k == 0 ? 1.0 : -1.0;
        std::vector<std::pair<double, std::uint32_t>> keys;
        for (std::uint32_t r = 0; r < t.rf.size(); ++r) keys.emplace_back(s * t.rf[r] - rx_part(t, r), r);
        std::sort(keys.begin(), keys.end());
        for (const auto& [key, r] : keys) t.by_key[k].key.push_back(key), t.by_key[k].rx.push_back(r);
    }
}

void mask_leads(Tables& t, const Site& site, const Narrow& narrow, const Cut& cut) {
    if (!narrow.leads) return;
    const LeadMask& m = *narrow.leads;
    if (m.tx_count != site.tx.size() || (!narrow.rx_of.empty() && narrow.rx_of.size() != site.rx.size()))
        throw std::logic_error("find_grouped: a mask of leads for another site");
    const std::size_t n = t.f.size(), nr = t.rf.size();
    t.lead_bits.resize(nr * n);
    cut.run(n, nr * n, [&](std::size_t l) {
        for (std::size_t r = 0; r < nr; ++r) {
            const std::size_t of = narrow.rx_of.empty() ? r : narrow.rx_of[r];
            t.lead_bits[l * nr + r] = m.bits[of * m.tx_count + t.index[l]];
        }
    });
}

}  // namespace scan::search
