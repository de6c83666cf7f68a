// The spectrum picture: the panels' layout, the marks' bins and the SVG text.
//
// Panels.  Every drawn or reached stretch (carriers with their bandwidth,
// windows, ranges, exclusions, guards, reach) is put on one line; where
// they overlap they are one run.  A cluster of runs is split at a gap when
// the gap is wider than a third of the cluster (so wider than half of what
// lies on both sides of it together) and wider than 2 % of the frequency
// at the gap, so that channels close together in one band are never torn
// apart.  The gap with the largest ratio to the rest of its cluster is cut
// first, up to max_panels panels.  An FM band and the aviation band just
// above it stay one panel; a UHF link far above them gets its own; a lone
// narrow receiver next to a wide band gets its own, wide enough to show
// where its products fall.
#include "rf/svg.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

#include "rf/format.h"

namespace rf::svg {

namespace {

// The picture's geometry, in pixels.
constexpr int picture_width = 1200;
constexpr int margin_left = 70, margin_right = 24;
constexpr int plot_columns = picture_width - margin_left - margin_right;
constexpr int label_row = 13, max_label_rows = 3;
constexpr int strip_height = 10;
constexpr int plot_height = 150;
constexpr int band_label_rows = 2;
constexpr int panel_gap = 20;
constexpr int rug_height = 5;
constexpr int cap_height = 3;
constexpr double label_font = 11, tick_font = 10;
constexpr std::size_t label_chars = 18;   // longer labels are cut with "…",
constexpr std::size_t legend_chars = 40;  // in the legend a little later

// Colours: dark text on white, light bands under strong marks.
constexpr const char* ink = "#111111";
constexpr const char* soft_ink = "#444444";
constexpr const char* frame_colour = "#555555";
constexpr const char* grid_colour = "#e6e6e6";
constexpr const char* window_fill = "#d4e4f4";
constexpr const char* range_fill = "#f7f1dc";
constexpr const char* fixed_colour = "#222222";
constexpr const char* stand_out_colour = "#d62728";

// Products of order 2 to 9; no red (kept for what stands out), no yellow
// (too faint on white).
constexpr std::array<const char*, 8> order_palette = {"#4e79a7", "#f28e2b", "#76b7b2", "#59a14f",
                                                      "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac"};
// Carrier groups: darker, so that bars and guards are not taken for marks.
constexpr std::array<const char*, 8> group_palette = {"#1f3b73", "#8c2d04", "#006d2c", "#54278f",
                                                      "#7a0177", "#005f73", "#7f6000", "#3f3f3f"};

bool is_colour(const std::string& c) {
    if (c.size() != 7 || c[0] != '#') return false;
    return std::all_of(c.begin() + 1, c.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); });
}

// c mixed with white: t = 0 gives c, t = 1 white.
std::string tint(const std::string& c, double t) {
    auto hex = [&](int i) { return std::stoi(c.substr(i, 2), nullptr, 16); };
    char out[8];
    const int r = hex(1), g = hex(3), b = hex(5);
    auto mix = [t](int v) { return static_cast<int>(std::lround(v + (255 - v) * t)); };
    std::snprintf(out, sizeof out, "#%02x%02x%02x", mix(r), mix(g), mix(b));
    return out;
}

// A label as drawn: cut to label_chars characters.
std::string cut_label(const std::string& s, std::size_t chars = label_chars) {
    if (display_width(s) <= chars) return s;
    std::size_t n = 0, i = 0;
    for (; i < s.size(); ++i) {
        if (!utf8_tail(static_cast<unsigned char>(s[i])) && n++ == chars - 1) break;
    }
    return s.substr(0, i) + "…";
}

// The width that text is given room for: there are no font metrics here,
// so generously, a sans-serif letter at 0.62 em and anything beyond ASCII
// (often wider) at 1 em.
double text_width(std::string_view s, double font) {
    double w = 0;
    for (unsigned char c : s) {
        if (c < 0x80) w += 0.62;
        else if (!utf8_tail(c)) w += 1.0;
    }
    return w * font;
}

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

