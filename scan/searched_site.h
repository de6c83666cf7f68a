// The receivers that a levelled run searches: the site's own, each ranked
// with its image and half-IF windows right after it as receivers of their
// own (its name, figures and position; the window's frequency and width),
// so that one pass finds a receiver's products of every window together
// and the report ranks them in one list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rf/isolation.h"
#include "scan/mechanisms.h"

namespace scan {

struct SearchedSite {
    Site site;  // the site's receivers in their places, then the windows
    // For each receiver searched: the site's receiver it stands for (its
    // own place for the site's own), what its rows are, the conversion.
    struct Of {
        std::uint32_t rx = 0;
        Kind kind = Kind::im;
        std::uint8_t stage = 0;
    };
    std::vector<Of> of;
    std::vector<std::uint32_t> rank;  // Scope::rank: each receiver, then its windows
};

// Throws std::length_error when the windows would make more receivers than
// `most` (a search takes max_stations).
SearchedSite with_windows(const Site& site, std::size_t most = max_stations);

// What is left of `whole` once a search leaves out receivers and
// transmitters: `pruned` the site left, `kept` the places in whole.site of
// its receivers, in order.
SearchedSite kept_of(const SearchedSite& whole, Site pruned, std::span<const std::uint32_t> kept);

// The isolations of the site's receivers (read for the site) given to
// their windows as well: one antenna.
rf::Isolations with_windows(rf::Isolations iso, const SearchedSite& searched);

}  // namespace scan
