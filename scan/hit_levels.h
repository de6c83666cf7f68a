// A scan hit's level: its terms handed to the level model (rf/levels.h)
// with the row of its receiver.
#pragma once

#include <optional>
#include <span>

#include "rf/levels.h"
#include "scan/search.h"

namespace scan {

// `at` is the row of h.rx, made with levels.fill(at, h.rx).
inline std::optional<rf::Level> level_of(const rf::Levels& levels, rf::Levels::AtReceiver& at, const Hit& h) {
    const rf::Term terms[3] = {{h.tx[0], h.k[0]}, {h.tx[1], h.k[1]}, {h.tx[2], h.k[2]}};
    return levels.level_of(at, std::span(terms, h.terms));
}

}  // namespace scan
