// Building the plan's picture: what is drawn, where the panels are, and the
// products of the set as marks.
#include "plan/picture.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <set>
#include <tuple>

#include "plan/exclusions.h"
#include "plan/rules.h"
#include "rf/format.h"
#include "rf/pool.h"

namespace plan {

namespace {

using rf::svg::Band;
using rf::svg::Spectrum;

// The tx-tx spacing is left out, as it is no product guard. The result is 0 when the group checks
// no products, and callers then draw no tint.
Tick widest_guard(const Rules& r) { return std::max({r.im3, r.im5, r.im7, r.im9, r.im3x3}); }

// A guard of 0 means unchecked, so zeros are skipped, and g == 0 doubles as "none found yet": im3
// = 5, im5 = 0, im7 = 3 gives 3. The result is 0 only when no guard is set, which zooms takes as
// nothing to show.
Tick narrowest_guard(const Rules& r) {
    Tick g = 0;
    for (Tick v : {r.im3, r.im5, r.im7, r.im9, r.im3x3})
        if (v > 0 && (g == 0 || v < g)) g = v;
    return g;
}

// Guards of 0 are left out rather than printed as zero. Values go from ticks back to the unit, so
// 50 ticks at 1000 ticks a unit is written as 0.05.
std::string rules_note(const Problem& p, const Group& g) {
    std::string out;
    auto add = [&](const char* name, Tick v) {
        if (v == 0) return;
        out += (out.empty() ? "" : ", ") + std::string(name) + " " + rf::fixed_text(p.unit(v), p.decimals);
    };
    add("tx-tx", g.rules.tx_tx);
    add("im3", g.rules.im3);
    add("im5", g.rules.im5);
    add("im7", g.rules.im7);
    add("im9", g.rules.im9);
    add("im3x3", g.rules.im3x3);
    return g.name + ": " + (out.empty() ? "no rules" : out);
}

// The product types drawn, one mark class each.
struct Kind {
    // It also indexes CheckedTypes::two_tone, where k = 0 has no entry of its own, so users test
    // for 0 first.
    int k;  // two-tone (k+1)a - kb, or 0: a + b - c
    const char* label;
};
// The labels must differ from each other: plan_picture finds a class's k again by comparing its
// label with these. The order here is the order of the classes in the description.
constexpr Kind kinds[] = {{1, "2a\u2212b (3rd)"}, {2, "3a\u22122b (5th)"}, {3, "4a\u22123b (7th)"},
                          {4, "5a\u22124b (9th)"}, {0, "a+b\u2212c (3rd)"}};
constexpr const char* three_tone_colour = "#17becf";  // apart from every order's colour

// The channels (f, sorted) by the stretch of tuning range they lie in, the
// groups' ranges joined where they meet: a zoomed view never spans the gap
// between two.  One part when there would be more than `room`.
std::vector<std::pair<std::size_t, std::size_t>> parts_by_range(const Problem& p, const std::vector<double>& f,
                                                                std::size_t room) {
    std::vector<Interval> spans;
    for (const auto& g : p.groups) spans.insert(spans.end(), g.ranges.begin(), g.ranges.end());
    // Joining in one pass needs the ranges by their low ends, whichever group they come from.
    std::sort(spans.begin(), spans.end(), [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
    std::vector<double> starts;  // of each joined stretch but the first
    Tick end = spans.empty() ? 0 : spans[0].hi;
    for (std::size_t i = 1; i < spans.size(); ++i) {
        // A range that starts at or below the end so far continues the stretch. Ranges 470-500,
        // 500-520 and 600-610 leave one start, 600. The maximum keeps a range lying inside an
        // earlier one from pulling the end back.
        if (spans[i].lo > end) starts.push_back(p.unit(spans[i].lo));
        end = std::max(end, spans[i].hi);
    }
    std::vector<std::pair<std::size_t, std::size_t>> parts{{0, f.size()}};
    for (double at : starts) {
        // The first channel at or above the start opens the new part. With channels 480, 510 and
        // 605 and a start of 600, cut is 2 and the parts are [0, 2) and [2, 3).
        const auto cut = static_cast<std::size_t>(std::lower_bound(f.begin(), f.end(), at) - f.begin());
        // A stretch without channels would give an empty part, and zooms reads the first and last
        // channel of each, so such a cut is skipped at either end.
        if (cut > parts.back().first && cut < f.size()) {
            parts.back().second = cut;
            parts.push_back({cut, f.size()});
        }
    }
    if (parts.size() > room) return {{0, f.size()}};
    return parts;
}

// The zoomed views: the channels, in frequency order, each stretch of
// tuning range apart, cut at their widest gaps until each stretch fits a
// view where the narrowest guard is guard_pixels wide, or the panels run
// out.
std::vector<Band> zooms(const Report& r, const rf::svg::Layout& overview, std::vector<std::string>& notes) {
    const Problem& p = r.problem;
    Tick narrow = 0, wide = 0;
    double bw = 0;
    for (const auto& g : p.groups) {
        const Tick n = narrowest_guard(g.rules);
        if (n > 0 && (narrow == 0 || n < narrow)) narrow = n;
        wide = std::max(wide, widest_guard(g.rules));
        bw = std::max(bw, g.bandwidth);
    }
    // The rest divides by the guard's width and reads the first panel and the first channel, so
    // none of them may be missing.
    if (narrow == 0 || r.result.freq.empty() || overview.panels.empty()) return {};
    const double guard = p.unit(narrow), columns = overview.panels[0].columns;
    // A guard reaches to both sides of its channel, hence twice its width.
    auto pixels = [&](double low, double high) { return 2 * guard / (high - low) * columns; };
    double coarsest = 0;  // the overview's widest frequency a pixel
    for (const auto& pn : overview.panels) coarsest = std::max(coarsest, (pn.high - pn.low) / columns);
    // The overview already shows the narrowest guard wide enough, even in its coarsest panel, so
    // no zoom is needed.
    if (2 * guard / coarsest >= guard_pixels) return {};

    std::vector<double> f;
    for (Tick t : r.result.freq) f.push_back(p.unit(t));
    std::sort(f.begin(), f.end());
    // Room on each side of a stretch for the widest guard and half again, and for half of the
    // widest channel, so that the outermost channels are not drawn at the very edge.
    const double pad = 1.5 * p.unit(wide) + bw / 2;
    // This is pixels() solved for the view's width: a guard of 0.05 on 800 columns gives 2 * 0.05
    // * 800 / 8 = 10, and a view 10 wide shows that guard 8 pixels wide.
    const double fits = 2 * guard * columns / guard_pixels;  // the widest view that shows the guard so
    // The overview's panels count against max_panels first. The subtraction is unsigned, so the
    // layout must not hold more panels than that.
    const std::size_t room = static_cast<std::size_t>(rf::svg::max_panels) - overview.panels.size();
    std::vector<std::pair<std::size_t, std::size_t>> parts = parts_by_range(p, f, room);  // [first, last) of f
    auto span = [&](const std::pair<std::size_t, std::size_t>& c) { return f[c.second - 1] - f[c.first] + 2 * pad; };
    while (parts.size() < room) {
        auto widest = std::max_element(parts.begin(), parts.end(),
                                       [&](const auto& a, const auto& b) { return span(a) < span(b); });
        // When the widest part fits, so do the others. A part of one channel can't be cut, and as
        // no span is below 2 * pad, nothing else could be made narrower than it either.
        if (span(*widest) <= fits || widest->second - widest->first < 2) break;
        std::size_t cut = widest->first + 1;
        // Channels 470, 471 and 480 have gaps of 1 and 9, so cut is 2 and 480 goes apart. Of equal
        // gaps the lowest is taken.
        for (std::size_t i = cut; i < widest->second; ++i)
            if (f[i] - f[i - 1] > f[cut] - f[cut - 1]) cut = i;
        // A copy, not a reference: the next line overwrites the part while last is still needed.
        const auto [first, last] = *widest;
        *widest = {first, cut};
        // Inserting right after the first half keeps the parts in order of frequency, which the
        // panels follow. It invalidates the iterator, so each round looks for the widest afresh.
        parts.insert(widest + 1, {cut, last});
    }
    // parts_by_range gives one part even for no room, and that part must not become a view.
    if (room == 0) parts.clear();
    std::vector<Band> views;
    double worst = 0;  // the narrowest guard's pixels at the coarsest zoom
    for (const auto& c : parts) {
        // A part narrower than fits is widened to it, so the parts that fit share one scale, with
        // the guard at guard_pixels. Only a part still too wide when the panels ran out shows it
        // narrower.
        const double centre = (f[c.first] + f[c.second - 1]) / 2, half = std::max(span(c), fits) / 2;
        views.push_back({centre - half, centre + half, "", 0});
        const double px = pixels(centre - half, centre + half);
        worst = worst == 0 ? px : std::min(worst, px);
    }
    // Panels are numbered from 1 with the overview's first: after 3 of those, 2 views are panels 4
    // to 5. describe_plan has to list the views in that same order.
    const std::string g = rf::fixed_text(guard, p.decimals), first_zoom = std::to_string(overview.panels.size() + 1);
    if (views.empty()) {
        notes.push_back("the guard of " + g + " is under " + std::to_string(guard_pixels) +
                        " pixels wide here, and no panel is left to zoom in: the text output gives each clearance");
    } else {
        const std::string which = views.size() == 1 ? "panel " + first_zoom
                                                    : "panels " + first_zoom + " to " + std::to_string(overview.panels.size() + views.size());
        // The half pixel allows for the width being given in whole pixels, so the remark is not
        // added for a mere rounding difference.
        notes.push_back(which + ": the channels zoomed in, so that the guard of " + g + " shows " +
                        rf::fixed_text(worst, 0) + " pixels wide" +
                        (worst < guard_pixels - 0.5 ? " at the least (too many clusters for more)" : ""));
    }
    return views;
}

// A channel's label: its name and frequency, the name cut to leave the
// frequency whole.
std::string label_of(const std::string& name, const std::string& freq) {
    // The full label is the name, a space and the frequency. When that is too long, an ellipsis
    // takes one more place: in a room of 20 with a frequency of 7 characters, 11 of the name are
    // kept, and 11 + 1 + 1 + 7 = 20.
    constexpr std::size_t room = rf::svg::upright_label_chars;
    if (rf::display_width(name) + 1 + freq.size() <= room) return name + " " + freq;
    const std::size_t keep = room > freq.size() + 2 ? room - freq.size() - 2 : 0;
    std::size_t end = 0, shown = 0;
    // Each round takes one whole UTF-8 character, its tail bytes included, so the cut never falls
    // inside one.
    while (end < name.size() && shown < keep) {
        ++end;
        while (end < name.size() && rf::utf8_tail(static_cast<unsigned char>(name[end]))) ++end;
        ++shown;
    }
    return name.substr(0, end) + "\u2026 " + freq;
}

// The measured trace, its levels up the plot from 10 dB below the lowest to
// 10 dB above the highest.
void add_trace(Spectrum& s, const Problem& p) {
    if (p.trace.empty()) return;
    // Starting from the threshold keeps its level within the plot even when the whole trace lies
    // to one side of it.
    double lo = p.trace_threshold, hi = p.trace_threshold;
    for (const auto& pt : p.trace) {
        s.trace.push_back({pt.freq, pt.level});
        lo = std::min(lo, pt.level);
        hi = std::max(hi, pt.level);
    }
    // The levels are first rounded outward to whole tens: a lowest of -87 gives -90 and then -100,
    // a highest of -43 gives -40 and then -30. The two ends therefore differ even for a flat
    // trace.
    s.trace_low = std::floor(lo / 10) * 10 - 10;
    s.trace_high = std::ceil(hi / 10) * 10 + 10;
    s.trace_threshold = p.trace_threshold;
    s.trace_label = "measured trace (" + rf::fixed_text(s.trace_low, 0) + " to " + rf::fixed_text(s.trace_high, 0) + " dBm)";
}

}  // namespace

// The lists are joined in the order given, repeats included. describe_plan uses these bands only
// to label exclusions, so a band matching none of them is not drawn.
std::vector<Band> tv_bands(const std::vector<std::string>& lists) {
    std::vector<Band> out;
    for (const auto& list : lists)
        for (const TvChannel& c : tv_channel_list(list))
            out.push_back({c.span.lo.value, c.span.hi.value, "TV " + std::to_string(c.number), 0});
    return out;
}

// Everything that is to be drawn is gathered first, then laid out once to learn the overview's
// panels, and only then can zooms decide whether more are needed. No products are computed here;
// plan_picture adds them as marks.
Spectrum describe_plan(const Report& r, const std::vector<Band>& tv) {
    const Problem& p = r.problem;
    const PlanResult& res = r.result;
    Spectrum s;
    s.unit = p.unit_name;
    s.title = "Frequency plan: " + std::to_string(res.freq.size()) + " channel" + (res.freq.size() == 1 ? "" : "s");
    auto count = [](std::size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
    if (!p.fixed_tx.empty() || !p.fixed_rx.empty())
        s.title += ", " + count(p.fixed_tx.size(), "fixed transmitter") + ", " + count(p.fixed_rx.size(), "fixed receiver");
    std::string rules;
    for (const auto& g : p.groups) rules += (rules.empty() ? "" : "; ") + rules_note(p, g);
    s.notes.push_back(rules);
    s.notes.push_back("tinted around each channel: the widest product guard of its group; "
                      "marked red above: each channel's closest product; products of the plan on air, faint under the channels");
    s.carriers_label = "channels";
    // Indexed below by the channel's place in the result, so the names must start with the chosen
    // channels in that order.
    const std::vector<std::string> names = channel_names(r);
    for (std::size_t g = 0; g < p.groups.size(); ++g) {
        s.groups.push_back({p.groups[g].name, ""});
        for (const auto& in : p.groups[g].ranges) s.ranges.push_back({p.unit(in.lo), p.unit(in.hi), "", static_cast<int>(g)});
    }
    for (const auto& e : p.excluded) {
        Band b{p.unit(e.lo), p.unit(e.hi), "", 0};
        // The bands are in the unit and the exclusions in ticks, so the ends are rounded to ticks
        // before comparing. Both must match exactly; an exclusion from elsewhere, or one that only
        // overlaps a TV channel, stays without a label.
        for (const auto& t : tv)
            if (std::llround(t.low * p.scale) == e.lo && std::llround(t.high * p.scale) == e.hi) b.label = t.label;
        s.exclusions.push_back(b);
    }
    for (std::size_t i = 0; i < res.freq.size(); ++i) {
        const int g = res.group_of[i];
        const double f = p.unit(res.freq[i]);
        s.carriers.push_back({f, p.groups[g].bandwidth, label_of(names[i], rf::fixed_text(f, p.decimals)), g, false});
        const double guard = p.unit(widest_guard(p.groups[g].rules));
        if (guard > 0) s.guards.push_back({f - guard, f + guard, "", g});
    }
    // Existing channels are drawn at the frequency as read, not at its tick, and get no guard
    // tint. The last flag sets them apart from the chosen ones.
    for (std::size_t e = 0; e < p.existing.size(); ++e)
        s.carriers.push_back({p.existing[e].exact, p.groups[p.existing[e].group].bandwidth,
                              label_of(p.existing[e].name, rf::fixed_text(p.existing[e].exact, p.decimals)), p.existing[e].group, true});
    s.carriers_over_marks = true;
    s.upright_labels = true;  // every channel's name and frequency, however close
    add_trace(s, p);
    rf::Site fixed;
    for (const auto& t : p.fixed_tx) fixed.tx.push_back({t.name, t.exact, t.bandwidth, 0});
    for (const auto& t : p.fixed_rx) fixed.rx.push_back({t.name, t.exact, t.bandwidth, 0});
    rf::Orders orders;
    // Cleared so that only the checked orders are shown. The bit is the order itself: k = 1 sets
    // bit 3 and k = 2 bit 5, so both together give 8 + 32 = 40. Three-tone products are third
    // order too and share bit 3.
    orders.mask = 0;
    const CheckedTypes types = checked_types(p);
    for (int k = 1; k <= 4; ++k)
        if (types.two_tone[k]) orders.mask |= 1u << (2 * k + 1);
    if (types.three_tone) orders.mask |= 1u << 3;
    rf::svg::add_site(s, fixed, orders, true);
    // Only types that some group checks get a class; plan_picture skips any type without one.
    for (const auto& kind : kinds)
        if (kind.k == 0 ? types.three_tone : types.two_tone[kind.k])
            s.classes.push_back({kind.label, kind.k == 0 ? three_tone_colour : rf::svg::order_colour(2 * kind.k + 1)});
    if (!s.classes.empty()) s.stand_out_label = "a channel's closest product";

    // The layout must come after the ranges, channels and fixed stations are in, as its panels are
    // built from them.
    const rf::svg::Layout overview = rf::svg::lay_out(s);
    const std::vector<Band> zoomed = zooms(r, overview, s.notes);
    if (!zoomed.empty()) {
        // The overview's panels are listed as views too, ahead of the zoomed ones, so that the
        // picture shows both and the panel numbers in the note hold.
        for (const auto& pn : overview.panels) s.views.push_back({pn.low, pn.high, "", 0});
        s.views.insert(s.views.end(), zoomed.begin(), zoomed.end());
    }
    return s;
}

// Marks are added by class, and the makers are renumbered to leave the spares out. Two-tone
// products are few enough for one thread; three-tone ones may be shared among several.
rf::svg::Picture plan_picture(const Report& r, const std::vector<Band>& tv, unsigned threads) {
    const Problem& p = r.problem;
    Spectrum s = describe_plan(r, tv);
    // A type that isn't checked keeps -1, and its products are not computed. This is filled before
    // s is moved into the picture, after which its classes can't be read.
    std::vector<int> class_of(5, -1);  // by k
    for (std::size_t c = 0; c < s.classes.size(); ++c)
        for (const auto& kind : kinds)
            if (s.classes[c].label == kind.label) class_of[static_cast<std::size_t>(kind.k)] = static_cast<int>(c);
    rf::svg::Picture pic(std::move(s));
    // Taken before the first mark: a copy that already held marks would bring them in a second
    // time when merged.
    const rf::svg::Picture blank = pic;  // for the threads' copies, before any mark
    // The makers: the plan on air (its spares off), the fixed transmitters
    // and the existing channels; the check's makers are the whole set's.
    std::vector<double> f;
    // The check's product numbers can't index f once spares are dropped. Three channels, the
    // second a spare, and one fixed transmitter give {0, -1, 1, 2}. The makers must be walked in
    // the check's order: chosen, fixed, existing.
    std::vector<int> maker_of;  // of each of the check's makers, -1 for a spare
    for (std::size_t i = 0; i < r.result.freq.size(); ++i) {
        // A result whose spare list is shorter than its channels, or empty, counts the rest as on
        // air.
        const bool spare = i < r.result.spare.size() && r.result.spare[i];
        maker_of.push_back(spare ? -1 : static_cast<int>(f.size()));
        if (!spare) f.push_back(p.unit(r.result.freq[i]));
    }
    for (const auto& t : p.fixed_tx) {
        maker_of.push_back(static_cast<int>(f.size()));
        f.push_back(t.exact);
    }
    for (const auto& e : p.existing) {
        maker_of.push_back(static_cast<int>(f.size()));
        f.push_back(e.exact);
    }
    auto maker = [&](int m) { return m < 0 ? -1 : maker_of[static_cast<std::size_t>(m)]; };
    // Keyed by k and the makers' places in f, with -1 for c in a two-tone product. A product made
    // by a spare also gets a -1, which the loops below never look up for a maker they use, so it
    // matches no mark. A negative distance means there is no closest product.
    std::set<std::tuple<int, int, int, int>> closest;
    for (const auto& c : r.check.closest)
        if (c.distance >= 0) closest.insert({c.product.k, maker(c.product.a), maker(c.product.b), maker(c.product.c)});
    const int n = static_cast<int>(f.size());
    for (int k = 1; k <= 4; ++k) {
        const int cls = class_of[static_cast<std::size_t>(k)];
        if (cls < 0) continue;
        // Both orders of a pair count, as 2a-b and 2b-a differ: 10 makers give 90 marks for each
        // k. With a = b the product would be the carrier itself.
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                if (a != b) pic.add_mark(two_tone_value(k, f[a], f[b]), 0, cls, closest.count({k, a, b, -1}) > 0);
    }
    if (const int cls = class_of[0]; cls >= 0) {
        // n³/2 products: a large set's are binned on the pool's threads,
        // each in a copy of the picture, merged at the end.
        rf::Pool pool(n > 64 ? threads : 1);
        std::vector<rf::svg::Picture> copies(pool.size() - 1, blank);
        pool.run(static_cast<std::size_t>(n), [&](std::size_t i) {
            const int a = static_cast<int>(i);
            const unsigned w = pool.worker();
            assert(w <= copies.size());
            // Worker 0 marks the picture itself and each other worker its own copy, so no locking
            // is needed; f and closest are only read.
            rf::svg::Picture& mine = w == 0 ? pic : copies[w - 1];
            // a + b is the same either way round, so b starts after a; closest must hold its pairs
            // lower maker first too, and the renumbering keeps that order. If c equalled a or b,
            // the product would just be the other carrier. Ten makers give 45 * 8 = 360 marks.
            for (int b = a + 1; b < n; ++b)
                for (int c = 0; c < n; ++c)
                    if (c != a && c != b)
                        mine.add_mark(three_tone_value(f[a], f[b], f[c]), 0, cls, closest.count({0, a, b, c}) > 0);
        });
        for (const auto& c : copies) pic.merge(c);
    }
    return pic;
}

}  // namespace plan
