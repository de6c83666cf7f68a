// Clustering a register's stations into sites, and the sites ranked by
// harm (scan/sites.h).
#include "scan/sites.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <utility>

#include "rf/format.h"
#include "rf/reach.h"
#include "scan/summary_parts.h"

namespace scan {

namespace {

// Union-find over the stations, transmitters first.
struct Links {
    // Each station's parent, with a root as its own parent. A parent's index is at most its
    // child's, since join hangs the larger root under the smaller, so chains run downwards and
    // cannot loop.
    std::vector<std::uint32_t> up;
    explicit Links(std::size_t n) : up(n) { std::iota(up.begin(), up.end(), 0u); }
    // Halves the path as it climbs: each station passed is hung on its grandparent, so later
    // lookups are shorter. This writes to `up` even though it reads like a query.
    std::uint32_t root(std::uint32_t i) {
        while (up[i] != i) i = up[i] = up[up[i]];
        return i;
    }
    // Both sides are taken to their roots first, since linking the stations themselves would cut
    // one loose from the rest of its cluster. The smaller root stays, so a cluster's root is its
    // lowest index, a transmitter if it has one.
    void join(std::uint32_t a, std::uint32_t b) {
        a = root(a), b = root(b);
        if (a != b) up[std::max(a, b)] = std::min(a, b);
    }
};

double sq(double v) { return v * v; }

}  // namespace

// Works in three passes: nearby stations are joined, each cluster's earliest station fixes its
// place in the id order, and the stations are then summed into their sites. Needs a position on
// each station, as the last pass dereferences it unchecked. Indices below nt are transmitters, the
// rest receivers shifted by nt.
Sites find_sites(const Site& site, const Register& reg) {
    const std::size_t nt = site.tx.size(), n = nt + site.rx.size();
    auto point = [&](std::size_t i) -> const Register::Point& {
        return i < nt ? reg.tx_at(static_cast<std::uint32_t>(i)) : reg.rx_at(static_cast<std::uint32_t>(i - nt));
    };
    auto station = [&](std::size_t i) -> const Station& { return i < nt ? site.tx[i] : site.rx[i - nt]; };
    // Stations within one location of each other join, looked for in the
    // 27 cells of a location's side around each.
    std::vector<std::pair<Register::Cell, std::uint32_t>> cells(n);
    for (std::uint32_t i = 0; i < n; ++i) cells[i] = {Register::cell_of(point(i), rf::location_metres), i};
    // Sorted by cell, then by index, which both the binary search and the early stop of the loop
    // below depend on.
    std::sort(cells.begin(), cells.end());
    Links links(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const Register::Point& p = point(i);
        const Register::Cell c = Register::cell_of(p, rf::location_metres);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz) {
                    const Register::Cell nb{c[0] + dx, c[1] + dy, c[2] + dz};
                    // Index 0 is the least a pair can hold, so this lands on the first station of
                    // the neighbouring cell, or on a later cell if that one is empty.
                    auto it = std::lower_bound(cells.begin(), cells.end(), std::pair{nb, std::uint32_t{0}});
                    // Stops at stations numbered i or above, so a pair is measured once, from its
                    // higher index: stations 3 and 8 are compared when i is 8, not when it is 3.
                    for (; it != cells.end() && it->first == nb && it->second < i; ++it) {
                        const Register::Point& q = point(it->second);
                        // Compares squares to spare the root, and a distance of exactly
                        // location_metres still joins. Sharing a neighbouring cell is not enough
                        // by itself, since its far corner lies further off than that.
                        if (sq(p.x - q.x) + sq(p.y - q.y) + sq(p.z - q.z) <= sq(rf::location_metres))
                            links.join(i, it->second);
                    }
                }
    }
    // Each cluster's first station in the file, and the sites in the order
    // of its cell of the reach, then of its line.
    std::vector<std::uint32_t> first(n, ~0u);
    // Stations on the same line are told apart by index, which puts a transmitter before a
    // receiver.
    auto earlier = [&](std::uint32_t a, std::uint32_t b) {
        return station(a).line != station(b).line ? station(a).line < station(b).line : a < b;
    };
    // Filled at the root's index alone; ~0u marks a cluster with no station seen yet.
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t& f = first[links.root(i)];
        if (f == ~0u || earlier(i, f)) f = i;
    }
    // The defaulted comparison goes through the members in the order they are declared, so moving
    // one changes the site ids. The root comes last to settle clusters equal in cell and line.
    struct Order {
        Register::Cell cell;
        int line;
        std::uint32_t root;
        auto operator<=>(const Order&) const = default;
    };
    // The cells here have the side of the reach's grid, not the location_metres used for joining
    // above. shard_of needs sites of one such cell to have consecutive ids.
    std::vector<Order> order;
    for (std::uint32_t i = 0; i < n; ++i)
        if (links.root(i) == i)
            order.push_back({Register::cell_of(point(first[i]), reg.cell_side()), station(first[i]).line, i});
    std::sort(order.begin(), order.end());
    // Set for roots only; the zeros elsewhere are not read, since lookups go through links.root.
    std::vector<std::uint32_t> id_of_root(n, 0);
    Sites out;
    out.of_tx.resize(nt);
    out.of_rx.resize(site.rx.size());
    out.about.resize(order.size());
    for (std::uint32_t k = 0; k < order.size(); ++k) {
        id_of_root[order[k].root] = k;
        out.about[k].cell = order[k].cell;
    }
    std::vector<double> most_power(order.size(), -std::numeric_limits<double>::infinity());
    // Until the division after this loop, lat and lon hold sums over the site's stations, not a
    // centre.
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t id = id_of_root[links.root(i)];
        (i < nt ? out.of_tx[i] : out.of_rx[i - nt]) = id;
        Sites::About& a = out.about[id];
        const Station& s = station(i);
        const rf::Position& p = *s.position;
        a.geographic = p.frame == rf::Position::Frame::geographic;
        a.lat += a.geographic ? p.lat : p.x;
        a.lon += a.geographic ? p.lon : p.y;
        ++a.stations;
        const double none = -std::numeric_limits<double>::infinity();
        // Receivers and transmitters without a stated power count as minus infinity, so a
        // transmitter with a power displaces them whatever the order.
        const double power = i < nt ? s.power.value_or(none) : none;
        // The strict comparison keeps the earlier station on a tie: of transmitters with powers
        // 40, 43 and 43, the second gives its name.
        if (a.largest.empty() || power > most_power[id]) {
            a.largest = s.name;
            most_power[id] = power;
        }
    }
    // The divisor is at least 1, as a site exists only through its root station.
    for (Sites::About& a : out.about) a.lat /= double(a.stations), a.lon /= double(a.stations);
    return out;
}