struct Legend {
    struct Item {
        std::string colour;  // "" for the hatch
        std::string text;
        int x, row;
    };
    std::vector<Item> items;
    int rows = 0;
};

// Room that a class's count may take in the legend, whatever it becomes.
constexpr const char* count_room = " (88,888,888,888)";

// The legend's places; the classes come first, with room for their counts.
Legend legend_of(const Spectrum& s) {
    Legend lg;
    int x = margin_left, row = 0;
    auto add = [&](std::string colour, std::string text, bool reserve_count) {
        const double room = 14 + 6 + text_width(reserve_count ? text + count_room : text, label_font) + 18;
        if (x + room > picture_width - margin_right && x > margin_left) x = margin_left, ++row;
        lg.items.push_back({std::move(colour), std::move(text), x, row});
        x += static_cast<int>(std::ceil(room));
    };
    for (std::size_t i = 0; i < s.classes.size(); ++i) {
        add(s.classes[i].colour, cut_label(s.classes[i].label, legend_chars), true);
    }
    if (!s.stand_out_label.empty()) add(stand_out_colour, cut_label(s.stand_out_label, legend_chars), false);
    if (s.groups.empty()) {
        if (!s.carriers.empty()) add(group_palette[0], cut_label(s.carriers_label, legend_chars), false);
    } else {
        for (const auto& g : s.groups) add(g.colour, cut_label(g.label, legend_chars), false);
    }
    if (std::any_of(s.carriers.begin(), s.carriers.end(), [](const Carrier& c) { return c.fixed; }))
        add(fixed_colour, "fixed", false);
    if (!s.windows.empty()) add(window_fill, "receiver windows", false);
    if (!s.ranges.empty()) add(range_fill, "ranges", false);
    if (!s.exclusions.empty()) add("", "excluded", false);
    if (!s.guards.empty()) add(tint(s.groups.empty() ? group_palette[0] : s.groups[0].colour, 0.75), "guards", false);
    lg.rows = lg.items.empty() ? 0 : row + 1;
    return lg;
}

constexpr int title_height = 24, note_height = 16, legend_row = 18, footer_height = 22;

int header_height(const Spectrum& s) {
    return 12 + (s.title.empty() ? 0 : title_height) + note_height * static_cast<int>(s.notes.size()) +
           legend_row * legend_of(s).rows + 10;
}

void check_frequency(double f, const char* what, std::size_t i) {
    if (!std::isfinite(f))
        throw BadSpectrum(std::string(what) + " " + std::to_string(i + 1) + ": a frequency that is not a number");
}

void check_bands(const std::vector<Band>& v, const char* what, std::size_t groups) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        check_frequency(v[i].low, what, i);
        check_frequency(v[i].high, what, i);
        if (v[i].low > v[i].high)
            throw BadSpectrum(std::string(what) + " " + std::to_string(i + 1) + ": its low end lies above its high end");
        if (v[i].group < 0 || static_cast<std::size_t>(v[i].group) >= std::max<std::size_t>(groups, 1))
            throw BadSpectrum(std::string(what) + " " + std::to_string(i + 1) + ": no group " +
                              std::to_string(v[i].group));
    }
}

