// The mechanisms besides intermodulation.  Most of them ask which of one set
// of frequency spans (transmitters, their harmonics, oscillators) overlap
// which of another (receiver or response windows): both sorted by their low
// ends, each overlapping pair is met once, from the one whose low end lies
// in the other, in (n + m) log(n + m) plus the pairs.  The windows are
// widened by a little more than the rounding slack of the window rule, and
// each pair met is then tested by the rule itself (rf/products.h), so the
// findings are exactly the rule's.
#include "scan/mechanisms.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

namespace scan {

namespace {

struct Span {
    double lo, hi;
    std::uint32_t id;
};

// f(a.id, b.id) for each pair of overlapping closed spans, once: those where
// a's low end lies in b, then those where b's lies in a, strictly above a's.
template <class F>
void each_overlap(std::vector<Span> a, std::vector<Span> b, const F& f) {
    auto by_lo = [](const Span& x, const Span& y) { return x.lo < y.lo; };
    std::sort(a.begin(), a.end(), by_lo);
    std::sort(b.begin(), b.end(), by_lo);
    for (const Span& y : b) {
        auto it = std::lower_bound(a.begin(), a.end(), y.lo, [](const Span& x, double v) { return x.lo < v; });
        for (; it != a.end() && it->lo <= y.hi; ++it) f(it->id, y.id);
    }
    for (const Span& x : a) {
        auto it = std::upper_bound(b.begin(), b.end(), x.lo, [](double v, const Span& y) { return v < y.lo; });
        for (; it != b.end() && it->lo <= x.hi; ++it) f(x.id, it->id);
    }
}

// More than the window rule's rounding allowance for a window of half
// width `half` at `centre`, so that the spans never miss a pair the rule
// takes.
double margin(double centre, double half) { return 4e-9 * (std::abs(centre) + half) + 1e-300; }

double widest_tx(const Site& site) {
    double w = 0;
    for (const auto& t : site.tx) w = std::max(w, t.bandwidth);
    return w;
}

// A window as a span: its own half width, and the rounding margin of the
// window for signals up to `tx_bw` wide at `order`.  The signals' spans
// carry their own half widths.
Span window_span(double centre, double bandwidth, double tx_bw, int order, std::uint32_t id) {
    const double half = bandwidth / 2;
    const double m = margin(centre, half + order * tx_bw / 2);
    return {centre - half - m, centre + half + m, id};
}

std::uint32_t u32(std::size_t i) { return static_cast<std::uint32_t>(i); }

// The conversions of one receiver, stage by stage: f(stage, oscillator,
// image, half-IF response), the responses' offsets from the stage's input
// turned back to the receiver's frequency (over by each high-side stage
// before).
template <class F>
void each_stage(const Station& r, const F& f) {
    double input = r.freq, turn = 1;
    int stage = 1;
    for (const auto& c : r.conversions) {
        const double toward = c.high_side ? 1 : -1;  // where the oscillator is
        const double lo = input + toward * c.if_freq;
        f(stage, lo, r.freq + turn * toward * 2 * c.if_freq, r.freq + turn * toward * c.if_freq / 2);
        if (c.high_side) turn = -turn;
        input = c.if_freq;
        ++stage;
    }
}

}  // namespace

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::im: return "im";
        case Kind::harmonic: return "harmonic";
        case Kind::image: return "image";
        case Kind::half_if: return "half-if";
        case Kind::lo: return "lo";
        case Kind::if_spacing: return "if-spacing";
        case Kind::spacing: return "spacing";
        case Kind::tx_noise: return "tx-noise";
        case Kind::blocking: return "blocking";
        case Kind::overload: return "overload";
    }
    return "?";
}

int highest_order(Orders orders) {
    for (int p = 9; p >= 2; --p)
        if (orders.has(p)) return p;
    return 0;
}

