// Building the problem.  A tick is the smallest decimal that any number of
// the input is written with, so that every rule is judged on whole ticks,
// exactly.
#include "plan/build.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plan/exclusions.h"
#include "plan/groups.h"
#include "plan/rules.h"
#include "plan/trace.h"
#include "rf/cli.h"
#include "rf/site.h"

namespace plan {

namespace {

[[noreturn]] void bad(const std::string& option, const std::string& what) { throw UsageError(option + ": " + what); }

// An option's number in the unit (below rf::frequency_limit) with the
// decimals it is written with.
Number option_number(const std::string& option, const std::string& text) {
    return Number{rf::frequency_value(option, text), rf::decimals_of(text)};
}

// Where a number comes from, for the message when it cannot be used: an
// option, or a line of a file.
struct Source {
    std::string option;  // when there is no file
    std::string file;
    int line = 0;
};

[[noreturn]] void fail_at(const Source& from, const std::string& what) {
    if (!from.file.empty()) throw rf::InputError(from.file, from.line, what);
    bad(from.option, what);
}

// Numbers to whole ticks, each below max_ticks (the bound that keeps the
// rules' integer arithmetic exact, problem.h): one beyond is an error that
// names it, before any search.
struct Ticker {
    int decimals = 0;
    double scale = 1;

