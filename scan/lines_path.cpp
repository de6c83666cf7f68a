// The path column of a levelled line: which figures its couplings used,
// and the names of the filters on the ports it passed.
#include <algorithm>
#include <span>

#include "rf/format.h"
#include "rf/path.h"
#include "scan/lines.h"
#include "scan/line_parts.h"

namespace scan {

std::string path_text(const Site& site, std::span<const std::uint32_t> txs, std::uint32_t rx, std::uint8_t figures) {
    std::string out = rf::path_words(figures);
    if (!(figures & rf::path_filter)) return out;
    std::vector<const std::string*> names;
    for (std::uint32_t t : txs) names.push_back(&site.tx[t].filter);
    names.push_back(&site.rx[rx].filter);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = *names[i];
        if (name.empty() || std::any_of(names.begin(), names.begin() + i, [&](auto* n) { return *n == name; })) continue;
        list += (list.empty() ? "" : ", ") + name;
    }
    return list.empty() ? out : out + " (" + list + ")";
}

std::size_t path_room(const Site& site) {
    std::size_t longest = 0;
    for (const auto* list : {&site.tx, &site.rx})
        for (const Station& s : *list) longest = std::max(longest, s.filter.size());
    // Four stations' fields, each character at worst a JSON escape.
    return 4 * 6 * (longest + 2) + 128;
}

char* LineWriter::path_field(char* end, const Hit& h, const LevelCell& c) const {
    const std::uint32_t txs[3] = {h.tx[0], h.tx[1], h.tx[2]};
    const std::string text = path_text(site_, std::span(txs, static_cast<std::size_t>(h.terms)), h.rx, c.path);
    if (format_ == Format::csv) {
        char* at = end - 1;  // over the '\n'
        at = line_parts::put(at, "," + rf::csv_field(text));
        *at++ = '\n';
        return at;
    }
    char* at = end - (format_ == Format::jsonl ? 2 : 1);  // over the '}' (and '\n')
    at = line_parts::put(at, ",\"path\":" + rf::json_string(text) + "}");
    if (format_ == Format::jsonl) *at++ = '\n';
    return at;
}

}  // namespace scan