void find_harmonics(const Site& site, int highest, const FindingSink& sink) {
    if (highest < 2 || site.tx.empty() || site.rx.empty()) return;
    highest = std::min(highest, 9);
    std::vector<Span> harmonics, windows;
    for (std::size_t t = 0; t < site.tx.size(); ++t)
        for (int k = 2; k <= highest; ++k) {
            const double f = double(k) * site.tx[t].freq, half = k * site.tx[t].bandwidth / 2;
            harmonics.push_back({f - half, f + half, u32(t * 16 + k)});
        }
    const double bw = widest_tx(site);
    for (std::size_t r = 0; r < site.rx.size(); ++r)
        windows.push_back(window_span(site.rx[r].freq, site.rx[r].bandwidth, bw, highest, u32(r)));
    each_overlap(std::move(harmonics), std::move(windows), [&](std::uint32_t h, std::uint32_t r) {
        const Station &t = site.tx[h / 16], &rx = site.rx[r];
        const int k = int(h % 16);
        const double f = double(k) * t.freq;
        if (!in_window(f, rx.freq, window_slack(rx.freq, rx.bandwidth, t.bandwidth, k))) return;
        Finding out;
        out.kind = Kind::harmonic;
        out.freq = f;
        out.offset = f - rx.freq;
        out.rx = r;
        out.tx[0] = h / 16;
        out.order = static_cast<std::uint8_t>(k);
        out.self = same_station(t, rx);
        sink(out);
    });
}

std::vector<ResponseWindow> response_windows(const Site& site) {
    std::vector<ResponseWindow> out;
    for (std::size_t r = 0; r < site.rx.size(); ++r) {
        const Station& rx = site.rx[r];
        each_stage(rx, [&](int stage, double, double image, double half_if) {
            const auto s = static_cast<std::uint8_t>(stage);
            if (image != 0) out.push_back({std::abs(image), rx.bandwidth, u32(r), Kind::image, s});
            if (half_if != 0) out.push_back({std::abs(half_if), rx.bandwidth / 2, u32(r), Kind::half_if, s});
        });
    }
    return out;
}

std::vector<Oscillator> oscillators(const Site& site) {
    std::vector<Oscillator> out;
    for (std::size_t r = 0; r < site.rx.size(); ++r)
        each_stage(site.rx[r], [&](int stage, double lo, double, double) {
            out.push_back({lo, u32(r), static_cast<std::uint8_t>(stage)});
        });
    return out;
}

void find_responses(const Site& site, const FindingSink& sink) {
    const auto windows = response_windows(site);
    if (windows.empty() || site.tx.empty()) return;
    std::vector<Span> carriers, spans;
    for (std::size_t t = 0; t < site.tx.size(); ++t) {
        const double f = site.tx[t].freq, half = site.tx[t].bandwidth / 2;
        carriers.push_back({f - half, f + half, u32(t)});
    }
    const double bw = widest_tx(site);
    for (std::size_t w = 0; w < windows.size(); ++w)
        spans.push_back(window_span(windows[w].freq, windows[w].bandwidth, bw, 1, u32(w)));
    each_overlap(std::move(carriers), std::move(spans), [&](std::uint32_t t, std::uint32_t w) {
        const ResponseWindow& win = windows[w];
        const Station& tx = site.tx[t];
        if (!in_window(tx.freq, win.freq, window_slack(win.freq, win.bandwidth, tx.bandwidth, 1))) return;
        Finding out;
        out.kind = win.kind;
        out.freq = tx.freq;
        out.offset = tx.freq - win.freq;
        out.rx = win.rx;
        out.tx[0] = t;
        out.stage = win.stage;
        out.self = same_station(tx, site.rx[win.rx]);
        sink(out);
    });
}

void find_oscillators(const Site& site, const FindingSink& sink) {
    const auto los = oscillators(site);
    if (los.empty()) return;
    std::vector<Span> points, windows;
    for (std::size_t o = 0; o < los.size(); ++o) points.push_back({los[o].freq, los[o].freq, u32(o)});
    for (std::size_t r = 0; r < site.rx.size(); ++r)
        windows.push_back(window_span(site.rx[r].freq, site.rx[r].bandwidth, 0, 1, u32(r)));
    each_overlap(std::move(points), std::move(windows), [&](std::uint32_t o, std::uint32_t r) {
        const Oscillator& lo = los[o];
        const Station& rx = site.rx[r];
        if (lo.rx == r || !in_window(lo.freq, rx.freq, window_slack(rx.freq, rx.bandwidth, 0, 1))) return;
        Finding out;
        out.kind = Kind::lo;
        out.freq = lo.freq;
        out.offset = lo.freq - rx.freq;
        out.rx = r;
        out.source = lo.rx;
        out.stage = lo.stage;
        sink(out);
    });
}

