// Building the problem.  A tick is the smallest decimal that any number of
// the input is written with, so that every rule is judged on whole ticks,
// exactly.
#include "plan/build.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "plan/channels.h"
#include "plan/checked.h"
#include "plan/exclusions.h"
#include "plan/groups.h"
#include "plan/profiles.h"
#include "plan/rules.h"
#include "plan/trace.h"
#include "plan/units.h"
#include "rf/cli.h"
#include "rf/site.h"

namespace plan {

namespace {

// Never returns, so callers test, call it and carry on with the value taken as good.
[[noreturn]] void bad(const std::string& option, const std::string& what) { throw UsageError(option + ": " + what); }

// An option's number in the unit (below rf::frequency_limit) with the
// decimals it is written with.
Number option_number(const std::string& option, const std::string& text) {
    return Number{rf::frequency_value(option, text), rf::decimals_of(text)};
}

// read_span reports a malformed text as std::invalid_argument without knowing the option, so the
// message is rethrown here under the option's name. LO equal to HI passes: it is a range of a
// single frequency.
Span option_span(const std::string& option, const std::string& text) {
    Span sp;
    try {
        sp = read_span(text);
    } catch (const std::invalid_argument& e) {
        bad(option, e.what());
    }
    if (sp.lo.value > sp.hi.value) bad(option, "'" + text + "' is empty (LO above HI)");
    return sp;
}

// Where a number comes from, for the message when it cannot be used: an
// option, or a line of a file.
struct Source {
    std::string option;  // when there is no file
    std::string file;
    int line = 0;
};

// A file name wins over the option: with one, the error carries file and line, otherwise it
// becomes a UsageError that names the option.
[[noreturn]] void fail_at(const Source& from, const std::string& what) {
    if (!from.file.empty()) throw rf::InputError(from.file, from.line, what);
    bad(from.option, what);
}

// Numbers to whole ticks, each below max_ticks (the bound that keeps the
// rules' integer arithmetic exact, problem.h): one beyond is an error that
// names it, before any search.
struct Ticker {
    // scale is 10 to the power of decimals, and build_problem sets both together. With 4 decimals,
    // 462.5625 becomes tick 4625625.
    int decimals = 0;
    double scale = 1;

