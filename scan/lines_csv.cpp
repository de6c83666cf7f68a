// The CSV lines: the names quoted where they need it (their quoted forms
// made once), the terms in columns of their own, the level columns.
#include "scan/lines.h"

#include "scan/line_parts.h"

namespace scan {

using namespace line_parts;

// The order of the names must follow csv_line and csv_levels, which write the fields by position.
std::string LineWriter::csv_head(bool levels) const {
    return std::string("receiver,rx_freq,product,order,freq,offset,tx1,k1,tx2,k2,tx3,k3,kind,self,stage") +
           (levels ? ",level,margin,origin,partial,valid,path\n" : "\n");
}

char* LineWriter::csv_line(char* at, const Hit& h, const LineParts& p) const {
    auto name = [&](const Names& n, int i) {
        if (n.needs_quotes[i]) *at++ = '"';
        at = n.csv.put(at, i);
        if (n.needs_quotes[i]) *at++ = '"';
    };
    name(rx_, h.rx);
    *at++ = ',';
    at = put_rx_freq(at, h.rx, p.rd);
    *at++ = ',';
    // The formula is one field, so a single name that needs quotes has the whole of it quoted,
    // with the names' inner forms inside.
    bool quote = false;
    for (int i = 0; i < p.t.n; ++i) quote = quote || tx_.needs_quotes[p.t.tx[i]];
    if (quote) *at++ = '"';
    at = put_formula(at, p.t, true);
    if (quote) *at++ = '"';
    *at++ = ',';
    *at++ = static_cast<char>('0' + h.order);
    *at++ = ',';
    at = put_numbers(at, std::abs(p.product), h.offset, p.pd, p.od);
    for (int i = 0; i < 3; ++i) {
        *at++ = ',';
        // A hit of two terms leaves tx3 and k3 empty, so that kind stays in its column.
        if (i >= p.t.n) {
            *at++ = ',';
            continue;
        }
        name(tx_, p.t.tx[i]);
        *at++ = ',';
        at = put_int(at, p.t.k[i]);
    }
    // The closing comma leaves stage empty for an im row.
    if (kinds_.empty() || kinds_[h.rx].kind == Kind::im)
        at = put(at, p.self ? ",im,true," : ",im,false,");
    else
        at = put_kind(at, h.rx, p.self);
    *at++ = '\n';
    return at;
}

// Needs a line that ends in '\n', which the first comma replaces. Without a valid level, one comma
// stands for the pair, giving ",,," before the origin: level and margin are empty, but origin,
// partial and valid are still written.
char* LineWriter::csv_levels(char* end, const LevelCell& c) const {
    char* at = end - 1;  // over the '\n'
    *at++ = ',';
    if (c.state != LevelCell::unknown && c.valid)
        at = put_level_margin(at, c.level, c.margin);
    else
        *at++ = ',';
    *at++ = ',';
    at = put(at, origin_of(c));
    at = put(at, c.partial ? ",true" : ",false");
    return put(at, c.valid ? ",true\n" : ",false\n");
}

}  // namespace scan
