// The plan's picture: its description, the products of the set and the
// guards they fall into.
#include "rf/plan_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rf::svg {

Spectrum plan_spectrum(const PlanDrawing& plan) {
    Spectrum s;
    s.title = plan.title;
    s.notes = plan.notes;
    s.unit = plan.unit;
    s.groups = plan.groups;
    s.ranges = plan.ranges;
    s.exclusions = plan.exclusions;
    s.carriers_label = "channels";
    for (const auto& c : plan.channels) {
        s.carriers.push_back({c.freq, c.bandwidth, c.label, c.group, false});
        if (c.guard > 0) s.guards.push_back({c.freq - c.guard, c.freq + c.guard, "", c.group});
    }
    if (plan.fixed) add_site(s, *plan.fixed, plan.orders, true);
    add_order_classes(s, plan.orders);
    s.stand_out_label = "inside a guard";
    return s;
}

void for_each_product(const std::vector<double>& f, Orders orders,
                      const std::function<void(double, int, const std::array<int, 3>&)>& take) {
    const int n = static_cast<int>(f.size());
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        // Two tones: m > 0 (the sign of the whole does not matter), n != 0.
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                for (int m = 1; m < p; ++m)
                    for (int sign : {1, -1}) {
                        const int k = sign * (p - m);
                        take(std::abs(m * f[a] + k * f[b]), p, {a, b, -1});
                    }
        // Three tones: the first coefficient positive, the others of either sign.
        if (p < 3) continue;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                for (int c = b + 1; c < n; ++c)
                    for (int i = 1; i <= p - 2; ++i)
                        for (int j = 1; i + j <= p - 1; ++j) {
                            const int l = p - i - j;
                            for (int sb : {1, -1})
                                for (int sc : {1, -1})
                                    take(std::abs(i * f[a] + sb * j * f[b] + sc * l * f[c]), p, {a, b, c});
                        }
    }
}

Picture plan_picture(const PlanDrawing& plan) {
    Picture pic(plan_spectrum(plan));
    std::array<int, 10> cls;
    cls.fill(-1);
    for (int p = 2, k = 0; p <= 9; ++p)
        if (plan.orders.has(p)) cls[static_cast<std::size_t>(p)] = k++;
    // The carriers in products: the channels first, so that a parent's
    // index is its channel's; then the fixed transmitters.
    std::vector<double> freqs;
    for (const auto& c : plan.channels) freqs.push_back(c.freq);
    if (plan.fixed)
        for (const auto& t : plan.fixed->tx) freqs.push_back(t.freq);
    // The channels by frequency, to find the guards a product falls into.
    std::vector<int> by_freq(plan.channels.size());
    for (std::size_t i = 0; i < by_freq.size(); ++i) by_freq[i] = static_cast<int>(i);
    std::sort(by_freq.begin(), by_freq.end(),
              [&](int x, int y) { return plan.channels[x].freq < plan.channels[y].freq; });
    double widest = 0;
    for (const auto& c : plan.channels) widest = std::max(widest, c.guard);
    auto in_a_guard = [&](double product, const std::array<int, 3>& parents) {
        auto it = std::lower_bound(by_freq.begin(), by_freq.end(), product - widest,
                                   [&](int i, double v) { return plan.channels[i].freq < v; });
        for (; it != by_freq.end() && plan.channels[*it].freq <= product + widest; ++it) {
            const PlanChannel& c = plan.channels[*it];
            if (std::abs(product - c.freq) > c.guard) continue;
            if (std::find(parents.begin(), parents.end(), *it) == parents.end()) return true;
        }
        return false;
    };
    for_each_product(freqs, plan.orders, [&](double product, int order, const std::array<int, 3>& parents) {
        pic.add_mark(product, 0, cls[static_cast<std::size_t>(order)], in_a_guard(product, parents));
    });
    return pic;
}

}  // namespace rf::svg