void check(Spectrum& s) {
    for (std::size_t i = 0; i < s.carriers.size(); ++i) {
        const auto& c = s.carriers[i];
        check_frequency(c.freq, "carrier", i);
        if (!std::isfinite(c.bandwidth) || c.bandwidth < 0)
            throw BadSpectrum("carrier " + std::to_string(i + 1) + ": a bandwidth that is not a number of 0 or more");
        if (c.group < 0 || static_cast<std::size_t>(c.group) >= std::max<std::size_t>(s.groups.size(), 1))
            throw BadSpectrum("carrier " + std::to_string(i + 1) + ": no group " + std::to_string(c.group));
    }
    check_bands(s.windows, "window", s.groups.size());
    check_bands(s.ranges, "range", s.groups.size());
    check_bands(s.exclusions, "exclusion", s.groups.size());
    check_bands(s.guards, "guard", s.groups.size());
    check_bands(s.reach, "reach", s.groups.size());
    for (std::size_t i = 0; i < s.classes.size(); ++i) {
        auto& c = s.classes[i].colour;
        if (c.empty()) c = order_palette[i % order_palette.size()];
        if (!is_colour(c)) throw BadSpectrum("class " + std::to_string(i + 1) + ": colour \"" + c + "\" is not #rrggbb");
    }
    for (std::size_t i = 0; i < s.groups.size(); ++i) {
        auto& c = s.groups[i].colour;
        if (c.empty()) c = group_palette[i % group_palette.size()];
        if (!is_colour(c)) throw BadSpectrum("group " + std::to_string(i + 1) + ": colour \"" + c + "\" is not #rrggbb");
    }
    if (s.threshold && !std::isfinite(*s.threshold)) throw BadSpectrum("threshold: not a number");
    check_bands(s.views, "view", s.groups.size());
    if (s.views.size() > static_cast<std::size_t>(max_panels))
        throw BadSpectrum("views: " + std::to_string(s.views.size()) + ", more than " + std::to_string(max_panels));
    for (std::size_t i = 0; i < s.views.size(); ++i)
        if (!(s.views[i].low < s.views[i].high)) throw BadSpectrum("view " + std::to_string(i + 1) + ": empty");
}

// Tick steps of 1, 2 or 5 times a power of ten, and the decimals they need.
int decimals_for(double step) {
    if (step >= 1) return 0;
    return std::min(max_decimals, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

struct Ticks {
    double step;
    int decimals;
};

// The smallest 1-2-5 step whose ticks stand at least 70 px apart and
// leave room between their labels.
Ticks ticks_for(double low, double high, double pixels, double font) {
    const double span = high - low;
    double base = std::pow(10.0, std::floor(std::log10(span / pixels)));
    for (int i = 0; i < 60; ++i, base *= 10) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double step = m * base;
            const int d = decimals_for(step);
            const double label = std::max(text_width(fixed_text(low, d), font), text_width(fixed_text(high, d), font));
            const double apart = step / span * pixels;
            if (apart >= 70 && apart >= label + 14) return {step, d};
        }
    }
    return {span, decimals_for(span)};
}

// The placing of labels in rows: each label centred on its anchor where it
// fits, in the first row where it meets no label and no leader line from a
// label of a row above, and whose own leader crosses no label below it.
struct Placed {
    std::string text;
    double anchor, left, right;
    int row;
};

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

// The labels of a panel as placed, how many could not be, and the rows
// that they take.
struct Labels {
    std::vector<Placed> placed;
    int dropped = 0, rows = 0;
};

Labels labels_of(std::vector<std::pair<double, std::string>> wanted, const Panel& p, int rows) {
    Labels l;
    l.placed = place_labels(std::move(wanted), p.x0, p.x0 + p.columns, rows, l.dropped);
    for (const auto& x : l.placed) l.rows = std::max(l.rows, x.row + 1);
    return l;
}

Labels carrier_labels(const Spectrum& s, const Panel& p) {
    std::vector<std::pair<double, std::string>> wanted;
    for (const auto& c : s.carriers)
        if (!c.label.empty() && c.freq >= p.low && c.freq <= p.high) wanted.push_back({p.x_of(c.freq), cut_label(c.label)});
    return labels_of(std::move(wanted), p, max_label_rows);
}

Labels band_labels(const Spectrum& s, const Panel& p) {
    std::vector<std::pair<double, std::string>> wanted;
    for (const auto* list : {&s.windows, &s.ranges, &s.exclusions})
        for (const auto& b : *list)
            if (!b.label.empty() && b.high >= p.low && b.low <= p.high)
                wanted.push_back({p.x_of((std::max(b.low, p.low) + std::min(b.high, p.high)) / 2), cut_label(b.label)});
    return labels_of(std::move(wanted), p, band_label_rows);
}