// Folds the receivers' figures into their sites: margins by maximum, counts by sum. The tally must
// be indexed as Site::rx is, like of_rx. A worst still at minus infinity means that no receiver
// there had a finite margin, and it ranks below the known ones.
std::vector<SiteHarm> sites_by_harm(const Sites& sites, const LevelTally& all) {
    std::vector<SiteHarm> by(sites.size());
    for (std::uint32_t s = 0; s < by.size(); ++s) by[s] = {s, -std::numeric_limits<double>::infinity(), 0, 0};
    for (std::uint32_t r = 0; r < all.hits_rx.size(); ++r) {
        SiteHarm& h = by[sites.of_rx[r]];
        h.worst = std::max(h.worst, all.worst_rx[r]);
        h.above += all.above_rx[r];
        h.hits += all.hits_rx[r];
    }
    // Ids were stored in the entries beforehand, so dropping some does not disturb them, but from
    // here an entry's position is no longer its site id.
    std::erase_if(by, [](const SiteHarm& h) { return h.hits == 0; });
    std::sort(by.begin(), by.end(), [](const SiteHarm& a, const SiteHarm& b) {
        if (a.worst != b.worst) return a.worst > b.worst;
        if (a.above != b.above) return a.above > b.above;
        if (a.hits != b.hits) return a.hits > b.hits;
        // Ids are distinct, so the order is fully determined although std::sort is not stable.
        return a.site < b.site;
    });
    return by;
}

