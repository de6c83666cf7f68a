// The levelled run of a register: its sites (scan/sites.h), or the part of
// them that --shard names, scanned place by place (scan/locality.h), each
// place's site pruned to what can reach --min-margin and searched, its
// hits renumbered to the register's stations and written into one report,
// whose summary ranks the sites by harm too.
#include <algorithm>
#include <optional>

#include "rf/interrupt.h"
#include "scan/locality.h"
#include "scan/noise_rows.h"
#include "scan/picture.h"
#include "scan/prune.h"
#include "scan/run.h"
#include "scan/run_memory.h"
#include "scan/sites.h"

namespace scan::command {

namespace {

// The tx-noise and blocking rows of a place's receivers, before any
// pruning as for a whole site, in the register's numbers and only where
// the transmitter reaches the receiver.
void noise_at_place(const Run& run, const Register& reg, const Place& place, const Site& site,
                    const rf::Levels& levels, const rf::PathLibrary& library, double hz, std::vector<Finding>& out) {
    std::vector<Finding> found;
    find_noise_rows(site, levels, library, hz, NoiseRows{run.opt.min_margin.value_or(0), run.opt.max_offset},
                    run.pool, found);
    for (Finding& f : found) {
        f.rx = place.rx[f.rx];
        f.tx[0] = place.tx[f.tx[0]];
        if (reg.reaches(f.tx[0], f.rx)) out.push_back(f);
    }
}

// The search of one place, every batch of its hits handed to `take` in the
// register's numbers.
void search_place(const Run& run, const Register& reg, const Place& place, const rf::Isolations& iso, double hz,
                  const rf::Figures& figures, const std::shared_ptr<const rf::PathLibrary>& paths,
                  std::vector<Finding>& noise,
                  const std::function<void(Grouped&)>& take) {
    const Options& opt = run.opt;
    const Site site = place_site(run.site, place);
    rf::Isolations place_iso = place_isolations(iso, place, run.site.tx.size());
    rf::Levels levels(site, place_iso, hz, figures, paths);
    noise_at_place(run, reg, place, site, levels, *paths, hz, noise);
    Scope scope;
    scope.orders = opt.orders;
    scope.budget = hit_budget();
    if (opt.max_offset) scope.max_offset = *opt.max_offset;
    std::optional<Pruned> pruned;
    if (opt.min_margin) {
        pruned = prune(site, place_iso, levels, *opt.min_margin, opt.orders, run.pool);
        scope.orders = pruned->orders;
        if (!pruned->leads.bits.empty()) scope.leads = &pruned->leads;
    }
    const bool changed = pruned && pruned->changed;
    const Site& searched = changed ? pruned->site : site;
    if (highest_order(scope.orders) == 0 || searched.rx.empty()) return;
    using Places = std::span<const std::uint32_t>;  // empty: the place's own order
    const Places tx_of = changed ? Places(pruned->tx_kept) : Places();
    const Places rx_of = changed ? Places(pruned->rx_kept) : Places();
    stream_hits(searched, scope, run.pool, [&](Grouped& batch) {
        to_register(batch, reg, place, tx_of, rx_of, run.pool);
        if (batch.size() > 0) take(batch);
    });
}

}  // namespace

int run_register(Run& run, const Register& reg, const rf::Isolations& iso, double hz, const rf::Levels& levels,
                 const std::shared_ptr<const rf::PathLibrary>& paths) {
    const Options& opt = run.opt;
    Listing listing;
    if (opt.max_offset) listing.max_offset = *opt.max_offset;
    Levelled how;
    how.levels = &levels;
    if (opt.min_margin) how.min_margin = *opt.min_margin;
    how.top = opt.top;
    how.count_self = opt.self;
    how.defaulted = levels.defaulted();
    const Sites sites = find_sites(run.site, reg);
    how.summary_part = [&](const LevelTally& all, Format f) {
        const auto ranked = sites_by_harm(sites, all);
        if (f == Format::json) return opt.site_summary ? "{" + sites_json(sites, ranked).substr(1) + "}\n"
                                                       : sites_json(sites, ranked);
        return sites_text(sites, ranked, opt.site_summary ? 0 : 10);
    };
    how.part_alone = opt.site_summary;
    how.site_of_rx = &sites.of_rx;
    how.summary_only = opt.summary || opt.site_summary;
    const Format format = !how.summary_only ? opt.format
                          : opt.format == Format::json || opt.format == Format::jsonl ? Format::json
                                                                                       : Format::text;
    Report report(run.site, format, opt.decimals, opt.orders, run.pool, write_out, listing, how);
    LevelledSink sink(run, report, run.site, listing, levels, how.min_margin);
    auto take = [&](Grouped& batch) { sink.take(batch, run.pool); };
    std::vector<Finding> noise;
    const bool whole = until_interrupted([&] {
        for (const Place& place : reg.places(shard_of(sites, reg, opt.shard, opt.shards).groups, run.pool)) {
            rf::stop_if_interrupted();
            search_place(run, reg, place, iso, hz, levels.figures(), paths, noise, take);
        }
        rf::stop_if_interrupted();
    });
    if (!whole) return end_interrupted(&report, run.svg_file);
    run.findings.insert(run.findings.end(), noise.begin(), noise.end());
    sort_findings(run.site, run.findings);
    run.kinds = count_findings(run.findings, opt.self);
    if (!how.summary_only) {
        // The findings of the receivers of the shard's sites.
        const std::vector<bool> here = shard_of(sites, reg, opt.shard, opt.shards).has_site;
        std::erase_if(run.findings, [&](const Finding& f) {
            return !here[f.rx != no_station ? sites.of_rx[f.rx] : sites.of_tx[f.tx[1]]];
        });
        report.add_findings(run.site, run.findings, finding_decimals(run.site, opt.decimals), {}, {});
    }
    report.finish(nullptr);
    if (run.svg_file) save_picture(*run.svg_file, sink.picture->picture());
    return finished();
}

}  // namespace scan::command