// The text of the document, handed on in pieces.
class Out {
public:
    explicit Out(const std::function<void(std::string_view)>& put) : put_(put) { buf_.reserve(1 << 16); }
    Out& operator<<(std::string_view s) {
        buf_ += s;
        if (buf_.size() >= (1 << 16)) flush();
        return *this;
    }
    Out& operator<<(int v) { return *this << std::string_view(std::to_string(v)); }
    Out& operator<<(double v) {
        char buf[number_room];
        return *this << std::string_view(buf, static_cast<std::size_t>(write_fixed(buf, v, 1) - buf));
    }
    void flush() {
        if (!buf_.empty()) put_(buf_);
        buf_.clear();
    }

private:
    const std::function<void(std::string_view)>& put_;
    std::string buf_;
};

void rect(Out& o, int x, int y, int w, int h) {
    o << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << w << "\" height=\"" << h << "\"/>";
}

void text(Out& o, double x, double y, std::string_view s, const char* anchor = nullptr, const char* extra = nullptr) {
    o << "<text x=\"" << x << "\" y=\"" << y << "\"";
    if (anchor) o << " text-anchor=\"" << anchor << "\"";
    if (extra) o << " " << extra;
    o << ">" << xml_text(s) << "</text>\n";
}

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
    return last > first;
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

// The scale of the marks' heights: bar height in pixels for a value.
struct Scale {
    bool log = false;
    double low = 0, high = 1;  // linear: values; log: decades
    int pixels(double v) const {
        double t;
        if (log) t = (std::log10(std::max(v, 1.0)) + 1) / (high + 1);
        else t = (v - low) / (high - low);
        return std::clamp(static_cast<int>(std::lround(t * plot_height)), 1, plot_height);
    }
};

std::string count_text(double v) {
    static const char* names[] = {"", "k", "M", "G", "T"};
    int k = 0;
    while (v >= 1e4 && k < 4) v /= 1000, ++k;
    return fixed_text(v, 0) + names[k];
}

}  // namespace

std::string order_colour(int order) {
    if (order < 2 || order > 9) return "#808080";
    return order_palette[static_cast<std::size_t>(order - 2)];
}

MarkClass order_class(int order) { return {"order " + std::to_string(order), order_colour(order)}; }

void add_site(Spectrum& s, const Site& site, Orders orders, bool fixed) {
    double widest = 0;
    for (const auto& t : site.tx) {
        s.carriers.push_back({t.freq, t.bandwidth, t.name, 0, fixed});
        widest = std::max(widest, t.bandwidth);
    }
    int highest = 0;
    for (int p = 2; p <= 9; ++p)
        if (orders.has(p)) highest = p;
    for (const auto& r : site.rx) {
        s.windows.push_back({r.freq - r.bandwidth / 2, r.freq + r.bandwidth / 2, r.name, 0});
        const double slack = window_slack(r.freq, r.bandwidth, widest, highest);
        s.reach.push_back({r.freq - slack, r.freq + slack, "", 0});
    }
}

std::array<int, 10> add_order_classes(Spectrum& s, Orders orders) {
    std::array<int, 10> cls;
    cls.fill(-1);
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        cls[static_cast<std::size_t>(p)] = static_cast<int>(s.classes.size());
        s.classes.push_back(order_class(p));
    }
    return cls;
}

int Panel::bin_of(double f) const {
    if (!(f >= low && f <= high)) return -1;
    // Computed as add_mark computes it, to the last bit.
    const double bins_per_unit = bins() / (high - low);
    return std::min(static_cast<int>((f - low) * bins_per_unit), bins() - 1);
}

std::string xml_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&apos;"; break;
                case '\t': case '\n': case '\r': out += ' '; break;
                default:
                    if (c < 0x20 || c == 0x7F) out += "\xEF\xBF\xBD";
                    else out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // A character is kept, but for the non-characters U+FFFE and
        // U+FFFF that XML forbids.
        std::size_t len = utf8_length(s, i);
        if (len == 3 && c == 0xEF && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
            static_cast<unsigned char>(s[i + 2]) >= 0xBE)
            len = 0;
        if (len > 0) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

