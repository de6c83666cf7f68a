// The levelled run: the site's levels from its figures and the isolation
// file, the site pruned to what can reach --min-margin, and the hits listed
// with their levels and margins (or their summary), the picture beside.
#include <cstdio>
#include <memory>
#include <optional>

#include "rf/interrupt.h"
#include "rf/isolation.h"
#include "rf/levels.h"
#include "scan/mechanisms.h"
#include "scan/noise_rows.h"
#include "scan/path_inputs.h"
#include "scan/picture.h"
#include "scan/prune.h"
#include "scan/run.h"
#include "scan/run_memory.h"

namespace scan::command {

namespace {

// The defaults, with the options that change them.
rf::Figures figures_of(const Options& opt) {
    rf::Figures f;
    f.criterion = opt.criterion;
    return f;
}

// The site's levels, with the isolations of the --isolation file if one is
// given and the filters of --filters; false, the error said, when that file or the figures cannot be
// used.
bool read_levels(const Run& run, double hz, rf::Isolations& iso, std::optional<rf::Levels>& levels,
                 std::shared_ptr<const rf::PathLibrary>& paths) {
    try {
        if (run.opt.isolation.empty()) {
            iso = rf::Isolations::none(run.site);
        } else {
            rf::InputText in = rf::InputText::open(run.opt.isolation);
            iso = rf::read_isolations(in, run.site, run.file_rx ? &*run.file_rx : nullptr);
        }
        paths = read_paths(run.opt, run.site, hz);
        levels.emplace(run.site, iso, hz, figures_of(run.opt), paths);
    } catch (const rf::FileError& e) {
        std::fprintf(stderr, "straymix-scan: %s\n", e.what());
        return false;
    } catch (const InputError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    return true;
}

// What the levelled run searches: the whole site, or what --min-margin
// leaves of it (the levels then made anew for it), in the orders that can
// still reach the margin, and the leads that may.
struct Searched {
    const Site& whole;
    Orders orders;
    std::optional<Site> pruned;
    LeadMask leads;
    const Site& site() const { return pruned ? *pruned : whole; }
};

// With a margin to reach, what cannot reach it is left out of the search.
void prune_to_margin(const Run& run, const rf::Isolations& iso, double hz, std::optional<rf::Levels>& levels,
                     const std::shared_ptr<const rf::PathLibrary>& paths, Searched& searched) {
    Pruned pruned = prune(run.site, iso, *levels, *run.opt.min_margin, run.opt.orders, run.pool);
    searched.leads = std::move(pruned.leads);
    if (!pruned.changed) return;
    searched.pruned = std::move(pruned.site);
    searched.orders = pruned.orders;
    levels.emplace(*searched.pruned, std::move(pruned.isolations), hz, figures_of(run.opt), paths);
}

// The hits of the searched site listed with their levels, the other
// mechanisms' findings after them, and the picture.
int list_levelled(Run& run, const Searched& searched, const rf::Levels& levels, rf::Levels::Defaulted defaulted) {
    const Options& opt = run.opt;
    const Site& site = searched.site();
    Scope scope;
    scope.orders = searched.orders;
    scope.budget = hit_budget();
    if (!searched.leads.bits.empty()) scope.leads = &searched.leads;
    scope.max_offset = run.offset_reach;
    Listing listing;
    if (opt.max_offset) listing.max_offset = *opt.max_offset;
    Levelled how;
    how.levels = &levels;
    if (opt.min_margin) how.min_margin = *opt.min_margin;
    how.top = opt.top;
    how.summary_only = opt.summary;
    how.count_self = opt.self;
    how.defaulted = defaulted;
    const Format format = !opt.summary ? opt.format
                          : opt.format == Format::json || opt.format == Format::jsonl ? Format::json
                                                                                       : Format::text;
    Report report(site, format, opt.decimals, opt.orders, run.pool, write_out, listing, how);
    LevelledSink sink(run, report, site, listing, levels, how.min_margin);
    auto take = [&](Grouped& batch) { sink.take(batch, run.pool); };
    // As for the unlevelled table: the next batch searched, its levels
    // worked out and its rows put in margin order while the last is
    // written.
    const bool whole = until_interrupted([&] {
        if (highest_order(searched.orders) != 0 && !site.rx.empty()) {  // any order left to search
            stream_batches(site, scope, run.pool, take, {},
                           [&](Grouped& batch, Pool& threads) { report.prepare_levelled(batch, threads); });
        }
        rf::stop_if_interrupted();
    });
    if (!whole) return end_interrupted(&report, run.svg_file);
    // The other mechanisms' findings follow the table, unlevelled.
    if (!opt.summary) report.add_findings(run.site, run.findings, finding_decimals(run.site, opt.decimals), {}, {});
    report.finish(nullptr);
    if (run.svg_file) save_picture(*run.svg_file, sink.picture->picture());
    return finished();
}

}  // namespace

int run_levelled(Run& run) {
    // The unit the site's header gives its frequencies in, or --unit's.
    const double hz = run.site.unit_hz > 0 ? run.site.unit_hz : *rf::unit_factor(run.opt.unit);
    std::optional<rf::Levels> levels;
    rf::Isolations iso;
    std::shared_ptr<const rf::PathLibrary> paths;
    if (!read_levels(run, hz, iso, levels, paths)) return 2;
    // A register by its sites: one spread wider than its stations' reach,
    // or one asked for by sites.
    if (const Register reg(run.site); reg.spread() || run.opt.site_summary || run.opt.shards > 1) {
        if (!reg.placed()) {
            std::fprintf(stderr, "straymix-scan: %s: a register needs every station's position\n%s\n",
                         run.opt.site_summary ? "--site-summary" : "--shard", usage_line);
            return 2;
        }
        return run_register(run, reg, iso, hz, *levels, paths);
    }
    // Noise and blocking over the whole site, before any pruning.
    find_noise_rows(run.site, *levels, *paths, hz, NoiseRows{run.opt.min_margin.value_or(0), run.opt.max_offset},
                    run.pool, run.findings);
    sort_findings(run.site, run.findings);
    run.kinds = count_findings(run.findings, run.opt.self);
    const rf::Levels::Defaulted defaulted = levels->defaulted();
    Searched searched{run.site, run.opt.orders, std::nullopt, {}};
    if (run.opt.min_margin) prune_to_margin(run, iso, hz, levels, paths, searched);
    return list_levelled(run, searched, *levels, defaulted);
}

}  // namespace scan::command
