// The levelled report's summary.
#include "scan/summary_levelled.h"

#include <limits>

#include "rf/format.h"
#include "rf/path.h"
#include "scan/lines.h"
#include "scan/summary_parts.h"

namespace scan {

namespace {

std::string decibels(double v) { return fixed_text(v, 1); }

// Gives the members without their braces, which the caller adds. Figures that are zero are written
// too, so the set of keys does not vary with the hits.
std::string paths_json(const LevelTally& all) {
    std::string j;
    for (int i = 0; i < rf::path_figure_count; ++i)
        j += std::string(i ? "," : "") + "\"" + rf::path_figure_name(i) + "\":" + std::to_string(all.by_path[i]);
    return j;
}

// Minus infinity stands for a margin that could not be given, and is caught before it would be
// formatted as a number.
std::string worst_text(double worst) {
    return worst == -std::numeric_limits<double>::infinity() ? "unknown" : decibels(worst) + " dB";
}

// The hits' figures and the receivers ranked by harm, the first ten.
std::string figures_text(const rf::Site& site, const LevelledFigures& f, rf::Orders orders, int decimals) {
    const LevelTally& all = f.all;
    std::string out = "\n" + hits_by_order_line(all.per_order, all.hits, orders);
    // Worked out is what remains of the rows once the unknown ones are taken off: 120 rows with 20
    // unknown give 100. The partial ones are named as a part of that figure, not added to it.
    out += "levels: " + std::to_string(all.above) + " above threshold, " + std::to_string(all.rows() - all.unknown) +
           " worked out (" + std::to_string(all.partial) + " in one place only), " + std::to_string(all.unknown) +
           " unknown\n";
    // Which figures the paths used, once any is more than free space or a
    // given isolation.
    if (all.by_path[1] + all.by_path[2] + all.by_path[3] + all.by_path[5] > 0) {
        out += "paths of the levels:";
        for (int i = 0; i < rf::path_figure_count; ++i)
            out += std::string(i ? ", " : " ") + rf::path_figure_name(i) + " " + std::to_string(all.by_path[i]);
        out += "\n";
    }
    if (all.self_left_out > 0)
        out += "on a station they come from, listed but not counted (--self counts them): " +
               std::to_string(all.self_left_out) + " hits\n";
    out += "receivers by harm (worst margin, hits above threshold):\n";
    std::vector<std::vector<std::string>> rows;
    // The limit of ten stands here and twice more in the line about the rest below; the three must
    // change together.
    for (std::size_t k = 0; k < f.ranked.size() && k < 10; ++k) {
        const std::uint32_t r = f.ranked[k];
        rows.push_back({rf::escaped(site.rx[r].name), fixed_text(site.rx[r].freq, decimals), worst_text(all.worst_rx[r]),
                        std::to_string(all.above_rx[r]) + " of " + std::to_string(all.hits_rx[r]) + " above"});
    }
    out += aligned(rows);
    if (f.ranked.size() > 10) out += "  and " + std::to_string(f.ranked.size() - 10) + " more receivers with hits\n";
    return out;
}

}  // namespace

// Starts from the line for no hits and replaces it when there are rows. The warning and the count
// of defaulted stations follow in both cases, so they are seen even when nothing was found.
std::string levelled_summary_text(const rf::Site& site, const LevelledFigures& f, rf::Orders orders, int decimals) {
    std::string out = no_hits_line(orders);
    if (f.all.rows() > 0)
        out = figures_text(site, f, orders, decimals) +
              fix_list_text(site, f.fix, decimals,
                            "fix list (hits above threshold that retuning each, with those above it, removes):");
    const rf::Levels::Defaulted& d = f.defaulted;
    out += wrapped(f.warning, 79);
    out += wrapped("stations taking the defaults: threshold " + std::to_string(d.threshold) + ", IIP3 " +
                       std::to_string(d.iip3) + ", IIP2 " + std::to_string(d.iip2) +
                       " (receivers); turn-around loss " + std::to_string(d.tal) + " (transmitters)",
                   79);
    return out;
}

// Has no separate form for a scan without hits: the same members are written, with zeros where
// nothing was counted. Receivers are not cut at ten as they are in the text.
std::string levelled_summary_json(const rf::Site& site, const LevelledFigures& f, rf::Orders orders, int decimals) {
    const LevelTally& all = f.all;
    std::string j = "{\"hits\":" + std::to_string(all.hits) + ",\"by_order\":" + by_order_json(all.per_order, orders);
    j += ",\"above_threshold\":" + std::to_string(all.above) + ",\"unknown_level\":" + std::to_string(all.unknown) +
         ",\"partial_level\":" + std::to_string(all.partial) + ",\"paths\":{" + paths_json(all) + "}" +
         ",\"self_left_out\":{\"hits\":" + std::to_string(all.self_left_out) + "},\"receivers\":[";
    const char* sep = "";
    for (std::uint32_t r : f.ranked) {
        // The margin's choice is in brackets because + binds tighter than ?:, and without them the
        // whole text so far would become part of the condition. An unknown margin becomes null, as
        // JSON cannot hold an infinity.
        j += sep + std::string("{\"rx\":") + rf::json_string(site.rx[r].name) +
             ",\"rx_freq\":" + fixed_text(site.rx[r].freq, decimals) + ",\"hits\":" + std::to_string(all.hits_rx[r]) +
             ",\"above_threshold\":" + std::to_string(all.above_rx[r]) +
             ",\"unknown_level\":" + std::to_string(all.unknown_rx[r]) + ",\"worst_margin\":" +
             (all.worst_rx[r] == -std::numeric_limits<double>::infinity() ? "null" : decibels(all.worst_rx[r])) + "}";
        sep = ",";
    }
    const rf::Levels::Defaulted& d = f.defaulted;
    j += "],\"fix\":" + fix_list_json(site, f.fix, decimals);
    j += ",\"defaults\":{\"threshold\":" + std::to_string(d.threshold) + ",\"iip2\":" + std::to_string(d.iip2) +
         ",\"iip3\":" + std::to_string(d.iip3) + ",\"tal\":" + std::to_string(d.tal) +
         "},\"warning\":" + rf::json_string(f.warning) + "}";
    return j;
}

}  // namespace scan
