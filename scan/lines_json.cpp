// The JSON lines and the document around them: an object for each hit,
// with its terms and level, a comma before all but a document's first (a
// newline after each in JSON lines), and the document's head and ends.
#include "scan/lines.h"

#include "scan/line_parts.h"

namespace scan {

using namespace line_parts;

// Each hit goes straight into the caller's buffer: every step writes at a moving pointer and
// returns the place after it, so the room must be there beforehand. json_line writes a whole
// object, closing brace included, and json_levels then takes the end it returned, writes over that
// brace and adds the level fields. The head leaves the hits array open until json_close or
// json_cut_short ends it.
std::string LineWriter::json_head() const { return format_ == Format::json ? "{\"hits\": [" : ""; }

char* LineWriter::json_line(char* at, const Hit& h, const LineParts& p, bool first) const {
    if (format_ == Format::json) at = first ? put(at, "\n") : put(at, ",\n");
    at = put(at, "{\"rx\":\"");
    at = rx_.json.put(at, h.rx);
    at = put(at, "\",\"rx_freq\":");
    at = put_rx_freq(at, h.rx, p.rd);
    at = put(at, ",\"product\":\"");
    at = put_formula(at, p.t, true);
    at = put(at, "\",\"order\":");
    *at++ = static_cast<char>('0' + h.order);
    at = put(at, ",\"freq\":");
    at = put_numbers(at, std::abs(p.product), h.offset, p.pd, p.od);
    at = put(at, ",\"terms\":[");
    for (int i = 0; i < p.t.n; ++i) {
        at = put(at, i ? ",{\"tx\":\"" : "{\"tx\":\"");
        at = tx_.json.put(at, p.t.tx[i]);
        at = put(at, "\",\"freq\":");
        at = rf::write_fixed(at, site_.tx[p.t.tx[i]].freq, tx_decimals_[p.t.tx[i]]);
        at = put(at, ",\"k\":");
        at = put_int(at, p.t.k[i]);
        *at++ = '}';
    }
    // With no kinds given, every row is "im"; testing for empty first keeps kinds_ from being
    // indexed then.
    if (kinds_.empty() || kinds_[h.rx].kind == Kind::im)
        at = put(at, p.self ? "],\"kind\":\"im\",\"self\":true}" : "],\"kind\":\"im\",\"self\":false}");
    else
        at = put_kind(at, h.rx, p.self);
    if (format_ == Format::jsonl) *at++ = '\n';
    return at;
}

char* LineWriter::json_levels(char* end, const LevelCell& c) const {
    // A JSON line ends in "}\n", two characters to take back; an object of the document ends in
    // "}" alone, as its separator comes before the next one.
    char* at = end - (format_ == Format::jsonl ? 2 : 1);  // over the '}' (and '\n')
    const bool known = c.state != LevelCell::unknown;
    at = put(at, ",\"level\":");
    // A level needs a state that is known and a valid cell, but the origin only a known state: an
    // invalid cell can show an origin beside a null level.
    if (known && c.valid)
        at = put_level_margin(at, c.level, c.margin);
    else
        at = put(at, "null,\"margin\":null");
    at = put(at, ",\"origin\":");
    at = known ? put(put(put(at, "\""), origin_of(c)), "\"") : put(at, "null");
    at = put(at, c.partial ? ",\"partial\":true" : ",\"partial\":false");
    at = put(at, c.valid ? ",\"valid\":true}" : ",\"valid\":false}");
    if (format_ == Format::jsonl) *at++ = '\n';
    return at;
}

std::string json_close(const std::string& summary) { return "\n],\n\"summary\": " + summary + "}\n"; }

std::string json_summary_only(const std::string& summary) { return "{\"summary\": " + summary + "}\n"; }

std::string json_cut_short(bool after_lines) {
    // Once lines are out, the open array must be closed first; before any, this is a document by
    // itself.
    return after_lines ? "\n],\n\"complete\": false}\n" : "{\"complete\": false}\n";
}

std::string json_counts(std::uint64_t total, const OrderCounts& per_order, Orders orders) {
    return "{\"hits\": " + std::to_string(total) + ", \"by_order\": " + by_order_json(per_order, orders, true) + "}";
}

}  // namespace scan
