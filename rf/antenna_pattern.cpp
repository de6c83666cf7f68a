// Reading antenna pattern files, and finding those a site names.
#include "rf/antenna_pattern.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "rf/format.h"

namespace rf {

namespace {

// The words of a line, split at spaces and tabs.
std::vector<std::string_view> words(std::string_view line) {
    // The views point into the caller's line, so they hold only until that line is read over. A
    // carriage return separates like a space, so CRLF files give the same words.
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r", pos);
        if (start == std::string_view::npos) break;
        // find_first_of gives npos for a word that runs to the end of the line; min turns that
        // into the line's length.
        const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        out.push_back(line.substr(start, end - start));
        pos = end;
    }
    return out;
}

// Linear between the two whole degrees around the angle, with degree 359 joined to degree 0:
// 359.25 gives three quarters of cut[359] and one quarter of cut[0].
double interpolated(const std::array<double, 360>& cut, double degrees) {
    double at = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its argument, so -90 stays -90 and becomes 270 here.
    if (at < 0) at += 360;
    // A tiny negative angle such as -1e-20 rounds to exactly 360 when 360 is added, and that would
    // index past the cut; NaN fails the comparison too and must not reach the cast to int.
    if (!(at < 360)) at = 0;  // NaN or what rounds to 360
    const int low = static_cast<int>(at);
    const double t = at - low;
    return cut[low] + t * (cut[(low + 1) % 360] - cut[low]);
}

// A header number: finite, or the line is refused.
double header_number(std::string_view word, const char* key, const std::string& file, int line) {
    const auto v = whole_number(word);
    if (!v || !std::isfinite(*v)) throw InputError(file, line, std::string(key) + " " + quoted(word) + " is not a number");
    // Adding 0.0 turns a negative zero into plain zero.
    return *v + 0.0;
}

// What has been read so far. A line number of 0 means that the keyword has not been seen, which
// serves both the check for repeats and the final check for what is absent.
struct Reading {
    const std::string& file;
    std::optional<std::string> name;
    std::optional<double> frequency, gain;
    int name_line = 0, frequency_line = 0, gain_line = 0, cut_line[2] = {0, 0};
    AntennaPattern pattern;
};

// One cut's 360 lines after its keyword line.
void read_cut(InputText& in, Reading& r, int which, const char* key) {
    std::array<double, 360>& cut = which == 0 ? r.pattern.horizontal : r.pattern.vertical;
    // The line that gave each degree, 0 for none yet. As repeats and degrees outside 0 to 359 are
    // refused, 360 accepted lines fill every entry of the cut, in whatever order they come.
    std::array<int, 360> seen{};
    std::string line;
    // n goes up only at the end of an accepted line, so blank lines do not count towards the 360.
    for (int n = 0; n < 360;) {
        if (!in.next_line(line))
            throw InputError(r.file, in.lines(), std::string(key) + " ends after " + std::to_string(n) + " of its 360 lines");
        const auto w = words(line);
        if (w.empty()) continue;
        const int at = in.lines();
        // A word that is no number here is most likely the next keyword, so the message tells how
        // far the cut got.
        if (!whole_number(w[0]))
            throw InputError(r.file, at, std::string(key) + " has " + std::to_string(n) + " of its 360 lines before " +
                                             quoted(w[0]));
        if (w.size() != 2)
            throw InputError(r.file, at, "a line of " + std::string(key) + " is not a degree and an attenuation");
        const auto degree = whole_number(w[0]);
        // Written as a negated range so that NaN is refused as well; 360 and 12.5 are refused,
        // 12.0 is taken as 12.
        if (!degree || !(*degree >= 0 && *degree < 360) || *degree != std::floor(*degree))
            throw InputError(r.file, at, "degree " + quoted(w[0]) + " is not a whole number from 0 to 359");
        const int d = static_cast<int>(*degree);
        if (seen[d]) throw InputError(r.file, at, "degree " + quoted(w[0]) + " is given on line " + std::to_string(seen[d]) + " already");
        const auto db = whole_number(w[1]);
        if (!db || !std::isfinite(*db)) throw InputError(r.file, at, "attenuation " + quoted(w[1]) + " is not a number");
        // Attenuations are positive downwards from the maximum, so a negative one would mean more
        // than the stated gain.
        if (*db < 0)
            throw InputError(r.file, at, "negative attenuation " + quoted(w[1]) + " (dB below the maximum)");
        seen[d] = at;
        cut[d] = *db + 0.0;
        ++n;
    }
}

}  // namespace

double AntennaPattern::horizontal_at(double degrees) const { return interpolated(horizontal, degrees); }
double AntennaPattern::vertical_at(double degrees) const { return interpolated(vertical, degrees); }
// The gain less the smallest attenuation of each cut: a gain of 12 with minima of 0 and 0.5 gives
// 11.5. A cut that never reaches 0 therefore lowers the peak.
double AntennaPattern::peak() const {
    return gain - *std::min_element(horizontal.begin(), horizontal.end()) -
           *std::min_element(vertical.begin(), vertical.end());
}

