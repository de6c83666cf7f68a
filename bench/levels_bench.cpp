// What the levels cost a scan, and what a margin filter saves it: on a site
// from scan_gen, given masts, powers and gains here, the search alone
// against the search followed by the level of every hit, and the search
// with the transmitters that cannot reach a margin left out.
//
//   levels_bench SITE.csv [MIN-MARGIN [MASTS [KM [ORDERS-MASK]]]]
//
// The masts stand within KM (default 3) of a point.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "rf/levels.h"
#include "scan/hit_levels.h"
#include "scan/search.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// CPU time of all the process's threads: steadier than wall time on a
// shared machine.
double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Stations on `masts` masts within `km` of a point, 10 to 150 m up;
// transmitters of 1 to 500 W, antennas of 0 to 10 dBi.
void place(rf::Site& site, int masts, double km, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> off(-km / 111.0, km / 111.0), up(10, 150), dbm(30, 57), dbi(0, 10);
    std::vector<std::pair<double, double>> mast;
    for (int m = 0; m < masts; ++m) mast.push_back({48.1 + off(rng), 11.5 + off(rng)});
    std::uniform_int_distribution<int> pick(0, masts - 1);
    for (auto* list : {&site.tx, &site.rx})
        for (rf::Station& s : *list) {
            const auto [lat, lon] = mast[pick(rng)];
            s.position = rf::Position{rf::Position::Frame::geographic, 0, 0, 0, lat, lon, up(rng)};
            s.gain = dbi(rng);
            if (list == &site.tx) s.power = dbm(rng);
        }
}

// The level and margin of every hit, each receiver's group on one thread
// with its own row; the count of hits reaching min_margin.
std::size_t level_every_hit(const rf::Levels& levels, const scan::Grouped& g, rf::Pool& pool,
                            double min_margin) {
    const std::size_t groups = g.rx_start.size() - 1;
    std::vector<rf::Levels::AtReceiver> rows(pool.size());
    std::vector<std::size_t> reaching(groups, 0);
    pool.run(groups, [&](std::size_t r) {
        const std::size_t begin = g.rx_start[r], end = g.rx_start[r + 1];
        if (begin == end) return;
        auto& at = pool.mine(rows);
        const std::uint32_t rx = g.hit(begin).rx;
        levels.fill(at, rx);
        const double cut = levels.threshold(rx) + min_margin;
        std::size_t n = 0;
        for (std::size_t i = begin; i < end; ++i) {
            // The hits of a group lie scattered over the search's blocks; a
            // report reads them anyway, and ahead of time here.
            if (i + 16 < end) __builtin_prefetch(&g.hit(i + 16));
            const auto level = scan::level_of(levels, at, g.hit(i));
            n += level && level->level >= cut;
        }
        reaching[r] = n;
    });
    std::size_t total = 0;
    for (std::size_t n : reaching) total += n;
    return total;
}

