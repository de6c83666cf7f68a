// The runs without levels: the summary alone (the exact counts, found
// without listing the hits), and the listing of every hit batch by batch,
// the response products after them and the summary's counts at the end.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rf/format.h"
#include "rf/interrupt.h"
#include "scan/lines.h"
#include "scan/picture.h"
#include "scan/run.h"
#include "scan/run_memory.h"

namespace scan::command {

namespace {

using Counts = std::pair<Summary, std::uint64_t>;  // the exact counts, and the self hits left out

// The products in the receivers' response windows, after the hits: listed
// whole, they are counted as written; cut, counted apart.
void list_responses(Run& run, const Scope& scope, Report& report) {
    const Options& opt = run.opt;
    const bool cut = opt.top > 0 || opt.max_offset;
    FindingCounts listed;
    stream_response_products(
        run.site, scope, run.pool,
        {opt.format, finding_decimals(run.site, opt.decimals), rf::utf8_locale(), opt.self}, report.nothing_written(),
        [&](std::string_view text, std::size_t lines) { report.add_lines(text, lines); }, listed);
    if (cut && report.has_summary()) {
        listed = {};
        count_response_products(run.site, opt.orders, run.pool, listed);
    }
    for (Kind k : {Kind::image, Kind::half_if})
        run.kinds.by_kind[static_cast<int>(k)] += listed.by_kind[static_cast<int>(k)];
}

// The listing's end: the other mechanisms' findings, and the summary of
// the exact counts when the format has one.
void finish_listing(Run& run, Report& report, const std::optional<Counts>& counts) {
    const int decimals = finding_decimals(run.site, run.opt.decimals);
    if (counts) {
        const auto& [exact, self] = *counts;
        report.add_findings(run.site, run.findings, decimals, run.kind_lines(exact, self),
                            kind_counts_json(run.kinds, exact.hits, self, run.opt.orders));
        report.finish(&exact);
    } else {
        report.add_findings(run.site, run.findings, decimals, {}, {});
        report.finish(nullptr);
    }
}

}  // namespace

int run_summary(Run& run) {
    const Options& opt = run.opt;
    const Site& site = run.site;
    const int decimals = opt.decimals.value_or(std::max(site.tx_decimals, site.rx_decimals));
    const bool json = opt.format == Format::json || opt.format == Format::jsonl;
    Counts counts;
    const bool whole = until_interrupted([&] {
        counts = run.exact_counts();
        if (run.responses) count_response_products(site, opt.orders, run.pool, run.kinds);
        rf::stop_if_interrupted();
    });
    if (!whole) {
        if (json) write_out(json_cut_short(false));
        return end_interrupted(nullptr, run.svg_file);
    }
    const auto& [summary, self] = counts;
    if (json) {
        std::string object = summary_json(site, summary, opt.orders, decimals);
        object.insert(object.size() - 1, kind_counts_json(run.kinds, summary.hits, self, opt.orders));
        write_out(json_summary_only(object));
    } else {
        write_out(summary_text(site, summary, opt.orders, decimals) + run.kind_lines(summary, self));
    }
    // The counts are out whole: the picture follows them, whatever comes.
    if (run.svg_file) {
        SitePicture picture(site, run.site_name, opt.orders, {});
        draw_counted(picture, site, summary, opt.orders, run.pool, hit_budget());
        save_picture(*run.svg_file, picture.picture());
    }
    return 0;
}

// Batch by batch: each batch's lines go out, and its hits are freed,
// before the next is searched.
int run_listing(Run& run) {
    const Options& opt = run.opt;
    const Site& site = run.site;
    Scope scope;
    scope.orders = opt.orders;
    scope.top = opt.top;
    scope.budget = hit_budget();
    scope.max_offset = run.offset_reach;
    Listing listing;
    listing.top = opt.top;
    if (opt.max_offset) listing.max_offset = *opt.max_offset;
    listing.counted_apart = true;  // the exact counts, below
    Report report(site, opt.format, opt.decimals, opt.orders, run.pool, write_out, listing);
    std::optional<SitePicture> picture;
    if (run.svg_file) picture.emplace(site, run.site_name, opt.orders, listing);
    // A whole listing of a site that the count would list again is
    // counted on the way, while it fits the count's memory.
    std::optional<ListedCount> counted;
    if (report.has_summary() && opt.top == 0 && !opt.max_offset && counted_from_list(site)) counted.emplace(site);
    auto take = [&](Grouped& batch) {
        rf::stop_if_interrupted();
        if (counted && !counted->add(batch, run.pool)) counted.reset();
        report.add(batch);
        if (picture) picture->add(batch, run.pool);
    };
    // The summary's counts, when they come from the sorted sums, are made
    // on the search's threads once it is done, while the last lines are
    // written.
    std::optional<Counts> counted_early;
    const bool by_sums = report.has_summary() && !counted;
    bool whole = until_interrupted([&] {
        stream_batches(site, scope, run.pool, take, [&](Pool& threads) {
            if (by_sums && !rf::interrupted()) counted_early = run.exact_counts(nullptr, &threads);
        });
        rf::stop_if_interrupted();
        if (run.responses) list_responses(run, scope, report);
    });
    // The summary's counts, the fix list's among them, are the whole
    // site's, found from the sorted sums rather than from the lines.
    std::optional<Counts> counts;
    if (whole && report.has_summary())
        whole = until_interrupted([&] {
            counts = counted_early ? *counted_early : run.exact_counts(&counted);
            rf::stop_if_interrupted();
        });
    if (!whole) return end_interrupted(&report, run.svg_file);
    finish_listing(run, report, counts);
    if (run.svg_file) save_picture(*run.svg_file, picture->picture());
    return finished();
}

}  // namespace scan::command
