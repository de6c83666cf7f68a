// The counter's windows, sorted lists and view of the site.
#include "scan/counter.h"

namespace scan::counting {

Window window_of(double rf, double rbw, double bw, int order) {
    const double slack = rf::window_slack(rf, rbw, bw, order);
    const double limit = (rbw + order * bw) / 2;
    Window w;
    w.lo = std::max(rf - slack, 1e-9 * (rf + limit));  // not within the DC allowance
    w.hi = rf + slack;
    if (!(w.lo > 0)) w = Window{};  // nothing but DC can hit it
    return w;
}

// Sorts the entries on the pool: pieces sorted at once, then merged in rounds.
Sorted sort_entries(BigVector<Entry>& e, Pool& pool) {
    const std::size_t n = e.size();
    auto less = [](const Entry& a, const Entry& b) { return a.v < b.v; };
    std::size_t pieces = n < (1u << 16) ? 1 : std::min<std::size_t>(64, 4 * std::size_t{pool.size()});
    std::vector<std::size_t> bound(pieces + 1);
    for (std::size_t p = 0; p <= pieces; ++p) bound[p] = n * p / pieces;
    pool.run(pieces, [&](std::size_t p) { std::sort(e.begin() + bound[p], e.begin() + bound[p + 1], less); });
    BigVector<Entry> other;
    if (pieces > 1) other.resize(n);
    BigVector<Entry>*from = &e, *to = &other;
    while (bound.size() > 2) {
        std::vector<std::size_t> next;
        const std::size_t runs = bound.size() - 1;
        pool.run((runs + 1) / 2, [&](std::size_t k) {
            const std::size_t a = bound[2 * k], m = bound[std::min(2 * k + 1, runs)], b = bound[std::min(2 * k + 2, runs)];
            std::merge(from->begin() + a, from->begin() + m, from->begin() + m, from->begin() + b, to->begin() + a, less);
        });
        for (std::size_t k = 0; k < runs; k += 2) next.push_back(bound[k]);
        next.push_back(n);
        bound = std::move(next);
        std::swap(from, to);
    }
    Sorted s;
    s.v.resize(n);
    s.id.resize(n);
    for (std::size_t i = 0; i < n; ++i) s.v[i] = (*from)[i].v, s.id[i] = (*from)[i].id;
    return s;
}

// The windows of every receiver for each order, for the bandwidth bw: [order][r].
std::vector<std::vector<Window>> windows_for(const Counter& c, double bw) {
    std::vector<std::vector<Window>> w(top_order + 1);
    for (int p = 2; p <= top_order; ++p) {
        if (!c.orders.has(p)) continue;
        for (std::size_t r = 0; r < c.rf.size(); ++r) w[p].push_back(window_of(c.rf[r], c.rbw[r], bw, p));
    }
    return w;
}

// k·f(j) for the transmitters in `set`, sorted; id = j.
Sorted scaled(const Counter& c, const std::vector<std::uint32_t>& set, int k) {
    Sorted s;
    std::vector<std::pair<double, std::uint32_t>> e;
    for (auto j : set) e.emplace_back(double(k) * c.f[j], j);
    std::sort(e.begin(), e.end());
    for (auto [v, j] : e) s.v.push_back(v), s.id.push_back(j);
    return s;
}

}  // namespace scan::counting