// The same walk through the hits reading each one and no level: the
// memory traffic that a report, which reads every hit anyway, pays already.
double touch_every_hit(const scan::Grouped& g, rf::Pool& pool) {
    const std::size_t groups = g.rx_start.size() - 1;
    std::vector<double> sums(groups, 0);
    pool.run(groups, [&](std::size_t r) {
        double sum = 0;
        for (std::size_t i = g.rx_start[r]; i < g.rx_start[r + 1]; ++i) {
            const scan::Hit& h = g.hit(i);
            sum += h.offset + h.tx[0] + h.tx[1] + h.tx[2] + h.k[0] + h.terms;
        }
        sums[r] = sum;
    });
    double total = 0;
    for (double v : sums) total += v;
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: levels_bench SITE.csv [MIN-MARGIN [MASTS [KM [ORDERS-MASK]]]]\n");
        return 2;
    }
    const double min_margin = argc > 2 ? std::atof(argv[2]) : 20;
    const int masts = argc > 3 ? std::atoi(argv[3]) : 40;
    const double km = argc > 4 ? std::atof(argv[4]) : 3;
    rf::Orders orders;
    if (argc > 5) orders.mask = static_cast<unsigned>(std::strtoul(argv[5], nullptr, 0));
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rf::Site site = rf::read_site(text, argv[1]);
    place(site, masts, km, 7);
    rf::Pool pool;
    pool.start();
    const auto iso = rf::Isolations::none(site);
    const int runs = 5;

    std::vector<double> t_search, t_levels, t_touch, c_search, c_levels, c_touch;
    std::size_t hits = 0, reaching = 0;
    double touched = 0;
    for (int run = 0; run < runs; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        double c0 = cpu_seconds();
        auto g = scan::find_grouped(site, orders, pool);
        t_search.push_back(seconds_since(t0));
        c_search.push_back(cpu_seconds() - c0);
        hits = g.size();
        t0 = std::chrono::steady_clock::now();
        c0 = cpu_seconds();
        touched += touch_every_hit(g, pool);
        t_touch.push_back(seconds_since(t0));
        c_touch.push_back(cpu_seconds() - c0);
        t0 = std::chrono::steady_clock::now();
        c0 = cpu_seconds();
        const rf::Levels levels(site, iso, 1e6);
        reaching = level_every_hit(levels, g, pool, min_margin);
        t_levels.push_back(seconds_since(t0));
        c_levels.push_back(cpu_seconds() - c0);
    }
    const double search = median(t_search), levels = median(t_levels);
    std::printf("site %s: %zu tx, %zu rx on %d masts within %g km, %zu hits, %zu with a margin of %g dB or more\n", argv[1],
                site.tx.size(), site.rx.size(), masts, km, hits, reaching, min_margin);
    const double touch = median(t_touch);
    std::printf("search %.3f s, levels of every hit %.3f s (%.1f ns a hit): levelled / unlevelled = %.2f\n", search,
                levels, 1e9 * levels / double(std::max<std::size_t>(hits, 1)), (search + levels) / search);
    std::printf("reading every hit alone %.3f s (checksum %.0f): the levels' own part %.3f s, (search + it) / search = %.2f\n",
                touch, touched, levels - touch, (search + levels - touch) / search);
    std::printf("cpu time of all threads: search %.3f s, reading the hits %.3f s, levels %.3f s: "
                "(search + levels) / search = %.2f\n",
                median(c_search), median(c_touch), median(c_levels),
                (median(c_search) + median(c_levels)) / median(c_search));

    // Pruned: the bounds, then the search of the transmitters that may reach.
    std::vector<double> t_bounds, t_pruned, t_pruned_levels;
    std::size_t kept = 0, pruned_hits = 0, pruned_reaching = 0;
    for (int run = 0; run < runs; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        rf::Levels all(site, iso, 1e6);
        const auto reach = all.may_reach(min_margin, orders, pool);
        rf::Site small = site;
        small.tx.clear();
        for (std::size_t i = 0; i < site.tx.size(); ++i)
            if (reach[i]) small.tx.push_back(site.tx[i]);
        kept = small.tx.size();
        t_bounds.push_back(seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        auto g = scan::find_grouped(small, orders, pool);
        t_pruned.push_back(seconds_since(t0));
        pruned_hits = g.size();
        t0 = std::chrono::steady_clock::now();
        const rf::Levels levels(small, rf::Isolations::none(small), 1e6);
        pruned_reaching = level_every_hit(levels, g, pool, min_margin);
        t_pruned_levels.push_back(seconds_since(t0));
    }
    const double pruned = median(t_bounds) + median(t_pruned) + median(t_pruned_levels);
    std::printf("pruned at %g dB: bounds %.3f s keep %zu of %zu tx; search %.3f s, %zu hits; levels %.3f s;"
                " %zu reach the margin (%s); total %.3f s against %.3f s unpruned\n",
                min_margin, median(t_bounds), kept, site.tx.size(), median(t_pruned), pruned_hits,
                median(t_pruned_levels), pruned_reaching, pruned_reaching == reaching ? "the same" : "DIFFERENT",
                pruned, search + levels);
    // What a search that prunes per receiver could leave out: receivers
    // whose every product stays below the cut, and (receiver, transmitter)
    // pairs that no product reaching the cut contains.
    {
        const auto t0 = std::chrono::steady_clock::now();
        rf::Levels all(site, iso, 1e6);
        all.prepare_bounds(pool);
        std::vector<rf::Levels::AtReceiver> rows(pool.size());
        std::vector<std::size_t> quiet(site.rx.size(), 0), pairs(site.rx.size(), 0);
        pool.run(site.rx.size(), [&](std::size_t r) {
            auto& at = pool.mine(rows);
            all.fill(at, static_cast<std::uint32_t>(r), rf::Levels::Row::bounds);
            const double cut = all.threshold(r) + min_margin;
            bool any = false;
            for (int p = 2; p <= 9; ++p)
                if (orders.has(p)) any |= all.bound(at, p) >= cut;
            quiet[r] = !any;
            for (std::uint32_t i = 0; i < site.tx.size(); ++i) {
                bool may = false;
                for (int p = 2; p <= 9 && !may; ++p)
                    for (int k = 1; k < p && orders.has(p) && !may; ++k) may = all.bound_with(at, p, i, k) >= cut;
                pairs[r] += !may;
            }
        });
        std::size_t q = 0, pr = 0;
        for (std::size_t r = 0; r < site.rx.size(); ++r) q += quiet[r], pr += pairs[r];
        std::printf("per receiver at %g dB (%.3f s): %zu of %zu receivers below the cut in every order;"
                    " %.1f%% of the (receiver, transmitter) pairs in no product reaching it\n",
                    min_margin, seconds_since(t0), q, site.rx.size(), 100.0 * double(pr) / double(site.rx.size() * site.tx.size()));
    }
    // Pruned by lead: the same bounds as a mask of the (receiver, lead,
    // coefficient) entries that may reach the cut, given to the search of
    // the whole site, which then never makes the others' entries.
    std::vector<double> t_mask, t_masked, t_masked_levels, c_masked;
    std::size_t masked_hits = 0, masked_reaching = 0, open_bits = 0, all_bits = 0;
    for (int run = 0; run < runs; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        rf::Levels all(site, iso, 1e6);
        all.prepare_bounds(pool);
        const scan::LeadMask mask = scan::lead_mask(all, site, min_margin, orders, pool);
        t_mask.push_back(seconds_since(t0));
        open_bits = all_bits = 0;
        for (std::uint8_t b : mask.bits)
            for (int c = 1; c <= 8; ++c)
                for (int p = c + 1; p <= 9; ++p)
                    if (orders.has(p)) {
                        all_bits += 1, open_bits += b >> (c - 1) & 1;
                        break;
                    }
        t0 = std::chrono::steady_clock::now();
        const double c0 = cpu_seconds();
        scan::Narrow narrow;
        narrow.leads = &mask;
        auto g = scan::find_grouped(site, orders, pool, 1u << 14, scan::Form::best, narrow);
        t_masked.push_back(seconds_since(t0));
        c_masked.push_back(cpu_seconds() - c0);
        masked_hits = g.size();
        t0 = std::chrono::steady_clock::now();
        masked_reaching = level_every_hit(all, g, pool, min_margin);
        t_masked_levels.push_back(seconds_since(t0));
    }
    const double masked = median(t_mask) + median(t_masked) + median(t_masked_levels);
    std::printf("pruned by lead at %g dB: mask %.3f s, %.1f%% of the (receiver, lead, coefficient) entries kept;"
                " search %.3f s (cpu %.3f s against %.3f s), %zu hits; levels %.3f s; %zu reach the margin (%s);"
                " total %.3f s against %.3f s unpruned\n",
                min_margin, median(t_mask), 100.0 * double(open_bits) / double(std::max<std::size_t>(all_bits, 1)),
                median(t_masked), median(c_masked), median(c_search), masked_hits, median(t_masked_levels),
                masked_reaching, masked_reaching == reaching ? "the same" : "DIFFERENT", masked, search + levels);
    return pruned_reaching == reaching && masked_reaching == reaching ? 0 : 1;
}
