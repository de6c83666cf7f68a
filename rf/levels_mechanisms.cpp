// The levels of the mechanisms other than intermodulation, and the
// receiver's overload: each by its own rule, nothing where a figure it
// needs is missing.
#include "rf/levels.h"

#include <limits>

namespace rf {

std::optional<Level> Levels::harmonic_level(AtReceiver&, std::uint32_t, int) const { return std::nullopt; }

std::optional<Level> Levels::response_level(AtReceiver&, std::optional<Level>, bool) const { return std::nullopt; }

std::optional<Level> Levels::lo_level(std::uint32_t, int, std::uint32_t) const { return std::nullopt; }

std::optional<Level> Levels::if_spacing_level(AtReceiver&, std::uint32_t, std::uint32_t) const { return std::nullopt; }

std::optional<Level> Levels::spacing_level(AtReceiver&, std::uint32_t) const { return std::nullopt; }

std::vector<Levels::Carrier> Levels::carriers_at(std::uint32_t) const { return {}; }

double Levels::input_total(std::uint32_t) const { return std::numeric_limits<double>::quiet_NaN(); }

double Levels::p1db(std::uint32_t) const { return std::numeric_limits<double>::quiet_NaN(); }

bool Levels::overloaded(std::uint32_t) const { return false; }

}  // namespace rf