Layout lay_out(const Spectrum& described) {
    Spectrum s = described;
    check(s);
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
        p.strip_top = y + label_row * above.rows + 4 + (above.rows == 0 && above.dropped ? 10 : 0);
        p.strip_bottom = p.strip_top + strip_height;
        p.plot_top = p.strip_bottom + 3;
        p.plot_bottom = p.plot_top + plot_height;
        p.axis_y = p.plot_bottom;
        const Labels below = band_labels(s, p);
        y = p.axis_y + 18 + label_row * below.rows + (below.rows ? 2 : 0) + (below.dropped ? 12 : 0) + panel_gap;
        layout.panels.push_back(p);
    }
    layout.height = y + footer_height;
    return layout;
}

Picture::Picture(Spectrum s) : s_(std::move(s)) {
    check(s_);
    layout_ = lay_out(s_);
    bins_.resize(layout_.panels.size() * s_.classes.size());
    class_marks_.assign(s_.classes.size(), 0);
    for (const Panel& p : layout_.panels) reach_.push_back({p.low, p.high, p.bins() / (p.high - p.low), p.bins() - 1});
}

void Picture::add_mark(double freq, double height, int cls, bool stands_out) {
    if (cls < 0 || static_cast<std::size_t>(cls) >= s_.classes.size())
        throw BadSpectrum("mark at " + fixed_text(freq, 6) + ": no class " + std::to_string(cls));
    const bool levels = s_.heights == Heights::level;
    if (levels && !std::isfinite(height))
        throw BadSpectrum("mark at " + fixed_text(freq, 6) + ": a level that is not a number");
    ++marks_;
    ++class_marks_[static_cast<std::size_t>(cls)];
    bool inside = false;
    for (std::size_t i = 0; i < reach_.size(); ++i) {
        const Reach& r = reach_[i];
        if (!(freq >= r.low && freq <= r.high)) continue;
        const int col = std::min(static_cast<int>((freq - r.low) * r.bins_per_unit), r.last);
        auto& bins = bins_[i * s_.classes.size() + static_cast<std::size_t>(cls)];
        if (bins.empty()) bins.resize(static_cast<std::size_t>(r.last) + 1);
        MarkBin& b = bins[static_cast<std::size_t>(col)];
        if (levels) b.top = b.count == 0 ? static_cast<float>(height) : std::max(b.top, static_cast<float>(height));
        ++b.count;
        b.stands_out = b.stands_out || stands_out;
        inside = true;
        if (s_.views.empty()) return;  // clusters do not overlap
    }
    if (!inside) ++outside_;
}

void Picture::merge(const Picture& other) {
    bool alike = other.s_.classes.size() == s_.classes.size() && other.s_.heights == s_.heights &&
                 other.layout_.panels.size() == layout_.panels.size();
    for (std::size_t i = 0; alike && i < layout_.panels.size(); ++i)
        alike = other.layout_.panels[i].low == layout_.panels[i].low && other.layout_.panels[i].high == layout_.panels[i].high;
    if (!alike) throw std::invalid_argument("pictures of different spectra cannot be merged");
    const bool levels = s_.heights == Heights::level;
    for (std::size_t k = 0; k < bins_.size(); ++k) {
        const auto& from = other.bins_[k];
        if (from.empty()) continue;
        auto& to = bins_[k];
        if (to.empty()) to.resize(from.size());
        for (std::size_t c = 0; c < from.size(); ++c) {
            if (from[c].count == 0) continue;
            MarkBin& b = to[c];
            if (levels) b.top = b.count == 0 ? from[c].top : std::max(b.top, from[c].top);
            b.count += from[c].count;
            b.stands_out = b.stands_out || from[c].stands_out;
        }
    }
    for (std::size_t k = 0; k < class_marks_.size(); ++k) class_marks_[k] += other.class_marks_[k];
    marks_ += other.marks_;
    outside_ += other.outside_;
}

