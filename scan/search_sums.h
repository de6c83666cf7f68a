// The sorted lists that a streamed search keeps from one batch of
// receivers to the next (SumCache, named in search.h's Narrow).  Within
// scan/ only: the search's files share it.
#pragma once

#include <compare>
#include <cstddef>
#include <map>
#include <vector>

#include "scan/search.h"
#include "scan/search_sort.h"

namespace scan {

// The x lists and the pair sums depend on the transmitters, the orders and
// the form alone, not on the receivers: the batches of a streamed search,
// which differ in their receivers only, sort them for the first batch and
// take them from here for the next, as long as they fit the bound.
struct SumCache {
    static constexpr std::size_t bound = std::size_t{256} << 20;
    // A list is known by what makes it: the form, whether it is made from
    // the pair sums, the lead's coefficient (0 for the pair sums) and the
    // group's mixes (which mixes share a list depends on the size of the
    // batch).
    struct Key {
        bool by_coefficient;
        bool from_sums;  // x made from the pair sums, which round otherwise
        int c;
        std::vector<int> mixes;  // a, b, order, by_rank of each
        auto operator<=>(const Key&) const = default;
    };
    std::map<Key, search::List> lists;
    std::size_t bytes = 0;
    const search::List* find(const Key& k) const {
        const auto at = lists.find(k);
        return at == lists.end() ? nullptr : &at->second;
    }
    // Keeps the list when it fits: then it is here, and `list` empty.
    const search::List* keep(const Key& k, search::List& list) {
        const std::size_t size = list.size() * (sizeof(double) + sizeof(std::uint32_t) + sizeof(std::uint8_t));
        if (bytes + size > bound) return nullptr;
        bytes += size;
        return &(lists[k] = std::move(list));
    }
};

}  // namespace scan
