// The cost of the mechanisms besides intermodulation, each beside the
// intermodulation search of the same site in the same run.  The site is a
// file (bench/scan_gen makes the benchmark's) or a realistic one made here;
// its receivers are given IFs in turn: 10.7 low side, 21.4 high side,
// 45 / 10.7 / 0.455 (high, high, low), and none.  Times are medians of
// `runs` runs, in milliseconds.
//
//   scan_mechanisms SITE [RUNS [LABEL]]
//   scan_mechanisms realistic N SEED [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "scan/mechanisms.h"
#include "scan/report.h"
#include "scan/search.h"

namespace {

double median_ms(int runs, const std::function<void()>& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void give_ifs(scan::Site& site) {
    const std::vector<std::vector<rf::Conversion>> plans = {
        {{10.7, false}}, {{21.4, true}}, {{45, true}, {10.7, true}, {0.455, false}}, {}};
    for (std::size_t r = 0; r < site.rx.size(); ++r) site.rx[r].conversions = plans[r % plans.size()];
    site.if_decimals = 3;
}

// Stations on the channels of real services with their bandwidths: FM
// broadcast (0.2 MHz on a 0.2 raster), VHF and UHF land mobile (12.5 kHz),
// UHF wireless microphones (0.2 MHz, 25 kHz raster), air band (25 kHz
// raster, 8.33 kHz wide), in MHz; half of the stations transmit, the
// others receive, and every tenth is both.
scan::Site realistic(int n, unsigned seed) {
    struct Service {
        double lo, raster, bw;
        int channels;
    };
    const Service services[] = {{88.1, 0.2, 0.2, 100},      {150.0, 0.0125, 0.0125, 1920},
                                {450.0, 0.0125, 0.0125, 1600}, {470.0, 0.025, 0.2, 5520},
                                {118.0, 0.025, 0.00833, 760}};
    std::mt19937 rng(seed);
    scan::Site site;
    for (int i = 0; i < n; ++i) {
        const Service& s = services[rng() % 5];
        rf::Station st{"S" + std::to_string(i), s.lo + s.raster * double(rng() % s.channels), s.bw, i + 2, i};
        if (i % 2 == 0 || i % 10 == 1) site.tx.push_back(st);
        if (i % 2 == 1) site.rx.push_back(st);
    }
    site.tx_decimals = site.rx_decimals = 5;
    return site;
}

}  // namespace

int main(int argc, char** argv) {
    scan::Site site;
    int runs = 5;
    std::string what;
    if (argc >= 4 && std::string(argv[1]) == "realistic") {
        site = realistic(std::atoi(argv[2]), unsigned(std::atoi(argv[3])));
        if (argc >= 5) runs = std::atoi(argv[4]);
        what = std::string("realistic site of ") + argv[2] + " stations, seed " + argv[3];
    } else if (argc >= 2 && argc <= 4) {
        std::ifstream in(argv[1], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        site = scan::read_site(text, argv[1]);
        if (argc >= 3) runs = std::atoi(argv[2]);
        what = argc == 4 ? argv[3] : argv[1];
    } else {
        std::fprintf(stderr, "usage: scan_mechanisms SITE [RUNS [LABEL]] | scan_mechanisms realistic N SEED [RUNS]\n");
        return 2;
    }
    give_ifs(site);
    const scan::Orders orders;  // the default scan: orders 2, 3 and 5
    scan::Pool pool;
    std::printf("%s: %zu tx, %zu rx, %d runs each, %u threads for the search\n", what.c_str(), site.tx.size(),
                site.rx.size(), runs, std::max(1u, std::thread::hardware_concurrency()));

    std::size_t hits = 0, bytes = 0;
    const double search = median_ms(runs, [&] { hits = scan::find_grouped(site, orders, pool).size(); });
    const double scan_all = median_ms(runs, [&] {
        auto grouped = scan::find_grouped(site, orders, pool);
        bytes = 0;
        scan::write_report(site, grouped, scan::Format::text, 6, orders, pool,
                           [&](std::string_view s) { bytes += s.size(); });
    });
    std::printf("%-34s %10s %12s %9s %9s\n", "", "ms", "found", "%search", "%scan");
    auto row = [&](const char* name, double ms, std::size_t found) {
        std::printf("%-34s %10.3f %12zu %9.2f %9.2f\n", name, ms, found, 100 * ms / search, 100 * ms / scan_all);
    };
    row("intermod search (find_grouped)", search, hits);
    row("intermod search + text report", scan_all, hits);

    std::size_t n = 0;
    auto count = [&](const scan::Finding&) { ++n; };
    double total = 0;
    std::size_t found_total = 0;
    auto mechanism = [&](const char* name, const std::function<void()>& f) {
        std::size_t found = 0;
        const double ms = median_ms(runs, [&] {
            n = 0;
            f();
            found = n;
        });
        total += ms;
        found_total += found;
        row(name, ms, found);
    };
    mechanism("harmonics (k = 2 .. 5)", [&] { scan::find_harmonics(site, scan::highest_order(orders), count); });
    mechanism("image and half-IF (transmitters)", [&] { scan::find_responses(site, count); });
    mechanism("oscillators", [&] { scan::find_oscillators(site, count); });
    mechanism("if-spacing", [&] { scan::find_if_spacing(site, count); });
    mechanism("spacing, S = 0.025", [&] { scan::find_spacing(site, 0.025, count); });
    mechanism("every transmitter a victim (site)", [&] {
        n = scan::with_transmitters_as_receivers(site).rx.size() - site.rx.size();  // receivers added
    });
    row("all of the above", total, found_total);
    {
        // The IF-spacing sweep goes over the transmitters once for each
        // distinct IF: its worst case, every receiver an IF of its own.
        scan::Site own = site;
        for (std::size_t r = 0; r < own.rx.size(); ++r) own.rx[r].conversions = {{10.7 + 1e-6 * double(r), false}};
        std::size_t found = 0;
        const double ms = median_ms(runs, [&] {
            n = 0;
            scan::find_if_spacing(own, count);
            found = n;
        });
        row("if-spacing, an IF per receiver", ms, found);
    }

    // The products searched in the response windows: a second search on
    // the windows as receivers, or one search over both.
    const auto windows = scan::response_windows(site);
    std::size_t in_windows = 0, together = 0;
    const double second = median_ms(runs, [&] {
        const auto w = scan::response_site(site, std::span(windows).first(std::min(windows.size(), scan::max_stations)));
        in_windows = scan::find_grouped(w, orders, pool).size();
    });
    row("products in response windows", second, in_windows);
    if (site.rx.size() + windows.size() <= scan::max_stations) {
        const double one = median_ms(runs, [&] {
            scan::Site both = scan::response_site(site, windows);
            both.rx.insert(both.rx.begin(), site.rx.begin(), site.rx.end());
            together = scan::find_grouped(both, orders, pool).size();
        });
        row("  one search, receivers + windows", one, together);
        std::printf("  (%zu windows; the one search's cost beyond the search alone: %.3f ms)\n", windows.size(),
                    one - search);
    }
    // Intermodulation with every transmitter a victim: another scan.
    std::size_t victim_hits = 0;
    const double victims = median_ms(runs, [&] {
        victim_hits = scan::find_grouped(scan::with_transmitters_as_receivers(site), orders, pool).size();
    });
    row("intermod, every transmitter a victim", victims, victim_hits);
    std::printf("report bytes: %zu\n", bytes);
    return 0;
}
