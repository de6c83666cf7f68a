// The places of a register and the hits of each renumbered to the
// register's stations (scan/locality.h).
#include "scan/locality.h"

#include <GeographicLib/Geocentric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "rf/reach.h"

namespace scan {

namespace {

// Cuts a wide site into smaller ones that can be searched apart, and brings their hits back. The
// Register puts all stations into one frame of x, y and z and sorts the transmitters into a grid;
// places gathers receivers with the transmitters near them, and place_site and place_isolations
// renumber such a group from 0. to_register undoes that numbering and drops hits with a
// transmitter out of reach. That last check is needed because a place takes in a transmitter that
// reaches just one of its receivers.
double sq(double v) { return v * v; }

}  // namespace

Register::Register(const Site& site) : site_(site) {
    const auto& earth = GeographicLib::Geocentric::WGS84();
    bool placed = true;
    auto point = [&](const Station& s) {
        // A station without a position still gets a point, so that indices match the site's, but
        // one is enough to end the constructor before the grid is made: spread_ stays false and
        // tx_cells_ empty.
        if (!s.position) {
            placed = false;
            return Point{0, 0, 0, 0, 0};
        }
        const rf::Position& p = *s.position;
        Point at{p.x, p.y, p.z, rf::antenna_height(p), std::sqrt(rf::antenna_height(p))};
        if (p.frame == rf::Position::Frame::geographic) earth.Forward(p.lat, p.lon, p.height, at.x, at.y, at.z);
        return at;
    };
    for (const Station& s : site.tx) tx_at_.push_back(point(s));
    for (const Station& s : site.rx) rx_at_.push_back(point(s));
    placed_ = placed;
    if (!placed || site.tx.empty() || site.rx.empty()) return;
    // The box around every station, and the two lowest antennas: a box no
    // wider than their reach has every pair within reach.
    constexpr double inf = std::numeric_limits<double>::infinity();
    double lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf}, lowest[2] = {inf, inf};
    auto note = [&](const Point& p) {
        const double c[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], c[i]), hi[i] = std::max(hi[i], c[i]);
        // A height equal to the lowest falls through to the second test, so equal antennas fill
        // both places: 10, 10 and 30 give 10 and 10.
        if (p.height < lowest[0]) lowest[1] = lowest[0], lowest[0] = p.height;
        else if (p.height < lowest[1]) lowest[1] = p.height;
    };
    for (const Point& p : tx_at_) note(p);
    for (const Point& p : rx_at_) note(p);
    if (lowest[1] == inf) lowest[1] = lowest[0];
    // No two stations are farther apart than the box's diagonal. If that is within the shortest
    // reach, no pair needs testing; if it is longer, some pair may be out of reach, but need not
    // be.
    const double wide = std::sqrt(sq(hi[0] - lo[0]) + sq(hi[1] - lo[1]) + sq(hi[2] - lo[2]));
    spread_ = wide > rf::reach_metres(lowest[0], lowest[1], site.radius);
    // A metre at least, so that a radius of 0 still makes a grid.
    cell_ = std::max(rf::widest_reach(site), 1.0);
    tx_cells_.resize(tx_at_.size());
    for (std::uint32_t i = 0; i < tx_at_.size(); ++i) tx_cells_[i] = {cell_of(tx_at_[i], cell_), i};
    // Sorted by cell, then by index, which the binary search in places relies on.
    std::sort(tx_cells_.begin(), tx_cells_.end());
}

bool Register::near(const Point& a, const Point& b) const {
    // rf::reach_metres, the horizon from the roots kept.
    const double reach = std::min(site_.radius, std::max(rf::location_metres, 4120.0 * (a.root + b.root)));
    return sq(a.x - b.x) + sq(a.y - b.y) + sq(a.z - b.z) <= sq(reach);
}

