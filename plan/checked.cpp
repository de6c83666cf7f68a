// Reading the set to check in either of its forms.
#include "plan/checked.h"

#include <algorithm>

#include "rf/format.h"

namespace plan {

namespace {

// Whether the first record of `text` (its header) has a column role.
bool has_role(const std::string& text, const std::string& name) {
    rf::InputText in(text, name);
    rf::CsvReader records(in, rf::CsvReader::Separator::from_header);
    rf::CsvRecord header;
    if (!records.next(header)) return false;
    for (std::size_t i = 0; i < header.size(); ++i)
        if (rf::lowercase(header[i]) == "role") return true;
    return false;
}

}  // namespace

CheckedInput read_checked(const std::string& path, double run_hz) {
    rf::InputText file = rf::InputText::open(path);
    CheckedInput out;
    out.name = file.name();
    std::string text;
    for (std::string line; file.next_line(line);) text += line + "\n";
    rf::InputText in(text, out.name);
    if (!has_role(text, out.name)) {
        out.channels = read_channels(in, run_hz);
        return out;
    }
    rf::Site all = rf::read_site(in, rf::SiteReading{rf::OtherColumns::refused_if_close, run_hz, {"group"}});
    rf::Site fixed;
    // A txrx row is one station in both lists: a channel of the plan.
    for (const rf::Station& tx : all.tx) {
        const bool channel = std::any_of(all.rx.begin(), all.rx.end(), [&](const rf::Station& rx) { return rf::same_station(tx, rx); });
        if (channel)
            out.channels.push_back(ChannelRow{tx.name, tx.extra[0], Number{tx.freq, std::max(tx.decimals, 0)}, tx.line});
        else
            fixed.tx.push_back(tx);
    }
    for (const rf::Station& rx : all.rx)
        if (std::none_of(all.tx.begin(), all.tx.end(), [&](const rf::Station& tx) { return rf::same_station(tx, rx); }))
            fixed.rx.push_back(rx);
    fixed.tx_decimals = all.tx_decimals;
    fixed.rx_decimals = all.rx_decimals;
    out.site = std::move(fixed);
    return out;
}

}  // namespace plan
