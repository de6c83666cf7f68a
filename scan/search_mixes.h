// The runs of the search's lists: on the x side the mixes of coefficients,
// a·f(i) (+ b·f(j)), on the y side R(r) ∓ c·f(l) over the receivers and
// leads; which mixes a lead's coefficient meets, in groups that share a
// list, and in which of the two forms the products are written.  Within
// scan/ only: the search's files share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scan/search.h"
#include "scan/search_sort.h"
#include "scan/search_tables.h"

namespace scan::search {

// A mix of coefficients on the x side: a·f(i) + b·f(j), or a·f(i) when b
// is 0, met with the lead's coefficient c for a product of `order`.
struct Mix {
    int a, b, order;
    bool by_rank;  // the lead is the highest-ranked transmitter; else the one with coefficient c
};

// Whether a three-tone mix is k times f(i) ± f(j).
inline bool scaled_pair(const Mix& m) { return m.b != 0 && std::abs(m.b) == m.a; }

// The x list of a group of mixes; mix = index into the group.  Its runs:
// a·f(i) over all i in order of frequency for a two-tone mix, and for a
// three-tone mix, for each i, a·f(i) + b·f(j) over the j after i in order
// of frequency (backwards when b < 0, so that the run rises).  id holds
// the ranks, i << 16 | j.  Given the sorted sums f(i) ± f(j) (`pairs`,
// mix 0 for + and 1 for −), the mixes k·(f(i) ± f(j)) come from there
// instead, one long run for each k.
struct XRuns {
    struct Run {
        std::uint32_t mix, at;  // at: i's place in order of frequency
    };
    struct Scaled {
        double k;
        std::uint32_t mix[2];  // the group's mixes k·(f(i) + f(j)) and k·(f(i) − f(j)): a group has both
    };
    const Tables& t;
    const std::vector<Mix>& mixes;
    const List* pairs;
    std::vector<Run> list;
    std::vector<Scaled> scaled;

    XRuns(const Tables& tables, const std::vector<Mix>& m, const List* sums = nullptr);
    std::size_t count() const { return list.size() + scaled.size(); }
    std::size_t length(std::size_t q) const {
        if (q >= list.size()) return pairs->size();
        const Run& r = list[q];
        return mixes[r.mix].b == 0 ? t.f.size() : t.f.size() - 1 - r.at;
    }
    Entry entry(std::size_t q, std::size_t k) const {
        if (q >= list.size()) {
            const Scaled& s = scaled[q - list.size()];
            return {s.k * pairs->v[k], pairs->id[k], s.mix[pairs->mix[k]]};
        }
        const Run& r = list[q];
        const Mix& m = mixes[r.mix];
        if (m.b == 0) {
            const std::uint32_t i = t.by_freq[k];
            return {double(m.a) * t.f[i], i, r.mix};
        }
        const std::uint32_t i = t.by_freq[r.at];
        const std::uint32_t j = t.by_freq[m.b > 0 ? r.at + 1 + k : t.f.size() - 1 - k];
        return {double(m.a) * t.f[i] + double(m.b) * t.f[j], i << 16 | j, r.mix};
    }
};

// y = R(r) ∓ c·f(l) over all receivers and ranks, both signs in one list:
// id = r << 16 | l, mix 0 for R − c·f and 1 for R + c·f.  Each is kept as
// the low end of its window, y - reach: sorted that way, the low ends of
// the windows rise through a sweep.  The low end is (R - rx_part) +
// (∓c·f - lead_part - eps), so with the receivers in order of their key
// for s = +1, each run (a lead and a sign) rises.
//
// With a mask of leads (Tables::lead_bits), a lead's runs hold only the
// receivers at which it may lead with coefficient c: their places in key
// order, kept[kept_start[l] ...], still rising.
struct YRuns {
    const Tables& t;
    const Tables::Keyed& rx;
    std::vector<double> lead_low;  // the minus runs, then the plus runs
    BigVector<std::uint32_t> kept;
    std::vector<std::size_t> kept_start;  // empty without a mask

    YRuns(const Tables& tables, int c, int order, double eps, const Cut& cut);
    std::size_t count() const { return lead_low.size(); }
    std::size_t length(std::size_t q) const {
        if (kept_start.empty()) return rx.rx.size();
        const std::size_t l = q % t.f.size();
        return kept_start[l + 1] - kept_start[l];
    }
    Entry entry(std::size_t q, std::size_t k) const {
        const std::uint32_t n = static_cast<std::uint32_t>(t.f.size()), l = static_cast<std::uint32_t>(q) % n;
        if (!kept_start.empty()) k = kept[kept_start[l] + k];
        return {rx.key[k] + lead_low[q], rx.rx[k] << 16 | l, q < n ? 0u : 1u};
    }
};

// The mixes that meet the lead's coefficient c, in groups whose x lists
// together hold at most a few times as many entries as a y list or a pair
// list: the fewer groups, the fewer sweeps over the y lists.
std::vector<std::vector<Mix>> groups_for(int c, Orders orders, const Tables& t);

// Whether the products are best written in the coefficient form (see
// search.cpp) on these tables.
bool coefficient_form_pays(const Tables& t, Orders orders);

// How many (lead coefficient, k) come with the mixes k·(f(i) ± f(j));
// groups[c] are the groups for lead coefficient c.
int scaled_pair_uses(const std::vector<std::vector<std::vector<Mix>>>& groups);

// Whether the groups of a lead's coefficient hold two-tone mixes only.
bool two_tones_only(const std::vector<std::vector<Mix>>& groups);

}  // namespace scan::search