Register::Cell Register::cell_of(const Point& p, double side) {
    // Floor, not a plain cast: with a side of 1000, x = -1 falls in cell -1 and x = 1 in cell 0,
    // where a cast would put both in cell 0.
    return Cell{static_cast<long long>(std::floor(p.x / side)), static_cast<long long>(std::floor(p.y / side)),
                static_cast<long long>(std::floor(p.z / side))};
}

std::vector<Place> Register::places(Pool& pool) const {
    std::vector<std::pair<Cell, std::uint32_t>> rx_cells(rx_at_.size());
    for (std::uint32_t i = 0; i < rx_at_.size(); ++i) rx_cells[i] = {cell_of(rx_at_[i], cell_), i};
    // Sorting brings the receivers of a cell together, so each run of equal cells below becomes
    // one group, and the order does not depend on the threads.
    std::sort(rx_cells.begin(), rx_cells.end());
    std::vector<std::vector<std::uint32_t>> groups;
    for (std::size_t b = 0; b < rx_cells.size();) {
        std::size_t e = b;
        groups.emplace_back();
        while (e < rx_cells.size() && rx_cells[e].first == rx_cells[b].first)
            groups.back().push_back(rx_cells[e++].second);
        b = e;
    }
    return places(std::move(groups), pool);
}

// The groups given need not follow the grid: one may cover several cells. Each task moves out its
// own group and writes only its own place.
std::vector<Place> Register::places(std::vector<std::vector<std::uint32_t>> groups, Pool& pool) const {
    std::vector<Place> out(groups.size());
    // Each place's transmitters: those of the 27 cells around each of its
    // receivers' (a cell is as wide as any reach) that reach one of them.
    pool.run(out.size(), [&](std::size_t k) {
        Place& p = out[k];
        p.rx = std::move(groups[k]);
        std::sort(p.rx.begin(), p.rx.end());
        std::vector<Cell> cells;
        for (std::uint32_t r : p.rx) cells.push_back(cell_of(rx_at_[r], cell_));
        std::sort(cells.begin(), cells.end());
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        std::vector<Cell> around;
        for (const Cell& c : cells)
            for (long long dx = -1; dx <= 1; ++dx)
                for (long long dy = -1; dy <= 1; ++dy)
                    for (long long dz = -1; dz <= 1; ++dz) around.push_back({c[0] + dx, c[1] + dy, c[2] + dz});
        std::sort(around.begin(), around.end());
        // Neighbourhoods overlap: two cells side by side list 54 cells, of which 36 differ. A cell
        // left in twice would add its transmitters twice.
        around.erase(std::unique(around.begin(), around.end()), around.end());
        for (const Cell& n : around) {
            // Index 0 makes this the smallest possible entry of the cell, so the search lands on
            // its first transmitter, or on a later cell if it has none.
            auto it = std::lower_bound(tx_cells_.begin(), tx_cells_.end(), std::pair{n, std::uint32_t{0}});
            for (; it != tx_cells_.end() && it->first == n; ++it) {
                const Point& t = tx_at_[it->second];
                if (std::any_of(p.rx.begin(), p.rx.end(), [&](std::uint32_t r) { return near(t, rx_at_[r]); }))
                    p.tx.push_back(it->second);
            }
        }
        // They were found cell by cell, so their indices are out of order until sorted; place_site
        // then keeps the register's order.
        std::sort(p.tx.begin(), p.tx.end());
    });
    return out;
}

Site place_site(const Site& site, const Place& place) {
    Site s;
    s.tx_decimals = site.tx_decimals;
    s.rx_decimals = site.rx_decimals;
    s.if_decimals = site.if_decimals;
    s.radius = site.radius;
    s.tx.reserve(place.tx.size());
    s.rx.reserve(place.rx.size());
    for (std::uint32_t t : place.tx) s.tx.push_back(site.tx[t]);
    for (std::uint32_t r : place.rx) s.rx.push_back(site.rx[r]);
    return s;
}

