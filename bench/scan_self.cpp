// The self hits' search (those landing on a station they come from) on a
// site with every transmitter a victim, against the baseline in the same
// run: listing every hit on the receivers that are also transmitters and
// picking out the self ones, as the summary did before.
//   scan_self SITE.csv [ORDERS-MASK] [THREADS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "rf/site.h"
#include "scan/findings.h"
#include "scan/mechanisms.h"
#include "scan/search.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::uint64_t listed_self_hits(const scan::Site& site, scan::Orders orders, rf::Pool& pool) {
    scan::Site shared;
    shared.tx = site.tx;
    for (const auto& r : site.rx)
        for (const auto& t : site.tx)
            if (rf::same_station(t, r)) {
                shared.rx.push_back(r);
                break;
            }
    scan::Scope scope;
    scope.orders = orders;
    std::uint64_t n = 0;
    scan::stream_hits(shared, scope, pool, [&](scan::Grouped& g) {
        for (std::size_t k = 0; k < g.size(); ++k) {
            const scan::Hit& h = g.hit(k);
            if (!scan::is_self(shared, h)) continue;
            double bw = 0;
            for (int i = 0; i < h.terms; ++i) bw = std::max(bw, shared.tx[h.tx[i]].bandwidth);
            const auto& r = shared.rx[h.rx];
            if (!scan::is_dc(scan::product_of(shared, h), r.freq, r.bandwidth, bw, h.order)) ++n;
        }
    });
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_self SITE.csv [ORDERS-MASK] [THREADS]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    const scan::Site site = scan::with_transmitters_as_receivers(rf::read_site(text.str(), argv[1]));
    scan::Orders orders;
    if (argc > 2) orders = scan::Orders{unsigned(std::strtoul(argv[2], nullptr, 0))};
    rf::Pool pool(argc > 3 ? unsigned(std::atoi(argv[3])) : 8);
    auto t0 = std::chrono::steady_clock::now();
    const scan::LeftOut own = scan::self_hits(site, orders, pool);
    const double searched = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    const std::uint64_t listed = listed_self_hits(site, orders, pool);
    const double baseline = seconds_since(t0);
    std::printf("%zu tx, %zu rx: %llu self hits, searched in %.3f s; listed in %.3f s (%llu)%s\n", site.tx.size(),
                site.rx.size(), static_cast<unsigned long long>(own.figures.hits), searched, baseline,
                static_cast<unsigned long long>(listed), listed == own.figures.hits ? "" : "  DIFFERENT");
    return listed == own.figures.hits ? 0 : 1;
}
