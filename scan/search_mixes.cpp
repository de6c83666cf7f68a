// The runs of the search's lists and the groups of mixes they are made of.
#include "scan/search_mixes.h"

#include <algorithm>

namespace scan::search {

namespace {

std::size_t mix_size(const Mix& m, std::size_t n) { return m.b == 0 ? n : n * (n - 1) / 2; }

// In the coefficient form, whether the transmitter with coefficient c
// leads a product whose others have coefficients of sizes a and b (b is 0
// for two tones): the lead's coefficient is the size no other shares, else
// the largest of three and the smaller of two.  When all are equal the
// ranks decide.
bool leads_by_coefficient(int c, int a, int b) {
    if (b == 0) return c <= a;
    if (a == b) return true;
    return c > a && c > b;
}

}  // namespace

XRuns::XRuns(const Tables& tables, const std::vector<Mix>& m, const List* sums)
    : t(tables), mixes(m), pairs(sums) {
    const std::uint32_t n = static_cast<std::uint32_t>(t.f.size());
    for (std::uint32_t k = 0; k < mixes.size(); ++k) {
        const Mix& mix = mixes[k];
        if (mix.b == 0) {
            list.push_back({k, 0});
        } else if (pairs && scaled_pair(mix)) {
            auto s = std::find_if(scaled.begin(), scaled.end(), [&](const Scaled& x) { return x.k == mix.a; });
            if (s == scaled.end()) s = scaled.insert(scaled.end(), {double(mix.a), {k, k}});
            s->mix[mix.b < 0] = k;
        } else {
            for (std::uint32_t at = 0; at + 1 < n; ++at) list.push_back({k, at});
        }
    }
}

YRuns::YRuns(const Tables& tables, int c, int order, double eps, const Cut& cut) : t(tables), rx(tables.by_key[0]) {
    for (int sign : {-1, +1})
        for (std::uint32_t l = 0; l < t.f.size(); ++l)
            lead_low.push_back(double(sign) * c * t.f[l] - lead_part(t, l, order) - eps);
    if (t.lead_bits.empty()) return;
    // Counted, then filled, lead by lead over the threads.
    const std::size_t n = t.f.size(), nr = rx.rx.size();
    kept_start.assign(n + 1, 0);
    cut.run(n, n * nr, [&](std::size_t l) {
        std::size_t m = 0;
        for (std::uint32_t k = 0; k < nr; ++k) m += t.may_lead(rx.rx[k], static_cast<std::uint32_t>(l), c);
        kept_start[l + 1] = m;
    });
    for (std::size_t l = 0; l < n; ++l) kept_start[l + 1] += kept_start[l];
    kept.resize(kept_start[n]);
    cut.run(n, n * nr, [&](std::size_t l) {
        std::size_t at = kept_start[l];
        for (std::uint32_t k = 0; k < nr; ++k)
            if (t.may_lead(rx.rx[k], static_cast<std::uint32_t>(l), c)) kept[at++] = k;
    });
}

std::vector<std::vector<Mix>> groups_for(int c, Orders orders, const Tables& t) {
    const std::size_t n = t.f.size();
    const std::size_t budget = 8 * std::max(n * (n - 1) / 2, n * t.rf.size());
    std::vector<std::vector<Mix>> groups(1);
    std::size_t used = 0;
    auto wanted = [&](int a, int b) { return !t.by_coefficient || leads_by_coefficient(c, a, b); };
    auto by_rank = [&](int a, int b) { return !t.by_coefficient || (a == c && (b == 0 || b == c)); };
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        if (orders.has2(p) && p - c >= 1 && wanted(p - c, 0)) groups.front().push_back({p - c, 0, p, by_rank(p - c, 0)});
        for (int a = 1; n >= 3 && orders.has3(p) && a < p - c; ++a)
            for (int b : {p - c - a, -(p - c - a)}) {
                if (!wanted(a, std::abs(b))) continue;
                const Mix m{a, b, p, by_rank(a, std::abs(b))};
                if (used > 0 && used + mix_size(m, n) > budget) {
                    groups.emplace_back();
                    used = 0;
                }
                groups.back().push_back(m);
                used += mix_size(m, n);
            }
    }
    if (groups.front().empty()) groups.erase(groups.begin());
    return groups;
}

// The coefficient form writes each product once, where the rank form may
// write it with any of its transmitters as the lead: at the orders 2, 3
// and 5 it sorts about half as many entries and sweeps half as far.  But
// its windows are set by the site's widest transmitter, not the product's,
// so it is taken while that widens the mean window by half at most: always
// when the transmitters' bandwidths are alike, or not given.
bool coefficient_form_pays(const Tables& t, Orders orders) {
    int top = 0;
    for (int p = 2; p <= 9; ++p)
        if (orders.has(p)) top = p;
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    const double rx = mean(t.rbw), own = rx + top * mean(t.bw), widened = rx + top * t.bw_max;
    return widened <= 1.5 * own;
}

int scaled_pair_uses(const std::vector<std::vector<std::vector<Mix>>>& groups) {
    int uses = 0;
    for (const auto& of_c : groups) {
        std::vector<int> ks;
        for (const auto& g : of_c)
            for (const Mix& m : g)
                if (scaled_pair(m) && std::find(ks.begin(), ks.end(), m.a) == ks.end()) ks.push_back(m.a);
        uses += static_cast<int>(ks.size());
    }
    return uses;
}

bool two_tones_only(const std::vector<std::vector<Mix>>& groups) {
    for (const auto& g : groups)
        for (const Mix& m : g)
            if (m.b != 0) return false;
    return true;
}

}  // namespace scan::search
