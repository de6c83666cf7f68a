// The conflicts of a set and the reasons a frequency is left out, both from
// the independent check.
#include "plan/explain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plan/rules.h"

namespace plan {

namespace {

std::string at(const Problem& p, Tick t) { return tick_text(p, t); }

// Only a count of exactly 1 stays singular; 0 gives "0 channels".
std::string plural(std::size_t n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

// Returns nothing when the plan stands alone, so callers can append it without a test.
std::string context(const Problem& p) {
    if (p.fixed_tx.empty() && p.fixed_rx.empty() && p.existing.empty()) return "";
    return "checked with " + plural(p.fixed_tx.size(), "fixed transmitter") + ", " +
           plural(p.fixed_rx.size(), "fixed receiver") + " and " + plural(p.existing.size(), "existing channel") + "\n";
}

// Why group g cannot have a channel at f, before any product: its ranges,
// raster, exclusions and the fixed receivers' windows.
std::vector<std::string> place_reasons(const Problem& p, int g, Tick f) {
    const Group& gr = p.groups[g];
    std::vector<std::string> out;
    // Both ends of a range belong to it. The first range that holds f is the one whose lower end
    // the raster is counted from below.
    const auto range = std::find_if(gr.ranges.begin(), gr.ranges.end(), [&](const Interval& r) { return f >= r.lo && f <= r.hi; });
    if (range == gr.ranges.end()) {
        // write_why compares the first reason with this exact text to skip the full check, so the
        // two strings must change together.
        out.push_back("outside the group's ranges");
        return out;
    }
    // The upper end of a range is accepted even off the raster: with lo 0, hi 110 and step 25,
    // tick 110 passes while 105 is refused.
    if ((f - range->lo) % gr.step != 0 && f != range->hi) out.push_back("off the group's raster (" + at(p, gr.step) + " from " + at(p, range->lo) + ")");
    // At most one exclusion is named, whereas the loop over the receivers names each one whose
    // window is hit.
    if (const int e = excluding(p, gr, f); e >= 0)
        out.push_back((gr.bandwidth > 0 || gr.edge_guard > 0 ? "its band reaches into " : "inside ") +
                      exclusion_name(p, static_cast<std::size_t>(e)) + " " + at(p, p.excluded[e].lo) + "-" + at(p, p.excluded[e].hi));
    for (const auto& rx : p.fixed_rx)
        if (hits_receiver(rx, p.unit(f), 1, gr.bandwidth)) out.push_back("inside the window of receiver " + rx.name);
    return out;
}

}  // namespace

// The context line closes both outcomes, so that a report without conflicts also tells what the
// set was checked against.
std::string write_check(const Problem& p, const std::vector<Chosen>& set, const CheckResult& check, const std::string& file) {
    std::string out;
    if (check.broken.empty())
        out = "no conflict: the " + plural(set.size(), "channel") + " of " + file + " keep every rule\n";
    else
        out = plural(check.broken.size(), "conflict") + " among the " + plural(set.size(), "channel") + " of " + file + ":\n";
    for (const auto& b : check.broken) out += "  " + b + "\n";
    return out + context(p);
}

// `names` must run parallel to `set`. A frequency off the tick, in the plan or on air gets a
// single answer and returns early; otherwise each group is asked in turn, first about the place
// and then about conflicts with the set.
std::string write_why(const Problem& p, const std::vector<Chosen>& set, const std::vector<std::string>& names,
                      double freq, const std::string& freq_text) {
    std::string out = "\nwhy not " + freq_text + ":\n";
    const double ticks = freq * p.scale;
    const Tick f = std::llround(ticks);
    // The tolerance absorbs the floating-point error of the scaling. With a scale of 1000,
    // 470.0125 becomes 470012.5 ticks, which is 0.5 from the nearest whole tick and so is refused.
    if (std::abs(ticks - static_cast<double>(f)) > 1e-6 || !(ticks < static_cast<double>(max_ticks)))
        return out + "  finer than the plan's tick (" + std::to_string(p.decimals) + " decimals): on no raster\n";
    for (std::size_t i = 0; i < set.size(); ++i)
        if (set[i].f == f) return out + "  it is in the plan: " + names[i] + "\n";
    for (const ExistingChannel& e : p.existing)
        if (e.freq == f) return out + "  it is on air: " + e.name + " of group " + p.groups[e.group].name + "\n";
    for (std::size_t g = 0; g < p.groups.size(); ++g) {
        std::vector<std::string> reasons = place_reasons(p, static_cast<int>(g), f);
        // Outside the ranges no conflict matters. Other place reasons do not stop the check, so
        // the reader sees everything that stands in the way.
        if (reasons.empty() || reasons[0] != "outside the group's ranges") {
            // The set with f added: the conflicts that f takes part in.
            std::vector<Chosen> with = set;
            // Appended last, the new channel has index set.size() among the makers, and the
            // indices of the set before it do not move.
            with.push_back(Chosen{static_cast<int>(g), f});
            std::vector<std::string> with_names = names;
            with_names.push_back(freq_text);
            const CheckResult c = check_plan(p, with, &with_names);
            const int added = static_cast<int>(set.size());
            for (std::size_t b = 0; b < c.broken.size(); ++b) {
                const auto& who = c.broken_by[b];
                // Conflicts that the set already has without f are not reasons against f and are
                // dropped.
                if (std::find(who.begin(), who.end(), added) == who.end()) continue;
                if (who[0] == added && who[1] < 0) continue;  // its place, said above
                // The same text is listed once, however often the check reports it.
                if (std::find(reasons.begin(), reasons.end(), c.broken[b]) == reasons.end()) reasons.push_back(c.broken[b]);
            }
        }
        out += "  group " + p.groups[g].name + ": ";
        if (reasons.empty()) {
            // Counted on the set without f. A negative want never counts as full, so such a group
            // gets the second wording.
            const long have = std::count_if(set.begin(), set.end(), [&](const Chosen& c) { return c.group == static_cast<int>(g); });
            out += "nothing keeps it out";
            out += p.groups[g].want >= 0 && have >= p.groups[g].want ? " (the group has all it wants)\n"
                                                                     : " (the search did not take it)\n";
            continue;
        }
        if (reasons.size() == 1) {
            out += reasons[0] + "\n";
            continue;
        }
        out += "kept out by\n";
        // A long list is cut at 12: 15 reasons print 12 lines and then "and 3 more reasons".
        const std::size_t shown = std::min<std::size_t>(reasons.size(), 12);
        for (std::size_t r = 0; r < shown; ++r) out += "    " + reasons[r] + "\n";
        if (shown < reasons.size()) out += "    and " + plural(reasons.size() - shown, "more reason") + "\n";
    }
    return out;
}

}  // namespace plan
