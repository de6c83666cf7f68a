// Reading the antenna paths' files and checking the site's names.
#include "scan/path_inputs.h"

namespace scan {

std::shared_ptr<const rf::PathLibrary> read_paths(const Options& opt, const rf::Site& site, double hz_per_unit) {
    auto library = std::make_shared<rf::PathLibrary>();
    if (!opt.filters.empty()) {
        rf::InputText in = rf::InputText::open(opt.filters);
        library->filters = rf::read_filters(in, hz_per_unit);
    }
    if (!opt.masks.empty()) {
        rf::InputText in = rf::InputText::open(opt.masks);
        library->masks = rf::read_masks(in, hz_per_unit);
    }
    // Named as the site reader names its input.
    const std::string site_file = opt.file.empty() ? "<stdin>" : opt.file;
    library->patterns = rf::read_patterns(site, site_file, opt.antennas);
    rf::check_path_names(site, site_file, *library, hz_per_unit);
    return library;
}

}  // namespace scan
