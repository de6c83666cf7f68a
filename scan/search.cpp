// The search.  Every product is written in one form, with one of its
// transmitters ("the lead") last and a positive coefficient:
//
//     two tones:    a·f(i) + c·f(l)
//     three tones:  a·f(i) + b·f(j) + c·f(l)   f(i) before f(j)
//
// (i before j in the order of frequency, ties by rank).  In the rank form
// the lead is the widest transmitter (the highest rank by bandwidth), so
// the window of receiver r is fixed by r and l alone.  In the coefficient
// form the lead is the transmitter whose coefficient the others do not
// share (the largest of three different ones, the smaller of two), the
// highest rank when all are equal: each product then has one pair of
// coefficients on the x side, where in the rank form it may come with any
// of its three transmitters as lead, but the windows must allow for the
// widest transmitter of the site.  Either form is unique.  The search
// meets in the middle: sorted lists of x = a·f(i) (+ b·f(j)) on one side,
// sorted lists of y = R(r) ∓ c·f(l) on the other; a product hits when x
// lies within y's window, so one sweep over both lists finds every hit.
// The sweep also meets products that are not in the form (another
// transmitter should lead, or l is one of the others); they are dropped.
// The work is the sorting, N² log N at most, plus the hits.
#include "scan/search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "scan/search_found.h"
#include "scan/search_mixes.h"
#include "scan/search_sort.h"
#include "scan/search_sums.h"
#include "scan/search_sweep.h"
#include "scan/search_tables.h"

namespace scan {

using search::Cut;
using search::Found;
using search::List;
using search::Mix;
using search::RunSort;
using search::Tables;
using search::XRuns;
using search::YRuns;
using search::by_receiver;
using search::coefficient_form_pays;
using search::groups_for;
using search::key_receivers;
using search::kept_by_receiver;
using search::make_tables;
using search::mask_leads;
using search::narrow_to;
using search::scaled_pair;
using search::scaled_pair_uses;
using search::sort_together;
using search::sweep_group;
using search::two_tones;
using search::two_tones_only;

Grouped find_grouped(const Site& site, Orders orders, Pool& pool, std::size_t split_from, Form form) {
    return find_grouped(site, orders, pool, split_from, form, Narrow{});
}

Grouped find_grouped(const Site& site, Orders orders, Pool& pool, std::size_t split_from, Form form,
                     const Narrow& narrow) {
    if (site.tx.size() > max_stations || site.rx.size() > max_stations)
        throw std::length_error("too many stations to search");
    Tables tables = make_tables(site);
    narrow_to(tables, orders, narrow.most, narrow.above);
    key_receivers(tables);
    tables.by_coefficient = form == Form::best ? coefficient_form_pays(tables, orders) : form == Form::by_coefficient;
    const Cut cut{pool, std::max<std::size_t>(split_from, 1)};
    mask_leads(tables, site, narrow, cut);
    const Tables& t = tables;
    Found found(pool, narrow.limit, narrow.keep, site.rx.size());
    if (t.f.size() >= 2 && !t.rf.empty()) {
        List y, x;  // kept, so that their pages are touched once
        // The sums f(i) ± f(j), sorted once when two groups or more use them.
        List pairs;
        const std::vector<Mix> pair_mixes = {{1, 1, 0, true}, {1, -1, 0, true}};
        // The lead's coefficient c runs up to 8 (order 9, two tones).
        std::vector<std::vector<std::vector<Mix>>> groups_of(9);
        for (int c = 1; c <= 8; ++c) groups_of[c] = groups_for(c, orders, t);
        const bool share = scaled_pair_uses(groups_of) >= 2;
        bool pairs_sorted = false;
        const List* sums = &pairs;  // the pair sums, here or kept
        SumCache* cache = narrow.sums;
        auto key = [&](int c, const std::vector<Mix>& mixes) {
            SumCache::Key k{t.by_coefficient, share, c, {}};
            for (const Mix& m : mixes) k.mixes.insert(k.mixes.end(), {m.a, m.b, m.order, m.by_rank ? 1 : 0});
            return k;
        };
        for (int c = 1; c <= 8; ++c) {
            const auto& groups = groups_of[c];
            if (groups.empty()) continue;
            if (two_tones_only(groups)) {
                two_tones(groups.front(), c, t, cut, found);
                continue;
            }
            // One reach for all y entries of this c: the widest order, and
            // the rounding allowance of the largest values met.
            int order = 0;
            double x_mag = 0;
            for (const auto& mixes : groups)
                for (const Mix& m : mixes) {
                    order = std::max(order, m.order);
                    x_mag = std::max(x_mag, (m.a + std::abs(m.b)) * t.f_max);
                }
            const double eps =
                1e-14 * (x_mag + c * t.f_max + t.rf_max + window_slack(t.rf_max, t.rbw_max, t.bw_max, order));
            const YRuns y_runs(t, c, order, eps, cut);
            RunSort<YRuns> ys(y, y_runs, true, cut);
            const std::size_t y_work = 2 * t.rf.size() * t.f.size();
            const List* kept_sums = share && !pairs_sorted && cache ? cache->find(key(0, pair_mixes)) : nullptr;
            if (kept_sums) {
                sums = kept_sums;
                pairs_sorted = true;
            }
            if (share && !pairs_sorted) {
                const XRuns pair_runs(t, pair_mixes);
                RunSort<XRuns> ps(pairs, pair_runs, true, cut);
                sort_together(cut, y_work + pairs.size(), ys, ps);
                pairs_sorted = true;
                if (cache)
                    if (const List* kept = cache->keep(key(0, pair_mixes), pairs)) sums = kept;
            } else {
                sort_together(cut, y_work, ys);
            }
            for (const auto& mixes : groups) {
                // f(i) ± f(j) alone: the pairs are the x list.
                if (share && mixes.size() == 2 && scaled_pair(mixes[0]) && mixes[0].a == 1 && scaled_pair(mixes[1]) &&
                    mixes[1].a == 1) {
                    const std::vector<Mix> by_tag = mixes[0].b > 0 ? mixes : std::vector<Mix>{mixes[1], mixes[0]};
                    sweep_group(*sums, by_tag, c, y, order, eps, t, cut, found);
                    continue;
                }
                if (const List* kept = cache ? cache->find(key(c, mixes)) : nullptr) {
                    sweep_group(*kept, mixes, c, y, order, eps, t, cut, found);
                    continue;
                }
                const XRuns x_runs(t, mixes, share ? sums : nullptr);
                RunSort<XRuns> xs(x, x_runs, true, cut);
                sort_together(cut, x.size(), xs);
                sweep_group(x, mixes, c, y, order, eps, t, cut, found);
                if (cache) cache->keep(key(c, mixes), x);
            }
        }
    }
    return narrow.keep > 0 ? kept_by_receiver(site, found, cut) : by_receiver(site, found, cut);
}
HitList find_hits(const Site& site, Orders orders, Pool& pool, std::size_t split_from, Form form) {
    const Grouped g = find_grouped(site, orders, pool, split_from, form);
    const std::size_t nr = site.rx.size();
    const Cut cut{pool, std::max<std::size_t>(split_from, 1)};
    HitList hits(g.size());
    cut.run(nr, g.size(), [&](std::size_t r) {
        for (std::size_t k = g.rx_start[r]; k < g.rx_start[r + 1]; ++k) hits[k] = g.hit(k);
        put_in_order(std::span<Hit>(hits.data() + g.rx_start[r], g.rx_start[r + 1] - g.rx_start[r]));
    });
    return hits;
}
}  // namespace scan
