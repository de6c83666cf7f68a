// The sites of a register: its stations clustered by location (two stations
// within rf::location_metres of each other stand at one site, and so does
// every station linked to a site so), each site named by its stations'
// centre and its largest station, and ranked by harm once scanned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/level_tally.h"
#include "scan/locality.h"

namespace scan {

struct Sites {
    std::vector<std::uint32_t> of_tx, of_rx;  // each station's site
    struct About {
        double lat = 0, lon = 0;  // the centre (x, y in a local frame)
        bool geographic = false;
        std::string largest;      // the transmitter of the most power, or the first station
        std::size_t stations = 0;
        Register::Cell cell{};    // of the reach's grid, that its first station stands in
    };
    std::vector<About> about;  // by site id
    std::size_t size() const { return about.size(); }
};

// The site ids rise with the grid cell of the reach that a site's first
// station stands in, then with that station's place in the file, so that
// consecutive sites stand near each other.
Sites find_sites(const Site& site, const Register& reg);

// The sites with hits, by harm: worst margin, then hits above threshold,
// then hits, then id.
struct SiteHarm {
    std::uint32_t site;
    double worst;
    std::uint64_t above, hits;
};
std::vector<SiteHarm> sites_by_harm(const Sites& sites, const LevelTally& all);

// The ranking for people (`most` lines at most, 0 for all, and a line
// saying how many more), and as the JSON member ,"sites":[...].
std::string sites_text(const Sites& sites, const std::vector<SiteHarm>& ranked, std::size_t most);
std::string sites_json(const Sites& sites, const std::vector<SiteHarm>& ranked);

// The part of the register that --shard K/N (1 <= k <= n) scans: whole
// places (runs of consecutive sites whose first stations share a cell of
// the reach), the parts of 1 to n covering them all in order, each about
// an n-th of the work estimated (a place's receivers times the
// transmitters in the cells around it).  The receivers of each place, and
// which sites are in the part.
struct Shard {
    std::vector<std::vector<std::uint32_t>> groups;
    std::vector<bool> has_site;
};
Shard shard_of(const Sites& sites, const Register& reg, unsigned k, unsigned n);

}  // namespace scan
