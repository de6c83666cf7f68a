// Ranges, TV channel numbers and exclusion files.
#include "plan/exclusions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "rf/format.h"
#include "rf/site.h"

namespace plan {

using rf::quoted;
using rf::trim;

// The limit is tested as !(v < limit), so a NaN would be refused along with values that are too
// large. "-0" passes the sign test, and adding 0.0 turns its negative zero into a plain 0.
Number read_number(std::string_view text) {
    auto v = rf::whole_number(text);
    if (!v) throw std::invalid_argument(quoted(trim(text)) + " is not a number");
    if (!(*v < rf::frequency_limit)) throw std::invalid_argument(quoted(trim(text)) + " " + std::string(rf::out_of_range_text));
    if (*v < 0) throw std::invalid_argument(quoted(trim(text)) + " is negative");
    return Number{*v + 0.0, rf::decimals_of(text)};
}

// The value is scaled by the ratio of the units and the decimals move the other way: 0.025 MHz
// with 3 decimals becomes 25 kHz with 0. Equal units return the number untouched, with no rounding
// and no second range check.
Number in_unit(const Number& n, double from_hz, double to_hz) {
    if (from_hz == to_hz) return n;
    // log10 of a power of ten can come out slightly off a whole number, so it is rounded rather
    // than cut. MHz to kHz gives 3 and kHz to MHz gives -3; the count of decimals stops at 0 when
    // the shift exceeds it.
    const int shift = static_cast<int>(std::lround(std::log10(from_hz / to_hz)));
    Number out{n.value * from_hz / to_hz, std::max(0, n.decimals - shift)};
    // A number that was in range as written can leave it here by growing. The text it was read
    // from is not kept, so the message prints the value again.
    if (!(out.value < rf::frequency_limit)) {
        char text[64];
        std::snprintf(text, sizeof text, "%.10g", n.value);
        throw std::invalid_argument(quoted(text) + " is out of range in the run's unit (below 1e15)");
    }
    return out;
}

// The line number is carried over, so a converted span can still be traced to its place in the
// file.
Span in_unit(const Span& s, double from_hz, double to_hz) {
    return Span{in_unit(s.lo, from_hz, to_hz), in_unit(s.hi, from_hz, to_hz), s.line};
}

Span read_span(std::string_view text) {
    // The dash between the ends: not a sign, nor the one of an exponent.
    std::size_t dash = std::string_view::npos;
    // Starting at 1 leaves a leading minus to read_number, which refuses it as negative. In
    // "1e-3-2e-3" the minus at index 2 follows an e and is passed over, so the split falls at
    // index 4. An empty text finds no dash and is refused below.
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] == '-' && text[i - 1] != 'e' && text[i - 1] != 'E') {
            dash = i;
            break;
        }
    if (dash == std::string_view::npos)
        throw std::invalid_argument(quoted(trim(text)) + " is not a range LO-HI");
    return Span{read_number(text.substr(0, dash)), read_number(text.substr(dash + 1))};
}

namespace {

// Each country's plan of UHF television channels, and the channels of its
// numbering that are no longer television, with the reason.
struct Withdrawn {
    // Both ends are included, so a single channel has first equal to last.
    int first, last;
    const char* reason;
};
struct TvPlan {
    const char* name;
    int first, last;  // the numbering
    int base, width;  // channel `first` starts at base MHz; each is width MHz
    std::vector<Withdrawn> withdrawn;
};

// The withdrawn ranges must stand in increasing order, because last_on_air takes the channel
// before the first of them: 36 for us and 48 for eu.
const TvPlan tv_plans[] = {
    {"us", 14, 51, 470, 6,
     {{37, 37, "radio astronomy (608-614 MHz), not television"},
      {38, 51, "no longer television: 614-698 MHz went to mobile in the 600 MHz repacking"}}},
    {"eu", 21, 69, 470, 8,
     {{49, 60, "no longer television in most countries: 694-790 MHz went to mobile (the 700 MHz band)"},
      {61, 69, "no longer television: 790-862 MHz went to mobile (the 800 MHz band)"}}},
};

// The name must match exactly, in lower case. The pointer is into the static table and stays
// valid.
const TvPlan* tv_plan(std::string_view name) {
    for (const TvPlan& p : tv_plans)
        if (name == p.name) return &p;
    return nullptr;
}

// The channels on the air: the numbering up to the first withdrawn.
int last_on_air(const TvPlan& p) { return p.withdrawn.empty() ? p.last : p.withdrawn.front().first - 1; }

}  // namespace

std::vector<TvChannel> tv_channel_list(std::string_view channels) {
    std::size_t colon = channels.find(':');
    std::string plan_name(trim(channels.substr(0, colon)));
    // Without a colon the plan is null and the throw comes before colon + 1 is used as an offset.
    const TvPlan* plan = colon == std::string_view::npos ? nullptr : tv_plan(plan_name);
    if (!plan) throw std::invalid_argument(quoted(channels) + " is not us:N,... or eu:N,...");
    std::vector<TvChannel> out;
    std::string_view list = channels.substr(colon + 1);
    for (;;) {
        std::size_t comma = list.find(',');
        std::string item(trim(list.substr(0, comma)));
        char* end = nullptr;
        // strtol is not called for an empty item, so end stays null; the test below must look at
        // item.empty() before it reads *end. A number too big for long is clamped by strtol and
        // then falls outside the numbering.
        long ch = item.empty() ? -1 : std::strtol(item.c_str(), &end, 10);
        const std::string named = quoted(plan_name + ":" + item);
        if (item.empty() || *end != '\0' || ch < plan->first || ch > plan->last)
            throw std::invalid_argument("unknown TV channel " + named + " (" + plan_name + " channels are " +
                                        std::to_string(plan->first) + " to " + std::to_string(last_on_air(*plan)) + ")");
        for (const Withdrawn& w : plan->withdrawn)
            if (ch >= w.first && ch <= w.last) throw std::invalid_argument("TV channel " + named + ": " + w.reason);
        // us:21 starts at 470 + 6 * (21 - 14) = 512 MHz and ends at 518, which is also where
        // channel 22 starts.
        double lo = plan->base + static_cast<double>(plan->width * (ch - plan->first));
        out.push_back({static_cast<int>(ch), Span{Number{lo, 0}, Number{lo + plan->width, 0}}});
        // The loop ends only after an item with no comma behind it, so a trailing comma leads to
        // one more round with an empty item, which is refused.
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
        // The comma form is rewritten as the dash form so that read_span serves both: "470,476"
        // becomes "470-476".
        if (auto comma = range.find(','); comma != std::string::npos) range[comma] = '-';
        try {
            Span s = read_span(range);
            // read_span leaves the order of the ends to its caller. Equal ends pass, as a range of
            // one frequency.
            if (s.lo.value > s.hi.value) throw std::invalid_argument(quoted(line) + " is empty (LO above HI)");
            s.line = in.lines();
            out.push_back(s);
        } catch (const std::invalid_argument& e) {
            // The readers know only the text, so the file name and line are added here.
            throw rf::InputError(in.name(), in.lines(), e.what());
        }
    }
    return out;
}

}  // namespace plan
