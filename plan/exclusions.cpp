// Ranges, TV channel numbers and exclusion files.
#include "plan/exclusions.h"

#include <stdexcept>

#include "rf/format.h"
#include "rf/site.h"

namespace plan {

using rf::quoted;
using rf::trim;

Number read_number(std::string_view text) {
    auto v = rf::whole_number(text);
    if (!v) throw std::invalid_argument(quoted(trim(text)) + " is not a number");
    if (!(*v < rf::frequency_limit)) throw std::invalid_argument(quoted(trim(text)) + " " + std::string(rf::out_of_range_text));
    if (*v < 0) throw std::invalid_argument(quoted(trim(text)) + " is negative");
    return Number{*v + 0.0, rf::decimals_of(text)};
}

Span read_span(std::string_view text) {
    // The dash between the ends: not a sign, nor the one of an exponent.
    std::size_t dash = std::string_view::npos;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] == '-' && text[i - 1] != 'e' && text[i - 1] != 'E') {
            dash = i;
            break;
        }
    if (dash == std::string_view::npos)
        throw std::invalid_argument(quoted(trim(text)) + " is not a range LO-HI");
    return Span{read_number(text.substr(0, dash)), read_number(text.substr(dash + 1))};
}

std::vector<TvChannel> tv_channel_list(std::string_view channels) {
    std::size_t colon = channels.find(':');
    std::string plan_name(trim(channels.substr(0, colon)));
    if (colon == std::string_view::npos || (plan_name != "us" && plan_name != "eu"))
        throw std::invalid_argument(quoted(channels) + " is not us:N,... or eu:N,...");
    const bool us = plan_name == "us";
    const int first = us ? 14 : 21, last = us ? 51 : 69, width = us ? 6 : 8;
    std::vector<TvChannel> out;
    std::string_view list = channels.substr(colon + 1);
    for (;;) {
        std::size_t comma = list.find(',');
        std::string item(trim(list.substr(0, comma)));
        char* end = nullptr;
        long ch = item.empty() ? -1 : std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || ch < first || ch > last)
            throw std::invalid_argument("unknown TV channel " + quoted(plan_name + ":" + item) + " (" + plan_name +
                                        " channels are " + std::to_string(first) + " to " + std::to_string(last) + ")");
        double lo = 470 + static_cast<double>(width * (ch - first));
        out.push_back({static_cast<int>(ch), Span{Number{lo, 0}, Number{lo + width, 0}}});
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return out;
}

std::vector<Span> tv_channels(std::string_view channels) {
    std::vector<Span> out;
    for (const TvChannel& c : tv_channel_list(channels)) out.push_back(c.span);
    return out;
}

std::vector<Span> read_exclude_file(rf::InputText& in) {
    std::vector<Span> out;
    for (std::string text; in.next_line(text);) {
        std::string_view line = text;
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        std::string range(line);
        if (auto comma = range.find(','); comma != std::string::npos) range[comma] = '-';
        try {
            Span s = read_span(range);
            if (s.lo.value > s.hi.value) throw std::invalid_argument(quoted(line) + " is empty (LO above HI)");
            s.line = in.lines();
            out.push_back(s);
        } catch (const std::invalid_argument& e) {
            throw rf::InputError(in.name(), in.lines(), e.what());
        }
    }
    return out;
}

}  // namespace plan
