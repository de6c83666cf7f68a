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

namespace scan::search {

namespace {

// The site's tables as this search sees them: narrowed, keyed, in the
// form chosen and with the mask of leads.
Tables tables_for(const Site& site, Orders orders, Form form, const Narrow& narrow, const Cut& cut) {
    Tables tables = make_tables(site);
    narrow_to(tables, orders, narrow.most, narrow.above);
    key_receivers(tables);
    tables.by_coefficient = form == Form::best ? coefficient_form_pays(tables, orders) : form == Form::by_coefficient;
    mask_leads(tables, site, narrow, cut);
    return tables;
}

// How far the y entries of one lead's coefficient reach: the widest order
// of its mixes, and the rounding allowance of the largest values met.
struct Reach {
    int order = 0;
    double eps = 0;
};

// The search of a site's tables, lead's coefficient by lead's coefficient:
// for each c, the y list sorted (with the sums f(i) ± f(j) the first time
// that they are needed) and swept against the x list of each of its
// groups of mixes.  The lists sorted may be kept in `cache`, and taken
// from there, for the next batch of receivers.
class LeadSearch {
public:
    LeadSearch(const Tables& t, Orders orders, const Cut& cut, SumCache* cache, Found& found)
        : t_(t), cut_(cut), cache_(cache), found_(found) {
        for (int c = 1; c <= 8; ++c) groups_of_[c] = groups_for(c, orders, t);
        share_ = scaled_pair_uses(groups_of_) >= 2;
    }

    void run() {
        for (int c = 1; c <= 8; ++c) {
            const auto& groups = groups_of_[c];
            if (groups.empty()) continue;
            if (two_tones_only(groups)) {
                two_tones(groups.front(), c, t_, cut_, found_);
                continue;
            }
            const Reach reach = reach_of(c, groups);
            sort_y(c, reach);
            for (const auto& mixes : groups) sweep_mixes(c, mixes, reach);
        }
    }

private:
    Reach reach_of(int c, const std::vector<std::vector<Mix>>& groups) const {
        Reach r;
        double x_mag = 0;
        for (const auto& mixes : groups)
            for (const Mix& m : mixes) {
                r.order = std::max(r.order, m.order);
                x_mag = std::max(x_mag, (m.a + std::abs(m.b)) * t_.f_max);
            }
        r.eps = 1e-14 * (x_mag + c * t_.f_max + t_.rf_max + window_slack(t_.rf_max, t_.rbw_max, t_.bw_max, r.order));
        return r;
    }

    // The y list of lead's coefficient c, and with it the pair sums when
    // they are shared and neither sorted nor kept yet.
    void sort_y(int c, const Reach& reach) {
        const YRuns y_runs(t_, c, reach.order, reach.eps, cut_);
        RunSort<YRuns> ys(y_, y_runs, true, cut_);
        const std::size_t y_work = 2 * t_.rf.size() * t_.f.size();
        const List* kept_sums = share_ && !pairs_sorted_ && cache_ ? cache_->find(key(0, pair_mixes_)) : nullptr;
        if (kept_sums) {
            sums_ = kept_sums;
            pairs_sorted_ = true;
        }
        if (share_ && !pairs_sorted_) {
            const XRuns pair_runs(t_, pair_mixes_);
            RunSort<XRuns> ps(pairs_, pair_runs, true, cut_);
            sort_together(cut_, y_work + pairs_.size(), ys, ps);
            pairs_sorted_ = true;
            if (cache_)
                if (const List* kept = cache_->keep(key(0, pair_mixes_), pairs_)) sums_ = kept;
        } else {
            sort_together(cut_, y_work, ys);
        }
    }

