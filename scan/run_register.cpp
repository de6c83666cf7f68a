// The levelled run of a register: its sites (scan/sites.h), or the part of
// them that --shard names, scanned place by place (scan/locality.h), each
// place's receivers with their windows pruned to what can reach
// --min-margin and searched, its hits renumbered to the register's
// stations and written into one report that ranks each receiver's rows of
// every kind in one list, as a site searched alone does, and whose summary
// ranks the sites by harm too.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "rf/interrupt.h"
#include "scan/locality.h"
#include "scan/noise_rows.h"
#include "scan/picture.h"
#include "scan/prune.h"
#include "scan/run.h"
#include "scan/run_memory.h"
#include "scan/searched_site.h"
#include "scan/sites.h"

namespace scan::command {

namespace {

// The tx-noise and blocking rows of a place's receivers, before any
// pruning as for a whole site, in the register's numbers and only where
// the transmitter reaches the receiver and the receiver has receive
// figures (`unlevelled`: those without, see unlevelled_victims).
void noise_at_place(const Run& run, const Register& reg, const Place& place, const Site& site,
                    const rf::Levels& levels, const rf::PathLibrary& library, double hz,
                    const std::vector<bool>& unlevelled, std::vector<Finding>& out) {
    std::vector<Finding> found;
    find_noise_rows(site, levels, library, hz, NoiseRows{run.opt.min_margin.value_or(0), run.opt.max_offset},
                    run.pool, found);
    for (Finding& f : found) {
        f.rx = place.rx[f.rx];
        f.tx[0] = place.tx[f.tx[0]];
        if (reg.reaches(f.tx[0], f.rx) && (unlevelled.empty() || !unlevelled[f.rx])) out.push_back(f);
    }
}

// Each receiver searched in a place's site with its windows (`place`) as
// a receiver of the register with its windows: the place's own receivers,
// then each one's windows, which with_windows gives alike for the place and
// for the register, one receiver's together (first_window: the register's
// first of each receiver's).
std::vector<std::uint32_t> place_in_register(const SearchedSite& place, const Place& at,
                                             std::span<const std::uint32_t> first_window) {
    std::vector<std::uint32_t> out(at.rx);
    std::vector<std::uint32_t> seen(at.rx.size(), 0);
    for (std::size_t i = at.rx.size(); i < place.of.size(); ++i) {
        const std::uint32_t p = place.of[i].rx;
        out.push_back(first_window[at.rx[p]] + seen[p]++);
    }
    return out;
}

// Where each receiver's windows begin in `with`.
std::vector<std::uint32_t> first_windows(const SearchedSite& with, std::size_t receivers) {
    std::vector<std::uint32_t> out(receivers, 0);
    for (std::size_t i = with.of.size(); i-- > receivers;) out[with.of[i].rx] = static_cast<std::uint32_t>(i);
    return out;
}

// The search of one place, every batch of its hits handed to `take` in the
// numbers of the register with its windows.
void search_place(const Run& run, const Register& reach, const Place& place, std::span<const std::uint32_t> first_window,
                  const rf::Isolations& iso, double hz, const std::shared_ptr<const rf::PathLibrary>& paths,
                  const std::function<void(Grouped&)>& take) {
    const Options& opt = run.opt;
    const SearchedSite site = with_windows(place_site(run.site, place));
    const rf::Isolations place_iso = with_windows(place_isolations(iso, place, run.site.tx.size()), site);
    rf::Levels levels(site.site, place_iso, hz, figures_of(opt), paths);
    Scope scope;
    scope.orders = opt.orders;
    scope.budget = levelled_budget(site.site.rx.size() > place.rx.size());
    scope.max_offset = run.offset_reach;
    std::optional<Pruned> pruned;
    std::optional<SearchedSite> kept;
    if (opt.min_margin) {
        pruned = prune(site.site, place_iso, levels, *opt.min_margin, opt.orders, run.pool);
        scope.orders = pruned->orders;
        if (!pruned->leads.bits.empty()) scope.leads = &pruned->leads;
        if (pruned->changed) kept = kept_of(site, std::move(pruned->site), pruned->rx_kept);
    }
    const SearchedSite& searched = kept ? *kept : site;
    if (highest_order(scope.orders) == 0 || searched.site.rx.empty()) return;
    scope.rank = searched.rank;
    using Places = std::span<const std::uint32_t>;  // empty: the place's own order
    const Places tx_of = kept ? Places(pruned->tx_kept) : Places();
    const Places rx_of = kept ? Places(pruned->rx_kept) : Places();
    const Place in_register{place_in_register(site, place, first_window), place.tx};
    stream_hits(searched.site, scope, run.pool, [&](Grouped& batch) {
        to_register(batch, reach, in_register, tx_of, rx_of, run.pool);
        if (batch.size() > 0) take(batch);
    });
}

// The register's receivers in the order its places hand them on: place by
// place, each place's by the rank a search of it gives them (which is
// theirs in the register: by frequency, then name, then place).
std::vector<std::uint32_t> delivery_order(const std::vector<Place>& places, const Site& site) {
    const std::vector<std::uint32_t> rank = receiver_ranks(site);
    std::vector<std::uint32_t> out;
    out.reserve(site.rx.size());
    for (const Place& place : places) {
        const std::size_t from = out.size();
        out.insert(out.end(), place.rx.begin(), place.rx.end());
        std::sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return rank[a] < rank[b]; });
    }
    return out;
}

}  // namespace

