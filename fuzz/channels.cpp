// Fuzzes the planner's readers of channels (--existing, the CSV of --check)
// and of their names (--names): both read alike whole and in pieces, each
// channel named once with a frequency finite, at least 0 and below the
// limit, whatever unit the header names.
#include <cmath>
#include <cstdio>
#include <set>

#include "fuzz/inputs.h"
#include "plan/channels.h"
#include "rf/site.h"

namespace {

std::string account(rf::InputText& in) {
    std::string out;
    std::set<std::string> names;
    char buf[96];
    for (const plan::ChannelRow& c : plan::read_channels(in)) {
        if (!names.insert(c.name).second) fuzz::fail("channels", "a name twice");
        if (!std::isfinite(c.freq.value) || c.freq.value < 0 || c.freq.value >= rf::frequency_limit)
            fuzz::fail("channels", "a frequency out of range");
        std::snprintf(buf, sizeof buf, " %.17g/%d %d\n", c.freq.value, c.freq.decimals, c.line);
        out += c.name + "|" + c.group + buf;
    }
    return out;
}

// The same bytes as names: each with one.
std::string names(rf::InputText& in) {
    std::string out;
    for (const plan::NameRow& n : plan::read_names(in)) {
        if (n.name.empty()) fuzz::fail("names", "a name empty");
        out += n.group + "|" + n.name + " " + std::to_string(n.line) + "\n";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::read_alike("channels", data, size, account);
    fuzz::read_alike("names", data, size, names);
    return 0;
}
