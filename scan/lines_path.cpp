// The path column of a levelled line: which figures its couplings used,
// and the filter fields of the ports it passed.  Written straight into the
// line, as the other columns are: most lines of a large site take it.
#include <algorithm>
#include <array>
#include <span>

#include "rf/format.h"
#include "rf/path.h"
#include "scan/line_parts.h"
#include "scan/lines.h"

namespace scan {

namespace {

// The words of every set of figures, made once.
const std::string& words_of(std::uint8_t figures) {
    static const auto table = [] {
        std::array<std::string, 1u << rf::path_figure_count> t;
        for (std::size_t f = 0; f < t.size(); ++f) t[f] = rf::path_words(static_cast<std::uint8_t>(f));
        return t;
    }();
    return table[figures & (table.size() - 1)];
}

// The distinct filter fields of the transmitters and the receiver.
template <class Each>
void filter_fields(const Site& site, std::span<const std::uint32_t> txs, std::uint32_t rx, Each each) {
    const std::string* seen[4];
    std::size_t n = 0;
    auto take = [&](const std::string& field) {
        if (field.empty() || std::any_of(seen, seen + n, [&](const std::string* s) { return *s == field; })) return;
        seen[n++] = &field;
        each(field, n == 1);
    };
    for (std::uint32_t t : txs.first(std::min<std::size_t>(txs.size(), 3))) take(site.tx[t].filter);
    take(site.rx[rx].filter);
}

}  // namespace

std::string path_text(const Site& site, std::span<const std::uint32_t> txs, std::uint32_t rx, std::uint8_t figures) {
    std::string out = words_of(figures);
    if (!(figures & rf::path_filter)) return out;
    std::string list;
    filter_fields(site, txs, rx, [&](const std::string& f, bool first) { list += (first ? "" : ";") + f; });
    return list.empty() ? out : out + "(" + list + ")";
}

std::size_t path_room(const Site& site) {
    std::size_t longest = 0;
    for (const auto* list : {&site.tx, &site.rx})
        for (const Station& s : *list) longest = std::max(longest, s.filter.size());
    // The key and the longest words (51 characters), and four stations'
    // fields with their brackets, each character at worst a JSON escape.
    return 64 + (longest ? 4 * 6 * (longest + 1) + 2 : 0);
}

bool path_fields_plain(const Site& site) {
    for (const auto* list : {&site.tx, &site.rx})
        for (const Station& s : *list)
            if (s.filter.find_first_of(",\"\\") != std::string::npos ||
                std::any_of(s.filter.begin(), s.filter.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
                return false;
    return true;
}

char* LineWriter::path_field(char* end, const Hit& h, const LevelCell& c) const {
    const bool json = format_ != Format::csv;
    char* at = end - (format_ == Format::jsonl ? 2 : 1);  // over the '\n', or the '}' (and '\n')
    const std::uint32_t txs[3] = {h.tx[0], h.tx[1], h.tx[2]};
    const auto terms = std::span(txs, static_cast<std::size_t>(h.terms));
    // Fields that need no quoting or escaping are written as they are.
    at = line_parts::put(at, json ? ",\"path\":" : ",");
    if (!paths_plain_ && (c.path & rf::path_filter)) {
        const std::string text = path_text(site_, terms, h.rx, c.path);
        at = line_parts::put(at, json ? rf::json_string(text) : rf::csv_field(text));
    } else {
        if (json) *at++ = '"';
        at = line_parts::put(at, words_of(c.path));
        if (c.path & rf::path_filter) {
            bool any = false;
            filter_fields(site_, terms, h.rx, [&](const std::string& f, bool first) {
                at = line_parts::put(at, first ? "(" : ";");
                at = line_parts::put(at, f);
                any = true;
            });
            if (any) *at++ = ')';
        }
        if (json) *at++ = '"';
    }
    if (json) *at++ = '}';
    if (format_ != Format::json) *at++ = '\n';
    return at;
}

}  // namespace scan