// The division depends on the sites, the register and n, not on k, so separate runs given the same
// input agree on it and each place falls to exactly one shard. k counts from 1 and n must be at
// least 1.
Shard shard_of(const Sites& sites, const Register& reg, unsigned k, unsigned n) {
    // The places: runs of consecutive sites whose first stations share a
    // cell of the reach, with their receivers.
    std::vector<std::vector<std::uint32_t>> rx_of_site(sites.size());
    for (std::uint32_t r = 0; r < sites.of_rx.size(); ++r) rx_of_site[sites.of_rx[r]].push_back(r);
    struct Run {
        // A half-open range of site ids: last is one past the run's end.
        std::uint32_t first, last;
        double work = 0;
    };
    std::vector<Run> runs;
    for (std::uint32_t s = 0; s < sites.size(); ++s) {
        // The empty test comes first and guards about[s - 1] when s is 0.
        if (runs.empty() || sites.about[s].cell != sites.about[s - 1].cell) runs.push_back({s, s});
        runs.back().last = s + 1;
    }
    // Each place's work: its receivers times the transmitters in the cells
    // around its own.
    const auto& tx_cells = reg.tx_by_cell();
    double total = 0;
    for (Run& run : runs) {
        const Register::Cell& c = sites.about[run.first].cell;
        std::size_t around = 0, receivers = 0;
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz) {
                    const Register::Cell nb{c[0] + dx, c[1] + dy, c[2] + dz};
                    // The two searches bracket the transmitters of one cell, from the lowest index
                    // to the highest possible, so their distance is the number there. The list
                    // must be sorted by cell, then index.
                    const auto lo = std::lower_bound(tx_cells.begin(), tx_cells.end(), std::pair{nb, std::uint32_t{0}});
                    const auto hi = std::lower_bound(lo, tx_cells.end(), std::pair{nb, ~std::uint32_t{0}});
                    around += static_cast<std::size_t>(hi - lo);
                }
        for (std::uint32_t s = run.first; s < run.last; ++s) receivers += rx_of_site[s].size();
        // The extra 1 gives receivers with no transmitter around them some weight: 4 receivers
        // among 9 transmitters make 40, among none 4. A place without receivers weighs nothing.
        run.work = double(receivers) * double(around + 1);
        total += run.work;
    }
    // A place goes to the shard in whose share the middle of its work lies.
    Shard out;
    out.has_site.assign(sites.size(), false);
    double before = 0;
    for (const Run& run : runs) {
        const double middle = before + run.work / 2;
        before += run.work;
        // With works of 10, 30 and 20 and n = 2, the middles 5, 25 and 50 of 60 scale to 0.17,
        // 0.83 and 1.67, so the first two places go to shard 1 and the last to shard 2. A
        // weightless place at the end has its middle at the total, which would give n, hence the
        // cap. With no work at all everything goes to shard 1, avoiding a division by zero.
        const unsigned of = total == 0 ? 0 : std::min(n - 1, static_cast<unsigned>(middle / total * n));
        if (of != k - 1) continue;
        std::vector<std::uint32_t> rx;
        for (std::uint32_t s = run.first; s < run.last; ++s) {
            // Sites without receivers are marked too, so that the shards cover them all, though a
            // place with no receivers adds no group.
            out.has_site[s] = true;
            rx.insert(rx.end(), rx_of_site[s].begin(), rx_of_site[s].end());
        }
        if (!rx.empty()) out.groups.push_back(std::move(rx));
    }
    return out;
}

namespace {

// The hemisphere letter carries the sign, so -33.5 is written 33.5000 S. In a local frame lat and
// lon hold x and y, as find_sites summed them.
std::string centre_text(const Sites::About& a) {
    char text[64];
    if (a.geographic)
        std::snprintf(text, sizeof text, "%.4f %c %.4f %c", std::abs(a.lat), a.lat < 0 ? 'S' : 'N', std::abs(a.lon),
                      a.lon < 0 ? 'W' : 'E');
    else
        std::snprintf(text, sizeof text, "x %.0f y %.0f", a.lat, a.lon);
    return text;
}

std::string worst_text(double worst) {
    return worst == -std::numeric_limits<double>::infinity() ? "unknown" : rf::fixed_text(worst, 1) + " dB";
}

}  // namespace

// Expects the ranking from sites_by_harm, already free of sites without hits, so the number left
// over at the end counts sites with hits.
std::string sites_text(const Sites& sites, const std::vector<SiteHarm>& ranked, std::size_t most) {
    std::string out = "sites by harm (worst margin, hits above threshold):\n";
    std::vector<std::vector<std::string>> rows;
    for (std::size_t k = 0; k < ranked.size() && (most == 0 || k < most); ++k) {
        const SiteHarm& h = ranked[k];
        const Sites::About& a = sites.about[h.site];
        rows.push_back({"site " + std::to_string(h.site), centre_text(a), rf::escaped(a.largest), worst_text(h.worst),
                        std::to_string(h.above) + " of " + std::to_string(h.hits) + " above"});
    }
    out += aligned(rows);
    if (most != 0 && ranked.size() > most)
        out += "  and " + std::to_string(ranked.size() - most) + " more sites with hits\n";
    return out;
}

// Starts with a comma, so it must follow another member of an open object. The ranking is written
// whole, with no limit as in sites_text.
std::string sites_json(const Sites& sites, const std::vector<SiteHarm>& ranked) {
    std::string out = ",\"sites\":[";
    char number[64];
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        const SiteHarm& h = ranked[k];
        const Sites::About& a = sites.about[h.site];
        out += k ? ",{" : "{";
        out += "\"site\":" + std::to_string(h.site);
        std::snprintf(number, sizeof number, a.geographic ? ",\"lat\":%.6f,\"lon\":%.6f" : ",\"x\":%.1f,\"y\":%.1f",
                      a.lat, a.lon);
        out += number;
        out += ",\"largest\":" + rf::json_string(a.largest);
        out += ",\"hits\":" + std::to_string(h.hits) + ",\"above_threshold\":" + std::to_string(h.above);
        out += ",\"worst_margin\":";
        // JSON has no infinity, so an unknown margin is written as null.
        out += h.worst == -std::numeric_limits<double>::infinity() ? "null" : rf::fixed_text(h.worst, 1);
        out += "}";
    }
    return out + "]";
}

}  // namespace scan
