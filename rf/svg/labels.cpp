// The labels' rows: each label centred on its anchor where it fits, in the
// first row where it meets no label and no leader line from a label of a
// row above, and whose own leader crosses no label below it; and the
// legend's items in lines across the picture.
#include "rf/svg/labels.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "rf/format.h"
#include "rf/svg/style.h"

namespace rf::svg {

namespace {

std::vector<Placed> place_labels(std::vector<std::pair<double, std::string>> wanted, double lo_x, double hi_x,
                                 int rows, int& dropped) {
    std::stable_sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Placed> placed;
    dropped = 0;
    for (auto& [x, text] : wanted) {
        if (text.empty()) continue;
        const double w = text_width(text, label_font);
        double left = std::clamp(x - w / 2, lo_x, std::max(lo_x, hi_x - w));
        const double right = left + w;
        int chosen = -1;
        for (int r = 0; r < rows && chosen < 0; ++r) {
            bool ok = true;
            for (const auto& p : placed) {
                if (p.row == r && left < p.right + 6 && p.left < right + 6) ok = false;
                if (p.row < r && x > p.left - 3 && x < p.right + 3) ok = false;  // my leader through it
                if (p.row > r && p.anchor > left - 3 && p.anchor < right + 3) ok = false;  // its leader through me
                if (!ok) break;
            }
            if (ok) chosen = r;
        }
        if (chosen < 0) {
            ++dropped;
            continue;
        }
        placed.push_back({std::move(text), x, left, right, chosen});
    }
    // Where fewer than one in five fit, the few would be chance picks from
    // a crowd too dense to tell apart: none is drawn, and the count says so.
    if (placed.size() * 4 < static_cast<std::size_t>(dropped)) {
        dropped += static_cast<int>(placed.size());
        placed.clear();
    }
    return placed;
}

Labels labels_of(std::vector<std::pair<double, std::string>> wanted, const Panel& p, int rows) {
    Labels l;
    l.placed = place_labels(std::move(wanted), p.x0, p.x0 + p.columns, rows, l.dropped);
    for (const auto& x : l.placed) l.rows = std::max(l.rows, x.row + 1);
    return l;
}

// Room that a class's count may take in the legend, whatever it becomes.
constexpr const char* count_room = " (88,888,888,888)";

}  // namespace

double text_width(std::string_view s, double font) {
    double w = 0;
    for (unsigned char c : s) {
        if (c < 0x80) w += 0.62;
        else if (!utf8_tail(c)) w += 1.0;
    }
    return w * font;
}

Labels carrier_labels(const Spectrum& s, const Panel& p) {
    std::vector<std::pair<double, std::string>> wanted;
    for (const auto& c : s.carriers)
        if (!c.label.empty() && c.freq >= p.low && c.freq <= p.high)
            wanted.push_back({p.x_of(c.freq), cut_text(c.label, label_chars)});
    return labels_of(std::move(wanted), p, max_label_rows);
}

std::vector<Upright> upright_labels(const Spectrum& s, const Panel& p, int& dropped) {
    std::vector<Upright> out;
    for (const auto& c : s.carriers)
        if (!c.label.empty() && c.freq >= p.low && c.freq <= p.high)
            out.push_back({p.x_of(c.freq), p.x_of(c.freq), cut_text(c.label, upright_label_chars)});
    std::stable_sort(out.begin(), out.end(), [](const Upright& a, const Upright& b) { return a.anchor < b.anchor; });
    const auto fits = static_cast<std::size_t>(p.columns / upright_pitch);
    dropped = out.size() > fits ? static_cast<int>(out.size() - fits) : 0;
    if (out.size() > fits) out.resize(fits);
    // Each as near its anchor as the one before it lets it be, then each
    // back from the one after it where they crowd the right edge.
    const double left = p.x0 + 6, right = p.x0 + p.columns - 6;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].x = std::max(i ? out[i - 1].x + upright_pitch : left, out[i].anchor);
    for (std::size_t i = out.size(); i-- > 0;)
        out[i].x = std::min(out[i].x, i + 1 < out.size() ? out[i + 1].x - upright_pitch : right);
    return out;
}

int upright_height(const Spectrum& s, const Panel& p) {
    int dropped = 0;
    double most = 0;
    for (const auto& l : upright_labels(s, p, dropped)) most = std::max(most, text_width(l.text, label_font));
    return most > 0 ? static_cast<int>(std::ceil(most)) + 16 : (dropped ? 10 : 0);
}

Labels band_labels(const Spectrum& s, const Panel& p) {
    std::vector<std::pair<double, std::string>> wanted;
    for (const auto* list : {&s.windows, &s.ranges, &s.exclusions})
        for (const auto& b : *list)
            if (!b.label.empty() && b.high >= p.low && b.low <= p.high)
                wanted.push_back({p.x_of((std::max(b.low, p.low) + std::min(b.high, p.high)) / 2),
                                  cut_text(b.label, label_chars)});
    return labels_of(std::move(wanted), p, band_label_rows);
}

Legend legend_of(const Spectrum& s) {
    Legend lg;
    int x = margin_left, row = 0;
    auto add = [&](std::string colour, std::string text, bool reserve_count) {
        const double room = 14 + 6 + text_width(reserve_count ? text + count_room : text, label_font) + 18;
        if (x + room > picture_width - margin_right && x > margin_left) x = margin_left, ++row;
        lg.items.push_back({std::move(colour), std::move(text), x, row});
        x += static_cast<int>(std::ceil(room));
    };
    for (const auto& c : s.classes) add(c.colour, cut_text(c.label, legend_chars), true);
    if (!s.stand_out_label.empty()) add(stand_out_colour, cut_text(s.stand_out_label, legend_chars), false);
    if (s.groups.empty()) {
        if (!s.carriers.empty()) add(group_palette[0], cut_text(s.carriers_label, legend_chars), false);
    } else {
        for (const auto& g : s.groups) add(g.colour, cut_text(g.label, legend_chars), false);
    }
    if (std::any_of(s.carriers.begin(), s.carriers.end(), [](const Carrier& c) { return c.fixed; }))
        add(fixed_colour, "fixed", false);
    if (!s.windows.empty()) add(window_fill, "receiver windows", false);
    if (!s.ranges.empty()) add(range_fill, "ranges", false);
    if (!s.exclusions.empty()) add("", "excluded", false);
    if (!s.guards.empty()) add(tint(group_colour(s, 0), 0.75), "guards", false);
    if (!s.trace.empty()) add(trace_colour, cut_text(s.trace_label, legend_chars), false);
    lg.rows = lg.items.empty() ? 0 : row + 1;
    return lg;
}

}  // namespace rf::svg