    // `what` names the number in the message ("bandwidth "), if need be.
    void check(double v, const Source& from, const std::string& what = "") const {
        if (std::round(v * scale) < static_cast<double>(max_ticks)) return;
        char text[160];
        std::snprintf(text, sizeof text, "%s%.10g is too large: with %d decimals the planner works up to %.10g", what.c_str(),
                      v, decimals, static_cast<double>(max_ticks - 1) / scale);
        fail_at(from, text);
    }
    Tick operator()(double v, const Source& from, const std::string& what = "") const {
        check(v, from, what);
        return std::llround(v * scale);
    }
};

}  // namespace

Setup build_problem(const Options& o) {
    Setup s;
    Problem& p = s.problem;
    std::vector<int> decimals;
    auto note = [&](const Number& n) { decimals.push_back(n.decimals); };

    // The command line's rules: every group's unless its row says otherwise.
    struct Given {
        const char* option;
        const std::optional<std::string>* text;
        std::optional<Number> value;
    };
    Given step{"--step", &o.step, {}}, tx_tx{"--tx-tx", &o.tx_tx, {}}, im3{"--im3", &o.im3, {}},
        im5{"--im5", &o.im5, {}}, im7{"--im7", &o.im7, {}}, im9{"--im9", &o.im9, {}},
        im3x3{"--im3x3", &o.im3x3, {}}, bandwidth{"--bandwidth", &o.bandwidth, {}};
    for (Given* g : {&step, &tx_tx, &im3, &im5, &im7, &im9, &im3x3, &bandwidth})
        if (*g->text) g->value = option_number(g->option, **g->text);
    if (step.value && step.value->value == 0) bad("--step", rf::shown_value(*o.step) + " is not above 0");
    if (!step.value) step.value = Number{0.025, 3};

    std::vector<GroupRow> rows;
    std::string groups_name;  // as its messages name it
    if (o.groups_file) {
        if (!o.ranges.empty()) bad("--range", "not with --groups (the groups file gives the ranges)");
        if (o.count) bad("--count", "not with --groups (the groups file gives the counts)");
        rf::InputText in = rf::InputText::open(*o.groups_file);
        groups_name = in.name();
        rows = read_groups(in);
    } else {
        if (o.ranges.empty()) bad("--range", "at least one range is needed (or --groups FILE)");
        GroupRow g;
        g.name = "ch";
        if (o.count) g.count = static_cast<long>(rf::whole_value("--count", *o.count, 1, 1000000));
        for (const auto& r : o.ranges) {
            Span sp;
            try {
                sp = read_span(r);
            } catch (const std::invalid_argument& e) {
                bad("--range", e.what());
            }
            if (sp.lo.value > sp.hi.value) bad("--range", "'" + r + "' is empty (LO above HI)");
            g.ranges.push_back(sp);
        }
        rows.push_back(std::move(g));
    }

    // Exclusions, each with where it comes from.
    std::vector<std::pair<Span, Source>> excluded;
    for (const auto& e : o.excludes) {
        Span sp;
        try {
            sp = read_span(e);
        } catch (const std::invalid_argument& err) {
            bad("--exclude", err.what());
        }
        if (sp.lo.value > sp.hi.value) bad("--exclude", "'" + e + "' is empty (LO above HI)");
        excluded.push_back({sp, Source{"--exclude", "", 0}});
    }
    if (o.exclude_file) {
        rf::InputText in = rf::InputText::open(*o.exclude_file);
        for (const auto& sp : read_exclude_file(in)) excluded.push_back({sp, Source{"", in.name(), sp.line}});
    }
    for (const auto& t : o.tv) {
        try {
            for (const auto& sp : tv_channels(t)) excluded.push_back({sp, Source{"--tv", "", 0}});
        } catch (const std::invalid_argument& e) {
            bad("--tv", e.what());
        }
    }
    std::vector<Occupied> occupied;
    double trace_guard = 0;
    std::string trace_name;  // as its messages name it
    if (o.trace_file) {
        if (!o.threshold) bad("--trace", "needs --threshold DBM");
        const auto threshold = rf::whole_number(*o.threshold);
        if (!threshold || !std::isfinite(*threshold))
            bad("--threshold", rf::shown_value(*o.threshold) + " is not a level in dBm");
        if (o.trace_guard) trace_guard = option_number("--trace-guard", *o.trace_guard).value;
        rf::InputText in = rf::InputText::open(*o.trace_file);
        trace_name = in.name();
        occupied = read_trace(in, *threshold, trace_guard);
    } else if (o.threshold) {
        bad("--threshold", "without --trace");
    } else if (o.trace_guard) {
        bad("--trace-guard", "without --trace");
    }

    rf::Site site;
    if (o.fixed_file) {
        rf::InputText in = rf::InputText::open(*o.fixed_file);
        site = rf::read_site(in);
        decimals.push_back(std::min(site.tx_decimals, max_tick_decimals));
        decimals.push_back(std::min(site.rx_decimals, max_tick_decimals));
    }

    // The tick.
    for (const auto& g : rows) {
        for (const auto& r : g.ranges) {
            note(r.lo);
            note(r.hi);
        }
        for (auto* n : {&g.step, &g.tx_tx, &g.im3, &g.im5, &g.im7, &g.im9, &g.im3x3})
            if (*n) note(**n);
    }
    for (Given* g : {&step, &tx_tx, &im3, &im5, &im7, &im9, &im3x3})
        if (g->value) {
            if (g->value->decimals > max_tick_decimals)
                bad(g->option, "more than " + std::to_string(max_tick_decimals) + " decimals");
            note(*g->value);
        }
    for (const auto& [e, from] : excluded) {
        note(e.lo);
        note(e.hi);
    }
    int d = 0;
    for (int x : decimals) d = std::max(d, x);
    if (d > max_tick_decimals) throw UsageError("a number has more than " + std::to_string(max_tick_decimals) + " decimals");
    const Ticker tick{d, std::pow(10.0, d)};
    p.decimals = d;
    p.scale = tick.scale;

    for (const auto& [sp, from] : excluded) p.excluded.push_back(Interval{tick(sp.lo.value, from), tick(sp.hi.value, from)});
    tick.check(trace_guard, Source{"--trace-guard", "", 0});
    for (const auto& oc : occupied) {
        // A stretch's end is its last point with the guard: that point's line.
        tick.check(oc.hi, Source{"", trace_name, oc.line});
        p.excluded.push_back(Interval{static_cast<Tick>(std::floor(std::max(0.0, oc.lo) * tick.scale)),
                                      static_cast<Tick>(std::ceil(oc.hi * tick.scale))});
    }
    std::sort(p.excluded.begin(), p.excluded.end(), [](auto& a, auto& b) { return a.lo < b.lo; });
    const std::string site_name = o.fixed_file && *o.fixed_file != "-" ? *o.fixed_file : "<stdin>";
    auto fixed = [&](const rf::Station& st) {
        const Source from{"", site_name, st.line};
        tick.check(st.bandwidth, from, "bandwidth ");
        return FixedStation{st.name, tick(st.freq, from), st.freq, st.bandwidth};
    };
    for (const auto& st : site.tx) p.fixed_tx.push_back(fixed(st));
    for (const auto& st : site.rx) p.fixed_rx.push_back(fixed(st));

    std::size_t total = 0;
    for (const auto& row : rows) {
        const Source row_from = o.groups_file ? Source{"", groups_name, row.line} : Source{"--range", "", 0};
        auto fail = [&](const std::string& what) -> void {
            if (o.groups_file) throw rf::InputError(groups_name, row.line, what);
            bad(o.count && what.find("fit") != std::string::npos ? "--count" : "--range", what);
        };
        Group g;
        g.name = row.name;
        g.want = row.count ? *row.count : -1;
        g.min = row.min;
        g.priority = row.priority;
        g.weight = row.weight;
        g.spares = row.spares;
        auto pick = [&](const std::optional<Number>& own, const Given& cli) -> Tick {
            if (own) return tick(own->value, row_from, std::string(cli.option + 2) + " ");
            return cli.value ? tick(cli.value->value, Source{cli.option, "", 0}) : 0;
        };
        g.step = pick(row.step, step);
        if (g.step <= 0) fail("the step is less than one tick");
        g.rules.tx_tx = pick(row.tx_tx, tx_tx);
        g.rules.im3 = pick(row.im3, im3);
        g.rules.im5 = pick(row.im5, im5);
        g.rules.im7 = pick(row.im7, im7);
        g.rules.im9 = pick(row.im9, im9);
        g.rules.im3x3 = pick(row.im3x3, im3x3);
        g.bandwidth = row.bandwidth ? row.bandwidth->value : bandwidth.value ? bandwidth.value->value : 0;
        if (row.bandwidth) tick.check(g.bandwidth, row_from, "bandwidth ");
        else tick.check(g.bandwidth, Source{"--bandwidth", "", 0});
        for (const auto& r : row.ranges) {
            Tick lo = tick(r.lo.value, row_from), hi = tick(r.hi.value, row_from);
            g.ranges.push_back(Interval{lo, hi});
            Tick n = (hi - lo) / g.step + 1;
            if (total + static_cast<std::size_t>(n) > max_candidates)
                fail("more than " + std::to_string(max_candidates) + " candidates; a coarser step or narrower ranges");
            total += static_cast<std::size_t>(n);
            for (Tick f = lo; f <= hi; f += g.step) g.candidates.push_back(f);
            if (g.candidates.back() != hi) g.candidates.push_back(hi);  // the range's end
        }
        std::sort(g.candidates.begin(), g.candidates.end());
        g.candidates.erase(std::unique(g.candidates.begin(), g.candidates.end()), g.candidates.end());
        std::erase_if(g.candidates, [&](Tick f) {
            for (const auto& e : p.excluded)
                if (f >= e.lo && f <= e.hi) return true;
            for (const auto& rx : p.fixed_rx)
                if (hits_receiver(rx, p.unit(f), 1, g.bandwidth)) return true;
            return false;
        });
        if (g.candidates.empty()) fail("no candidates left once the exclusions are taken out");
        // The most that the spacing alone lets in, taken from the bottom up.
        long fits = 0;
        Tick last = 0;
        for (Tick f : g.candidates)
            if (fits == 0 || f - last >= std::max(g.rules.tx_tx, Tick(1))) {
                ++fits;
                last = f;
            }
        if (g.want > fits)
            fail(std::to_string(g.want) + " channels do not fit: the ranges hold at most " + std::to_string(fits) +
                 " at this step and tx-tx spacing");
        p.groups.push_back(std::move(g));
    }

    SearchOptions& so = s.search;
    if (o.time) {
        so.seconds = rf::number_value("--time", *o.time);
        if (so.seconds == 0) bad("--time", rf::shown_value(*o.time) + " is not above 0");
        if (so.seconds > 1e6) bad("--time", rf::shown_value(*o.time) + " is more than 1000000 seconds");
    }
    if (o.iterations) {
        if (o.time) bad("--iterations", "not with --time");
        so.iterations = static_cast<long>(rf::whole_value("--iterations", *o.iterations, 0, 1000000000));
        so.seconds = 1e9;
    }
    if (o.seed) so.seed = static_cast<std::uint64_t>(rf::whole_value("--seed", *o.seed, 0, 2147483647));
    if (o.threads) so.threads = static_cast<unsigned>(rf::whole_value("--threads", *o.threads, 1, 1024));
    so.prove = o.prove;
    return s;
}

}  // namespace plan