namespace {

// One receiver's IF passband at one stage.
struct Passband {
    double if_freq, bandwidth;
    std::uint32_t rx;
    std::uint8_t stage;
};

// The IF passbands grouped by IF, each group widest first: a difference
// that misses a receiver's passband misses every narrower one's.
std::vector<Passband> if_passbands(const Site& site) {
    std::vector<Passband> bands;
    for (std::size_t r = 0; r < site.rx.size(); ++r) {
        int stage = 1;
        for (const auto& c : site.rx[r].conversions)
            bands.push_back({c.if_freq, site.rx[r].bandwidth, u32(r), static_cast<std::uint8_t>(stage++)});
    }
    std::sort(bands.begin(), bands.end(), [](const Passband& a, const Passband& b) {
        return std::tie(a.if_freq, b.bandwidth, a.rx, a.stage) < std::tie(b.if_freq, a.bandwidth, b.rx, b.stage);
    });
    return bands;
}

// The transmitters in order of frequency (ties in input order): their
// indices, and their frequencies in that order.
void tx_by_frequency(const Site& site, std::vector<std::uint32_t>& by_freq, std::vector<double>& f) {
    by_freq.resize(site.tx.size());
    for (std::size_t i = 0; i < by_freq.size(); ++i) by_freq[i] = u32(i);
    std::stable_sort(by_freq.begin(), by_freq.end(),
                     [&](auto a, auto b) { return site.tx[a].freq < site.tx[b].freq; });
    f.resize(by_freq.size());
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = site.tx[by_freq[i]].freq;
}

// The differences of two transmitters' frequencies in the IF passbands.
// The groups of equal IF, each with the differences it can take (its
// widest receiver, the site's widest transmitters), are merged where those
// overlap into clusters: one sweep over the pairs for each cluster.
class IfSpacing {
public:
    IfSpacing(const Site& site, const FindingSink& sink) : site_(site), sink_(sink), bands_(if_passbands(site)) {
        if (bands_.empty() || site.tx.size() < 2) return;
        tx_by_frequency(site, by_freq_, f_);
        const double bw = widest_tx(site);
        for (std::size_t g = 0; g < bands_.size();) {
            std::size_t end = g;
            while (end < bands_.size() && bands_[end].if_freq == bands_[g].if_freq) ++end;
            const Span reach = window_span(bands_[g].if_freq, bands_[g].bandwidth, bw, 2, 0);
            groups_.push_back({g, end, reach.lo - bw, reach.hi + bw});  // the pair's two bandwidths, at most
            g = end;
        }
    }

    void find() {
        for (std::size_t c = 0; c < groups_.size();) {
            std::size_t end = c + 1;
            double hi = groups_[c].hi;
            while (end < groups_.size() && groups_[end].lo <= hi) hi = std::max(hi, groups_[end++].hi);
            sweep_cluster(c, end, hi);
            c = end;
        }
    }

private:
    struct Group {
        std::size_t first, end;  // in bands_
        double lo, hi;
    };

