// Reading files of channels and of their names.
#include "plan/channels.h"

#include <stdexcept>
#include <unordered_map>

#include "plan/groups.h"
#include "rf/format.h"

namespace plan {

// Reads the header once to find where each column lies, then turns each record into a row, in file
// order. The first bad record throws, so a caller gets the complete list or nothing.
std::vector<ChannelRow> read_channels(rf::InputText& in, double run_hz) {
    const std::string& file = in.name();
    rf::CsvReader records(in);
    // These values index both columns[] and header.at, so the two lists must keep the same order.
    enum Column { name, freq, group, closest, product, spare };
    // closest, product and spare: the planner's CSV read back, whose spares
    // are not on air and are passed over.
    const rf::HeaderColumn columns[] = {{"name", true}, {"freq", true, true}, {"group"},
                                        {"closest", false, true}, {"product"}, {"spare"}};
    const rf::Header header = rf::read_header(records, columns, "name,freq,group", key_of, rf::OtherColumns::refused);
    // A unit in the header governs the whole column; otherwise the numbers are already in the
    // run's unit.
    const double from_hz = header.unit[freq].empty() ? run_hz : *rf::frequency_unit(header.unit[freq]);
    std::vector<ChannelRow> out;
    std::unordered_map<std::string, int> names;  // the line of each
    for (rf::CsvRecord f; records.next(f);) {
        const int line_no = f.line();
        header.check_width(f, file);
        // A negative position marks a column the header lacks; it then reads as empty, just like a
        // blank field.
        auto field = [&](int c) { return header.at[c] < 0 ? std::string_view() : f[header.at[c]]; };
        // Skipped before the checks below, so a spare may lack a frequency or repeat a name,
        // though its width has been checked.
        if (field(spare) == "yes") continue;
        ChannelRow c;
        c.line = line_no;
        c.name = field(name);
        c.group = field(group);
        if (c.name.empty()) throw rf::InputError(file, line_no, "no name");
        // On a duplicate, emplace keeps the earlier entry, so first->second is the line that used
        // the name first.
        if (const auto [first, fresh] = names.emplace(c.name, line_no); !fresh)
            throw rf::InputError(file, line_no,
                                 "channel " + rf::quoted(c.name) + " is named on line " + std::to_string(first->second) + " already");
        if (field(freq).empty()) throw rf::InputError(file, line_no, "no frequency");
        try {
            c.freq = in_unit(read_number(field(freq)), from_hz, run_hz);
        } catch (const std::invalid_argument& e) {
            throw rf::InputError(file, line_no, std::string("freq ") + e.what());
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Unlike read_channels, repeated names are let through here.
std::vector<NameRow> read_names(rf::InputText& in) {
    const std::string& file = in.name();
    rf::CsvReader records(in);
    const rf::HeaderColumn columns[] = {{"group"}, {"name", true}};
    const rf::Header header = rf::read_header(records, columns, "group,name", key_of, rf::OtherColumns::refused);
    std::vector<NameRow> out;
    for (rf::CsvRecord f; records.next(f);) {
        header.check_width(f, file);
        // Only group can be absent, so only its position is tested.
        NameRow n{header.at[0] < 0 ? std::string() : std::string(f[header.at[0]]), std::string(f[header.at[1]]), f.line()};
        if (n.name.empty()) throw rf::InputError(file, n.line, "no name");
        out.push_back(std::move(n));
    }
    return out;
}

}  // namespace plan
