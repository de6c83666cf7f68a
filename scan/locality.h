// A register spread wider than its stations' reach (rf/reach.h), cut into
// places: the receivers of one cell of a grid as wide as the widest reach,
// with every transmitter within reach of one of them.  A search of a place
// then meets each product whose transmitters all reach its receiver, and
// the work grows with the stations near each other, not with the square of
// the register.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "rf/isolation.h"
#include "rf/pool.h"
#include "scan/findings.h"
#include "scan/mechanisms.h"
#include "scan/search.h"

namespace scan {

// One place of a register: indices into its Site::rx and Site::tx, each
// rising.
struct Place {
    std::vector<std::uint32_t> rx;
    std::vector<std::uint32_t> tx;
};

class Register {
public:
    // Keeps a reference to the site.
    explicit Register(const Site& site);
    Register(const Site&& site) = delete;

    // Whether some two stations may stand out of each other's reach: every
    // station placed, and the positions spread wider than the reach of the
    // two lowest antennas.  Otherwise every station reaches every other and
    // the site is searched whole.
    bool spread() const { return spread_; }
    bool placed() const { return placed_; }  // every station has a position
    // Whether transmitter tx's signal carries to receiver rx, to
    // transmitter `to`, and receiver `from`'s to receiver rx.
    bool reaches(std::uint32_t tx, std::uint32_t rx) const { return near(tx_at_[tx], rx_at_[rx]); }
    bool reaches_tx(std::uint32_t tx, std::uint32_t to) const { return near(tx_at_[tx], tx_at_[to]); }
    bool reaches_rx(std::uint32_t from, std::uint32_t rx) const { return near(rx_at_[from], rx_at_[rx]); }
    // The places, cell by cell in a fixed order, those of no receiver left
    // out: every receiver in one place.  Worked out on the pool.
    std::vector<Place> places(Pool& pool) const;
    // The places of these groups of receivers, one each, in their order.
    std::vector<Place> places(std::vector<std::vector<std::uint32_t>> groups, Pool& pool) const;

    struct Point {
        double x, y, z;  // earth-centred for lat, lon, height
        double height;   // above the ground
        double root;     // √height, for the horizon
    };
    using Cell = std::array<long long, 3>;
    const Point& tx_at(std::uint32_t tx) const { return tx_at_[tx]; }
    const Point& rx_at(std::uint32_t rx) const { return rx_at_[rx]; }
    // The cell of a grid of the given side (metres) that p stands in, and
    // the grid of the reach's side.
    static Cell cell_of(const Point& p, double side);
    double cell_side() const { return cell_; }
    // Transmitters by the cell of the reach's grid they stand in.
    const std::vector<std::pair<Cell, std::uint32_t>>& tx_by_cell() const { return tx_cells_; }

private:
    bool near(const Point& a, const Point& b) const;
    const Site& site_;
    std::vector<Point> tx_at_, rx_at_;
    double cell_ = 1;  // the grid's side, metres
    std::vector<std::pair<Cell, std::uint32_t>> tx_cells_;  // sorted
    bool spread_ = false, placed_ = false;
};

// A place as a site of its own, its stations in the register's order, and
// the register's isolations between them.
Site place_site(const Site& site, const Place& place);
rf::Isolations place_isolations(const rf::Isolations& iso, const Place& place, std::size_t register_tx);

// The hits of a place, found in `searched` (a site whose stations are the
// place's at the places tx_of and rx_of give), renumbered to the
// register's and kept only where every transmitter reaches the receiver.
void to_register(Grouped& batch, const Register& reg, const Place& place, std::span<const std::uint32_t> tx_of,
                 std::span<const std::uint32_t> rx_of, Pool& pool);

// Whether every station of a finding reaches the one it lands on.
bool in_reach(const Register& reg, const Finding& f);

}  // namespace scan