    // The groups [c, end), whose differences reach up to hi.
    void sweep_cluster(std::size_t c, std::size_t end, double hi) {
        double lo = groups_[c].lo, reach = 0;
        // (A cluster's groups need not come in the order of their low ends:
        // a wide one may reach below a narrow one before it.)
        for (std::size_t g = c; g < end; ++g) lo = std::min(lo, groups_[g].lo);
        for (std::size_t g = c; g < end; ++g)
            reach = std::max(reach, std::max(groups_[g].hi - bands_[groups_[g].first].if_freq,
                                             bands_[groups_[g].first].if_freq - groups_[g].lo));
        // For each lower transmitter i, the higher ones j with f[j] − f[i]
        // in [lo, hi]: both ends move up with i.  A difference d can fall in
        // the groups whose IF is within `reach` of it.
        std::size_t first = 0, last = 0;
        for (std::size_t i = 0; i < f_.size(); ++i) {
            first = std::max(first, i + 1);
            while (first < f_.size() && f_[first] - f_[i] < lo) ++first;
            last = std::max(last, first);
            while (last < f_.size() && f_[last] - f_[i] <= hi) ++last;
            for (std::size_t j = first; j < last; ++j) {
                const double d = f_[j] - f_[i];
                if (end - c == 1) {
                    emit(groups_[c], i, j);
                    continue;
                }
                const auto cluster_end = groups_.begin() + std::ptrdiff_t(end);
                auto g = std::lower_bound(groups_.begin() + std::ptrdiff_t(c), cluster_end, d - reach,
                                          [&](const Group& x, double v) { return bands_[x.first].if_freq < v; });
                for (; g != cluster_end && bands_[g->first].if_freq <= d + reach; ++g)
                    if (g->lo <= d && d <= g->hi) emit(*g, i, j);
            }
        }
    }

    // f[j] − f[i] in the passbands of group g, widest first, until one misses.
    void emit(const Group& g, std::size_t i, std::size_t j) const {
        const Station &a = site_.tx[by_freq_[j]], &b = site_.tx[by_freq_[i]];
        const double d = a.freq - b.freq, centre = bands_[g.first].if_freq;
        const double tx_bw = std::max(a.bandwidth, b.bandwidth);
        for (std::size_t k = g.first; k < g.end; ++k) {
            const Passband& p = bands_[k];
            if (!in_window(d, centre, window_slack(centre, p.bandwidth, tx_bw, 2))) break;
            Finding out;
            out.kind = Kind::if_spacing;
            out.freq = d;
            out.offset = d - centre;
            out.rx = p.rx;
            out.tx[0] = by_freq_[j];
            out.tx[1] = by_freq_[i];
            out.stage = p.stage;
            out.self = same_station(a, site_.rx[p.rx]) || same_station(b, site_.rx[p.rx]);
            sink_(out);
        }
    }

    const Site& site_;
    const FindingSink& sink_;
    std::vector<Passband> bands_;
    std::vector<std::uint32_t> by_freq_;
    std::vector<double> f_;
    std::vector<Group> groups_;
};

bool closer_than(double a, double b, double spacing) {
    return std::abs(a - b) + 1e-9 * (std::max(std::abs(a), std::abs(b)) + spacing) < spacing;
}

}  // namespace

void find_if_spacing(const Site& site, const FindingSink& sink) { IfSpacing(site, sink).find(); }

void find_spacing(const Site& site, double spacing, const FindingSink& sink) {
    if (!(spacing > 0) || site.tx.empty()) return;
    std::vector<std::uint32_t> by_freq;
    std::vector<double> f;
    tx_by_frequency(site, by_freq, f);
    for (std::size_t i = 0; i < f.size(); ++i)
        for (std::size_t j = i + 1; j < f.size() && f[j] - f[i] < spacing; ++j) {
            if (!closer_than(f[j], f[i], spacing)) continue;
            Finding out;
            out.kind = Kind::spacing;
            out.freq = f[j];
            out.offset = f[j] - f[i];
            out.tx[0] = by_freq[j];
            out.tx[1] = by_freq[i];
            sink(out);
        }
    std::vector<int> tx_ids;
    for (const auto& t : site.tx)
        if (t.id >= 0) tx_ids.push_back(t.id);
    std::sort(tx_ids.begin(), tx_ids.end());
    for (std::size_t r = 0; r < site.rx.size(); ++r) {
        const Station& rx = site.rx[r];
        if (rx.id >= 0 && std::binary_search(tx_ids.begin(), tx_ids.end(), rx.id)) continue;
        auto i = std::upper_bound(f.begin(), f.end(), rx.freq - spacing) - f.begin();
        for (; i < std::ptrdiff_t(f.size()) && f[i] < rx.freq + spacing; ++i) {
            if (!closer_than(f[i], rx.freq, spacing)) continue;
            Finding out;
            out.kind = Kind::spacing;
            out.freq = f[i];
            out.offset = f[i] - rx.freq;
            out.tx[0] = by_freq[i];
            out.rx = u32(r);
            sink(out);
        }
    }
}