namespace {

using Bins = std::vector<std::vector<MarkBin>>;

// The heights' scale, the same in every panel: levels from a tick below the
// lowest (so that the lowest bar keeps some height) to the highest, the
// threshold included; counts up to 10 on a linear scale, more by decades.
Scale scale_of(const Spectrum& s, const Bins& bins) {
    Scale scale;
    std::uint64_t most = 0;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& v : bins)
        for (const MarkBin& b : v)
            if (b.count) most = std::max(most, b.count), lo = std::min<double>(lo, b.top), hi = std::max<double>(hi, b.top);
    if (s.heights == Heights::level) {
        if (s.threshold) lo = std::min(lo, *s.threshold), hi = std::max(hi, *s.threshold);
        if (!std::isfinite(lo)) lo = 0, hi = 1;
        if (hi - lo < 10) lo -= 5, hi += 5;
        const double step = ticks_for(lo, hi, 4 * 70, tick_font).step;
        scale.low = std::floor(lo / step) * step - step;
        scale.high = std::ceil(hi / step) * step;
    } else if (most > 10) {
        scale.log = true;
        scale.high = std::ceil(std::log10(static_cast<double>(most)));
    } else {
        scale.low = 0;
        scale.high = std::max<double>(static_cast<double>(most), 1);
    }
    return scale;
}

// The heights' ticks: pixels above the plot's foot, and their labels.
std::vector<std::pair<int, std::string>> height_ticks(const Scale& scale, bool levels) {
    std::vector<std::pair<int, std::string>> ticks;
    if (scale.log) {
        for (int d = 0; d <= static_cast<int>(scale.high); ++d)
            ticks.push_back({scale.pixels(std::pow(10.0, d)), count_text(std::pow(10.0, d))});
        return ticks;
    }
    const auto t = ticks_for(scale.low, scale.high, plot_height * 2.2, tick_font);
    const double step = levels ? t.step : std::max(1.0, t.step);
    for (double v = std::ceil(scale.low / step) * step; v <= scale.high + step * 1e-9; v += step)
        if (v > scale.low || !levels)
            ticks.push_back({v == scale.low ? 0 : scale.pixels(v), fixed_text(v, levels ? t.decimals : 0)});
    return ticks;
}

void write_head(Out& o, const Spectrum& s, const Layout& layout, const std::vector<std::uint64_t>& class_marks) {
    const int H = layout.height, W = layout.width;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << W << "\" height=\"" << H
      << "\" viewBox=\"0 0 " << W << " " << H << "\">\n";
    o << "<title>" << xml_text(s.title.empty() ? std::string("spectrum") : s.title) << "</title>\n";
    o << "<defs><pattern id=\"hatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">"
         "<rect width=\"6\" height=\"6\" fill=\"#f0f0f0\"/><path d=\"M0 6L6 0M-1 1L1 -1M5 7L7 5\" "
         "stroke=\"#9a9a9a\" stroke-width=\"1\"/></pattern></defs>\n";
    o << "<rect width=\"" << W << "\" height=\"" << H << "\" fill=\"#ffffff\"/>\n";
    o << "<g font-family=\"DejaVu Sans, Verdana, Arial, Helvetica, sans-serif\" fill=\"" << ink << "\">\n";
    int y = 12;
    if (!s.title.empty()) {
        y += title_height;
        text(o, margin_left, y - 6, s.title, nullptr, "font-size=\"16\" font-weight=\"bold\"");
    }
    for (const auto& n : s.notes) {
        y += note_height;
        text(o, margin_left, y - 4, n, nullptr, "font-size=\"11\" fill=\"#333333\"");
    }
    Legend lg = legend_of(s);
    for (std::size_t i = 0; i < class_marks.size(); ++i) lg.items[i].text += " (" + grouped(class_marks[i]) + ")";
    o << "<g font-size=\"11\">\n";
    for (const auto& it : lg.items) {
        const int ly = y + legend_row * it.row + 4;
        o << "<rect x=\"" << it.x << "\" y=\"" << ly << "\" width=\"14\" height=\"10\" fill=\""
          << (it.colour.empty() ? std::string("url(#hatch)") : it.colour) << "\" stroke=\"#888888\" stroke-width=\"0.5\"/>";
        text(o, it.x + 20, ly + 9, it.text);
    }
    o << "</g>\n";
}

