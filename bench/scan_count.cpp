// The exact count of straymix-scan's summary at scale, against counting the
// listed hits one by one (the search's own list) as the baseline.
//   scan_count site N R SEED [mixed]  a dense land-mobile site as CSV on stdout
//   scan_count count FILE [ORDERS [FIX]]  the summary's count (a fix list of
//                                   FIX lines, 10 by default): time, peak RSS, figures
//   scan_count list FILE [ORDERS]   the hits listed by the search, then counted
// ORDERS as digits, e.g. 235 (the default) or 3.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "scan/count.h"
#include "scan/search.h"

namespace {

double peak_rss_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;  // kB on Linux
}

rf::Orders orders_from(const char* digits) {
    rf::Orders o{0};
    for (const char* p = digits; *p; ++p)
        if (*p >= '2' && *p <= '9') o.mask |= 1u << (*p - '0');
    return o;
}

// Transmitters and receivers at random over 400-500 MHz on the 12.5 kHz
// raster, every one 12.5 kHz wide: the UHF land-mobile band of a busy site.
// `mixed`: one in three 25 kHz wide (older wideband channels).
int make_site(long n, long r, unsigned long seed, bool mixed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<long> channel(0, 8000);
    auto width = [&] { return mixed && rng() % 3 == 0 ? "0.025" : "0.0125"; };
    std::printf("name,freq,role,bandwidth\n");
    for (long i = 0; i < n; ++i) {
        const double f = 400 + 0.0125 * double(channel(rng));
        std::printf("TX%05ld,%.4f,tx,%s\n", i, f, width());
    }
    for (long i = 0; i < r; ++i) {
        const double f = 400 + 0.0125 * double(channel(rng));
        std::printf("RX%05ld,%.4f,rx,%s\n", i, f, width());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "site" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "mixed")))
        return make_site(std::atol(argv[2]), std::atol(argv[3]), std::strtoul(argv[4], nullptr, 10), argc == 6);
    if ((mode != "count" && mode != "list") || argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: scan_count site N R SEED [mixed] | count FILE [ORDERS [FIX]] | list FILE [ORDERS]\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "scan_count: cannot read %s\n", argv[2]);
        return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rf::Site site;
    try {
        site = rf::read_site(text, argv[2]);
    } catch (const rf::InputError& e) {
        std::fprintf(stderr, "scan_count: %s\n", e.what());
        return 2;
    }
    const rf::Orders orders = argc >= 4 ? orders_from(argv[3]) : rf::Orders{};
    const std::size_t fix = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 10;
    rf::Pool pool;
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t hits = 0;
    if (mode == "count") {
        const scan::Summary s = scan::count_summary(site, orders, pool, fix);
        const double counted = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        hits = s.hits;
        std::printf("%zu x %zu, count: %llu hits (", site.tx.size(), site.rx.size(), static_cast<unsigned long long>(hits));
        for (int p = 2; p <= 9; ++p)
            if (orders.has(p)) std::printf(" order %d: %llu", p, static_cast<unsigned long long>(s.by_order[p]));
        std::printf(" )\n");
        std::fputs(scan::summary_text(site, s, orders, 4, 3).c_str(), stdout);
        std::printf("seconds %.2f, peak RSS %.0f MiB, threads %u\n", counted, peak_rss_mib(), pool.size());
    } else {
        const auto grouped = scan::find_grouped(site, orders, pool);
        hits = grouped.size();
        const double listed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%zu x %zu, listed: %llu hits\nseconds %.2f, peak RSS %.0f MiB, threads %u\n", site.tx.size(),
                    site.rx.size(), static_cast<unsigned long long>(hits), listed, peak_rss_mib(), pool.size());
    }
    return 0;
}