void find_mechanisms(const Site& site, const Mechanisms& which, const FindingSink& sink) {
    find_harmonics(site, which.highest_order, sink);
    find_responses(site, sink);
    find_oscillators(site, sink);
    find_if_spacing(site, sink);
    if (which.min_spacing) find_spacing(site, *which.min_spacing, sink);
}

std::vector<Finding> find_mechanisms(const Site& site, const Mechanisms& which) {
    std::vector<Finding> out;
    find_mechanisms(site, which, [&](const Finding& f) { out.push_back(f); });
    return out;
}

bool is_self(const Site& site, const Hit& hit) {
    for (int t = 0; t < hit.terms; ++t)
        if (same_station(site.tx[hit.tx[t]], site.rx[hit.rx])) return true;
    return false;
}

Site with_transmitters_as_receivers(const Site& site) {
    Site out = site;
    int next = 0;
    for (const auto* list : {&out.tx, &out.rx})
        for (const auto& s : *list) next = std::max(next, s.id + 1);
    for (auto* list : {&out.tx, &out.rx})
        for (auto& s : *list)
            if (s.id < 0) s.id = next++;
    std::vector<int> rx_ids;
    for (const auto& r : out.rx) rx_ids.push_back(r.id);
    std::sort(rx_ids.begin(), rx_ids.end());
    std::size_t adding = 0;
    for (const auto& t : out.tx) adding += !std::binary_search(rx_ids.begin(), rx_ids.end(), t.id);
    if (out.rx.size() + adding > max_stations)
        throw std::length_error(std::to_string(out.rx.size() + adding) + " receivers with every transmitter, more than " +
                                std::to_string(max_stations));
    for (const auto& t : out.tx)
        if (!std::binary_search(rx_ids.begin(), rx_ids.end(), t.id)) {
            out.rx.push_back(t);
            out.rx.back().conversions.clear();
        }
    if (adding) out.rx_decimals = std::max(out.rx_decimals, out.tx_decimals);
    return out;
}

Site response_site(const Site& site, std::span<const ResponseWindow> windows) {
    if (windows.size() > max_stations)
        throw std::length_error(std::to_string(windows.size()) + " response windows at once, more than " +
                                std::to_string(max_stations));
    Site out;
    out.tx = site.tx;
    out.tx_decimals = site.tx_decimals;
    out.if_decimals = site.if_decimals;
    out.rx_decimals = std::max(site.rx_decimals, site.if_decimals + 1);  // IF/2 may take one more
    out.rx.reserve(windows.size());
    for (const auto& w : windows) {
        const Station& r = site.rx[w.rx];
        out.rx.push_back({r.name, w.freq, w.bandwidth, r.line, r.id});
    }
    return out;
}

std::string finding_source(const Site& site, const Finding& f, bool ascii) {
    const char* times = ascii ? "*" : "\u00b7";
    const char* minus = ascii ? " - " : " \u2212 ";
    switch (f.kind) {
        case Kind::harmonic: return std::to_string(f.order) + times + site.tx[f.tx[0]].name;
        case Kind::lo: return "LO" + std::to_string(f.stage) + " " + site.rx[f.source].name;
        case Kind::if_spacing: return site.tx[f.tx[0]].name + minus + site.tx[f.tx[1]].name;
        case Kind::overload: return "input";  // every carrier at the receiver's input together
        default: return f.tx[0] == no_station ? std::string() : site.tx[f.tx[0]].name;
    }
}

void sort_findings(const Site& site, std::vector<Finding>& findings) {
    const auto rank = receiver_ranks(site);
    auto key = [&](const Finding& f) {
        const std::uint64_t r = f.rx != no_station ? rank[f.rx] : (std::uint64_t{1} << 32) + f.tx[1];
        return std::make_tuple(r, f.kind, f.order, f.stage, std::abs(f.offset), f.offset, f.tx[0], f.tx[1], f.source);
    };
    std::stable_sort(findings.begin(), findings.end(),
                     [&](const Finding& a, const Finding& b) { return key(a) < key(b); });
}

}  // namespace scan