    // `what` names the number in the message ("bandwidth "), if need be.
    void check(double v, const Source& from, const std::string& what = "") const {
        // The comparison is made in floating point, before any conversion to an integer, so a huge
        // value is refused rather than overflowing. Rounding first matches llround below: a value
        // that would round up to max_ticks is refused too. A NaN fails the comparison and is also
        // an error.
        if (std::round(v * scale) < static_cast<double>(max_ticks)) return;
        char text[160];
        std::snprintf(text, sizeof text, "%s%.10g is too large: with %d decimals the planner works up to %.10g", what.c_str(),
                      v, decimals, static_cast<double>(max_ticks - 1) / scale);
        fail_at(from, text);
    }
    Tick operator()(double v, const Source& from, const std::string& what = "") const {
        check(v, from, what);
        // Rounds rather than truncates, because a decimal times the scale can land just under the
        // whole number: 0.29 * 100 gives 28.999999999999996, which must become 29 and not 28.
        return std::llround(v * scale);
    }
};

// The command line's equipment: every group's unless its row or profile
// says otherwise.
struct Given {
    // Spelled with its two leading dashes; group_rules cuts them off to get the key that a file
    // uses for the same number.
    const char* option;
    std::optional<Number> value;
};
struct CommandLine {
    Given step{"--step", {}}, tx_tx{"--tx-tx", {}}, im3{"--im3", {}}, im5{"--im5", {}}, im7{"--im7", {}},
        im9{"--im9", {}}, im3x3{"--im3x3", {}}, bandwidth{"--bandwidth", {}}, edge_guard{"--edge-guard", {}};
    // The pointers lead into this very object, so they hold only while it stays in place. The
    // order must match the texts array in command_line, which pairs the two by index.
    std::vector<Given*> all() { return {&step, &tx_tx, &im3, &im5, &im7, &im9, &im3x3, &bandwidth, &edge_guard}; }
};

CommandLine command_line(const Options& o) {
    CommandLine c;
    // Entry i belongs to entry i of CommandLine::all(). A new option has to go into both lists at
    // the same position, or a value is stored under another option's name.
    const std::optional<std::string>* texts[] = {&o.step, &o.tx_tx, &o.im3,       &o.im5,      &o.im7,
                                                 &o.im9,  &o.im3x3, &o.bandwidth, &o.edge_guard};
    const auto given = c.all();
    for (std::size_t i = 0; i < given.size(); ++i)
        if (*texts[i]) given[i]->value = option_number(given[i]->option, **texts[i]);
    // Refused this early because add_candidates divides by the step and walks the ranges with it.
    if (c.step.value && c.step.value->value == 0) bad("--step", rf::shown_value(*o.step) + " is not above 0");
    // The default is stored as if it had been given, converted to the unit of the run, so
    // tick_decimals counts its decimals as well.
    if (!c.step.value) c.step.value = in_unit(Number{0.025, 3}, 1e6, run_unit_hz(o.unit));  // 25 kHz
    // This covers the bandwidth too, although tick_decimals leaves it out when it looks for the
    // finest decimal.
    for (Given* g : given)
        if (g->value && g->value->decimals > max_tick_decimals)
            bad(g->option, "more than " + std::to_string(max_tick_decimals) + " decimals");
    return c;
}

// The groups: the groups file's rows with their profiles, or one group
// "ch" of the command line's ranges.
std::vector<GroupRow> group_rows(const Options& o, double hz, std::string& file) {
    // Profiles are read before the groups because each row that names one is completed from them
    // at once; the rest of the build sees finished rows.
    std::vector<ProfileRow> profiles;
    std::string profiles_name;
    if (o.profiles_file) {
        if (!o.groups_file) bad("--profiles", "needs --groups (whose profile column names them)");
        rf::InputText in = rf::InputText::open(*o.profiles_file);
        profiles_name = in.name();
        profiles = read_profiles(in, hz);
    }
    std::vector<GroupRow> rows;
    if (o.groups_file) {
        if (!o.ranges.empty()) bad("--range", "not with --groups (the groups file gives the ranges)");
        if (o.count) bad("--count", "not with --groups (the groups file gives the counts)");
        rf::InputText in = rf::InputText::open(*o.groups_file);
        file = in.name();
        rows = read_groups(in, hz);
        for (GroupRow& row : rows) {
            if (row.profile.empty()) continue;
            if (profiles.empty()) throw rf::InputError(file, row.line, "profile " + rf::quoted(row.profile) + " without --profiles");
            try {
                // A fault in finding or applying the profile arrives as std::invalid_argument
                // without a place, so it is reported at the line of the group that asked for it.
                apply_profile(row, find_profile(profiles, row.profile));
            } catch (const std::invalid_argument& e) {
                throw rf::InputError(file, row.line, e.what());
            }
        }
        return rows;
    }
    // With --check a run may have no ranges at all: the single group "ch" then exists so that the
    // checked channels have a group to belong to.
    if (o.ranges.empty() && !o.check_file) bad("--range", "at least one range is needed (or --groups FILE)");
    GroupRow g;
    g.name = "ch";
    if (o.count) g.count = static_cast<long>(rf::whole_value("--count", *o.count, 1, 1000000));
    for (const auto& r : o.ranges) g.ranges.push_back(option_span("--range", r));
    rows.push_back(std::move(g));
    return rows;
}

// Spectrum that is not free, each with where it comes from and its name.
struct Excluded {
    // The source serves the error when an end is too large for a tick; the name goes on into the
    // problem's exclusion_names.
    Span span;
    Source from;
    std::string name;
};

std::vector<Excluded> exclusions(const Options& o, double hz, const std::vector<GroupRow>& rows,
                                 std::vector<std::string>& warnings) {
    std::vector<Excluded> out;
    for (const auto& e : o.excludes) out.push_back({option_span("--exclude", e), Source{"--exclude", "", 0}, "--exclude " + e});
    if (o.exclude_file) {
        rf::InputText in = rf::InputText::open(*o.exclude_file);
        for (const auto& sp : read_exclude_file(in))
            out.push_back({sp, Source{"", in.name(), sp.line}, in.name() + ":" + std::to_string(sp.line)});
    }
    for (const auto& t : o.tv) {
        std::vector<TvChannel> channels;
        try {
            channels = tv_channel_list(t);
        } catch (const std::invalid_argument& e) {
            bad("--tv", e.what());
        }
        // Gathered over all channels of one --tv option, so a list of which a single channel meets
        // a range gives no warning.
        bool any = false;
        const std::string plan_name = t.substr(0, t.find(':'));
        for (const TvChannel& c : channels) {
            // TV channels are defined in MHz, so they are converted to the unit of the run before
            // being compared or stored.
            const Span sp = in_unit(c.span, 1e6, hz);
            for (const GroupRow& row : rows) any = any || meets(row.ranges, sp.lo.value, sp.hi.value);
            out.push_back({sp, Source{"--tv", "", 0}, "TV " + plan_name + ":" + std::to_string(c.number)});
        }
        // Only a warning: the channels stay in the list as exclusions. It is left out when the
        // first row has no ranges, since there would be nothing to meet.
        if (!any && !rows.empty() && !rows[0].ranges.empty())
            warnings.push_back("--tv " + t + ": no channel meets a range (TV channels are in MHz, the ranges in " +
                               unit_name(hz) + ")");
    }
    return out;
}

struct TraceInput {
    std::vector<Occupied> occupied;
    double guard = 0;
    std::string name;
    std::vector<TracePoint> points;
    double threshold = 0;
};

// Without --trace the result is empty, with a guard of 0, and the options that would go with a
// trace are refused instead of being ignored.
TraceInput trace_input(const Options& o, double hz, const Extent& all, const std::vector<GroupRow>& rows) {
    TraceInput t;
    if (!o.trace_file) {
        if (o.threshold) bad("--threshold", "without --trace");
        if (o.trace_guard) bad("--trace-guard", "without --trace");
        return t;
    }
    if (!o.threshold) bad("--trace", "needs --threshold DBM");
    // A level in dBm is commonly negative and is not a frequency, so it is parsed as a plain
    // number and not through option_number.
    const auto threshold = rf::whole_number(*o.threshold);
    if (!threshold || !std::isfinite(*threshold)) bad("--threshold", rf::shown_value(*o.threshold) + " is not a level in dBm");
    if (o.trace_guard) t.guard = option_number("--trace-guard", *o.trace_guard).value;
    rf::InputText in = rf::InputText::open(*o.trace_file);
    t.name = in.name();
    TraceSpan span;
    t.occupied = read_trace(in, *threshold, t.guard, hz, &span);
    t.points = std::move(span.points);
    t.threshold = *threshold;
    // Tests the whole stretch that the trace covers against every range. A miss everywhere
    // suggests a wrong unit, and since such a trace would exclude nothing in the ranges, it is an
    // error and not a warning. A run without ranges skips the error.
    bool meets_one = false;
    for (const GroupRow& row : rows) meets_one = meets_one || meets(row.ranges, span.lo, span.hi);
    if (!meets_one && !all.empty()) {
        char text[200];
        std::snprintf(text, sizeof text, "the trace's points (%.10g to %.10g %s) miss every range", span.lo, span.hi,
                      unit_name(hz).c_str());
        throw rf::InputError(t.name, span.first_line,
                             std::string(text) + ": is it in another unit? (--unit, or one in its header such as Freq (MHz))");
    }
    return t;
}

// The fixed site of --fixed, or of the site file that --check judges.
rf::Site fixed_site(const Options& o, double hz, std::string& name) {
    // Without --fixed the site is empty; read_inputs may still replace it with the site file given
    // to --check.
    if (!o.fixed_file) return {};
    rf::InputText in = rf::InputText::open(*o.fixed_file);
    name = in.name();
    return rf::read_site(in, rf::SiteReading{rf::OtherColumns::refused_if_close, hz, {}});
}

// The tick: the most decimals that any number of the problem is written with.
int tick_decimals(const std::vector<GroupRow>& rows, CommandLine& cli, const std::vector<Excluded>& excluded,
                  const rf::Site& site, const std::vector<ChannelRow>& existing, const std::vector<ChannelRow>& checked) {
    // The site's decimals are capped at the maximum, where a finer number from the other inputs is
    // an error below. A finer station is rounded to the tick, but add_fixed keeps its frequency as
    // written beside it.
    int d = std::max(std::min(site.tx_decimals, max_tick_decimals), std::min(site.rx_decimals, max_tick_decimals));
    auto note = [&](const Number& n) { d = std::max(d, n.decimals); };
    for (const auto& g : rows) {
        for (const auto& r : g.ranges) {
            note(r.lo);
            note(r.hi);
        }
        // The bandwidth is missing from this list, and skipped in the next loop, because it is
        // kept in the unit and not in ticks. For ranges 470-470.5 and a step of 0.025 the result
        // is 3 decimals: the step is 25 ticks and the upper end 470500.
        for (auto* n : {&g.step, &g.tx_tx, &g.im3, &g.im5, &g.im7, &g.im9, &g.im3x3, &g.edge_guard})
            if (*n) note(**n);
    }
    for (Given* g : cli.all())
        if (g->value && g != &cli.bandwidth) note(*g->value);
    for (const auto& e : excluded) {
        note(e.span.lo);
        note(e.span.hi);
    }
    for (const auto* list : {&existing, &checked})
        for (const ChannelRow& c : *list) note(c.freq);
    // The maximum does not remember which number set it, so the message can name no place.
    if (d > max_tick_decimals) throw UsageError("a number has more than " + std::to_string(max_tick_decimals) + " decimals");
    return d;
}

void add_exclusions(Problem& p, const std::vector<Excluded>& excluded, const TraceInput& trace, const Ticker& tick) {
    struct Named {
        Interval at;
        std::string name;
    };
    // Intervals and names are collected together so that one sort moves both; afterwards entry i
    // of p.excluded and entry i of p.exclusion_names belong together.
    std::vector<Named> all;
    for (const auto& e : excluded) all.push_back({Interval{tick(e.span.lo.value, e.from), tick(e.span.hi.value, e.from)}, e.name});
    // Checked before the stretches, which already include it, so that an oversized guard is blamed
    // on its option and not on a line of the trace.
    tick.check(trace.guard, Source{"--trace-guard", "", 0});
    p.trace = trace.points;
    p.trace_threshold = trace.threshold;
    for (const auto& oc : trace.occupied) {
        // A stretch's end is its last point with the guard: that point's line.
        tick.check(oc.hi, Source{"", trace.name, oc.line});
        // Rounded outward, so that going to ticks never narrows a stretch: with 3 decimals,
        // 100.0004 to 100.0006 becomes 100000 to 100001. The guard can push the lower end below 0,
        // where it is cut off.
        all.push_back({Interval{static_cast<Tick>(std::floor(std::max(0.0, oc.lo) * tick.scale)),
                                static_cast<Tick>(std::ceil(oc.hi * tick.scale))},
                       "the trace's " + trace.name + ":" + std::to_string(oc.line)});
    }
    // Ordered by lower end. Equal ones keep the order of reading: options, exclusion file, TV
    // channels, trace. Overlapping intervals are not merged, so each keeps its own name.
    std::stable_sort(all.begin(), all.end(), [](const Named& a, const Named& b) { return a.at.lo < b.at.lo; });
    for (auto& n : all) {
        p.excluded.push_back(n.at);
        p.exclusion_names.push_back(std::move(n.name));
    }
}

// Each station is stored with its tick and also with its frequency as read. The bandwidth is only
// checked against the limit and stays in the unit.
void add_fixed(Problem& p, const rf::Site& site, const std::string& site_name, const Ticker& tick) {
    auto fixed = [&](const rf::Station& st) {
        const Source from{"", site_name, st.line};
        tick.check(st.bandwidth, from, "bandwidth ");
        return FixedStation{st.name, tick(st.freq, from), st.freq, st.bandwidth};
    };
    for (const auto& st : site.tx) p.fixed_tx.push_back(fixed(st));
    for (const auto& st : site.rx) p.fixed_rx.push_back(fixed(st));
}

// The extent of a row's ranges.
Extent extent_of(const GroupRow& row) {
    Extent e;
    for (const Span& r : row.ranges) e.add(r.lo.value, r.hi.value);
    return e;
}

// A group's rules and band in ticks: its own (or its profile's), else the
// command line's; each guard checked against the ranges it guards.
void group_rules(Group& g, const GroupRow& row, CommandLine& cli, const Source& row_from, const Ticker& tick,
                 const Extent& all, const std::string& unit, std::vector<std::string>& warnings) {
    const Extent own = extent_of(row);
    // The row's own value, which a profile may have filled in, goes before the command line's;
    // with neither the result is 0 ticks. The source follows the same choice, so an error points
    // to where the number was written.
    auto pick = [&](const std::optional<Number>& mine, const Given& c) -> Tick {
        const std::string key = std::string(c.option + 2);
        const std::optional<Number>& v = mine ? mine : c.value;
        if (!v) return 0;
        const Source from = mine ? row_from : Source{c.option, "", 0};
        const Tick t = mine ? tick(v->value, from, key + " ") : tick(v->value, from);
        // Told apart by address, which works because the parameter is a reference to the member of
        // cli. The step is a raster and not a guard, so it skips the check against the ranges.
        if (&c != &cli.step) {
            char text[64];
            std::snprintf(text, sizeof text, "%s%.10g", mine ? " " : "", v->value);
            // The error names it by its option or its file's line and key.
            const std::string what = (from.file.empty() ? "" : key) + text;
            const std::string where = from.file.empty() ? std::string(c.option) : from.file + ":" + std::to_string(from.line) + ":";
            // Collected apart from the caller's list, because each warning still needs its option
            // or file line put in front and the group's name behind.
            std::vector<std::string> mine_warnings;
            if (const std::string fault = guard_fault(what, v->value, own, all, unit, mine_warnings); !fault.empty())
                fail_at(from, fault);
            for (const auto& w : mine_warnings) warnings.push_back(where + " " + w + " (group " + g.name + ")");
        }
        return t;
    };
    g.step = pick(row.step, cli.step);
    g.rules.tx_tx = pick(row.tx_tx, cli.tx_tx);
    g.rules.im3 = pick(row.im3, cli.im3);
    g.rules.im5 = pick(row.im5, cli.im5);
    g.rules.im7 = pick(row.im7, cli.im7);
    g.rules.im9 = pick(row.im9, cli.im9);
    g.rules.im3x3 = pick(row.im3x3, cli.im3x3);
    g.edge_guard = pick(row.edge_guard, cli.edge_guard);
    // Kept in the unit, not in ticks, and 0 when neither the row nor the command line gives one.
    // add_candidates reads it, so this has to run first.
    g.bandwidth = row.bandwidth ? row.bandwidth->value : cli.bandwidth.value ? cli.bandwidth.value->value : 0;
    if (row.bandwidth) tick.check(g.bandwidth, row_from, "bandwidth ");
    else tick.check(g.bandwidth, Source{"--bandwidth", "", 0});
}

// The group's candidates: its ranges on its raster, less every exclusion
// that a channel's band would reach into and every receiver's window.
void add_candidates(Group& g, const GroupRow& row, const Problem& p, const Source& row_from, const Ticker& tick,
                    std::size_t& total, const std::function<void(const std::string&)>& fail) {
    // Needs a step above 0, which add_groups checks beforehand, and the exclusions and fixed
    // receivers already in the problem. The raster starts anew at the lower end of each range.
    for (const auto& r : row.ranges) {
        Tick lo = tick(r.lo.value, row_from), hi = tick(r.hi.value, row_from);
        g.ranges.push_back(Interval{lo, hi});
        // Counted before anything is stored, so a tiny step on a wide range fails without filling
        // memory. From 470000 to 470500 with a step of 25 this gives 500 / 25 + 1 = 21. The total
        // runs on over all groups.
        Tick n = (hi - lo) / g.step + 1;
        if (total + static_cast<std::size_t>(n) > max_candidates)
            fail("more than " + std::to_string(max_candidates) + " candidates; a coarser step or narrower ranges");
        total += static_cast<std::size_t>(n);
        for (Tick f = lo; f <= hi; f += g.step) g.candidates.push_back(f);
        // The upper end is a candidate even off the raster: 470000 to 470030 with a step of 25
        // gives 470000, 470025 and 470030. The loop has stored at least lo, so back() has an
        // element.
        if (g.candidates.back() != hi) g.candidates.push_back(hi);  // the range's end
    }
    // Ranges may overlap or come in any order. spacing_fits relies on ascending candidates without
    // duplicates.
    std::sort(g.candidates.begin(), g.candidates.end());
    g.candidates.erase(std::unique(g.candidates.begin(), g.candidates.end()), g.candidates.end());
    std::erase_if(g.candidates, [&](Tick f) {
        if (excluding(p, g, f) >= 0) return true;
        for (const auto& rx : p.fixed_rx)
            if (hits_receiver(rx, p.unit(f), 1, g.bandwidth)) return true;
        return false;
    });
}

// The most that the spacing alone lets in, taken from the bottom up.
long spacing_fits(const Group& g) {
    // Taking the lowest candidate that is far enough from the last one gives the largest possible
    // count for a minimum spacing. Candidates 0, 25, 50, 75 and 100 with a spacing of 50 give 3.
    // The other rules can only lower that, so it is an upper bound.
    long fits = 0;
    Tick last = 0;
    for (Tick f : g.candidates)
        if (fits == 0 || f - last >= std::max(g.rules.tx_tx, Tick(1))) {
            ++fits;
            last = f;
        }
    return fits;
}

// The groups' zones, and the rules between them: each guard shrunk by
// the isolation as a product's amplitude is, 20 dB a tenth.
void add_zones(Problem& p, const Options& o, const std::vector<GroupRow>& rows, const std::string& file) {
    // Runs after add_groups, because it relies on p.groups having one entry for each row, in the
    // same order. Zones are numbered in order of first appearance.
    p.zones.clear();
    for (std::size_t g = 0; g < rows.size(); ++g) {
        const std::string& z = rows[g].zone;
        auto it = std::find(p.zones.begin(), p.zones.end(), z);
        if (it == p.zones.end()) it = p.zones.insert(p.zones.end(), z);
        p.groups[g].zone = static_cast<int>(it - p.zones.begin());
    }
    // A blank zone counts as a zone of its own up to here. All rows blank is therefore one zone
    // and allowed, while blank and named rows together are an error.
    if (p.zones.size() > 1)
        for (const GroupRow& row : rows)
            if (row.zone.empty()) throw rf::InputError(file, row.line, "no zone (other groups have one)");
    if (!o.zone_isolation) {
        if (p.zones.size() > 1) bad("--zone-isolation", "needed: the groups are in " + std::to_string(p.zones.size()) + " zones");
        // With a single zone there is nothing to shrink, so across is filled with the group's own
        // rules rather than left unset.
        for (Group& g : p.groups) g.across = g.rules;
        return;
    }
    if (p.zones.size() < 2) bad("--zone-isolation", "the groups are all in one zone (a zone column gives them theirs)");
    p.zone_isolation = rf::number_value("--zone-isolation", *o.zone_isolation);
    if (p.zone_isolation > 200) bad("--zone-isolation", rf::shown_value(*o.zone_isolation) + " dB is more than 200");
    // At 40 dB the factor is 0.01, so a guard of 500 ticks becomes 5. A small guard can round
    // away: 25 ticks become 0.25 and then 0.
    const double shrink = std::pow(10.0, -p.zone_isolation / 20);
    auto across = [&](Tick guard) { return static_cast<Tick>(std::llround(static_cast<double>(guard) * shrink)); };
    for (Group& g : p.groups) {
        const Rules& r = g.rules;
        // The leading 0 drops the tx-tx spacing between zones altogether; only the product guards
        // are scaled.
        g.across = Rules{0, across(r.im3), across(r.im5), across(r.im7), across(r.im9), across(r.im3x3)};
    }
}

// The group that a channel or name row names: by name, or the only one.
int group_named(const Problem& p, const std::string& group, const std::string& file, int line) {
    // A blank name is accepted only while the plan has exactly one group. The result is an index
    // into p.groups.
    if (group.empty()) {
        if (p.groups.size() == 1) return 0;
        throw rf::InputError(file, line, "no group (the plan has " + std::to_string(p.groups.size()) + ")");
    }
    for (std::size_t g = 0; g < p.groups.size(); ++g)
        if (p.groups[g].name == group) return static_cast<int>(g);
    throw rf::InputError(file, line, "no group named " + rf::quoted(group));
}

// Gives one entry for each row, in the order of the rows; build_problem depends on this to find
// the row again by index.
std::vector<Chosen> channels_in(const Problem& p, const std::vector<ChannelRow>& rows, const std::string& file,
                                const Ticker& tick) {
    std::vector<Chosen> out;
    for (const ChannelRow& c : rows)
        out.push_back(Chosen{group_named(p, c.group, file, c.line), tick(c.freq.value, Source{"", file, c.line})});
    return out;
}

// An option that is not given leaves the default of SearchOptions untouched.
SearchOptions search_options(const Options& o) {
    SearchOptions so;
    if (o.time) {
        so.seconds = rf::number_value("--time", *o.time);
        if (so.seconds == 0) bad("--time", rf::shown_value(*o.time) + " is not above 0");
        if (so.seconds > 1e6) bad("--time", rf::shown_value(*o.time) + " is more than 1000000 seconds");
    }
    if (o.iterations) {
        if (o.time) bad("--iterations", "not with --time");
        so.iterations = static_cast<long>(rf::whole_value("--iterations", *o.iterations, 0, 1000000000));
        // About 31 years, so in practice the iteration count ends the search and not the clock,
        // and the outcome does not hang on the machine's speed through a time limit.
        so.seconds = 1e9;
    }
    if (o.seed) so.seed = static_cast<std::uint64_t>(rf::whole_value("--seed", *o.seed, 0, 2147483647));
    if (o.threads) so.threads = static_cast<unsigned>(rf::whole_value("--threads", *o.threads, 1, 1024));
    so.prove = o.prove;
    return so;
}

// The inputs read, before the tick is known.
struct Inputs {
    double hz = 1e6;
    std::vector<GroupRow> rows;
    std::string groups_name, site_name, existing_name, names_name;
    CommandLine cli;
    Extent all;
    std::vector<Excluded> excluded;
    TraceInput trace;
    rf::Site site;
    std::vector<ChannelRow> existing;
    std::vector<NameRow> names;
    std::optional<CheckedInput> checked;
};

// The unit comes first because the readers convert to it, and the rows come before the exclusions
// and the trace, which are compared with their ranges. Nothing is turned into ticks here, since
// the tick depends on all these numbers together.
Inputs read_inputs(const Options& o, std::vector<std::string>& warnings) {
    Inputs in;
    in.hz = run_unit_hz(o.unit);
    in.cli = command_line(o);
    in.rows = group_rows(o, in.hz, in.groups_name);
    for (const GroupRow& row : in.rows)
        for (const Span& r : row.ranges) in.all.add(r.lo.value, r.hi.value);
    in.excluded = exclusions(o, in.hz, in.rows, warnings);
    in.trace = trace_input(o, in.hz, in.all, in.rows);
    in.site = fixed_site(o, in.hz, in.site_name);
    if (o.check_file) {
        in.checked = read_checked(*o.check_file, in.hz);
        // A checked site file brings its own fixed stations, which take the place of those of
        // --fixed; giving both is refused.
        if (in.checked->site) {
            if (o.fixed_file) bad("--fixed", "not with --check of a site file (its tx and rx rows are the fixed stations)");
            in.site = *in.checked->site;
            in.site_name = in.checked->name;
        }
    }
    if (o.fixed_file || (in.checked && in.checked->site)) site_warning(in.site, in.site_name, in.all, unit_name(in.hz), warnings);
    if (o.existing_file) {
        rf::InputText file = rf::InputText::open(*o.existing_file);
        in.existing_name = file.name();
        in.existing = read_channels(file, in.hz);
    }
    if (o.names_file) {
        rf::InputText file = rf::InputText::open(*o.names_file);
        in.names_name = file.name();
        in.names = read_names(file);
    }
    return in;
}

// Each group goes through its rules, then its candidates, then the test of its count, and is moved
// into the problem last. The candidate total is shared by all groups.
void add_groups(Setup& s, const Options& o, Inputs& in, const Ticker& tick) {
    Problem& p = s.problem;
    std::size_t total = 0;
    for (const auto& row : in.rows) {
        const Source row_from = o.groups_file ? Source{"", in.groups_name, row.line} : Source{"--range", "", 0};
        auto fail = [&](const std::string& what) -> void {
            if (o.groups_file) throw rf::InputError(in.groups_name, row.line, what);
            // The option to blame is picked by the wording: a message containing "fit" concerns
            // the count, as in "5 channels do not fit", and the others concern the ranges.
            // Rewording a message can change the option it names.
            bad(o.count && what.find("fit") != std::string::npos ? "--count" : "--range", what);
        };
        Group g;
        g.name = row.name;
        // -1 stands for no count given; it is never above spacing_fits, so the test below lets
        // such a group through.
        g.want = row.count ? *row.count : -1;
        g.min = row.min;
        g.priority = row.priority;
        g.weight = row.weight;
        g.spares = row.spares;
        g.profile = row.profile;
        group_rules(g, row, in.cli, row_from, tick, in.all, unit_name(in.hz), s.warnings);
        // A step can round to 0 ticks; it has to be stopped here, before add_candidates divides by
        // it.
        if (g.step <= 0) fail("the step is less than one tick");
        add_candidates(g, row, p, row_from, tick, total, fail);
        // A set to check needs no candidates.
        if (!s.checking) {
            if (g.candidates.empty()) fail("no candidates left once the exclusions are taken out");
            if (const long fits = spacing_fits(g); g.want > fits)
                fail(std::to_string(g.want) + " channels do not fit: the ranges hold at most " + std::to_string(fits) +
                     " at this step and tx-tx spacing");
        }
        p.groups.push_back(std::move(g));
    }
}

}  // namespace

// Works in two stages: read everything in the unit of the run, then fix the tick from the finest
// decimal and convert. Errors leave as exceptions, while warnings gather in the Setup.
Setup build_problem(const Options& o) {
    Setup s;
    Problem& p = s.problem;
    s.checking = o.check_file.has_value();
    Inputs in = read_inputs(o, s.warnings);
    p.unit_name = unit_name(in.hz);
    const int d = tick_decimals(in.rows, in.cli, in.excluded, in.site, in.existing,
                                in.checked ? in.checked->channels : std::vector<ChannelRow>{});
    const Ticker tick{d, std::pow(10.0, d)};
    p.decimals = d;
    p.scale = tick.scale;
    // The order matters: candidates are filtered against the exclusions and fixed receivers, so
    // both go in before the groups, and the zones and channel lists need the groups in place.
    add_exclusions(p, in.excluded, in.trace, tick);
    add_fixed(p, in.site, in.site_name, tick);
    add_groups(s, o, in, tick);
    add_zones(p, o, in.rows, in.groups_name);
    for (const auto& c : channels_in(p, in.existing, in.existing_name, tick)) {
        // The size of p.existing is the index of the current row, because channels_in keeps the
        // order and each pass adds exactly one entry.
        const ChannelRow& row = in.existing[p.existing.size()];
        p.existing.push_back(ExistingChannel{row.name, c.group, c.f, row.freq.value});
    }
    for (const NameRow& n : in.names)
        p.groups[static_cast<std::size_t>(group_named(p, n.group, in.names_name, n.line))].channel_names.push_back(n.name);
    if (in.checked) {
        const std::vector<Chosen> set = channels_in(p, in.checked->channels, in.checked->name, tick);
        for (std::size_t i = 0; i < set.size(); ++i) {
            // The planner's site file holds the existing channels too: they
            // are not the set's.
            const std::string& name = in.checked->channels[i].name;
            // Name, tick and group must all match. A channel on the same frequency under another
            // name stays in the set and is judged.
            if (std::any_of(p.existing.begin(), p.existing.end(),
                            [&](const ExistingChannel& e) { return e.name == name && e.freq == set[i].f && e.group == set[i].group; }))
                continue;
            // check_set and check_names grow together, so the same index gives a channel and its
            // name.
            s.check_set.push_back(set[i]);
            s.check_names.push_back(name);
        }
    }
    // The value is thrown away; the call is made for its error on a malformed number.
    if (o.why) option_number("--why", *o.why);  // refused before any search
    s.search = search_options(o);
    return s;
}

}  // namespace plan
