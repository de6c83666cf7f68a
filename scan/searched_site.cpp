// The site with its receivers' response windows as receivers, ranked after
// their receivers, and what a pruned search keeps of it.
#include "scan/searched_site.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

namespace scan {

SearchedSite with_windows(const Site& site, std::size_t most) {
    SearchedSite out;
    out.site = site;
    for (std::uint32_t r = 0; r < site.rx.size(); ++r) out.of.push_back({r, Kind::im, 0});
    const std::vector<ResponseWindow> windows = response_windows(site);
    if (site.rx.size() + windows.size() > most)
        throw std::length_error(std::to_string(site.rx.size() + windows.size()) +
                                " receivers with the response windows, more than " + std::to_string(most));
    // Each window's products are listed under its receiver: the name, id
    // (for the self flag), figures and position are the receiver's.
    for (const ResponseWindow& w : windows) {
        Station s = site.rx[w.rx];
        s.freq = w.freq;
        s.bandwidth = w.bandwidth;
        s.conversions.clear();
        s.decimals = -1;
        out.site.rx.push_back(std::move(s));
        out.of.push_back({w.rx, w.kind, w.stage});
    }
    if (!windows.empty()) out.site.rx_decimals = std::max(site.rx_decimals, site.if_decimals + 1);  // IF/2
    // The receivers by their own rank, each followed by its windows (which
    // response_windows gives by receiver, in the order of the stages).
    const std::vector<std::uint32_t> own = receiver_ranks(site);
    std::vector<std::uint32_t> by_rank(site.rx.size());
    for (std::uint32_t r = 0; r < own.size(); ++r) by_rank[own[r]] = r;
    std::vector<std::vector<std::uint32_t>> windows_of(site.rx.size());
    for (std::size_t w = 0; w < windows.size(); ++w)
        windows_of[windows[w].rx].push_back(static_cast<std::uint32_t>(site.rx.size() + w));
    out.rank.assign(out.site.rx.size(), 0);
    std::uint32_t next = 0;
    for (std::uint32_t r : by_rank) {
        out.rank[r] = next++;
        for (std::uint32_t w : windows_of[r]) out.rank[w] = next++;
    }
    return out;
}

SearchedSite kept_of(const SearchedSite& whole, Site pruned, std::span<const std::uint32_t> kept) {
    SearchedSite out;
    out.site = std::move(pruned);
    std::vector<std::uint32_t> order(kept.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return whole.rank[kept[a]] < whole.rank[kept[b]]; });
    out.rank.assign(kept.size(), 0);
    for (std::uint32_t i = 0; i < order.size(); ++i) out.rank[order[i]] = i;
    for (std::uint32_t k : kept) out.of.push_back(whole.of[k]);
    return out;
}

rf::Isolations with_windows(rf::Isolations iso, const SearchedSite& searched) {
    const std::size_t own = iso.at_rx.size();
    for (std::size_t r = own; r < searched.of.size(); ++r) iso.at_rx.push_back(iso.at_rx[searched.of[r].rx]);
    return iso;
}

}  // namespace scan