int run_register(Run& run, const Register& reg, const SearchedSite& with, const rf::Isolations& iso, double hz,
                 const rf::Levels& levels, rf::Levels::Defaulted defaulted,
                 const std::shared_ptr<const rf::PathLibrary>& paths) {
    const Options& opt = run.opt;
    Listing listing;
    if (opt.max_offset) listing.max_offset = *opt.max_offset;
    const Sites sites = find_sites(run.site, reg);
    const Shard shard = shard_of(sites, reg, opt.shard, opt.shards);
    const std::vector<Place> places = reg.places(shard.groups, run.pool);
    // Noise and blocking place by place where the stations reach each other,
    // with the whole site's filters, found before the report ranks every
    // finding in its receiver's list.
    const std::vector<bool> unlevelled =
        run.own_receivers < run.site.rx.size() ? unlevelled_victims(run) : std::vector<bool>();
    for (const Place& place : places) {
        const Site site = place_site(run.site, place);
        const rf::Levels place_levels(site, place_isolations(iso, place, run.site.tx.size()), hz, figures_of(opt),
                                      paths);
        noise_at_place(run, reg, place, site, place_levels, *paths, hz, unlevelled, run.findings);
    }
    sort_findings(run.site, run.findings);
    run.kinds = count_findings(run.findings, opt.self);
    // The findings of the receivers of the shard's sites, ranked in their
    // receivers' lists.
    std::erase_if(run.findings, [&](const Finding& f) {
        return !shard.has_site[f.rx != no_station ? sites.of_rx[f.rx] : sites.of_tx[f.tx[1]]];
    });
    Levelled how = one_ranking(run, with, levels, levels, defaulted);
    how.rx_order = delivery_order(places, run.site);
    how.summary_part = [&](const LevelTally& all, Format f) {
        const auto ranked = sites_by_harm(sites, all);
        if (f == Format::json) return opt.site_summary ? "{" + sites_json(sites, ranked).substr(1) + "}\n"
                                                       : sites_json(sites, ranked);
        return sites_text(sites, ranked, opt.site_summary ? 0 : 10);
    };
    how.part_alone = opt.site_summary;
    // Each row's site, by the receiver its window belongs to.
    std::vector<std::uint32_t> site_of_row(with.of.size());
    for (std::size_t r = 0; r < site_of_row.size(); ++r) site_of_row[r] = sites.of_rx[with.of[r].rx];
    how.site_of_rx = &site_of_row;
    how.site_of_tx = &sites.of_tx;
    how.summary_only = opt.summary || opt.site_summary;
    const Format format = !how.summary_only ? opt.format
                          : opt.format == Format::json || opt.format == Format::jsonl ? Format::json
                                                                                       : Format::text;
    Report report(with.site, format, opt.decimals, opt.orders, run.pool, write_out, listing, how);
    LevelledSink sink(run, report, with, listing, levels, how.min_margin);
    auto take = [&](Grouped& batch) { sink.take(batch, run.pool); };
    // The reach of the register's receivers and their windows alike.
    const Register reach(with.site);
    const std::vector<std::uint32_t> first_window = first_windows(with, run.site.rx.size());
    const bool whole = until_interrupted([&] {
        for (const Place& place : places) {
            rf::stop_if_interrupted();
            search_place(run, reach, place, first_window, iso, hz, paths, take);
        }
        rf::stop_if_interrupted();
    });
    if (!whole) return end_interrupted(&report, run.svg_file);
    report.finish(nullptr);
    if (run.svg_file) save_picture(*run.svg_file, sink.picture->picture());
    return finished();
}

}  // namespace scan::command
