// Reading the isolation file and filing each isolation under the station
// rows that it joins.
#include "rf/isolation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "rf/format.h"

namespace rf {

namespace {

// The order counts: read_isolations takes header.at[0], [1] and [2] as a, b and the isolation.
constexpr HeaderColumn columns[] = {{"a", true}, {"b", true}, {"isolation", true}};

// `index` counts within site.tx or site.rx as `tx` says, so two rows are the same only when both
// fields match.
struct Row {
    bool tx;
    std::uint32_t index;
};

}  // namespace

// Sizes every outer list up front, since read_isolations and the level code index them by row
// without a bounds check.
Isolations Isolations::none(const Site& site) {
    Isolations iso;
    iso.at_rx.resize(site.rx.size());
    iso.at_tx.resize(site.tx.size());
    iso.at_rx_rx.resize(site.rx.size());
    return iso;
}

// Needs `list` sorted by index. The search stops at the first entry not below `other`, so with
// entries 2 and 5 a search for 4 stops at 5, and the equality test turns that into nullopt.
std::optional<double> Isolations::find_in(const List& list, std::uint32_t other) {
    auto it = std::lower_bound(list.begin(), list.end(), other,
                               [](const auto& entry, std::uint32_t key) { return entry.first < key; });
    if (it == list.end() || it->first != other) return std::nullopt;
    return it->second;
}

Isolations read_isolations(InputText& in, const Site& site, const std::vector<Station>* file_rx) {
    const std::string& file = in.name();
    // The run's rows of each name, and the site file's roles of each name:
    // whether it has a transmitter row and a receiver row.
    std::unordered_map<std::string, std::vector<Row>> rows;
    for (std::uint32_t i = 0; i < site.tx.size(); ++i) rows[site.tx[i].name].push_back({true, i});
    for (std::uint32_t i = 0; i < site.rx.size(); ++i) rows[site.rx[i].name].push_back({false, i});
    struct Roles {
        bool tx = false, rx = false;
    };
    // Names are checked against these roles, not against `rows`, so a receiver known only through
    // file_rx is accepted though nothing is filed for it.
    std::unordered_map<std::string, Roles> named;
    for (const Station& s : site.tx) named[s.name].tx = true;
    for (const Station& s : file_rx ? *file_rx : site.rx) named[s.name].rx = true;

    Isolations iso = Isolations::none(site);
    std::map<std::pair<std::string, std::string>, std::pair<double, int>> seen;  // value, line
    CsvReader records(in, CsvReader::Separator::from_header);
    const Header header = read_header(records, columns, "a,b,isolation");
    const char separator = records.separator();
    for (CsvRecord f; records.next(f);) {
        const int line_no = f.line();
        header.check_width(f, file);
        const std::string a(f[header.at[0]]), b(f[header.at[1]]);
        const std::string_view field = f[header.at[2]];
        for (const std::string* name : {&a, &b}) {
            if (name->empty()) throw InputError(file, line_no, "no station name");
            if (!named.count(*name)) throw InputError(file, line_no, "unknown station " + quoted(*name));
        }
        if (field.empty()) throw InputError(file, line_no, "no isolation");
        const auto db = whole_number(number_text(field, separator));
        if (!db) throw InputError(file, line_no, "isolation " + quoted(field) + " is not a number");
        // This must come before the sign test: NaN compares false with 0 and would pass it.
        if (!std::isfinite(*db)) throw InputError(file, line_no, "isolation " + quoted(field) + " is out of range");
        if (*db < 0)
            throw InputError(file, line_no, "negative isolation " + quoted(field) + " (the loss between the antennas, in dB)");
        if (a == b && !(named[a].tx && named[a].rx))
            throw InputError(file, line_no, "an isolation of " + quoted(a) + " from itself");
        // Both references stay good even if the second lookup inserts a name, as an unordered_map
        // never moves its elements.
        const auto& rows_a = rows[a];  // none for a receiver the run does not look at
        const auto& rows_b = rows[b];
        // minmax returns references to a and b, and the pair below copies them. Ordering the names
        // makes "B,A" the same key as "A,B".
        auto key = std::minmax(a, b);
        // emplace leaves an existing entry alone, so a conflict is reported against the line that
        // first gave the pair.
        auto [it, fresh] = seen.emplace(std::pair{key.first, key.second}, std::pair{*db, line_no});
        if (!fresh) {
            if (it->second.first != *db)
                throw InputError(file, line_no, "the isolation of " + quoted(a) + " and " + quoted(b) +
                                                    " is given on line " + std::to_string(it->second.second) +
                                                    " as another value");
            continue;
        }
        for (Row ra : rows_a)
            for (Row rb : rows_b) {
                if (ra.tx == rb.tx && ra.index == rb.index) continue;
                if (ra.tx && rb.tx) {
                    // Adding 0.0 turns a -0, which passes the sign test, into plain 0.
                    iso.at_tx[ra.index].push_back({rb.index, *db + 0.0});
                    // When a equals b the loops meet the two rows again in the other order, and
                    // that pass files this entry.
                    if (a != b) iso.at_tx[rb.index].push_back({ra.index, *db + 0.0});
                } else if (!ra.tx && !rb.tx) {
                    iso.at_rx_rx[ra.index].push_back({rb.index, *db + 0.0});
                    iso.at_rx_rx[rb.index].push_back({ra.index, *db + 0.0});
                } else if (ra.tx != rb.tx) {
                    const Row t = ra.tx ? ra : rb, r = ra.tx ? rb : ra;
                    // For "R,R,70" with one row of each kind, (tx, rx) files 70 and (rx, tx) is
                    // dropped here.
                    if (a == b && ra.tx == false) continue;  // the same pair once
                    iso.at_rx[r.index].push_back({t.index, *db + 0.0});
                }
            }
    }
    for (auto* lists : {&iso.at_rx, &iso.at_tx, &iso.at_rx_rx})
        for (auto& list : *lists) {
            // find_in's binary search and the in-step walks in levels.cpp rely on this order.
            // Receiver pairs under one name are filed twice above; sorting brings the equal
            // entries together for unique to drop.
            std::sort(list.begin(), list.end());
            list.erase(std::unique(list.begin(), list.end()), list.end());
        }
    return iso;
}

// The result holds only indices and numbers, so neither `text` nor the local reader has to outlive
// the call.
Isolations read_isolations(std::string_view text, const std::string& file, const Site& site,
                           const std::vector<Station>* file_rx) {
    InputText in(text, file);
    return read_isolations(in, site, file_rx);
}

}  // namespace rf
