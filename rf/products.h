// The product rules that every program applies alike: which orders are
// wanted, and when a product falls into a receiver's window.
#pragma once

#include <cmath>

namespace rf {

// The wanted orders, 2 to 9, as bits: bit p stands for order p.  mask
// holds the two-transmitter products' orders; mask3 the three-transmitter
// products' when they differ, same_orders when they are the same.
struct Orders {
    static constexpr unsigned same_orders = ~0u;
    unsigned mask = 1u << 2 | 1u << 3 | 1u << 5;  // the calculator's orders
    unsigned mask3 = same_orders;
    unsigned three_mask() const { return mask3 == same_orders ? mask : mask3; }
    bool has2(int p) const { return p >= 2 && p <= 9 && (mask >> p & 1u) != 0; }
    bool has3(int p) const { return p >= 2 && p <= 9 && (three_mask() >> p & 1u) != 0; }
    // Either kind of product at order p.
    bool has(int p) const { return has2(p) || has3(p); }
    bool split() const { return three_mask() != mask; }
    // The same orders but p alone.
    Orders only(int p) const {
        const unsigned bit = p >= 2 && p <= 9 ? 1u << p : 0u;
        return Orders{mask & bit, split() ? three_mask() & bit : same_orders};
    }
};

// The receiver window: a product P hits when ||P| - R| is at most half of
// the receiver bandwidth plus order times the widest bandwidth among the
// transmitters taking part.  The limit itself is a hit, and 1e-9 of the
// magnitude is allowed for the rounding of decimal input.
inline double window_slack(double rx_freq, double rx_bw, double tx_bw, int order) {
    double limit = (rx_bw + order * tx_bw) / 2;
    return limit + 1e-9 * (rx_freq + limit);
}
inline bool in_window(double product, double rx_freq, double slack) {
    return std::abs(std::abs(product) - rx_freq) <= slack;
}

// The signed sum of a product's terms, k[i]·f(i) for i = 0, 1 (and 2 when
// `terms` is 3), added in that order: where two places must agree on a
// product to the last bit (the search tests a product and the report
// prints it, the count tests it as the search does), both sum it here,
// from the same terms in the same order, in code built without fused
// multiply-adds (-ffp-contract=off).  freq_of(i) is f(i).
template <class Coefficient, class FreqOf>
inline double product_sum(int terms, const Coefficient* k, const FreqOf& freq_of) {
    double p = double(k[0]) * freq_of(0) + double(k[1]) * freq_of(1);
    if (terms == 3) p = p + double(k[2]) * freq_of(2);
    return p;
}

// A product at frequency 0 is a DC term, not a signal, and never a hit:
// also when it is 0 only within the 1e-9 slack of the receiver window
// that it falls in, the rounding of decimal input.  The slack depends on
// the receiver alone, so that a count can leave the interval out.
inline bool is_dc(double product, double rx_freq, double rx_bw, double tx_bw, int order) {
    const double limit = (rx_bw + order * tx_bw) / 2;
    return std::abs(product) <= 1e-9 * (rx_freq + limit);
}

}  // namespace rf
