// The panels' layout.  Every drawn or reached stretch (carriers with their
// bandwidth, windows, ranges, exclusions, guards, reach) is put on one line;
// where they overlap they are one run.  A cluster of runs is split at a gap
// when the gap is wider than a third of the cluster (so wider than half of
// what lies on both sides of it together) and wider than 2 % of the
// frequency at the gap, so that channels close together in one band are
// never torn apart.  The gap with the largest ratio to the rest of its
// cluster is cut first, up to max_panels panels.  An FM band and the
// aviation band just above it stay one panel; a UHF link far above them
// gets its own; a lone narrow receiver next to a wide band gets its own,
// wide enough to show where its products fall.  Views given replace the
// clusters.  The panels stand one under the other, each as tall as its
// labels make it.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "rf/svg.h"
#include "rf/svg/describe.h"
#include "rf/svg/labels.h"
#include "rf/svg/style.h"

namespace rf::svg {

namespace {

struct Span {
    double low, high;
};

std::vector<Span> stretches(const Spectrum& s) {
    std::vector<Span> v;
    for (const auto& c : s.carriers) v.push_back({c.freq - c.bandwidth / 2, c.freq + c.bandwidth / 2});
    for (const auto* list : {&s.windows, &s.ranges, &s.exclusions, &s.guards, &s.reach})
        for (const auto& b : *list) v.push_back({b.low, b.high});
    return v;
}

// Overlapping stretches joined, in frequency order.
std::vector<Span> runs_of(std::vector<Span> v) {
    std::sort(v.begin(), v.end(), [](const Span& a, const Span& b) { return a.low < b.low; });
    std::vector<Span> runs;
    for (const auto& x : v) {
        if (!runs.empty() && x.low <= runs.back().high) runs.back().high = std::max(runs.back().high, x.high);
        else runs.push_back(x);
    }
    return runs;
}

// The clusters as [first, last) ranges of runs, split by the rule above.
std::vector<std::pair<std::size_t, std::size_t>> clusters_of(const std::vector<Span>& runs) {
    std::vector<std::pair<std::size_t, std::size_t>> clusters;
    if (runs.empty()) return clusters;
    clusters.push_back({0, runs.size()});
    while (static_cast<int>(clusters.size()) < max_panels) {
        double best = 0;
        std::size_t best_cluster = 0, best_cut = 0;
        for (std::size_t c = 0; c < clusters.size(); ++c) {
            const auto [first, last] = clusters[c];
            const double width = runs[last - 1].high - runs[first].low;
            for (std::size_t i = first + 1; i < last; ++i) {
                const double gap = runs[i].low - runs[i - 1].high;
                const double rest = width - gap;
                const double at = std::abs(runs[i].low + runs[i - 1].high) / 2;
                if (gap * 2 <= rest || gap <= 0.02 * at) continue;
                const double ratio = rest > 0 ? gap / rest : std::numeric_limits<double>::infinity();
                if (ratio > best) best = ratio, best_cluster = c, best_cut = i;
            }
        }
        if (best == 0) break;
        const auto [first, last] = clusters[best_cluster];
        clusters[best_cluster] = {first, best_cut};
        clusters.insert(clusters.begin() + static_cast<std::ptrdiff_t>(best_cluster) + 1, {best_cut, last});
    }
    return clusters;
}

// The frequencies a cluster is shown over: at least 0.2 % of its
// frequency wide, with 4 % to spare on either side.
Span view_of(double low, double high) {
    const double centre = (low + high) / 2;
    double shown = std::max({high - low, 2e-3 * std::abs(centre), 1e-9});
    if (centre == 0 && high == low) shown = 1;
    const double pad = 0.04 * shown;
    return {centre - shown / 2 - pad, centre + shown / 2 + pad};
}

int header_height(const Spectrum& s) {
    return 12 + (s.title.empty() ? 0 : title_height) + note_height * static_cast<int>(s.notes.size()) +
           legend_row * legend_of(s).rows + 10;
}

}  // namespace

Layout lay_out(const Spectrum& described) {
    Spectrum s = described;
    check_spectrum(s);
    Layout layout;
    layout.width = picture_width;
    const auto runs = runs_of(stretches(s));
    int y = header_height(s);
    std::vector<Span> views;
    for (const auto& v : s.views) views.push_back({v.low, v.high});
    if (views.empty())
        for (const auto& [first, last] : clusters_of(runs)) views.push_back(view_of(runs[first].low, runs[last - 1].high));
    for (const Span& view : views) {
        Panel p;
        p.low = view.low;
        p.high = view.high;
        p.x0 = margin_left;
        p.columns = plot_columns;
        const Labels above = carrier_labels(s, p);
        p.label_top = y;
        p.strip_top = s.upright_labels ? y + upright_height(s, p) + 4
                                       : y + label_row * above.rows + 4 + (above.rows == 0 && above.dropped ? 10 : 0);
        p.strip_bottom = p.strip_top + strip_height;
        p.plot_top = p.strip_bottom + 3;
        p.plot_bottom = p.plot_top + plot_height;
        p.axis_y = p.plot_bottom;
        const Labels below = band_labels(s, p);
        y = p.axis_y + 18 + label_row * below.rows + (below.rows ? 2 : 0) + (below.dropped ? 12 : 0) + panel_gap;
        layout.panels.push_back(p);
    }
    layout.height = y + footer_height;
    // The pictures' bins, and the zoomed panels that a plan adds to an
    // overview, count on no more panels than this.
    assert(layout.panels.size() <= static_cast<std::size_t>(max_panels));
    return layout;
}

}  // namespace rf::svg
