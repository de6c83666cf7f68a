// straymix-scan: reads a site, finds the intermodulation hits, writes them.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rf/big_alloc.h"
#include "rf/format.h"
#include "scan/count.h"
#include "scan/findings.h"
#include "scan/hit_levels.h"
#include "scan/lines.h"
#include "scan/mechanisms.h"
#include "scan/options.h"
#include "scan/picture.h"
#include "scan/prune.h"
#include "rf/pool.h"
#include "scan/report.h"
#include "scan/search.h"
#include "rf/site.h"
#include "rf/interrupt.h"
#include "rf/isolation.h"
#include "rf/levels.h"
#include "rf/output_file.h"

namespace {

// Straight to the descriptor: the pieces are large already.
void write_out(std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(std::string("cannot write the output: ") + std::strerror(errno));
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Whether `work` ran to its end, rather than stopping for an interrupt
// where it polls (between batches, in the counts, before each step).
bool until_interrupted(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const rf::Interrupted&) {
        return false;
    }
}
using rf::stop_if_interrupted;

// The end of an interrupted run: the report closed as cut short (JSON a
// valid document saying so), a line on standard error for every format,
// the picture's temporary file removed, and 128 + the signal.
int end_interrupted(scan::Report* report, std::optional<rf::OutputFile>& picture) {
    if (report) report->cut_short();
    picture.reset();
    std::fputs("straymix-scan: interrupted: the output is incomplete\n", stderr);
#if !defined(__SANITIZE_ADDRESS__)
    std::_Exit(rf::interrupted_status());  // as at the end of a whole run
#endif
    return rf::interrupted_status();
}

// The picture into its file, whole, and put in place of what was there.
void save_picture(rf::OutputFile& file, const rf::svg::Picture& picture) {
    picture.write([&](std::string_view piece) { file.write(piece); });
    file.commit();
}

// The limit of the address space (ulimit -v) in bytes, 0 for none.
std::size_t address_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<std::size_t>(limit.rlim_cur);
}

// Memory within a run is handed back only where it must be.  Handing it
// back piece by piece (trimming, growing the heaps in small steps) stops
// every running thread for each change of the mappings, and each new
// mapping is touched afresh: at 300 stations that was a tenth of the
// time.  But the large blocks (a megabyte or more, see rf/big_alloc.h) are
// mapped and unmapped whole: the hits are searched and written in batches,
// and such blocks, kept in the threads' heaps, fragment them until the
// peak memory grows with the batches instead of staying at one batch's.
// Within a limit of the address space (ulimit -v), the threads share two
// heaps: each heap of its own reserves 64 MB of it, fifteen of them most
// of such a limit.
void keep_memory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    if (address_limit() != 0) mallopt(M_ARENA_MAX, 2);
#endif
    // The large blocks kept for reuse take a small share of such a limit.
    if (address_limit() != 0) rf::BlockCache::set_bound(address_limit() / 16);
}

// The hits held at once.  Within a limit of the address space (ulimit -v),
// a share of it: each hit held costs its 24 bytes, 4 of index, and up to
// as many again while its receiver's hits are put in order and written,
// and the limit must leave room for the search's tables and the threads.
// 0 when there is no such limit: the search chooses.
std::size_t hit_budget() {
    const std::size_t limit = address_limit();
    return limit == 0 ? 0 : std::max<std::size_t>(limit / 8 / 96, 1024);
}

// The hits in batches, each handed to `take`: the next searched (and made
// ready, see scan::stream_hits_ahead) on threads of its own while the last
// is taken; within a limit of the address space, whose share each thread's
// stack takes, one after the other.  `after` runs once the search is done.
void stream_batches(const scan::Site& site, const scan::Scope& scope, scan::Pool& pool,
                    const std::function<void(scan::Grouped&)>& take, const std::function<void(scan::Pool&)>& after,
                    const std::function<void(scan::Grouped&, scan::Pool&)>& make_ready = {}) {
    if (address_limit() != 0) {
        scan::stream_hits(site, scope, pool, take);
        if (after) after(pool);
        return;
    }
    scan::Pool search_pool;
    scan::stream_hits_ahead(site, scope, pool, search_pool, take, after, make_ready);
}

