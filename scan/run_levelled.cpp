// The levelled run: the site's levels from its figures and the isolation
// file, the site pruned to what can reach --min-margin, and the hits listed
// with their levels and margins (or their summary), the picture beside.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>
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
#include "scan/searched_site.h"

namespace scan::command {

namespace {

// The site's isolations, from the --isolation file if one is given, its
// filters, masks and antennas (`paths`), and the levels of `searched` (the
// site with its receivers' windows) made with them given to the windows
// too; false, the error said, when a file or the figures cannot be used.
bool read_levels(const Run& run, const SearchedSite& searched, double hz, rf::Isolations& iso,
                 std::optional<rf::Levels>& levels, std::shared_ptr<const rf::PathLibrary>& paths) {
    try {
        if (run.opt.isolation.empty()) {
            iso = rf::Isolations::none(run.site);
        } else {
            rf::InputText in = rf::InputText::open(run.opt.isolation);
            iso = rf::read_isolations(in, run.site, run.file_rx ? &*run.file_rx : nullptr);
        }
        paths = read_paths(run.opt, run.site, hz);
        iso = with_windows(std::move(iso), searched);
        levels.emplace(searched.site, iso, hz, figures_of(run.opt), paths);
    } catch (const rf::FileError& e) {
        std::fprintf(stderr, "straymix-scan: %s\n", e.what());
        return false;
    } catch (const InputError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    return true;
}

// What the levelled run searches: the site's receivers with their response
// windows, or what --min-margin leaves of them (the levels then made anew
// for it), in the orders that can still reach the margin, and the leads
// that may.
struct Searched {
    const SearchedSite& whole;
    Orders orders;
    std::optional<SearchedSite> pruned;
    std::vector<std::uint32_t> tx_of;  // the pruned site's transmitters in the whole
    LeadMask leads;
    const SearchedSite& searched() const { return pruned ? *pruned : whole; }
    const Site& site() const { return searched().site; }
};

// With a margin to reach, what cannot reach it is left out of the search.
void prune_to_margin(const Run& run, const rf::Isolations& iso, double hz, rf::Levels& whole_levels,
                     std::optional<rf::Levels>& levels, const std::shared_ptr<const rf::PathLibrary>& paths,
                     Searched& searched) {
    Pruned pruned = prune(searched.whole.site, iso, whole_levels, *run.opt.min_margin, run.opt.orders, run.pool);
    searched.leads = std::move(pruned.leads);
    if (!pruned.changed) return;
    searched.pruned = kept_of(searched.whole, std::move(pruned.site), pruned.rx_kept);
    searched.tx_of = std::move(pruned.tx_kept);
    searched.orders = pruned.orders;
    levels.emplace(searched.pruned->site, std::move(pruned.isolations), hz, figures_of(run.opt), paths);
}

// The hits of the searched site listed with their levels, each receiver's
// rows of every kind in one list (the products in its windows and the
// other mechanisms' findings ranked among its hits), and the picture.
int list_levelled(Run& run, const Searched& searched, const rf::Levels& levels, const rf::Levels& whole_levels,
                  rf::Levels::Defaulted defaulted) {
    const Options& opt = run.opt;
    const Site& site = searched.site();
    Scope scope;
    scope.orders = searched.orders;
    scope.budget = levelled_budget(searched.whole.site.rx.size() > run.site.rx.size());
    scope.rank = searched.searched().rank;
    if (!searched.leads.bits.empty()) scope.leads = &searched.leads;
    scope.max_offset = run.offset_reach;
    Listing listing;
    if (opt.max_offset) listing.max_offset = *opt.max_offset;
    Levelled how = one_ranking(run, searched.searched(), levels, whole_levels, defaulted);
    how.tx_of = searched.tx_of;
    const Format format = !opt.summary ? opt.format
                          : opt.format == Format::json || opt.format == Format::jsonl ? Format::json
                                                                                       : Format::text;
    Report report(site, format, opt.decimals, opt.orders, run.pool, write_out, listing, how);
    LevelledSink sink(run, report, searched.searched(), listing, levels, how.min_margin);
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
    report.finish(nullptr);
    if (run.svg_file) save_picture(*run.svg_file, sink.picture->picture());
    return finished();
}

}  // namespace

// Which of the site's receivers are transmitters taken as victims without
// receive figures of their own: a threshold or an intercept.  A txrx
// station is a receiver of the file.
std::vector<bool> unlevelled_victims(const Run& run) {
    std::vector<bool> out(run.site.rx.size(), false);
    for (std::size_t r = run.own_receivers; r < out.size(); ++r) {
        const Station& s = run.site.rx[r];
        out[r] = !s.threshold && !s.iip2 && !s.iip3;
    }
    return out;
}

rf::Figures figures_of(const Options& opt) {
    rf::Figures f;
    f.criterion = opt.criterion;
    return f;
}

Levelled one_ranking(const Run& run, const SearchedSite& searched, const rf::Levels& levels,
                     const rf::Levels& whole_levels, rf::Levels::Defaulted defaulted) {
    const Options& opt = run.opt;
    Levelled how;
    how.levels = &levels;
    if (opt.min_margin) how.min_margin = *opt.min_margin;
    how.top = opt.top;
    how.summary_only = opt.summary;
    how.count_self = opt.self;
    how.defaulted = defaulted;
    how.whole = &run.site;
    how.searched = &searched;
    how.findings = &run.findings;
    how.whole_levels = &whole_levels;
    how.finding_decimals = finding_decimals(run.site, opt.decimals);
    if (run.own_receivers < run.site.rx.size()) how.unlevelled = unlevelled_victims(run);
    how.kind_counts = !run.findings.empty() || run.responses;
    return how;
}

int run_levelled(Run& run) {
    // The unit the site's header gives its frequencies in, or --unit's.
    const double hz = run.site.unit_hz > 0 ? run.site.unit_hz : *rf::unit_factor(run.opt.unit);
    // A register by its sites: one spread wider than its stations' reach,
    // or one asked for by sites.  Its places are searched one by one, so
    // its receivers with their windows may be more than one search takes.
    const Register reg(run.site);
    const bool by_sites = reg.spread() || run.opt.site_summary || run.opt.shards > 1;
    const SearchedSite with = with_windows(run.site, by_sites ? SIZE_MAX : max_stations);
    std::optional<rf::Levels> whole_levels;
    rf::Isolations iso;
    std::shared_ptr<const rf::PathLibrary> paths;
    if (!read_levels(run, with, hz, iso, whole_levels, paths)) return 2;
    // The stations that took each default are the site's, not its windows'.
    const rf::Levels::Defaulted defaulted =
        with.site.rx.size() == run.site.rx.size() ? whole_levels->defaulted()
                                                  : rf::Levels(run.site, rf::Isolations::none(run.site), hz, figures_of(run.opt), paths)
                                                        .defaulted();
    if (by_sites) {
        if (!reg.placed()) {
            std::fprintf(stderr, "straymix-scan: %s: a register needs every station's position\n%s\n",
                         run.opt.site_summary ? "--site-summary" : "--shard", usage_line);
            return 2;
        }
        return run_register(run, reg, with, iso, hz, *whole_levels, defaulted, paths);
    }
    // Noise and blocking over the whole site, before any pruning: the
    // site's receivers are the first of its receivers with their windows.
    // A transmitter taken as a victim without receive figures has no
    // threshold for them: no row.
    find_noise_rows(run.site, *whole_levels, *paths, hz, NoiseRows{run.opt.min_margin.value_or(0), run.opt.max_offset},
                    run.pool, run.findings);
    if (run.own_receivers < run.site.rx.size()) {
        const std::vector<bool> unlevelled = unlevelled_victims(run);
        std::erase_if(run.findings, [&](const Finding& f) {
            return (f.kind == Kind::tx_noise || f.kind == Kind::blocking) && unlevelled[f.rx];
        });
    }
    sort_findings(run.site, run.findings);
    run.kinds = count_findings(run.findings, run.opt.self);
    Searched searched{with, run.opt.orders, std::nullopt, {}, {}};
    std::optional<rf::Levels> pruned_levels;
    if (run.opt.min_margin) prune_to_margin(run, iso, hz, *whole_levels, pruned_levels, paths, searched);
    return list_levelled(run, searched, pruned_levels ? *pruned_levels : *whole_levels, *whole_levels, defaulted);
}

}  // namespace scan::command
