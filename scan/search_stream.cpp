// The search streamed: the hits in batches of whole receivers that fit the
// memory budget, one receiver in rings of |offset| where it alone does not,
// each receiver's first hits for --top, and the search running ahead on a
// thread of its own while the last batch is taken.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "rf/big_alloc.h"
#include "scan/search.h"
#include "scan/search_found.h"
#include "scan/search_sums.h"

namespace scan {

namespace {

// The receivers listed in `which` (in rank order), as a site of their own.
Site with_receivers(const Site& site, std::span<const std::uint32_t> which) {
    Site s;
    s.tx = site.tx;
    s.radius = site.radius;
    for (auto r : which) s.rx.push_back(site.rx[r]);
    return s;
}

// Hits of a site made by with_receivers, back to the whole site's receivers.
void to_site(Grouped& g, std::span<const std::uint32_t> which, Pool& pool) {
    pool.run(g.blocks.size(), [&](std::size_t b) {
        for (Hit& h : g.blocks[b]) h.rx = which[h.rx];
    });
}

std::vector<int> orders_of(Orders orders) {
    std::vector<int> out;
    for (int p = 2; p <= 9; ++p)
        if (orders.has(p)) out.push_back(p);
    return out;
}

double widest_tx(const Site& site) {
    double w = 0;
    for (const auto& s : site.tx) w = std::max(w, s.bandwidth);
    return w;
}

// The farthest from receiver r that a product of order p can be and hit.
double widest_offset(const Site& site, std::uint32_t r, int p, double bw_max) {
    const Station& rx = site.rx[r];
    return window_slack(rx.freq, rx.bandwidth, bw_max, p);
}

// One receiver of more hits than the budget: order by order, and within an
// order in rings of |offset| that each fit, from the receiver outward.  A
// ring that does not fit is halved; one so thin that it cannot be cut
// further (hits at one and the same offset) is taken whole.
void stream_one(const Site& site, std::uint32_t r, const Scope& scope, Pool& pool,
                const std::function<void(Grouped&)>& take, SumCache* sums) {
    const std::uint32_t which[] = {r};
    const Site one = with_receivers(site, which);
    const double bw_max = widest_tx(site);
    for (int p : orders_of(scope.orders)) {
        const double widest = std::min(scope.max_offset, widest_offset(site, r, p, bw_max));
        double inner = -1, width = widest;
        while (inner < widest) {
            const double from = std::max(inner, 0.0);
            const double outer = std::min(widest, from + width);
            const bool thin = !(outer - from > 1e-12 * std::max(1.0, site.rx[r].freq));
            const Narrow net{outer >= widest ? scope.max_offset : outer, inner,
                             thin ? std::numeric_limits<std::size_t>::max() : scope.budget, 0, scope.leads, which,
                             sums};
            std::optional<Grouped> g;
            try {
                g = find_grouped(one, scope.orders.only(p), pool, scope.split_from, scope.form, net);
            } catch (const TooManyHits&) {
                width = (outer - from) / 2;
                continue;
            }
            to_site(*g, which, pool);
            const std::size_t found = g->size();
            if (found > 0) take(*g);
            g.reset();
            inner = outer;
            if (thin || 2 * found <= scope.budget) width *= 2;
        }
    }
}

// The whole site in one batch, when its hits fit the budget (the search
// stops as soon as it holds more): then its tables are sorted once.
bool stream_whole(const Site& site, const Scope& scope, Pool& pool, const std::vector<std::uint32_t>& by_rank,
                  const std::function<void(Grouped&)>& take) {
    std::optional<Grouped> g;
    try {
        g = find_grouped(with_receivers(site, by_rank), scope.orders, pool, scope.split_from, scope.form,
                         Narrow{scope.max_offset, -1, scope.budget, 0, scope.leads, by_rank});
    } catch (const TooManyHits&) {
        return false;
    }
    to_site(*g, by_rank, pool);
    if (g->size() > 0) take(*g);
    return true;
}

// Batches of whole receivers in rank order, for a site whose hits do not
// fit in one: one receiver first, so that the output starts at once, then
// each batch sized from the hits per receiver of the last (at most sixteen
// times as many receivers), and halved when it would hold more than the
// budget.
void stream_batches(const Site& site, const Scope& scope, Pool& pool, const std::vector<std::uint32_t>& by_rank,
                    const std::function<void(Grouped&)>& take) {
    const double target = double(scope.budget) / 2;
    std::size_t at = 0, count = 1;
    SumCache sums;
    const rf::BlockCache::Keeping keep_blocks;  // each batch takes the last one's
    while (at < by_rank.size()) {
        count = std::clamp<std::size_t>(count, 1, by_rank.size() - at);
        const std::span<const std::uint32_t> which(by_rank.data() + at, count);
        std::optional<Grouped> g;
        try {
            g = find_grouped(with_receivers(site, which), scope.orders, pool, scope.split_from, scope.form,
                             Narrow{scope.max_offset, -1, scope.budget, 0, scope.leads, which, &sums});
        } catch (const TooManyHits&) {
            if (count > 1) {
                count /= 2;
                continue;
            }
            stream_one(site, which[0], scope, pool, take, &sums);
            ++at;
            continue;
        }
        to_site(*g, which, pool);
        const std::size_t found = g->size();
        if (found > 0) take(*g);
        g.reset();
        at += count;
        const double per = double(found) / double(count);
        const double next = per > 0 ? target / per : 16.0 * double(count);
        count = static_cast<std::size_t>(std::clamp(next, 1.0, 16.0 * double(count)));
    }
}

void stream_all(const Site& site, const Scope& scope, Pool& pool, const std::vector<std::uint32_t>& by_rank,
                const std::function<void(Grouped&)>& take) {
    if (!stream_whole(site, scope, pool, by_rank, take)) stream_batches(site, scope, pool, by_rank, take);
}

// The first `top` hits of each receiver in report order, order by order:
// within an order, all hits within a radius of the receiver, the radius
// growing sixteenfold until it holds `top` hits or the whole window.  Each
// pass keeps no more than `top` hits of each receiver, however many it
// meets, and the receivers are taken in batches of a size whose kept hits
// fit the budget.
void stream_top(const Site& site, const Scope& scope, Pool& pool, const std::vector<std::uint32_t>& by_rank,
                const std::function<void(Grouped&)>& take) {
    const std::size_t top = scope.top;
    const double bw_max = widest_tx(site);
    const std::size_t per_rx = (2 * top + 16) * pool.size();
    const std::size_t batch = std::max<std::size_t>(1, scope.budget / per_rx);
    for (std::size_t at = 0; at < by_rank.size(); at += batch) {
        const std::size_t count = std::min(batch, by_rank.size() - at);
        std::vector<std::vector<Hit>> result(count);
        std::vector<std::size_t> need(count, top);
        for (int p : orders_of(scope.orders)) {
            std::vector<std::uint32_t> active;  // places in the batch
            for (std::size_t k = 0; k < count; ++k)
                if (need[k] > 0) active.push_back(static_cast<std::uint32_t>(k));
            double radius = 0;
            for (std::uint32_t k : active) radius = std::max(radius, 1e-9 * site.rx[by_rank[at + k]].freq);
            while (!active.empty()) {
                std::vector<std::uint32_t> which;
                double widest = 0;
                std::size_t keep = 0;
                for (std::uint32_t k : active) {
                    which.push_back(by_rank[at + k]);
                    widest = std::max(widest, widest_offset(site, which.back(), p, bw_max));
                    keep = std::max(keep, need[k]);
                }
                widest = std::min(widest, scope.max_offset);
                if (radius <= 0) radius = widest / 65536;
                const bool last = !(radius < widest);
                const Narrow net{last ? scope.max_offset : radius, -1, std::numeric_limits<std::size_t>::max(),
                                 keep, scope.leads, which};
                const Grouped g = find_grouped(with_receivers(site, which), scope.orders.only(p), pool, scope.split_from,
                                               scope.form, net);
                std::vector<std::uint32_t> still;
                for (std::size_t i = 0; i < active.size(); ++i) {
                    const std::uint32_t k = active[i];
                    const std::size_t b = g.rx_start[i], e = g.rx_start[i + 1];
                    if (e - b < need[k] && !last) {
                        still.push_back(k);
                        continue;
                    }
                    for (std::size_t j = b; j < e && j - b < need[k]; ++j) {
                        Hit h = g.hit(j);
                        h.rx = which[i];
                        result[k].push_back(h);
                    }
                    need[k] -= std::min(need[k], e - b);
                }
                active = std::move(still);
                radius *= 16;
            }
        }
        Grouped g = search::pack(result);
        if (g.size() > 0) take(g);
    }
}

// A top so large that the kept hits of one receiver on every thread would
// not fit the budget: the whole list streamed, each receiver's hits put in
// order and cut after its first `top` (they come in report order, also
// when one receiver's come in rings).  No cheaper than the whole list, but
// as bounded.
void stream_top_by_cutting(const Site& site, const Scope& scope, Pool& pool,
                           const std::vector<std::uint32_t>& by_rank, const std::function<void(Grouped&)>& take) {
    std::vector<std::size_t> taken(site.rx.size());
    Scope all = scope;
    all.top = 0;
    stream_all(site, all, pool, by_rank, [&](Grouped& g) {
        std::vector<std::vector<Hit>> lists;
        for (std::size_t r = 0; r + 1 < g.rx_start.size(); ++r) {
            std::vector<Hit> list;
            for (std::size_t k = g.rx_start[r]; k < g.rx_start[r + 1]; ++k) list.push_back(g.hit(k));
            if (list.empty()) continue;
            put_in_order(list);
            std::size_t& done = taken[list.front().rx];
            list.resize(std::min(list.size(), scope.top - done));
            done += list.size();
            lists.push_back(std::move(list));
        }
        Grouped cut = search::pack(lists);
        if (cut.size() > 0) take(cut);
    });
}

std::size_t default_budget(const Site& site) {
    const std::size_t n = site.tx.size(), nr = site.rx.size();
    return std::max(std::size_t{12} << 20, 3 * n * n + 2 * n * nr);
}

// One batch at a time from the searching thread to the taking one.  The
// searcher waits until its batch is taken, so that no more than two are
// held: the one being taken and the next, found meanwhile.
class Handoff {
public:
    // On the searching thread: hands the batch on and waits until it is
    // taken.  Throws Stopped once the taker has failed.
    void give(Grouped& batch) {
        std::unique_lock lock(m_);
        slot_ = std::move(batch);
        changed_.notify_all();
        changed_.wait(lock, [&] { return !slot_ || stopped_; });
        if (stopped_) throw Stopped{};
    }
    void finish(std::exception_ptr error) {
        std::lock_guard lock(m_);
        done_ = true;
        error_ = error;
        changed_.notify_all();
    }
    // Whether the taker waits for a batch now.
    bool taker_waits() {
        std::lock_guard lock(m_);
        return waiting_;
    }
    // On the taking thread: the next batch, or none once all are given.
    std::optional<Grouped> next() {
        std::unique_lock lock(m_);
        waiting_ = true;
        changed_.wait(lock, [&] { return slot_ || done_; });
        waiting_ = false;
        if (!slot_) {
            if (error_) std::rethrow_exception(error_);
            return std::nullopt;
        }
        std::optional<Grouped> out = std::move(slot_);
        slot_.reset();
        changed_.notify_all();
        return out;
    }
    void stop() {
        std::lock_guard lock(m_);
        stopped_ = true;
        changed_.notify_all();
    }
    struct Stopped {};

private:
    std::mutex m_;
    std::condition_variable changed_;
    std::optional<Grouped> slot_;
    bool done_ = false, stopped_ = false, waiting_ = false;
    std::exception_ptr error_;
};

// The receivers in rank order, and the budget made definite; false when
// there is nothing to search.
bool prepare(const Site& site, Scope& s, std::vector<std::uint32_t>& by_rank) {
    if (site.tx.size() > max_stations || site.rx.size() > max_stations)
        throw std::length_error("too many stations to search");
    if (!s.rank.empty() && s.rank.size() != site.rx.size()) throw std::logic_error("a rank for each receiver");
    const std::vector<std::uint32_t> own = s.rank.empty() ? receiver_ranks(site) : std::vector<std::uint32_t>{};
    const std::span<const std::uint32_t> rank = s.rank.empty() ? std::span<const std::uint32_t>(own) : s.rank;
    by_rank.assign(rank.size(), 0);
    for (std::uint32_t r = 0; r < rank.size(); ++r) by_rank[rank[r]] = r;
    if (site.tx.size() < 2 || by_rank.empty()) return false;
    if (s.budget == 0) s.budget = default_budget(site);
    return true;
}

}  // namespace

void stream_hits_ahead(const Site& site, const Scope& scope, Pool& pool, Pool& search_pool,
                       const std::function<void(Grouped&)>& take, const std::function<void(Pool&)>& after,
                       const std::function<void(Grouped&, Pool&)>& make_ready) {
    Scope s = scope;
    std::vector<std::uint32_t> by_rank;
    auto done_here = [&] {
        if (after) after(pool);
    };
    if (s.top > 0) {  // few hits, found order by order
        stream_hits(site, scope, pool, take);
        return done_here();
    }
    if (!prepare(site, s, by_rank)) return done_here();
    // The whole site first, if its hits fit a quarter of the budget: a
    // site of more gains more from the batches overlapping than it loses
    // to sorting the receivers' tables for each, and the search gives up
    // the sooner when they do not fit, nothing written meanwhile.
    Scope whole = s;
    whole.budget = std::max<std::size_t>(1, s.budget / 4);
    if (stream_whole(site, whole, pool, by_rank, take)) return done_here();
    // Two batches held at a time, each within three quarters of the
    // budget: on a site of hundreds of millions of hits, memory then peaks
    // at about 0.8 GB (the threads' buffers for ordering the largest
    // receivers take a third of it), and the batches are few enough that
    // sorting the search's tables for each costs little.
    Scope part = s;
    part.budget = std::max<std::size_t>(1, s.budget / 4 * 3);
    Handoff handoff;
    std::thread searcher([&] {
        try {
            // Each batch is put in order here while the taker is busy with
            // the last; once it waits, the rest is left to it.
            stream_batches(site, part, search_pool, by_rank, [&](Grouped& g) {
                if (make_ready)
                    make_ready(g, search_pool);
                else
                    put_groups_in_order(g, search_pool, 0, [&] { return handoff.taker_waits(); });
                handoff.give(g);
            });
            if (after) after(search_pool);
            handoff.finish(nullptr);
        } catch (const Handoff::Stopped&) {
            handoff.finish(nullptr);
        } catch (...) {
            handoff.finish(std::current_exception());
        }
    });
    try {
        while (std::optional<Grouped> batch = handoff.next()) take(*batch);
    } catch (...) {
        handoff.stop();
        searcher.join();
        throw;
    }
    searcher.join();
}

void stream_hits(const Site& site, const Scope& scope, Pool& pool, const std::function<void(Grouped&)>& take) {
    Scope s = scope;
    std::vector<std::uint32_t> by_rank;
    if (!prepare(site, s, by_rank)) return;
    if (s.top > 0 && s.top + 8 > s.budget / (2 * std::size_t{pool.size()}))
        stream_top_by_cutting(site, s, pool, by_rank, take);
    else if (s.top > 0)
        stream_top(site, s, pool, by_rank, take);
    else
        stream_all(site, s, pool, by_rank, take);
}

}  // namespace scan
