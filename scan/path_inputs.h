// The inputs of the antenna paths: the --filters file and the patterns of
// --antennas read, and the names the site's stations give checked.
#pragma once

#include <memory>

#include "rf/path.h"
#include "scan/options.h"

namespace scan {

// Throws the files' InputError and FileError; nothing to read gives an
// empty library.
std::shared_ptr<const rf::PathLibrary> read_paths(const Options& opt, const rf::Site& site, double hz_per_unit);

}  // namespace scan