std::string group_colour(const Spectrum& s, std::size_t g) {
    return s.groups.empty() ? std::string(group_palette[0]) : s.groups[g].colour;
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
void draw_marks(Out& o, const Spectrum& s, const Panel& p, const MarkBin* const* bins, const Scale& scale) {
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
            if (b.stands_out) std::fill_n(rug.begin() + c * Panel::bin_width, Panel::bin_width, 1);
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
        o << "<path fill=\"" << (pale ? tint(s.classes[k].colour, 0.45) : s.classes[k].colour) << "\" d=\"" << d << "\"/>\n";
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

// Grid lines under the marks at the heights' ticks.
void draw_grid(Out& o, const Panel& p, const std::vector<std::pair<int, std::string>>& yticks) {
    o << "<g fill=\"" << grid_colour << "\">";
    for (const auto& [h, label] : yticks)
        if (h > 0 && h < plot_height) rect(o, p.x0, p.plot_bottom - h, p.columns, 1);
    o << "</g>\n";
}

// The frame, the threshold's line, and both axes with their units.
void draw_axes(Out& o, const Spectrum& s, const Panel& p, const Scale& scale,
               const std::vector<std::pair<int, std::string>>& yticks) {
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

// Labels: the carriers' above their bars, the bands' under the axis, each
// with a leader line when it stands in a row of its own.
void draw_labels(Out& o, const Spectrum& s, const Panel& p) {
    const Labels above = carrier_labels(s, p);
    o << "<g font-size=\"11\">\n";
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

void Picture::write(const std::function<void(std::string_view)>& put) const {
    Out o(put);
    const Scale scale = scale_of(s_, bins_);
    const auto yticks = height_ticks(scale, s_.heights == Heights::level);
    write_head(o, s_, layout_, class_marks_);
    const std::size_t nclasses = s_.classes.size();
    std::vector<const MarkBin*> panel_bins(nclasses);
    for (std::size_t pi = 0; pi < layout_.panels.size(); ++pi) {
        const Panel& p = layout_.panels[pi];
        for (std::size_t k = 0; k < nclasses; ++k) {
            const auto& v = bins_[pi * nclasses + k];
            panel_bins[k] = v.empty() ? nullptr : v.data();
        }
        o << "<g>\n<g shape-rendering=\"crispEdges\">\n";
        draw_bands(o, s_, p);
        draw_grid(o, p, yticks);
        draw_marks(o, s_, p, panel_bins.data(), scale);
        draw_carriers(o, s_, p);
        o << "</g>\n";
        draw_axes(o, s_, p, scale, yticks);
        draw_labels(o, s_, p);
        o << "</g>\n";
    }
    // What the picture holds, and what it leaves out.
    std::string footer = grouped(marks_) + (marks_ == 1 ? " product" : " products");
    if (outside_ > 0) footer += ", " + grouped(outside_) + " of them outside the panels and not drawn";
    if (!s_.footer.empty()) footer = s_.footer;
    if (layout_.panels.empty()) footer += "; nothing to draw";
    text(o, margin_left, layout_.height - 8, footer, nullptr, "font-size=\"11\" fill=\"#333333\"");
    o << "</g>\n</svg>\n";
    o.flush();
}

void Picture::write(std::ostream& out) const {
    write([&](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (!out) throw WriteError("writing the picture failed");
    });
    out.flush();
    if (!out) throw WriteError("writing the picture failed");
}

}  // namespace rf::svg