// Goes through the file keyword by keyword, in any order. A cut keyword hands the input to
// read_cut, which consumes the 360 lines itself, so the loop resumes on the line after them.
AntennaPattern read_pattern(InputText& in) {
    Reading r{in.name(), {}, {}, {}, 0, 0, 0, {0, 0}, {}};
    std::string line;
    // Refuses a second use of a keyword and otherwise notes its line, which also marks it as
    // present for the checks after the loop.
    auto once = [&](int& where, const char* key, int at) {
        if (where) throw InputError(r.file, at, std::string(key) + " is given on line " + std::to_string(where) + " already");
        where = at;
    };
    while (in.next_line(line)) {
        const auto w = words(line);
        if (w.empty()) continue;
        const int at = in.lines();
        const std::string key = lowercase(w[0]);
        if (key == "name") {
            once(r.name_line, "NAME", at);
            // The name is cut from the line itself and not from the words, so that spaces inside
            // it survive. With nothing after the keyword it is empty, which still counts as given.
            const std::size_t start = line.find_first_not_of(" \t", line.find(w[0]) + w[0].size());
            r.name = start == std::string::npos ? "" : std::string(trim(line.substr(start)));
        } else if (key == "frequency") {
            once(r.frequency_line, "FREQUENCY", at);
            if (w.size() < 2) throw InputError(r.file, at, "FREQUENCY without a number");
            r.frequency = header_number(w[1], "FREQUENCY", r.file, at);
            if (!(*r.frequency > 0)) throw InputError(r.file, at, "FREQUENCY " + quoted(w[1]) + " is not above 0");
        } else if (key == "gain") {
            once(r.gain_line, "GAIN", at);
            if (w.size() < 2) throw InputError(r.file, at, "GAIN without a number");
            double gain = header_number(w[1], "GAIN", r.file, at);
            // A gain without a unit is taken as dBd.
            const std::string unit = w.size() > 2 ? lowercase(w[2]) : "dbd";
            if (unit != "dbd" && unit != "dbi")
                throw InputError(r.file, at, "GAIN unit " + quoted(w[2]) + " is neither dBd nor dBi");
            // The gain is kept in dBi: a half-wave dipole has 2.15 dBi, so 10 dBd becomes 12.15.
            r.gain = unit == "dbd" ? gain + 2.15 : gain;
        } else if (key == "horizontal" || key == "vertical") {
            const int which = key == "horizontal" ? 0 : 1;
            const char* name = which == 0 ? "HORIZONTAL" : "VERTICAL";
            once(r.cut_line[which], name, at);
            // The count is compared as text, so "360.0" is refused too.
            if (w.size() != 2 || w[1] != "360")
                throw InputError(r.file, at, std::string(name) + " needs 360 lines, one a degree (" + name + " 360)");
            read_cut(in, r, which, name);
        } else if (r.cut_line[0] || r.cut_line[1]) {
            // Once a cut has been read, a line that starts with a number is a 361st line or a
            // stray one; passing over it as an unknown keyword would hide a damaged cut.
            if (whole_number(w[0]))
                throw InputError(r.file, at, "a line of degree and attenuation after its cut's 360");
        }
        // Other keywords (MAKE, TILT, COMMENT, a maker's own) say nothing the levels use.
    }
    const int end = std::max(1, in.lines());
    if (!r.name_line) throw InputError(r.file, end, "no NAME line");
    if (!r.frequency_line) throw InputError(r.file, end, "no FREQUENCY line");
    if (!r.gain_line) throw InputError(r.file, end, "no GAIN line");
    if (!r.cut_line[0]) throw InputError(r.file, end, "no HORIZONTAL 360 cut");
    if (!r.cut_line[1]) throw InputError(r.file, end, "no VERTICAL 360 cut");
    // The optionals can be read without a check: a keyword whose line is noted has either set its
    // value or thrown.
    r.pattern.name = *r.name;
    r.pattern.frequency = *r.frequency;
    r.pattern.gain = *r.gain;
    return r.pattern;
}

AntennaPattern read_pattern(std::string_view text, const std::string& file) {
    InputText in(text, file);
    return read_pattern(in);
}

PatternSet read_patterns(const Site& site, const std::string& site_file, const std::string& dir) {
    // The stations in the order of their lines, so that the first that is
    // wrong is said.
    std::vector<const Station*> stations;
    for (const auto* list : {&site.tx, &site.rx})
        for (const Station& s : *list) stations.push_back(&s);
    // Stable, so that stations with the same line number keep transmitters before receivers.
    std::stable_sort(stations.begin(), stations.end(), [](const Station* a, const Station* b) { return a->line < b->line; });
    PatternSet set;
    for (const Station* s : stations) {
        const std::string& name = s->antenna;
        // A station without an antenna needs no pattern, and a name shared by several stations is
        // read once, for the first of them.
        if (name.empty() || set.count(name)) continue;
        // Checked before the name is joined to the directory, since a slash or ".." would lead out
        // of it.
        if (name.find('/') != std::string::npos || name == "." || name == "..")
            throw InputError(site_file, s->line, "antenna " + rf::quoted(name) + " names a file in --antennas DIR, not a path");
        if (dir.empty()) throw InputError(site_file, s->line, "antenna " + rf::quoted(name) + " without --antennas DIR");
        std::string found;
        // The name as written wins, then .msi, then .pln: for "a", a file "a" hides "a.msi".
        for (const char* ext : {"", ".msi", ".pln"}) {
            const std::filesystem::path p = std::filesystem::path(dir) / (name + ext);
            std::error_code ec;
            // With the error code this overload does not throw, so a path that cannot be examined,
            // like a directory of that name, just moves on to the next ending.
            if (std::filesystem::is_regular_file(p, ec)) {
                found = p.string();
                break;
            }
        }
        if (found.empty())
            throw InputError(site_file, s->line,
                             "antenna " + rf::quoted(name) + ": no file " + name + ", " + name + ".msi or " + name + ".pln in " + dir);
        try {
            InputText in = InputText::open(found);
            set.emplace(name, std::make_shared<const AntennaPattern>(read_pattern(in)));
        } catch (const FileError& e) {
            // Reported against the station's line in the site file, as that is where the file was
            // asked for.
            throw InputError(site_file, s->line, "antenna " + rf::quoted(name) + ": " + e.what());
        }
    }
    return set;
}

}  // namespace rf