    // The products of one group of mixes: its x list (the pair sums, one
    // kept, or sorted here) swept against the y list.
    void sweep_mixes(int c, const std::vector<Mix>& mixes, const Reach& reach) {
        // f(i) ± f(j) alone: the pairs are the x list.
        if (share_ && mixes.size() == 2 && scaled_pair(mixes[0]) && mixes[0].a == 1 && scaled_pair(mixes[1]) &&
            mixes[1].a == 1) {
            const std::vector<Mix> by_tag = mixes[0].b > 0 ? mixes : std::vector<Mix>{mixes[1], mixes[0]};
            sweep_group(*sums_, by_tag, c, y_, reach.order, reach.eps, t_, cut_, found_);
            return;
        }
        if (const List* kept = cache_ ? cache_->find(key(c, mixes)) : nullptr) {
            sweep_group(*kept, mixes, c, y_, reach.order, reach.eps, t_, cut_, found_);
            return;
        }
        const XRuns x_runs(t_, mixes, share_ ? sums_ : nullptr);
        RunSort<XRuns> xs(x_, x_runs, true, cut_);
        sort_together(cut_, x_.size(), xs);
        sweep_group(x_, mixes, c, y_, reach.order, reach.eps, t_, cut_, found_);
        if (cache_) cache_->keep(key(c, mixes), x_);
    }

    SumCache::Key key(int c, const std::vector<Mix>& mixes) const {
        SumCache::Key k{t_.by_coefficient, share_, c, {}};
        for (const Mix& m : mixes) k.mixes.insert(k.mixes.end(), {m.a, m.b, m.order, m.by_rank ? 1 : 0});
        return k;
    }

    const Tables& t_;
    const Cut& cut_;
    SumCache* cache_;
    Found& found_;
    List y_, x_;  // kept, so that their pages are touched once
    // The sums f(i) ± f(j), sorted once when two groups or more use them.
    List pairs_;
    const std::vector<Mix> pair_mixes_ = {{1, 1, 0, true}, {1, -1, 0, true}};
    // The lead's coefficient c runs up to 8 (order 9, two tones).
    std::vector<std::vector<std::vector<Mix>>> groups_of_ = std::vector<std::vector<std::vector<Mix>>>(9);
    bool share_ = false;
    bool pairs_sorted_ = false;
    const List* sums_ = &pairs_;  // the pair sums, here or kept
};

}  // namespace

}  // namespace scan::search

namespace scan {

Grouped find_grouped(const Site& site, Orders orders, Pool& pool, std::size_t split_from, Form form) {
    return find_grouped(site, orders, pool, split_from, form, Narrow{});
}

Grouped find_grouped(const Site& site, Orders orders, Pool& pool, std::size_t split_from, Form form,
                     const Narrow& narrow) {
    if (site.tx.size() > max_stations || site.rx.size() > max_stations)
        throw std::length_error("too many stations to search");
    const search::Cut cut{pool, std::max<std::size_t>(split_from, 1)};
    const search::Tables t = search::tables_for(site, orders, form, narrow, cut);
    search::Found found(pool, narrow.limit, narrow.keep, site.rx.size());
    if (t.f.size() >= 2 && !t.rf.empty()) search::LeadSearch(t, orders, cut, narrow.sums, found).run();
    return narrow.keep > 0 ? search::kept_by_receiver(site, found, cut) : search::by_receiver(site, found, cut);
}

HitList find_hits(const Site& site, Orders orders, Pool& pool, std::size_t split_from, Form form) {
    const Grouped g = find_grouped(site, orders, pool, split_from, form);
    const std::size_t nr = site.rx.size();
    const search::Cut cut{pool, std::max<std::size_t>(split_from, 1)};
    HitList hits(g.size());
    cut.run(nr, g.size(), [&](std::size_t r) {
        for (std::size_t k = g.rx_start[r]; k < g.rx_start[r + 1]; ++k) hits[k] = g.hit(k);
        put_in_order(std::span<Hit>(hits.data() + g.rx_start[r], g.rx_start[r + 1] - g.rx_start[r]));
    });
    return hits;
}

}  // namespace scan