rf::Isolations place_isolations(const rf::Isolations& iso, const Place& place, std::size_t register_tx) {
    constexpr std::uint32_t gone = ~0u;
    // Maps a register index to its place in the list: transmitters 4 and 9 become 0 and 1, the
    // rest gone. register_tx must be above every transmitter index in the place and in the lists
    // read, as both index this table.
    std::vector<std::uint32_t> at(register_tx, gone);
    for (std::uint32_t k = 0; k < place.tx.size(); ++k) at[place.tx[k]] = k;
    auto kept = [&](const rf::Isolations::List& list) {
        rf::Isolations::List l;
        for (const auto& [t, db] : list)
            if (at[t] != gone) l.emplace_back(at[t], db);
        return l;
    };
    rf::Isolations out;
    for (std::uint32_t t : place.tx) out.at_tx.push_back(kept(iso.at_tx[t]));
    for (std::uint32_t r : place.rx) out.at_rx.push_back(kept(iso.at_rx[r]));
    return out;
}

void to_register(Grouped& batch, const Register& reg, const Place& place, std::span<const std::uint32_t> tx_of,
                 std::span<const std::uint32_t> rx_of, Pool& pool) {
    pool.run(batch.blocks.size(), [&](std::size_t b) {
        for (Hit& h : batch.blocks[b]) {
            // Two steps back: from the searched site to the place, then to the register. An empty
            // rx_of or tx_of means the first step changes nothing. With tx_of {2, 0} and place.tx
            // {4, 9, 12}, transmitter 1 becomes 0, then 4.
            h.rx = place.rx[rx_of.empty() ? h.rx : rx_of[h.rx]];
            for (int i = 0; i < h.terms; ++i) h.tx[i] = place.tx[tx_of.empty() ? h.tx[i] : tx_of[h.tx[i]]];
        }
    });
    // Only the hits whose every transmitter reaches the receiver stay in
    // the index; each receiver's group shrinks to them.
    const std::size_t n = batch.index.size();
    // Bytes rather than vector<bool>, whose neighbouring entries share a word that two threads
    // could not write at once.
    std::vector<std::uint8_t> keep(n);
    const std::size_t pieces = std::min<std::size_t>(n / 4096 + 1, 4 * std::size_t{pool.size()});
    pool.run(pieces, [&](std::size_t p) {
        for (std::size_t k = p * n / pieces; k < (p + 1) * n / pieces; ++k) {
            const Hit& h = batch.hit(k);
            bool all = true;
            for (int i = 0; i < h.terms && all; ++i) all = reg.reaches(h.tx[i], h.rx);
            keep[k] = all;
        }
    });
    std::size_t kept = 0;
    std::size_t from = 0;
    // The index is packed in place: kept never passes k, so no unread entry is overwritten. from
    // holds the old start, as rx_start[r] has been replaced by then. Starts 0, 3, 5 with flags 1,
    // 0, 1, 0, 1 become 0, 2, 3.
    for (std::size_t r = 0; r + 1 < batch.rx_start.size(); ++r) {
        const std::size_t end = batch.rx_start[r + 1];
        batch.rx_start[r] = kept;
        for (std::size_t k = from; k < end; ++k)
            if (keep[k]) batch.index[kept++] = batch.index[k];
        from = end;
    }
    if (!batch.rx_start.empty()) batch.rx_start.back() = kept;
    batch.index.resize(kept);
}

bool in_reach(const Register& reg, const Finding& f) {
    // With no receiver, the check is between the two transmitters; with no second one either,
    // there is no distance to test and the finding stays.
    if (f.rx == no_station) return f.tx[1] == no_station || reg.reaches_tx(f.tx[0], f.tx[1]);
    for (std::uint32_t t : f.tx)
        if (t != no_station && !reg.reaches(t, f.rx)) return false;
    // A finding may also have a receiver as its source, which must reach the one it lands on.
    return f.source == no_station || reg.reaches_rx(f.source, f.rx);
}

}  // namespace scan