// Levels are worked out once a transmitter gives its power.
bool has_levels(const scan::Site& site) {
    return std::any_of(site.tx.begin(), site.tx.end(), [](const scan::Station& s) { return s.power.has_value(); });
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");  // the table's "·" and "−" in a UTF-8 locale only
    scan::Options opt;
    try {
        opt = scan::parse_args(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const scan::UsageError& e) {
        std::fprintf(stderr, "straymix-scan: %s\n%s\n", e.what(), scan::usage_line);
        return 2;
    }
    // Before anything is opened: the first file would take standard
    // output's descriptor, and the table with it.
    if (!rf::stdout_open()) {
        std::fputs("straymix-scan: standard output is closed\n", stderr);
        return 2;
    }
    if (opt.help) {
        std::fputs(scan::help_text, stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("straymix-scan %s\n", STRAYMIX_VERSION);
        return 0;
    }
    rf::catch_interrupts();
    // The picture's file is opened first: a name that cannot be written
    // stops the run before the work, and no input is ever replaced.
    std::optional<rf::OutputFile> svg_file;
    if (!opt.svg.empty()) {
        try {
            svg_file.emplace(opt.svg);
        } catch (const rf::OutputError& e) {
            std::fprintf(stderr, "straymix-scan: %s\n", e.what());
            return 2;
        }
        std::vector<rf::NamedInput> inputs{
            {opt.file, opt.file.empty() ? "standard input, the site file" : "the site file itself"}};
        if (!opt.isolation.empty()) inputs.push_back({opt.isolation, "the file of --isolation"});
        const std::string clash = rf::output_clash({{&*svg_file, "--svg"}}, inputs);
        if (!clash.empty()) {
            std::fprintf(stderr, "straymix-scan: %s\n%s\n", clash.c_str(), scan::usage_line);
            return 2;
        }
    }
    keep_memory();
    // The threads of a site of a few hundred stations or more start while
    // its input is read.
    scan::Pool pool;
    struct stat input;
    const bool known = !opt.file.empty() && ::stat(opt.file.c_str(), &input) == 0;
    if (known && input.st_size >= 16384) pool.start();
    try {
        // Read as it comes, within the reader's bounds: an endless input (a
        // device, say) ends at the first of them.
        scan::Site site;
        try {
            rf::InputText in = rf::InputText::open(opt.file);
            site = rf::read_site(in);
        } catch (const rf::FileError& e) {
            std::fprintf(stderr, "straymix-scan: %s\n", e.what());
            return 2;
        } catch (const scan::InputError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
        if (site.rx.empty() && !opt.victim && !(opt.victims_all && !site.tx.empty())) {
            std::fprintf(stderr, "straymix-scan: %s: no receivers (role rx) and no --victim: nothing to look for\n",
                         opt.file.empty() ? "<stdin>" : opt.file.c_str());
            return 2;
        }
        const std::string site_name = opt.file.empty() ? "standard input" : opt.file;
        if (opt.victim) {
            scan::Station victim{"victim", *opt.victim, opt.width, 0};
            victim.decimals = opt.victim_decimals;
            site.rx = {victim};
        }
        if (opt.victims_all) site = scan::with_transmitters_as_receivers(site);
        // The other mechanisms: few findings, found whole and written
        // after the intermodulation lines.
        std::vector<scan::Finding> findings =
            scan::find_mechanisms(site, scan::Mechanisms{scan::highest_order(opt.orders), opt.min_spacing});
        if (opt.max_offset)
            std::erase_if(findings, [&](const scan::Finding& f) { return !(std::abs(f.offset) <= *opt.max_offset); });
        scan::sort_findings(site, findings);
        scan::FindingCounts kinds = scan::count_findings(findings, opt.self);
        // Products in the image and half-IF windows: a second search, only
        // for receivers with an IF.
        const bool responses = !scan::response_windows(site).empty();
        // The counts, each exact, less the products on their own stations
        // unless --self.
        // `counted`: the counts already made from a whole listing.
        auto exact_counts = [&](std::optional<scan::ListedCount>* counted = nullptr, scan::Pool* on = nullptr) {
            scan::Pool& threads = on ? *on : pool;
            // The self hits first, so that the fix list leaves them out too.
            scan::LeftOut own;
            if (!opt.self) own = scan::self_hits(site, opt.orders, threads);
            const scan::LeftOut* left_out = opt.self ? nullptr : &own;
            scan::Summary exact =
                counted && *counted
                    ? (*counted)->finish(10, left_out)
                    : scan::count_summary(site, opt.orders, threads, 10, scan::CountMethod::best, left_out);
            scan::leave_out(exact, own.figures);
            return std::pair{exact, own.figures.hits};
        };
        auto kind_lines = [&](const scan::Summary& exact, std::uint64_t self) {
            return findings.empty() && !responses && kinds.self_left_out == 0 && self == 0
                       ? std::string()
                       : scan::kind_counts_text(kinds, exact.hits, self, opt.orders);
        };
        const bool levelled = has_levels(site);
        if (!levelled) {
            const char* needs = opt.min_margin ? "--min-margin" : !opt.isolation.empty() ? "--isolation" : nullptr;
            if (needs) {
                std::fprintf(stderr, "straymix-scan: %s: no levels: no transmitter of the site gives its power\n%s\n",
                             needs, scan::usage_line);
                return 2;
            }
        }
        if (levelled) {
            const double hz = *rf::unit_factor(opt.unit);
            std::optional<rf::Levels> levels;
            rf::Isolations iso;
            try {
                if (opt.isolation.empty()) {
                    iso = rf::Isolations::none(site);
                } else {
                    rf::InputText in = rf::InputText::open(opt.isolation);
                    iso = rf::read_isolations(in, site);
                }
                levels.emplace(site, iso, hz);
            } catch (const rf::FileError& e) {
                std::fprintf(stderr, "straymix-scan: %s\n", e.what());
                return 2;
            } catch (const scan::InputError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 2;
            }
            // With a margin to reach, what cannot reach it is left out of the search.
            scan::Site pruned_site;
            scan::Orders search_orders = opt.orders;
            const scan::Site* searched = &site;
            const rf::Levels::Defaulted defaulted = levels->defaulted();
            scan::LeadMask leads;
            if (opt.min_margin) {
                scan::Pruned pruned = scan::prune(site, iso, *levels, *opt.min_margin, opt.orders, pool);
                leads = std::move(pruned.leads);
                if (pruned.changed) {
                    pruned_site = std::move(pruned.site);
                    search_orders = pruned.orders;
                    searched = &pruned_site;
                    levels.emplace(pruned_site, std::move(pruned.isolations), hz);
                }
            }
            scan::Scope scope;
            scope.orders = search_orders;
            scope.budget = hit_budget();
            if (!leads.bits.empty()) scope.leads = &leads;
            if (opt.max_offset) scope.max_offset = *opt.max_offset;
            scan::Listing listing;
            listing.max_offset = scope.max_offset;
            scan::Levelled how;
            how.levels = &*levels;
            if (opt.min_margin) how.min_margin = *opt.min_margin;
            how.top = opt.top;
            how.summary_only = opt.summary;
            how.count_self = opt.self;
            how.defaulted = defaulted;
            const scan::Format format =
                !opt.summary ? opt.format
                : opt.format == scan::Format::json || opt.format == scan::Format::jsonl ? scan::Format::json
                                                                                          : scan::Format::text;
            scan::Report report(*searched, format, opt.decimals, opt.orders, pool, write_out, listing, how);
            std::optional<scan::SitePicture> picture;
            if (svg_file) {
                picture.emplace(*searched, site_name, opt.orders, listing);
                picture->use_levels(*levels, how.min_margin);
            }
            auto take = [&](scan::Grouped& batch) {
                stop_if_interrupted();
                report.add(batch);
                if (picture) picture->add(batch, pool);
            };
            // As for the unlevelled table: the next batch searched, its
            // levels worked out and its rows put in margin order while the
            // last is written.
            const bool whole = until_interrupted([&] {
                if (search_orders.mask != 0 && !searched->rx.empty()) {
                    stream_batches(*searched, scope, pool, take, {}, [&](scan::Grouped& batch, scan::Pool& threads) {
                        report.prepare_levelled(batch, threads);
                    });
                }
                stop_if_interrupted();
            });
            if (!whole) return end_interrupted(&report, svg_file);
            // The other mechanisms' findings follow the table, unlevelled.
            if (!opt.summary) report.add_findings(site, findings, scan::finding_decimals(site, opt.decimals), {}, {});
            report.finish(nullptr);
            if (svg_file) save_picture(*svg_file, picture->picture());
#if !defined(__SANITIZE_ADDRESS__)
            std::_Exit(0);
#endif
            return 0;
        }
        if (opt.summary) {
            // The counts alone, found without listing the hits.
            const int decimals = opt.decimals.value_or(std::max(site.tx_decimals, site.rx_decimals));
            const bool json = opt.format == scan::Format::json || opt.format == scan::Format::jsonl;
            std::pair<scan::Summary, std::uint64_t> counts;
            const bool whole = until_interrupted([&] {
                counts = exact_counts();
                if (responses) scan::count_response_products(site, opt.orders, pool, kinds);
                stop_if_interrupted();
            });
            if (!whole) {
                if (json) write_out(scan::json_cut_short(false));
                return end_interrupted(nullptr, svg_file);
            }
            const auto& [summary, self] = counts;
            if (json) {
                std::string object = scan::summary_json(site, summary, opt.orders, decimals);
                object.insert(object.size() - 1, scan::kind_counts_json(kinds, summary.hits, self, opt.orders));
                write_out(scan::json_summary_only(object));
            } else {
                write_out(scan::summary_text(site, summary, opt.orders, decimals) + kind_lines(summary, self));
            }
            // The counts are out whole: the picture follows them, whatever comes.
            if (svg_file) {
                scan::SitePicture picture(site, site_name, opt.orders, {});
                scan::draw_counted(picture, site, summary, opt.orders, pool, hit_budget());
                save_picture(*svg_file, picture.picture());
            }
            return 0;
        }
        // Batch by batch: each batch's lines go out, and its hits are
        // freed, before the next is searched.
        scan::Scope scope;
        scope.orders = opt.orders;
        scope.top = opt.top;
        scope.budget = hit_budget();
        if (opt.max_offset) scope.max_offset = *opt.max_offset;
        scan::Listing listing;
        listing.top = opt.top;
        listing.max_offset = scope.max_offset;
        listing.counted_apart = true;  // the exact counts, below
        scan::Report report(site, opt.format, opt.decimals, opt.orders, pool, write_out, listing);
        std::optional<scan::SitePicture> picture;
        if (svg_file) picture.emplace(site, site_name, opt.orders, listing);
        // A whole listing of a site that the count would list again is
        // counted on the way, while it fits the count's memory.
        std::optional<scan::ListedCount> counted;
        if (report.has_summary() && opt.top == 0 && !opt.max_offset && scan::counted_from_list(site))
            counted.emplace(site);
        auto take = [&](scan::Grouped& batch) {
            stop_if_interrupted();
            if (counted && !counted->add(batch, pool)) counted.reset();
            report.add(batch);
            if (picture) picture->add(batch, pool);
        };
        // The summary's counts, when they come from the sorted sums, are
        // made on the search's threads once it is done, while the last
        // lines are written.
        std::optional<std::pair<scan::Summary, std::uint64_t>> counted_early;
        const bool by_sums = report.has_summary() && !counted;
        const int finding_decimals = scan::finding_decimals(site, opt.decimals);
        bool whole = until_interrupted([&] {
            stream_batches(site, scope, pool, take, [&](scan::Pool& threads) {
                if (by_sums && !rf::interrupted()) counted_early = exact_counts(nullptr, &threads);
            });
            stop_if_interrupted();
            if (!responses) return;
            // Listed whole, they are counted as written; cut, counted apart.
            const bool cut = opt.top > 0 || opt.max_offset;
            scan::FindingCounts listed;
            scan::stream_response_products(
                site, scope, pool, {opt.format, finding_decimals, rf::utf8_locale(), opt.self}, report.nothing_written(),
                [&](std::string_view text, std::size_t lines) { report.add_lines(text, lines); }, listed);
            if (cut && report.has_summary()) {
                listed = {};
                scan::count_response_products(site, opt.orders, pool, listed);
            }
            for (scan::Kind k : {scan::Kind::image, scan::Kind::half_if})
                kinds.by_kind[static_cast<int>(k)] += listed.by_kind[static_cast<int>(k)];
        });
        // The summary's counts, the fix list's among them, are the whole
        // site's, found from the sorted sums rather than from the lines.
        std::optional<std::pair<scan::Summary, std::uint64_t>> counts;
        if (whole && report.has_summary())
            whole = until_interrupted([&] {
                counts = counted_early ? *counted_early : exact_counts(&counted);
                stop_if_interrupted();
            });
        if (!whole) return end_interrupted(&report, svg_file);
        if (counts) {
            const auto& [exact, self] = *counts;
            report.add_findings(site, findings, finding_decimals, kind_lines(exact, self),
                                scan::kind_counts_json(kinds, exact.hits, self, opt.orders));
            report.finish(&exact);
        } else {
            report.add_findings(site, findings, finding_decimals, {}, {});
            report.finish(nullptr);
        }
        if (svg_file) save_picture(*svg_file, picture->picture());
#if !defined(__SANITIZE_ADDRESS__)
        // All is written (straight to the descriptor): leave without
        // handing back, piece by piece, memory that the exit frees at once.
        std::_Exit(0);
#endif
    } catch (const std::length_error& e) {
        // More stations than a search takes (every transmitter a victim too).
        std::fprintf(stderr, "straymix-scan: %s\n", e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "straymix-scan: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "straymix-scan: %s\n", e.what());
        return 1;
    }
    return 0;
}
