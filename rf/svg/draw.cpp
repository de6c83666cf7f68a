// A panel drawn from the back to the front: ranges, exclusions, windows and
// guards as bands, the heights' grid, the marks, the carriers' lines and
// bars, a measured trace, then the frame, the axes and the labels over
// everything.  What covers pixel
// columns (bands, bars, the red marks of what stands out) is gathered by
// column first and drawn as runs, so that a crowded panel costs a few
// rectangles, not one for each of its stations.
#include "rf/svg/draw.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "rf/format.h"
#include "rf/svg/labels.h"
#include "rf/svg/style.h"

namespace rf::svg {

namespace {

// The columns [first, last) that a stretch covers in a panel, at least one;
// nothing when it lies outside.
bool columns_of(const Panel& p, double low, double high, int min_width, int& first, int& last) {
    if (high < p.low || low > p.high) return false;
    // On a panel zoomed in on a few kHz a wide band's ends lie billions of
    // columns away, past what an int holds.  They are held to min_width + 1
    // columns beyond the panel's edges, which changes nothing: a band that
    // meets the panel and reaches past that spans more than min_width
    // columns, so it is not widened, and its cut end is the panel's edge
    // either way.
    const double room = min_width + 1.0;
    const double a = std::clamp(p.x_of(low) - p.x0, -room, p.columns + room);
    const double b = std::clamp(p.x_of(high) - p.x0, -room, p.columns + room);
    first = static_cast<int>(std::floor(a));
    last = static_cast<int>(std::ceil(b));
    if (last - first < min_width) {
        const double centre = (a + b) / 2;
        first = static_cast<int>(std::floor(centre - min_width / 2.0 + 0.5));
        last = first + min_width;
    }
    first = std::clamp(first, 0, p.columns);
    last = std::clamp(last, 0, p.columns);
    return last > first;  // then [first, last) indexes the panel's columns
}

// Runs of covered columns, drawn as rectangles from y to y + h.
void draw_coverage(Out& o, const Panel& p, const std::vector<std::uint8_t>& cover, int y, int h) {
    for (int c = 0; c < p.columns;) {
        if (!cover[static_cast<std::size_t>(c)]) {
            ++c;
            continue;
        }
        int e = c;
        while (e < p.columns && cover[static_cast<std::size_t>(e)]) ++e;
        rect(o, p.x0 + c, y, e - c, h);
        c = e;
    }
}

void draw_bands(Out& o, const Panel& p, const std::vector<const Band*>& bands, int y, int h) {
    if (bands.empty()) return;
    std::vector<std::uint8_t> cover(static_cast<std::size_t>(p.columns));
    for (const Band* b : bands) {
        int first, last;
        if (columns_of(p, b->low, b->high, 1, first, last)) std::fill(cover.begin() + first, cover.begin() + last, 1);
    }
    draw_coverage(o, p, cover, y, h);
}

// Bands, back to front: ranges, exclusions, windows, guards.
void draw_bands(Out& o, const Spectrum& s, const Panel& p) {
    auto in_view = [&](const std::vector<Band>& v, int group) {
        std::vector<const Band*> r;
        for (const auto& b : v)
            if (b.high >= p.low && b.low <= p.high && (group < 0 || b.group == group)) r.push_back(&b);
        return r;
    };
    o << "<g fill=\"" << range_fill << "\">";
    draw_bands(o, p, in_view(s.ranges, -1), p.plot_top, plot_height);
    o << "</g>\n<g fill=\"url(#hatch)\">";
    draw_bands(o, p, in_view(s.exclusions, -1), p.plot_top, plot_height);
    o << "</g>\n<g fill=\"" << window_fill << "\">";
    draw_bands(o, p, in_view(s.windows, -1), p.plot_top, plot_height);
    o << "</g>\n";
    for (std::size_t g = 0; g < std::max<std::size_t>(s.groups.size(), 1); ++g) {
        const auto v = in_view(s.guards, static_cast<int>(g));
        if (v.empty()) continue;
        o << "<g fill=\"" << tint(group_colour(s, g), 0.75) << "\">";
        draw_bands(o, p, v, p.plot_top, plot_height);
        o << "</g>\n";
    }
}

// Marks: in each column the classes from the highest bar to the lowest, so
// that every one shows; a bar as high as the one behind it (or nearly) is
// drawn a little lower, so that the one behind keeps a cap of up to
// cap_height in its colour.  The bins of one class at one place in that
// order and of one shade share a path, and neighbours of equal height one
// bar.  Columns holding a mark that stands out are marked red at the top.
void draw_marks(Out& o, const Spectrum& s, const Panel& p, std::span<const MarkBin* const> bins, const Scale& scale) {
    const std::size_t nclasses = s.classes.size();
    const bool levels = s.heights == Heights::level, pale_others = !s.stand_out_label.empty();
    using Key = std::tuple<std::size_t, std::size_t, bool>;  // place from the back, class, pale
    struct Run {
        int x = 0, w = 0, h = 0;
    };
    std::map<Key, std::string> paths;
    std::map<Key, Run> open;
    auto close = [&](const Key& key, Run& r) {
        if (r.w == 0) return;
        paths[key] += "M" + std::to_string(p.x0 + r.x * Panel::bin_width) + " " + std::to_string(p.plot_bottom) + "v-" +
                      std::to_string(r.h) + "h" + std::to_string(r.w * Panel::bin_width) + "v" + std::to_string(r.h) + "z";
        r.w = 0;
    };
    std::vector<std::uint8_t> rug(static_cast<std::size_t>(p.columns));
    std::vector<std::pair<int, std::size_t>> here;  // height, class
    for (int c = 0; c < p.bins(); ++c) {
        here.clear();
        for (std::size_t k = 0; k < nclasses; ++k) {
            if (!bins[k] || bins[k][c].count == 0) continue;
            const MarkBin& b = bins[k][c];
            here.push_back({scale.pixels(levels ? b.top : static_cast<double>(b.count)), k});
            if (b.stands_out) {
                assert((c + 1) * Panel::bin_width <= p.columns);  // the bins lie within the panel's columns
                std::fill_n(rug.begin() + c * Panel::bin_width, Panel::bin_width, 1);
            }
        }
        if (here.empty()) continue;
        // Ties: the lower class (the lower order, as a rule the stronger) in front.
        std::sort(here.begin(), here.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second > b.second;
        });
        const int cap = std::clamp(here[0].first / static_cast<int>(here.size()), 1, cap_height);
        for (std::size_t layer = 1; layer < here.size(); ++layer)
            here[layer].first = std::max(1, std::min(here[layer].first, here[layer - 1].first - cap));
        for (std::size_t layer = 0; layer < here.size(); ++layer) {
            const auto [h, k] = here[layer];
            const Key key{layer, k, pale_others && !bins[k][c].stands_out};
            Run& r = open[key];
            if (r.w > 0 && r.x + r.w == c && r.h == h) {
                ++r.w;
            } else {
                close(key, r);
                r = {c, 1, h};
            }
        }
    }
    for (auto& [key, r] : open) close(key, r);
    for (const auto& [key, d] : paths) {
        const auto& [layer, k, pale] = key;
        const double faint = s.carriers_over_marks ? 0.7 : 0.45;
        o << "<path fill=\"" << (pale ? tint(s.classes[k].colour, faint) : s.classes[k].colour) << "\" d=\"" << d << "\"/>\n";
    }
    o << "<g fill=\"" << stand_out_colour << "\">";
    draw_coverage(o, p, rug, p.plot_top, rug_height);
    o << "</g>\n";
}

// Carriers' bars, at least 2 pixels wide: each group, then the fixed ones
// over them.
void draw_carriers(Out& o, const Spectrum& s, const Panel& p) {
    const std::size_t ngroups = std::max<std::size_t>(s.groups.size(), 1);
    for (std::size_t g = 0; g <= ngroups; ++g) {
        const bool fixed = g == ngroups;
        std::vector<std::uint8_t> cover(static_cast<std::size_t>(p.columns));
        bool any = false;
        for (const auto& c : s.carriers) {
            if (c.fixed != fixed || (!fixed && static_cast<std::size_t>(c.group) != g)) continue;
            int first, last;
            if (!columns_of(p, c.freq - c.bandwidth / 2, c.freq + c.bandwidth / 2, 2, first, last)) continue;
            std::fill(cover.begin() + first, cover.begin() + last, 1);
            any = true;
        }
        if (!any) continue;
        o << "<g fill=\"" << (fixed ? std::string(fixed_colour) : group_colour(s, g)) << "\">";
        draw_coverage(o, p, cover, p.strip_top, strip_height);
        o << "</g>\n";
    }
}

// Each carrier as a line through the plot, over the marks: a channel stays
// in sight in a wall of products.
void draw_carrier_lines(Out& o, const Spectrum& s, const Panel& p) {
    const std::size_t ngroups = std::max<std::size_t>(s.groups.size(), 1);
    for (std::size_t g = 0; g <= ngroups; ++g) {
        const bool fixed = g == ngroups;
        std::string d;
        for (const auto& c : s.carriers) {
            if (c.fixed != fixed || (!fixed && static_cast<std::size_t>(c.group) != g)) continue;
            if (c.freq < p.low || c.freq > p.high) continue;
            d += "M" + fixed_text(std::round(p.x_of(c.freq)) + 0.5, 1) + " " + std::to_string(p.plot_top) + "V" +
                 std::to_string(p.plot_bottom);
        }
        if (d.empty()) continue;
        o << "<path d=\"" << d << "\" stroke=\"" << (fixed ? std::string(fixed_colour) : group_colour(s, g))
          << "\" stroke-width=\"1\" fill=\"none\"/>\n";
    }
}

// The measured trace over the marks: in each column the highest level of
// its points, as an analyser's peak detector shows it, and the threshold
// dashed with its level.
void draw_trace(Out& o, const Spectrum& s, const Panel& p) {
    if (s.trace.empty()) return;
    auto y_of = [&](double level) {
        const double t = std::clamp((level - s.trace_low) / (s.trace_high - s.trace_low), 0.0, 1.0);
        return p.plot_bottom - t * plot_height;
    };
    std::string d;
    int column = -1;
    double top = 0;
    auto flush = [&] {
        if (column < 0) return;
        d += (d.empty() ? "M" : "L") + std::to_string(p.x0 + column) + " " + fixed_text(y_of(top), 1);
    };
    for (const auto& [f, level] : s.trace) {
        if (f < p.low || f > p.high) continue;
        const int c = std::min(p.columns - 1, static_cast<int>((f - p.low) / (p.high - p.low) * p.columns));
        if (c == column) {
            top = std::max(top, level);
            continue;
        }
        flush();
        column = c;
        top = level;
    }
    flush();
    if (!d.empty())
        o << "<path d=\"" << d << "\" stroke=\"" << trace_colour << "\" stroke-width=\"1\" fill=\"none\"/>\n";
    if (!s.trace_threshold) return;
    const double y = std::round(y_of(*s.trace_threshold)) + 0.5;
    o << "<path d=\"M" << p.x0 << " " << y << "h" << p.columns << "\" stroke=\"" << trace_colour
      << "\" stroke-width=\"1\" stroke-dasharray=\"3 3\"/>\n";
    text(o, p.x0 + p.columns - 4, y - 3, fixed_text(*s.trace_threshold, 1) + " dBm", "end",
         "font-size=\"10\" fill=\"#2b2b2b\"");
}

// Grid lines under the marks at the heights' ticks.
void draw_grid(Out& o, const Panel& p, const HeightTicks& yticks) {
    o << "<g fill=\"" << grid_colour << "\">";
    for (const auto& [h, label] : yticks)
        if (h > 0 && h < plot_height) rect(o, p.x0, p.plot_bottom - h, p.columns, 1);
    o << "</g>\n";
}

// The frame, the threshold's line, and both axes with their units.
void draw_axes(Out& o, const Spectrum& s, const Panel& p, const Scale& scale,
               const HeightTicks& yticks) {
    const bool levels = s.heights == Heights::level;
    o << "<rect x=\"" << p.x0 - 0.5 << "\" y=\"" << p.plot_top - 0.5 << "\" width=\"" << p.columns + 1 << "\" height=\""
      << plot_height + 1 << "\" fill=\"none\" stroke=\"" << frame_colour << "\" stroke-width=\"1\"/>\n";
    if (levels && s.threshold) {
        const int h = scale.pixels(*s.threshold);
        o << "<path d=\"M" << p.x0 << " " << p.plot_bottom - h - 0.5 << "h" << p.columns << "\" stroke=\""
          << stand_out_colour << "\" stroke-width=\"1\" stroke-dasharray=\"6 4\"/>\n";
    }
    o << "<g font-size=\"10\" fill=\"" << soft_ink << "\">\n";
    for (const auto& [h, label] : yticks) {
        o << "<path d=\"M" << p.x0 - 4 << " " << p.plot_bottom - h - 0.5 << "h4\" stroke=\"" << frame_colour << "\"/>";
        text(o, p.x0 - 6, p.plot_bottom - h + 3, label, "end");
    }
    text(o, p.x0 - 6, p.plot_top - 10, levels ? (s.level_unit.empty() ? std::string("level") : s.level_unit) : "products",
         "end");
    const auto t = ticks_for(p.low, p.high, p.columns, tick_font);
    for (double k = std::ceil(p.low / t.step - 1e-9); k * t.step <= p.high + t.step * 1e-9; ++k) {
        const double f = k * t.step, x = std::round(p.x_of(f)) + 0.5;
        o << "<path d=\"M" << x << " " << p.axis_y << "v4\" stroke=\"" << frame_colour << "\"/>";
        text(o, x, p.axis_y + 14, fixed_text(f, t.decimals), "middle");
    }
    text(o, p.x0 - 6, p.axis_y + 14, s.unit.empty() ? "freq." : s.unit, "end");
    o << "</g>\n";
}

std::string not_shown(int n, const char* what) {
    return grouped(static_cast<std::uint64_t>(n)) + " " + what + (n == 1 ? "" : "s") + " not shown";
}

// Upright labels over their bars, each with its leader from the bar.
void draw_upright_labels(Out& o, const Spectrum& s, const Panel& p) {
    int dropped = 0;
    for (const auto& l : upright_labels(s, p, dropped)) {
        const double foot = p.strip_top - 2, bend = p.strip_top - 6, top = p.strip_top - 12;
        o << "<path d=\"M" << std::round(l.anchor) + 0.5 << " " << foot << "V" << bend << "L" << l.x << " " << top
          << "\" stroke=\"#999999\" stroke-width=\"1\" fill=\"none\"/>";
        const std::string at =
            "transform=\"translate(" + fixed_text(l.x + 4, 1) + " " + std::to_string(p.strip_top - 14) + ") rotate(-90)\"";
        text(o, 0, 0, l.text, nullptr, at.c_str());
    }
    if (dropped > 0)
        text(o, p.x0 + p.columns, p.label_top + 8, not_shown(dropped, "label"), "end", "font-size=\"10\" fill=\"#444444\"");
}

// Labels: the carriers' above their bars, the bands' under the axis, each
// with a leader line when it stands in a row of its own.
void draw_labels(Out& o, const Spectrum& s, const Panel& p) {
    const Labels above = s.upright_labels ? Labels{} : carrier_labels(s, p);
    o << "<g font-size=\"11\">\n";
    if (s.upright_labels) draw_upright_labels(o, s, p);
    for (const auto& l : above.placed) {
        const double base = p.strip_top - 4 - l.row * label_row;
        if (l.row > 0)
            o << "<path d=\"M" << std::round(l.anchor) + 0.5 << " " << base + 2 << "V" << p.strip_top
              << "\" stroke=\"#999999\" stroke-width=\"1\"/>";
        text(o, (l.left + l.right) / 2, base, l.text, "middle");
    }
    if (above.dropped > 0)
        text(o, p.x0 + p.columns, p.strip_top - 4 - label_row * above.rows, not_shown(above.dropped, "label"), "end",
             "font-size=\"10\" fill=\"#444444\"");
    const Labels below = band_labels(s, p);
    for (const auto& l : below.placed) {
        const double base = p.axis_y + 18 + label_row * (l.row + 1) - 2;
        if (l.row > 0)
            o << "<path d=\"M" << std::round(l.anchor) + 0.5 << " " << base - label_row - 2 << "V" << base - 10
              << "\" stroke=\"#999999\" stroke-width=\"1\"/>";
        text(o, (l.left + l.right) / 2, base, l.text, "middle", "fill=\"#333333\"");
    }
    if (below.dropped > 0)
        text(o, p.x0 + p.columns, p.axis_y + 18 + label_row * below.rows + 10, not_shown(below.dropped, "band label"),
             "end", "font-size=\"10\" fill=\"#444444\"");
    o << "</g>\n";
}

}  // namespace

void draw_panel(Out& o, const Spectrum& s, const Panel& p, std::span<const MarkBin* const> bins, const Scale& scale,
                const HeightTicks& yticks) {
    assert(bins.size() == s.classes.size());
    o << "<g>\n<g shape-rendering=\"crispEdges\">\n";
    draw_bands(o, s, p);
    draw_grid(o, p, yticks);
    draw_marks(o, s, p, bins, scale);
    if (s.carriers_over_marks) draw_carrier_lines(o, s, p);
    draw_carriers(o, s, p);
    o << "</g>\n";
    draw_trace(o, s, p);
    draw_axes(o, s, p, scale, yticks);
    draw_labels(o, s, p);
    o << "</g>\n";
}

}  // namespace rf::svg
