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
#include <atomic>
#include <bit>
#include <cassert>
#include <condition_variable>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>

#include "rf/big_alloc.h"

namespace scan {

namespace {

// An element of a list while it is sorted: its value, the packed indices
// that gave it and, on the x side, which mix of coefficients.
struct Entry {
    double v;
    std::uint32_t id;
    std::uint32_t mix;
};

// A sorted list, one array per field, so that the sweeps, which mostly
// compare values, read nothing else.
struct List {
    BigVector<double> v;
    BigVector<std::uint32_t> id;
    BigVector<std::uint8_t> mix;  // x lists only
    std::size_t size() const { return v.size(); }
};

// The site as the search sees it: transmitters by rank (bandwidth, then
// input order) and by frequency, receivers in input order and by the low
// ends of their windows.
struct Tables {
    std::vector<double> f, bw;
    std::vector<std::uint16_t> index;    // rank -> Site::tx index
    std::vector<double> site_f;          // by Site::tx index
    std::vector<std::uint16_t> by_freq;  // ranks in order of frequency
    std::vector<double> rf, rbw;
    // The receivers in order of their keys s·R - rx_part(r), for s = +1
    // (by_key[0]) and s = -1 (by_key[1]): key[k] is the k-th receiver's,
    // rx[k] the receiver.  Set by key_receivers.
    struct Keyed {
        std::vector<double> key;
        std::vector<std::uint32_t> rx;
    } by_key[2];
    double f_max = 0, bw_max = 0, rf_max = 0, rbw_max = 0;
    bool by_coefficient = false;  // which form the products are written in
    // A narrower net (see narrow_to): only the hits whose |offset| lies in
    // (above, most].  Each receiver then reaches reach[r] on either side,
    // the window and the net's edge in one, and the leads add nothing.
    double most = std::numeric_limits<double>::infinity(), above = -1;
    std::vector<double> reach;  // empty for the window alone
    // Narrow::leads in the search's numbering, lead_bits[l * rf.size() + r]
    // for rank l and receiver r (a lead's receivers together, as the
    // search meets them); empty for every lead everywhere.
    std::vector<std::uint8_t> lead_bits;
    bool may_lead(std::uint32_t r, std::uint32_t l, int c) const {
        return lead_bits.empty() || (lead_bits[l * rf.size() + r] >> (c - 1) & 1u);
    }
};

// The mask of a narrower search in the tables' numbering.
template <class Run>
void mask_leads(Tables& t, const Site& site, const Narrow& narrow, const Run& run) {
    if (!narrow.leads) return;
    const LeadMask& m = *narrow.leads;
    if (m.tx_count != site.tx.size() || (!narrow.rx_of.empty() && narrow.rx_of.size() != site.rx.size()))
        throw std::logic_error("find_grouped: a mask of leads for another site");
    const std::size_t n = t.f.size(), nr = t.rf.size();
    t.lead_bits.resize(nr * n);
    run(n, nr * n, [&](std::size_t l) {
        for (std::size_t r = 0; r < nr; ++r) {
            const std::size_t of = narrow.rx_of.empty() ? r : narrow.rx_of[r];
            t.lead_bits[l * nr + r] = m.bits[of * m.tx_count + t.index[l]];
        }
    });
}

std::vector<std::uint16_t> sorted_by(const std::vector<double>& v) {
    std::vector<std::uint16_t> order(v.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return v[a] < v[b]; });
    return order;
}

Tables make_tables(const Site& site) {
    // Ranks and receivers are packed in 16 bits of the lists' ids and of
    // the hits: find_grouped takes no more stations than that.
    assert(site.tx.size() <= max_stations && site.rx.size() <= max_stations);
    Tables t;
    std::vector<double> bw;
    for (const auto& s : site.tx) bw.push_back(s.bandwidth);
    t.index = sorted_by(bw);
    for (auto i : t.index) {
        t.f.push_back(site.tx[i].freq);
        t.bw.push_back(site.tx[i].bandwidth);
    }
    t.by_freq = sorted_by(t.f);
    for (const auto& s : site.tx) t.site_f.push_back(s.freq);
    for (const auto& r : site.rx) {
        t.rf.push_back(r.freq);
        t.rbw.push_back(r.bandwidth);
    }
    auto range = [](const std::vector<double>& v, double& lo, double& hi) {
        if (v.empty()) return;
        auto [a, b] = std::minmax_element(v.begin(), v.end());
        lo = *a, hi = *b;
    };
    double unused = 0;
    range(t.f, unused, t.f_max);
    range(t.rf, unused, t.rf_max);
    range(t.bw, unused, t.bw_max);
    range(t.rbw, unused, t.rbw_max);
    // The lists' values are sums of a few frequencies: finite, as the
    // site's reader takes none from 1e15 on, so that no sort meets NaN.
    assert(std::isfinite(32 * std::max(t.f_max, t.rf_max)));
    return t;
}

// How the work is cut: steps of split_from elements or more are shared
// out over the pool in pieces, smaller ones run on the calling thread.
// A sort's pieces hold split_from / 16 entries at least, its buckets about
// split_from / 32, or split_from / 4 in lists of 64 · split_from entries
// or more (1024, 512 and 4096 as the search is used; the tests make them
// tiny to reach every path on small sites).  A bucket meets each run with
// entries in it once: in long lists of many runs, larger buckets (still
// in the cache while sorted) pay less per run met; in short ones, the
// small buckets' sorts stay in the first-level cache.
struct Cut {
    Pool& pool;
    std::size_t split_from;
    std::size_t piece_least() const { return std::max<std::size_t>(split_from / 16, 1); }
    std::size_t bucket_size(std::size_t n) const {
        return std::max<std::size_t>(n >= 64 * split_from ? split_from / 4 : split_from / 32, 1);
    }
    template <class F>
    void run(std::size_t tasks, std::size_t work, const F& f) const {
        if (work < split_from) {
            for (std::size_t i = 0; i < tasks; ++i) f(i);
        } else {
            pool.run(tasks, f);
        }
    }
};

// Sorting by value alone: entries of equal value may come in any order,
// as the hits are put in their final order at the end anyway.
void insertion_sort(Entry* a, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
        const Entry e = a[i];
        std::size_t j = i;
        for (; j > 0 && e.v < a[j - 1].v; --j) a[j] = a[j - 1];
        a[j] = e;
    }
}

void sort_small(Entry* a, std::size_t n) {
    if (n <= 32)
        insertion_sort(a, n);
    else
        std::sort(a, a + n, [](const Entry& x, const Entry& y) { return x.v < y.v; });
}

// Sorts the m entries of one bucket, made in `in`, into the list's arrays
// at v, id, mix: a counting sort on the value's place between the bucket's
// least and greatest (twice as many places as entries, so that few share
// one), the few that share a place sorted, and the result written out in
// order.
struct BucketSorter {
    std::vector<Entry> in, out;
    std::vector<std::uint32_t> count, place;

    void sort(double lo, double hi, double* v, std::uint32_t* id, std::uint8_t* mix) {
        const std::size_t m = in.size();
        const std::size_t places = 2 * m;
        const double scale = double(places - 1) / (hi - lo);
        const Entry* sorted = in.data();
        if (m <= 32 || !(hi > lo) || !std::isfinite(scale)) {
            sort_small(in.data(), m);
        } else {
            count.assign(places + 1, 0);
            place.resize(m);
            for (std::size_t i = 0; i < m; ++i) {
                const double k = (in[i].v - lo) * scale;
                place[i] = k < double(places - 1) ? static_cast<std::uint32_t>(static_cast<std::int64_t>(k))
                                                  : static_cast<std::uint32_t>(places - 1);
                ++count[place[i] + 1];
            }
            for (std::size_t k = 0; k < places; ++k) count[k + 1] += count[k];
            out.resize(m);
            for (std::size_t i = 0; i < m; ++i) out[count[place[i]]++] = in[i];
            // count[k] is now the end of place k.
            for (std::size_t k = 0, b = 0; k < places; b = count[k++])
                if (count[k] - b > 1) sort_small(&out[b], count[k] - b);
            sorted = out.data();
        }
        for (std::size_t i = 0; i < m; ++i) {
            v[i] = sorted[i].v;
            id[i] = sorted[i].id;
            if (mix) mix[i] = static_cast<std::uint8_t>(sorted[i].mix);
        }
    }
};

// Sorting a list made of runs that each rise already: run q has
// runs.length(q) entries, the k-th given by runs.entry(q, k), in rising
// value.  The value range is cut into pieces of about equal counts (from
// a sample), and each piece into buckets of equal width; a piece takes
// its entries from the runs bucket by bucket, so that everything is
// written in order and only one bucket at a time, in the cache, is sorted.  Several lists are
// sorted together, their steps shared out over the threads at once.
template <class Runs>
class RunSort {
public:
    RunSort(List& out, const Runs& runs, bool with_mix, const Cut& cut)
        : out_(out), runs_(runs), with_mix_(with_mix), nq_(runs.count()) {
        before_.assign(nq_ + 1, 0);
        for (std::size_t q = 0; q < nq_; ++q) before_[q + 1] = before_[q] + runs.length(q);
        n_ = before_[nq_];
        if (n_ > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("site too large to search");
        out.v.resize(n_);
        out.id.resize(n_);
        out.mix.resize(with_mix ? n_ : 0);
        pieces_ = n_ < cut.split_from ? 1 : std::min<std::size_t>(4 * cut.pool.size(), n_ / cut.piece_least() + 1);
        bucket_size_ = cut.bucket_size(n_);
        const std::size_t samples = 16 * pieces_;
        std::vector<double> sample;
        for (std::size_t s = 0; n_ > 0 && s < samples; ++s) {
            const std::size_t g = n_ * s / samples + n_ / (2 * samples);
            const std::size_t q = std::upper_bound(before_.begin(), before_.end(), g) - before_.begin() - 1;
            sample.push_back(runs.entry(q, g - before_[q]).v);
        }
        std::sort(sample.begin(), sample.end());
        bound_.assign(pieces_ + 1, std::numeric_limits<double>::infinity());
        bound_[0] = -bound_[0];
        for (std::size_t t = 1; t < pieces_; ++t) bound_[t] = sample[samples * t / pieces_];
        lo_ = sample.empty() ? 0 : sample.front();
        hi_ = sample.empty() ? 0 : sample.back();
        start_.assign(pieces_ * nq_, 0);
    }

    // Step 1, in parallel over groups of runs: where each piece begins in
    // each run, galloping from one piece's start to the next.
    std::size_t groups() const { return nq_ == 0 ? 0 : std::min<std::size_t>(nq_, 64); }
    void find_starts(std::size_t g) {
        for (std::size_t q = nq_ * g / groups(); q < nq_ * (g + 1) / groups(); ++q) {
            const std::size_t len = runs_.length(q);
            auto below = [&](std::size_t k, double b) { return runs_.entry(q, k).v < b; };
            std::size_t at = 0;
            for (std::size_t t = 1; t < pieces_; ++t) {
                // First k >= at with entry(q, k) >= bound[t].
                std::size_t lo = at, step = 1;
                while (lo + step <= len && below(lo + step - 1, bound_[t])) lo += step, step *= 2;
                std::size_t hi = std::min(lo + step - 1, len);
                while (lo < hi) {
                    const std::size_t m = lo + (hi - lo) / 2;
                    if (below(m, bound_[t]))
                        lo = m + 1;
                    else
                        hi = m;
                }
                at = lo;
                start_[t * nq_ + q] = static_cast<std::uint32_t>(at);
            }
        }
    }

    // Step 2, in parallel over the pieces.  Each run waits in the queue of
    // the bucket that holds its next value, so that a bucket meets only
    // the runs that have entries in it.
    std::size_t pieces() const { return n_ == 0 ? 0 : pieces_; }
    void sort_piece(std::size_t t) {
        if (nq_ <= few_runs) return merge_piece(t);
        double* v = out_.v.data();
        std::uint32_t* id = out_.id.data();
        std::uint8_t* mix = with_mix_ ? out_.mix.data() : nullptr;
        const bool last_piece = t + 1 == pieces_;
        // Buckets of equal width between the piece's (finite) ends.
        const double lo = t > 0 ? bound_[t] : lo_, hi = !last_piece ? bound_[t + 1] : hi_;
        const std::size_t buckets = std::max<std::size_t>(1, n_ / pieces_ / bucket_size_);
        const double scale = hi > lo ? double(buckets) / (hi - lo) : 0.0;
        // b is NaN where the scale overflows (a piece of values that differ
        // by less than DBL_MAX / buckets, denormal ones) or meets an
        // infinite value: such a run waits in the first bucket.  That is
        // sound, as a run may wait in any bucket up to its value's: each
        // bucket takes by its own bounds, and puts the run on further.
        auto bucket_of = [&](double x) -> std::size_t {
            const double b = (x - lo) * scale;
            return !(b > 0) ? 0 : b >= double(buckets - 1) ? buckets - 1 : static_cast<std::size_t>(static_cast<std::int64_t>(b));
        };
        constexpr std::uint32_t none = ~0u;
        std::vector<std::uint32_t> first(buckets, none), next(nq_), at(start_.begin() + t * nq_,
                                                                         start_.begin() + (t + 1) * nq_);
        auto queue = [&](std::size_t q, std::size_t b) {
            next[q] = first[b];
            first[b] = static_cast<std::uint32_t>(q);
        };
        std::size_t pos = 0;
        for (std::size_t q = 0; q < nq_; ++q) {
            pos += at[q];
            if (at[q] == runs_.length(q)) continue;
            const double head = runs_.entry(q, at[q]).v;
            if (last_piece || head < bound_[t + 1]) queue(q, bucket_of(head));
        }
        thread_local BucketSorter sorter;  // its buffers kept from piece to piece
        for (std::size_t k = 0; k < buckets; ++k) {
            const bool last = k + 1 == buckets;
            // The last bucket of the last piece takes everything left, infinite values too.
            const double top = last ? bound_[t + 1] : lo + (hi - lo) * double(k + 1) / double(buckets);
            const bool everything = last && last_piece;
            auto& in = sorter.in;
            in.clear();
            double least = std::numeric_limits<double>::infinity(), most = -least;
            for (std::uint32_t q = first[k]; q != none;) {
                const std::uint32_t after = next[q];
                const std::size_t len = runs_.length(q);
                std::size_t a = at[q];
                Entry e = runs_.entry(q, a);
                // The bucket's own bounds decide; its queue only says where to look.
                for (; everything || e.v < top;) {
                    in.push_back(e);
                    least = std::min(least, e.v);
                    most = std::max(most, e.v);
                    if (++a == len) break;
                    e = runs_.entry(q, a);
                }
                at[q] = static_cast<std::uint32_t>(a);
                if (a < len && (last_piece || e.v < bound_[t + 1])) queue(q, std::max(k + 1, bucket_of(e.v)));
                q = after;
            }
            if (in.empty()) continue;
            sorter.sort(least, most, v + pos, id + pos, mix ? mix + pos : nullptr);
            pos += in.size();
        }
    }

private:
    // A few runs, such as sorted lists met again: merged straight, which
    // costs a few comparisons an entry where a bucket's sort costs more.
    static constexpr std::size_t few_runs = 8;
    void merge_piece(std::size_t t) {
        struct Head {
            Entry e;
            std::size_t q, at, end;
        };
        Head heads[few_runs];
        std::size_t live = 0, pos = 0;
        for (std::size_t q = 0; q < nq_; ++q) {
            const std::size_t at = start_[t * nq_ + q];
            const std::size_t end = t + 1 < pieces_ ? start_[(t + 1) * nq_ + q] : runs_.length(q);
            pos += at;
            if (at < end) heads[live++] = {runs_.entry(q, at), q, at, end};
        }
        double* v = out_.v.data();
        std::uint32_t* id = out_.id.data();
        std::uint8_t* mix = with_mix_ ? out_.mix.data() : nullptr;
        while (live > 0) {
            std::size_t best = 0;
            for (std::size_t k = 1; k < live; ++k)
                if (heads[k].e.v < heads[best].e.v) best = k;
            Head& h = heads[best];
            v[pos] = h.e.v;
            id[pos] = h.e.id;
            if (mix) mix[pos] = static_cast<std::uint8_t>(h.e.mix);
            ++pos;
            if (++h.at == h.end)
                h = heads[--live];
            else
                h.e = runs_.entry(h.q, h.at);
        }
    }

    List& out_;
    const Runs& runs_;
    bool with_mix_;
    std::size_t nq_, n_ = 0, pieces_ = 1, bucket_size_ = 2048;
    std::vector<std::size_t> before_;
    std::vector<double> bound_;
    double lo_ = 0, hi_ = 0;
    std::vector<std::uint32_t> start_;  // start_[t * nq + q]: piece t's first entry in run q
};

// Runs step 1 and then step 2 of several sorts, each step at once for all.
template <class... Sorts>
void sort_together(const Cut& cut, std::size_t work, Sorts&... sorts) {
    struct Step {
        std::size_t count;
        std::function<void(std::size_t)> f;
    };
    for (int step = 0; step < 2; ++step) {
        std::vector<Step> parts;
        auto add = [&](auto& s) {
            if (step == 0)
                parts.push_back({s.groups(), [&s](std::size_t g) { s.find_starts(g); }});
            else
                parts.push_back({s.pieces(), [&s](std::size_t t) { s.sort_piece(t); }});
        };
        (add(sorts), ...);
        std::vector<std::pair<std::size_t, std::size_t>> tasks;
        for (std::size_t k = 0; k < parts.size(); ++k)
            for (std::size_t i = 0; i < parts[k].count; ++i) tasks.emplace_back(k, i);
        cut.run(tasks.size(), work, [&](std::size_t i) { parts[tasks[i].first].f(tasks[i].second); });
    }
}

// A mix of coefficients on the x side: a·f(i) + b·f(j), or a·f(i) when b
// is 0, met with the lead's coefficient c for a product of `order`.
struct Mix {
    int a, b, order;
    bool by_rank;  // the lead is the highest-ranked transmitter; else the one with coefficient c
};

std::size_t mix_size(const Mix& m, std::size_t n) { return m.b == 0 ? n : n * (n - 1) / 2; }

// Whether a three-tone mix is k times f(i) ± f(j).
bool scaled_pair(const Mix& m) { return m.b != 0 && std::abs(m.b) == m.a; }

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

    XRuns(const Tables& tables, const std::vector<Mix>& m, const List* sums = nullptr)
        : t(tables), mixes(m), pairs(sums) {
        const std::uint32_t n = static_cast<std::uint32_t>(t.f.size());
        for (std::uint32_t k = 0; k < mixes.size(); ++k) {
            const Mix& mix = mixes[k];
            if (mix.b == 0) {
                list.push_back({k, 0});
            } else if (pairs && scaled_pair(mix)) {
                auto s = std::find_if(scaled.begin(), scaled.end(), [&](const Scaled& x) { return x.k == mix.a; });
                if (s == scaled.end()) s = scaled.insert(scaled.end(), {double(mix.a), {k, k}});
                s->mix[mix.b < 0] = k;
            } else {
                for (std::uint32_t at = 0; at + 1 < n; ++at) list.push_back({k, at});
            }
        }
    }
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

// The half window of receiver r and lead l for a product of `order`,
// window_slack split into a receiver's part and a lead's part:
//   limit + 1e-9·(R + limit) = [rbw/2·(1 + 1e-9) + 1e-9·R] + [order·bw/2·(1 + 1e-9)]
inline double own_rx_part(const Tables& t, std::uint32_t r) { return t.rbw[r] / 2 * (1 + 1e-9) + 1e-9 * t.rf[r]; }
inline double rx_part(const Tables& t, std::uint32_t r) { return t.reach.empty() ? own_rx_part(t, r) : t.reach[r]; }
inline double lead_bw(const Tables& t, std::uint32_t l) { return t.by_coefficient ? t.bw_max : t.bw[l]; }
inline double lead_part(const Tables& t, std::uint32_t l, int order) {
    return t.reach.empty() ? order * lead_bw(t, l) / 2 * (1 + 1e-9) : 0.0;
}

// Narrows the net to |offset| <= most: each receiver's reach the smaller
// of its widest window (the widest transmitter at the highest order) and
// the net's edge, so that the sweeps go no further than either.  Before
// the receivers are keyed.
void narrow_to(Tables& t, Orders orders, double most, double above) {
    t.above = above;
    if (!(most < std::numeric_limits<double>::infinity())) return;
    t.most = most;
    int top = 0;
    for (int p = 2; p <= 9; ++p)
        if (orders.has(p)) top = p;
    for (std::uint32_t r = 0; r < t.rf.size(); ++r)
        t.reach.push_back(std::min(own_rx_part(t, r) + top * t.bw_max / 2 * (1 + 1e-9), most));
}

void key_receivers(Tables& t) {
    for (int k = 0; k < 2; ++k) {
        const double s = k == 0 ? 1.0 : -1.0;
        std::vector<std::pair<double, std::uint32_t>> keys;
        for (std::uint32_t r = 0; r < t.rf.size(); ++r) keys.emplace_back(s * t.rf[r] - rx_part(t, r), r);
        std::sort(keys.begin(), keys.end());
        for (const auto& [key, r] : keys) t.by_key[k].key.push_back(key), t.by_key[k].rx.push_back(r);
    }
}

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

    YRuns(const Tables& tables, int c, int order, double eps, const Cut& cut) : t(tables), rx(tables.by_key[0]) {
        for (int sign : {-1, +1})
            for (std::uint32_t l = 0; l < t.f.size(); ++l)
                lead_low.push_back(double(sign) * c * t.f[l] - lead_part(t, l, order) - eps);
        if (t.lead_bits.empty()) return;
        // Counted, then filled, lead by lead over the threads.
        const std::size_t n = t.f.size(), nr = rx.rx.size();
        kept_start.assign(n + 1, 0);
        cut.run(n, n * nr, [&](std::size_t l) {
            std::size_t m = 0;
            for (std::uint32_t k = 0; k < nr; ++k) m += t.may_lead(rx.rx[k], static_cast<std::uint32_t>(l), c);
            kept_start[l + 1] = m;
        });
        for (std::size_t l = 0; l < n; ++l) kept_start[l + 1] += kept_start[l];
        kept.resize(kept_start[n]);
        cut.run(n, n * nr, [&](std::size_t l) {
            std::size_t at = kept_start[l];
            for (std::uint32_t k = 0; k < nr; ++k)
                if (t.may_lead(rx.rx[k], static_cast<std::uint32_t>(l), c)) kept[at++] = k;
        });
    }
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

// The top of the window whose low end a y entry holds.
inline double window_top(const Tables& t, double low, std::uint32_t r, std::uint32_t l, int order, double eps) {
    return low + 2 * (rx_part(t, r) + lead_part(t, l, order) + eps);
}

// Hits as the workers find them, in blocks that never move; each
// worker's blocks start small and grow, so a few hits cost little memory.
// The blocks together hold `limit` hits at most: one more ends the search
// with TooManyHits.  With `keep`, each worker keeps only the first `keep`
// hits of each receiver in report order instead, in at most twice that.
// Only the threads of `pool` add, each to lists of its own.
class Found {
public:
    explicit Found(const Pool& pool, std::size_t limit = SIZE_MAX, std::size_t keep = 0, std::size_t receivers = 0)
        : pool_(pool), lists_(pool.size()), since_(limit < SIZE_MAX ? pool.size() : 0), limit_(limit), keep_(keep) {
        if (keep_ > 0) kept_.assign(pool.size(), std::vector<std::vector<Hit>>(receivers));
        // The workers add what they hold to a shared count in steps, a few
        // thousand hits at most, so that the count costs nothing per hit.
        step_ = std::clamp<std::size_t>(limit / (8 * std::size_t{pool.size()}), 1, 4096);
    }
    void add(const Hit& h) {
        if (keep_ > 0) return add_kept(h);
        if (!since_.empty()) {
            Since& since = pool_.mine(since_);
            if (++since.n == step_) {
                since.n = 0;
                if (held_.fetch_add(step_, std::memory_order_relaxed) + step_ > limit_) throw TooManyHits();
            }
        }
        auto& l = pool_.mine(lists_);
        if (l.empty() || l.back().size() == l.back().capacity()) {
            const std::size_t size = l.empty() ? 1024 : std::min(8 * l.back().capacity(), largest);
            l.emplace_back();
            l.back().reserve(size);
        }
        l.back().push_back(h);
    }
    std::vector<std::vector<BigVector<Hit>>>& lists() { return lists_; }
    // The hits kept of receiver r by every worker.
    std::vector<std::vector<std::vector<Hit>>>& kept() { return kept_; }
    std::size_t keep() const { return keep_; }

private:
    void add_kept(const Hit& h) {
        auto& v = pool_.mine(kept_)[h.rx];
        v.push_back(h);
        if (v.size() >= 2 * keep_ + 16) {
            std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(keep_), v.end(), report_before);
            v.resize(keep_);
        }
    }

    // Blocks of 1,024 hits, 8,192, then in whole huge pages (see
    // big_alloc.h) 65,536 and `largest`: few blocks in small pages, and
    // none in huge ones until a worker has thousands of hits.
    static constexpr std::size_t largest = std::size_t{1} << Grouped::block_bits;
    const Pool& pool_;
    std::vector<std::vector<BigVector<Hit>>> lists_;
    struct alignas(64) Since {
        std::size_t n = 0;
    };
    std::vector<Since> since_;  // each worker's hits not yet counted in held_
    std::size_t limit_, keep_, step_ = 1;
    std::atomic<std::size_t> held_{0};
    std::vector<std::vector<std::vector<Hit>>> kept_;
};

// A candidate: x = mix.a·f(i) (+ mix.b·f(j)) near y, for the product
// sa·x + c·f(l) at receiver r; added when it is in the unique form, of the
// sign that `negative` asks for, and in the window.
inline void consider(double x, std::uint32_t id, const Mix& m, int sa, int c, bool negative, std::uint32_t r,
                     std::uint32_t l, const Tables& t, Found& found) {
    const std::uint32_t low = m.b != 0 ? id >> 16 : id, mid = id & 0xffffu;
    if (m.by_rank ? low >= l || (m.b != 0 && mid >= l) : low == l || (m.b != 0 && mid == l))
        return;  // another transmitter is the lead, or l is one of the others
    if (const double p = double(sa) * x + double(c) * t.f[l]; negative ? !(p < 0) : p < 0) return;
    // The terms in input order, the first positive, and the product summed
    // so: its rounding, and so the order of hits that print alike, is then
    // the same whichever way the search met it.  Each term is sorted as one
    // number, transmitter above coefficient, with min and max.
    auto term = [](std::uint32_t tx, int k) { return tx << 8 | static_cast<std::uint32_t>(k + 128); };
    const int terms = m.b != 0 ? 3 : 2;
    std::uint32_t t0 = term(t.index[low], sa * m.a);
    std::uint32_t t1 = m.b != 0 ? term(t.index[mid], sa * m.b) : term(t.index[l], c);
    std::uint32_t t2 = m.b != 0 ? term(t.index[l], c) : ~0u;
    const std::uint32_t least = std::min(t0, t1), most = std::max(t0, t1);
    t0 = std::min(least, t2);
    t2 = std::max(least, t2);
    t1 = std::min(most, t2);
    t2 = std::max(most, t2);
    const std::uint32_t tx[3] = {t0 >> 8, t1 >> 8, terms == 3 ? t2 >> 8 : 0};
    int k[3] = {int(t0 & 0xff) - 128, int(t1 & 0xff) - 128, terms == 3 ? int(t2 & 0xff) - 128 : 0};
    if (k[0] < 0) k[0] = -k[0], k[1] = -k[1], k[2] = -k[2];
    const double p = rf::product_sum(terms, k, [&](int i) { return t.site_f[tx[i]]; });
    const double rf = t.rf[r];
    const double bw = std::max({t.bw[l], t.bw[low], m.b != 0 ? t.bw[mid] : 0.0});
    if (!in_window(p, rf, window_slack(rf, t.rbw[r], bw, m.order))) return;
    const double size = std::abs(std::abs(p) - rf);
    if (size > t.most || size <= t.above) return;
    if (is_dc(p, rf, t.rbw[r], bw, m.order)) return;
    // A hit keeps its stations in 16 bits and its coefficients and order in 8.
    assert(r <= 0xffffu && tx[0] <= 0xffffu && tx[1] <= 0xffffu && tx[2] <= 0xffffu);
    assert(m.order <= 9 && std::abs(k[0]) <= 9 && std::abs(k[1]) <= 9 && std::abs(k[2]) <= 9);
    Hit h;
    h.rx = static_cast<std::uint16_t>(r);
    h.order = static_cast<std::uint8_t>(m.order);
    h.terms = static_cast<std::uint8_t>(terms);
    for (int i = 0; i < 3; ++i) {
        h.tx[i] = static_cast<std::uint16_t>(tx[i]);
        h.k[i] = static_cast<std::int8_t>(k[i]);
    }
    h.offset = std::abs(p) - rf;
    found.add(h);
}

// Moves `at` up to the first i with value(i) >= bottom: four at a time and
// without a branch on each, as the step is short and its length random,
// so that a loop would mispredict its end.
template <class Value>
inline void advance(std::size_t& at, std::size_t n, const Value& value, double bottom) {
    for (std::size_t k = 4; k == 4 && at + 4 <= n; at += k)
        k = std::size_t{value(at) < bottom} + std::size_t{value(at + 1) < bottom} +
            std::size_t{value(at + 2) < bottom} + std::size_t{value(at + 3) < bottom};
    while (at < n && value(at) < bottom) ++at;
}

// The y entries in positions [from, to) against the x list and against -x
// (the x list negated and reversed, still ascending), for the products
// sa·x + c·f(l), in one pass with a cursor in each:
//   y = R - c·f:   x near y (sa +1), or -x near y (sa -1):  P near R
//   y = R + c·f:   x near y (sa -1), or -x near y (sa +1):  P near -R
// The windows' low ends rise, so the lowest x and -x in reach only move up.
void sweep_part(const List& x, const std::vector<Mix>& mixes, int c, const List& y, std::size_t from,
                std::size_t to, int order, double eps, const Tables& t, Found& found) {
    const double* xv = x.v.data();
    const std::size_t nx = x.size();
    auto up = [&](std::size_t i) { return xv[i]; };
    auto down = [&](std::size_t i) { return -xv[nx - 1 - i]; };
    auto first_at_or_above = [&](const auto& value, double v) {
        std::size_t b = 0, e = nx;
        while (b < e) {
            const std::size_t m = b + (e - b) / 2;
            if (value(m) < v)
                b = m + 1;
            else
                e = m;
        }
        return b;
    };
    const double* low = y.v.data();
    const std::uint32_t* yid = y.id.data();
    const std::uint8_t* plus = y.mix.data();
    std::size_t at_up = 0, at_down = 0;
    if (from < to) {
        at_up = first_at_or_above(up, low[from]);
        at_down = first_at_or_above(down, low[from]);
    }
    for (std::size_t q = from; q < to; ++q) {
        const double bottom = low[q];
        advance(at_up, nx, up, bottom);
        advance(at_down, nx, down, bottom);
        const std::uint32_t r = yid[q] >> 16, l = yid[q] & 0xffffu;
        const bool negative = plus[q] != 0;
        const double top = window_top(t, bottom, r, l, order, eps);
        for (std::size_t i = at_up; i < nx && up(i) <= top; ++i)
            consider(xv[i], x.id[i], mixes[x.mix[i]], negative ? -1 : +1, c, negative, r, l, t, found);
        for (std::size_t i = at_down; i < nx && down(i) <= top; ++i) {
            const std::size_t k = nx - 1 - i;
            consider(xv[k], x.id[k], mixes[x.mix[k]], negative ? +1 : -1, c, negative, r, l, t, found);
        }
    }
}

// All products of one group of mixes that share the lead's coefficient c:
// the y list in stretches over the threads.
void sweep_group(const List& x, const std::vector<Mix>& mixes, int c, const List& y, int order, double eps,
                 const Tables& t, const Cut& cut, Found& found) {
    if (x.size() == 0 || y.size() == 0) return;
    const std::size_t chunk = std::max<std::size_t>(cut.split_from / 4, y.size() / (16 * std::size_t{cut.pool.size()})) + 1;
    const std::size_t tasks = (y.size() + chunk - 1) / chunk;
    cut.run(tasks, y.size() + 2 * x.size(), [&](std::size_t k) {
        sweep_part(x, mixes, c, y, k * chunk, std::min(y.size(), (k + 1) * chunk), order, eps, t, found);
    });
}

// Products a·f(i) + c·f(l) when c meets no three-tone mix: for each lead l
// the receivers against the sorted a·f(i), in the order in which the low
// ends of their windows rise.  No y lists needed.  The target a·f(i) of
// receiver r is sa·(R - c·f) or -sa·(R + c·f), that is s·R - sa·c·f with
// s = ±1; its window's low end, s·R - rx_part(r) - sa·c·f - lead_part, is
// a receiver's key plus a constant of the lead, so with the receivers in
// order of their key for that s, the low ends rise (sums keep the order
// of their terms) and one cursor walks the a·f(i) forward.
void two_tones(const std::vector<Mix>& mixes, int c, const Tables& t, const Cut& cut, Found& found) {
    const std::size_t n = t.f.size(), nr = t.rf.size();
    const std::size_t work = n * (n + nr) * mixes.size() * 4;
    const std::size_t pieces = std::min(work < cut.split_from ? 1 : 16 * std::size_t{cut.pool.size()}, n);
    cut.run(pieces, work, [&](std::size_t piece) {
        std::vector<double> xv(n);
        for (std::size_t m = 0; m < mixes.size(); ++m) {
            const Mix& mix = mixes[m];
            for (std::size_t q = 0; q < n; ++q) xv[q] = double(mix.a) * t.f[t.by_freq[q]];
            for (std::uint32_t l = static_cast<std::uint32_t>(n * piece / pieces); l < n * (piece + 1) / pieces; ++l) {
                const double cl = double(c) * t.f[l];
                const double lead = lead_part(t, l, mix.order) + 1e-14 * (mix.a * t.f_max + cl + t.rf_max);
                for (int sa : {+1, -1})
                    for (bool negative : {false, true}) {
                        const Tables::Keyed& order = t.by_key[(negative ? -sa : sa) > 0 ? 0 : 1];
                        const double shift = -sa * cl - lead;
                        std::size_t lo = 0;
                        for (std::size_t k = 0; k < nr; ++k) {
                            if (!t.may_lead(order.rx[k], l, c)) continue;
                            const double bottom = order.key[k] + shift;
                            for (std::size_t step = 4; step == 4 && lo + 4 <= n; lo += step)
                                step = std::size_t{xv[lo] < bottom} + std::size_t{xv[lo + 1] < bottom} +
                                       std::size_t{xv[lo + 2] < bottom} + std::size_t{xv[lo + 3] < bottom};
                            while (lo < n && xv[lo] < bottom) ++lo;
                            const std::uint32_t r = order.rx[k];
                            const double top = bottom + 2 * (rx_part(t, r) + lead);
                            for (std::size_t i = lo; i < n && xv[i] <= top; ++i)
                                consider(xv[i], t.by_freq[i], mix, sa, c, negative, r, l, t, found);
                        }
                    }
            }
        }
    });
}

// In the coefficient form, whether the transmitter with coefficient c
// leads a product whose others have coefficients of sizes a and b (b is 0
// for two tones): the lead's coefficient is the size no other shares, else
// the largest of three and the smaller of two.  When all are equal the
// ranks decide.
bool leads_by_coefficient(int c, int a, int b) {
    if (b == 0) return c <= a;
    if (a == b) return true;
    return c > a && c > b;
}

// The mixes that meet the lead's coefficient c, in groups whose x lists
// together hold at most a few times as many entries as a y list or a pair
// list: the fewer groups, the fewer sweeps over the y lists.
std::vector<std::vector<Mix>> groups_for(int c, Orders orders, const Tables& t) {
    const std::size_t n = t.f.size();
    const std::size_t budget = 8 * std::max(n * (n - 1) / 2, n * t.rf.size());
    std::vector<std::vector<Mix>> groups(1);
    std::size_t used = 0;
    auto wanted = [&](int a, int b) { return !t.by_coefficient || leads_by_coefficient(c, a, b); };
    auto by_rank = [&](int a, int b) { return !t.by_coefficient || (a == c && (b == 0 || b == c)); };
    for (int p = 2; p <= 9; ++p) {
        if (!orders.has(p)) continue;
        if (orders.has2(p) && p - c >= 1 && wanted(p - c, 0)) groups.front().push_back({p - c, 0, p, by_rank(p - c, 0)});
        for (int a = 1; n >= 3 && orders.has3(p) && a < p - c; ++a)
            for (int b : {p - c - a, -(p - c - a)}) {
                if (!wanted(a, std::abs(b))) continue;
                const Mix m{a, b, p, by_rank(a, std::abs(b))};
                if (used > 0 && used + mix_size(m, n) > budget) {
                    groups.emplace_back();
                    used = 0;
                }
                groups.back().push_back(m);
                used += mix_size(m, n);
            }
    }
    if (groups.front().empty()) groups.erase(groups.begin());
    return groups;
}

// The coefficient form writes each product once, where the rank form may
// write it with any of its transmitters as the lead: at the orders 2, 3
// and 5 it sorts about half as many entries and sweeps half as far.  But
// its windows are set by the site's widest transmitter, not the product's,
// so it is taken while that widens the mean window by half at most: always
// when the transmitters' bandwidths are alike, or not given.
bool coefficient_form_pays(const Tables& t, Orders orders) {
    int top = 0;
    for (int p = 2; p <= 9; ++p)
        if (orders.has(p)) top = p;
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    const double rx = mean(t.rbw), own = rx + top * mean(t.bw), widened = rx + top * t.bw_max;
    return widened <= 1.5 * own;
}

// How many (lead coefficient, k) come with the mixes k·(f(i) ± f(j));
// groups[c] are the groups for lead coefficient c.
int scaled_pair_uses(const std::vector<std::vector<std::vector<Mix>>>& groups) {
    int uses = 0;
    for (const auto& of_c : groups) {
        std::vector<int> ks;
        for (const auto& g : of_c)
            for (const Mix& m : g)
                if (scaled_pair(m) && std::find(ks.begin(), ks.end(), m.a) == ks.end()) ks.push_back(m.a);
        uses += static_cast<int>(ks.size());
    }
    return uses;
}

bool two_tones_only(const std::vector<std::vector<Mix>>& groups) {
    for (const auto& g : groups)
        for (const Mix& m : g)
            if (m.b != 0) return false;
    return true;
}

// Indexes the found hits by receiver rank with a counting sort; each
// receiver's hits stay in the order found.
Grouped by_receiver(const Site& site, Found& found, const Cut& cut) {
    const auto rank = receiver_ranks(site);
    const std::size_t nr = site.rx.size();
    auto& lists = found.lists();
    const std::size_t groups = lists.size();
    std::size_t work = 0;
    std::vector<std::size_t> first_block(groups + 1);
    for (std::size_t g = 0; g < groups; ++g) {
        first_block[g + 1] = first_block[g] + lists[g].size();
        for (const auto& b : lists[g]) work += b.size();
    }
    if (first_block[groups] > std::size_t{1} << (32 - Grouped::block_bits))
        throw std::length_error("too many hits to report");
    // count[g * nr + r]: worker g's hits for the receiver of rank r, then
    // where the next of them goes.  Each worker's counts apart, so that
    // no two workers share a cache line of them.
    std::vector<std::size_t> count(groups * nr + 1);
    cut.run(groups, work, [&](std::size_t g) {
        for (const auto& b : lists[g])
            for (const Hit& h : b) ++count[g * nr + rank[h.rx]];
    });
    Grouped out;
    out.rx_start.resize(nr + 1);
    std::size_t total = 0;
    for (std::size_t r = 0; r < nr; ++r) {
        out.rx_start[r] = total;
        for (std::size_t g = 0; g < groups; ++g) {
            const std::size_t c = count[g * nr + r];
            count[g * nr + r] = total;
            total += c;
        }
    }
    out.rx_start[nr] = total;
    out.index.resize(total);
    cut.run(groups, work, [&](std::size_t g) {
        for (std::size_t b = 0; b < lists[g].size(); ++b) {
            const std::uint32_t block = static_cast<std::uint32_t>(first_block[g] + b) << Grouped::block_bits;
            const auto& hits = lists[g][b];
            assert(hits.size() <= std::size_t{1} << Grouped::block_bits);  // a place fits its bits of the index
            for (std::size_t k = 0; k < hits.size(); ++k)
                out.index[count[g * nr + rank[hits[k].rx]]++] = block | static_cast<std::uint32_t>(k);
        }
    });
    for (auto& l : lists)
        for (auto& b : l) out.blocks.push_back(std::move(b));
    return out;
}

// Lists of hits, one for each receiver rank, packed into blocks and
// indexed as the search groups them.
Grouped pack(std::vector<std::vector<Hit>>& by_rank) {
    Grouped out;
    out.rx_start.push_back(0);
    constexpr std::size_t block = std::size_t{1} << Grouped::block_bits;
    std::size_t total = 0;
    for (auto& list : by_rank) total += list.size();
    out.index.reserve(total);
    for (auto& list : by_rank) {
        for (const Hit& h : list) {
            if (out.blocks.empty() || out.blocks.back().size() == block) {
                if (out.blocks.size() >= std::size_t{1} << (32 - Grouped::block_bits))
                    throw std::length_error("too many hits to report");
                out.blocks.emplace_back();
                out.blocks.back().reserve(std::min(block, total - out.index.size()));
            }
            out.index.push_back(static_cast<std::uint32_t>(out.blocks.size() - 1) << Grouped::block_bits |
                                static_cast<std::uint32_t>(out.blocks.back().size()));
            out.blocks.back().push_back(h);
        }
        out.rx_start.push_back(out.index.size());
        std::vector<Hit>().swap(list);
    }
    return out;
}

// The first `keep` hits of each receiver in report order, from what the
// workers kept of them.
Grouped kept_by_receiver(const Site& site, Found& found, const Cut& cut) {
    const auto rank = receiver_ranks(site);
    const std::size_t nr = site.rx.size(), keep = found.keep();
    auto& kept = found.kept();
    std::vector<std::vector<Hit>> by_rank(nr);
    cut.run(nr, nr * keep * kept.size(), [&](std::size_t r) {
        auto& out = by_rank[rank[r]];
        for (auto& of_worker : kept) {
            out.insert(out.end(), of_worker[r].begin(), of_worker[r].end());
            std::vector<Hit>().swap(of_worker[r]);
        }
        if (out.size() > keep) {
            std::nth_element(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(keep), out.end(), report_before);
            out.resize(keep);
        }
        std::sort(out.begin(), out.end(), report_before);
    });
    return pack(by_rank);
}

}  // namespace

namespace {

// A key of two words that decides nearly every comparison of report_before:
// the order and the bits of |offset| (which rise with it), then the sign
// of the offset, two or three tones and the transmitters; the full
// comparison only where all of these are equal.
struct OrderKey {
    std::uint64_t hi, lo;
    std::uint32_t at;
};

OrderKey order_key(const Hit& h, std::uint32_t at) {
    assert(h.order < 32);  // five bits above the offset's
    std::uint64_t bits;
    const double a = std::abs(h.offset);
    std::memcpy(&bits, &a, sizeof bits);
    const std::uint64_t lo = (bits & 15) << 60 | std::uint64_t(!(h.offset < 0)) << 59 |
                             std::uint64_t(h.terms == 3) << 58 | std::uint64_t(h.tx[0]) << 42 |
                             std::uint64_t(h.tx[1]) << 26 | std::uint64_t(h.terms == 3 ? h.tx[2] : 0) << 10;
    return {std::uint64_t(h.order) << 59 | bits >> 4, lo, at};
}

// The distinct first words of the keys, rising, when there are at most
// `most` of them (an open table of twice as many places); else empty.
std::vector<std::uint64_t> few_distinct(std::span<const std::uint64_t> words, std::size_t most) {
    const std::size_t places = 2 * most;  // a power of two
    std::vector<std::uint64_t> table(places);
    std::vector<bool> used(places);
    std::vector<std::uint64_t> out;
    for (const std::uint64_t w : words) {
        std::size_t p = (w * 0x9e3779b97f4a7c15ull) >> 40 & (places - 1);
        while (used[p] && table[p] != w) p = (p + 1) & (places - 1);
        if (used[p]) continue;
        if (out.size() == most) return {};
        used[p] = true;
        table[p] = w;
        out.push_back(w);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A key of one bucket of hits that share the first word: the second word
// packed to the bits that the site's transmitter indices need, and the
// hit's place.  Half the bytes of an OrderKey to move, and fewer digits.
struct PackedKey {
    std::uint64_t lo;
    std::uint32_t at;
};

// The second word of order_key with each transmitter in `bits` bits
// instead of 16, in the same order of comparison.
std::uint64_t packed_lo(const OrderKey& k, unsigned bits) {
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    const std::uint64_t head = k.lo >> 58;  // offset's low bits, sign, three tones
    return head << (3 * bits) | ((k.lo >> 42) & mask) << (2 * bits) | ((k.lo >> 26) & mask) << bits |
           ((k.lo >> 10) & mask);
}

// Sorts keys[0, n) by their packed word, least significant digit first,
// over the bits in which some keys differ in as few passes of at most 12
// bits as cover them; stable.
void radix_by_lo(PackedKey* keys, std::size_t n, std::vector<PackedKey>& spare) {
    if (n < 2) return;
    std::uint64_t differ = 0;
    for (std::size_t i = 1; i < n; ++i) differ |= keys[i].lo ^ keys[0].lo;
    if (differ == 0) return;
    if (n <= 64) {
        std::stable_sort(keys, keys + n, [](const PackedKey& x, const PackedKey& y) { return x.lo < y.lo; });
        return;
    }
    const unsigned low = static_cast<unsigned>(std::countr_zero(differ));
    const unsigned span = static_cast<unsigned>(std::bit_width(differ)) - low;
    const unsigned passes = (span + 11) / 12, digit = (span + passes - 1) / passes;
    spare.resize(n);
    PackedKey* from = keys;
    PackedKey* to = spare.data();
    std::uint32_t count[1u << 12];
    const std::uint64_t mask = (std::uint64_t{1} << digit) - 1;
    for (unsigned pass = 0; pass < passes; ++pass) {
        const unsigned shift = low + pass * digit;
        std::fill(count, count + (mask + 1), 0u);
        for (std::size_t i = 0; i < n; ++i) ++count[(from[i].lo >> shift) & mask];
        std::uint32_t sum = 0;
        for (std::uint64_t d = 0; d <= mask; ++d) {
            const std::uint32_t here = count[d];
            count[d] = sum;
            sum += here;
        }
        for (std::size_t i = 0; i < n; ++i) to[count[(from[i].lo >> shift) & mask]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys) std::copy(from, from + n, keys);
}

}  // namespace

namespace {

// The buffers for putting one receiver's hits in order, which grow to the
// largest receiver's.  They are lent out for each receiver and handed back
// after, not kept by each thread: the threads of two pools order hits, and
// all at once only rarely.
struct OrderSpace {
    BigVector<Hit> hits;
    std::vector<std::uint32_t> order;
    BigVector<std::uint64_t> first;
    BigVector<std::uint8_t> bucket;
    std::vector<PackedKey> packed, spare;
    std::vector<OrderKey> keys;
};

class OrderSpaces {
public:
    std::unique_ptr<OrderSpace> take() {
        std::lock_guard lock(m_);
        if (free_.empty()) return std::make_unique<OrderSpace>();
        auto s = std::move(free_.back());
        free_.pop_back();
        return s;
    }
    void give(std::unique_ptr<OrderSpace> s) {
        std::lock_guard lock(m_);
        free_.push_back(std::move(s));
    }

private:
    std::mutex m_;
    std::vector<std::unique_ptr<OrderSpace>> free_;
};

// One space lent for the scope of a receiver's ordering.
struct LentSpace {
    static OrderSpaces& spaces() {
        static OrderSpaces s;
        return s;
    }
    std::unique_ptr<OrderSpace> space = spaces().take();
    ~LentSpace() { spaces().give(std::move(space)); }
    OrderSpace* operator->() const { return space.get(); }
};

// On a site of channels on one raster, many hits share their offset and
// the first word of the sort key takes a few values only: the hits are
// then put in buckets by it, and each bucket in order of the second word
// by a radix sort, much quicker than comparing.  False, and nothing done,
// when the first word takes more than 256 values.
bool bucketed_order(std::span<const Hit> hits, std::vector<std::uint32_t>& order, OrderSpace& space) {
    const std::size_t n = hits.size();
    auto& first = space.first;
    first.resize(n);
    for (std::size_t i = 0; i < n; ++i) first[i] = order_key(hits[i], 0).hi;
    const std::vector<std::uint64_t> distinct = few_distinct(first, 256);
    if (distinct.empty()) return false;
    std::vector<std::uint32_t> start(distinct.size() + 1);
    auto& bucket = space.bucket;
    auto& packed = space.packed;
    bucket.resize(n);
    std::uint32_t tx_any = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bucket[i] =
            static_cast<std::uint8_t>(std::lower_bound(distinct.begin(), distinct.end(), first[i]) - distinct.begin());
        ++start[bucket[i] + 1];
        tx_any |= hits[i].tx[0] | hits[i].tx[1] | hits[i].tx[2];
    }
    const unsigned bits = std::max(1u, static_cast<unsigned>(std::bit_width(tx_any)));
    for (std::size_t b = 0; b < distinct.size(); ++b) start[b + 1] += start[b];
    packed.resize(n);
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = static_cast<std::uint32_t>(i);
        packed[next[bucket[i]]++] = {packed_lo(order_key(hits[i], at), bits), at};
    }
    for (std::size_t b = 0; b < distinct.size(); ++b) {
        PackedKey* keys = packed.data() + start[b];
        const std::size_t m = start[b + 1] - start[b];
        radix_by_lo(keys, m, space.spare);
        // Keys alike in both words: the full comparison.
        for (std::size_t i = 0; i < m;) {
            std::size_t j = i + 1;
            while (j < m && keys[j].lo == keys[i].lo) ++j;
            if (j - i > 1)
                std::sort(keys + i, keys + j,
                          [&](const PackedKey& x, const PackedKey& y) { return report_before(hits[x.at], hits[y.at]); });
            i = j;
        }
    }
    for (std::size_t i = 0; i < n; ++i) order[i] = packed[i].at;
    return true;
}

void report_order_with(std::span<const Hit> hits, std::vector<std::uint32_t>& order, OrderSpace& space) {
    const std::size_t n = hits.size();
    order.resize(n);
    if (n < 2) {
        if (n == 1) order[0] = 0;
        return;
    }
    if (n >= 4096 && bucketed_order(hits, order, space)) return;
    auto& keys = space.keys;
    keys.resize(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = order_key(hits[i], static_cast<std::uint32_t>(i));
    std::sort(keys.begin(), keys.end(), [&](const OrderKey& x, const OrderKey& y) {
        if (x.hi != y.hi) return x.hi < y.hi;
        if (x.lo != y.lo) return x.lo < y.lo;
        return report_before(hits[x.at], hits[y.at]);
    });
    for (std::size_t i = 0; i < n; ++i) order[i] = keys[i].at;
}

}  // namespace

void report_order(std::span<const Hit> hits, std::vector<std::uint32_t>& order) {
    if (hits.size() < 4096) {
        // Small: the thread's own space, without a lock.
        thread_local OrderSpace space;
        return report_order_with(hits, order, space);
    }
    LentSpace space;
    report_order_with(hits, order, *space.space);
}

void put_groups_in_order(Grouped& grouped, Pool& pool, std::size_t from, const std::function<bool()>& enough) {
    const auto& start = grouped.rx_start;
    const std::size_t groups = start.empty() ? 0 : start.size() - 1;
    grouped.rx_in_order.resize(groups, 0);
    std::vector<std::size_t> which;
    for (std::size_t r = 0; r < groups; ++r)
        if (!grouped.rx_in_order[r] && start[r + 1] - start[r] > from) which.push_back(r);
    constexpr std::uint32_t place = (1u << Grouped::block_bits) - 1;
    // The largest first, so that the last tasks are short.
    std::sort(which.begin(), which.end(),
              [&](auto a, auto b) { return start[a + 1] - start[a] > start[b + 1] - start[b]; });
    pool.run(which.size(), [&](std::size_t i) {
        if (enough && enough()) return;
        const std::size_t b = start[which[i]], n = start[which[i] + 1] - b;
        LentSpace space;
        auto& hits = space->hits;
        hits.resize(n);
        for (std::size_t k = 0; k < n; ++k) hits[k] = grouped.hit(b + k);
        report_order_with(hits, space->order, *space.space);
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t at = grouped.index[b + k];
            grouped.blocks[at >> Grouped::block_bits][at & place] = hits[space->order[k]];
        }
        grouped.rx_in_order[which[i]] = 1;
    });
}

void put_in_order(std::span<Hit> hits) {
    if (hits.size() < 2) return;
    thread_local std::vector<std::uint32_t> order;
    thread_local std::vector<Hit> sorted;
    report_order(hits, order);
    sorted.resize(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) sorted[i] = hits[order[i]];
    std::copy(sorted.begin(), sorted.end(), hits.begin());
}

std::vector<std::uint32_t> receiver_ranks(const Site& site) {
    std::vector<std::uint32_t> order(site.rx.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](auto a, auto b) {
        const auto &x = site.rx[a], &y = site.rx[b];
        if (x.freq != y.freq) return x.freq < y.freq;
        if (x.name != y.name) return x.name < y.name;
        return a < b;
    });
    std::vector<std::uint32_t> rank(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = static_cast<std::uint32_t>(i);
    return rank;
}

bool report_before(const Hit& a, const Hit& b) {
    if (a.order != b.order) return a.order < b.order;
    const double da = std::abs(a.offset), db = std::abs(b.offset);
    if (da != db) return da < db;
    if (a.offset != b.offset) return a.offset < b.offset;
    if (a.terms != b.terms) return a.terms < b.terms;
    for (int i = 0; i < a.terms; ++i)
        if (a.tx[i] != b.tx[i]) return a.tx[i] < b.tx[i];
    for (int i = 0; i < a.terms; ++i)
        if (a.k[i] != b.k[i]) return a.k[i] < b.k[i];
    return false;
}

Grouped find_grouped(const Site& site, Orders orders, Pool& pool, std::size_t split_from, Form form) {
    return find_grouped(site, orders, pool, split_from, form, Narrow{});
}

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
    std::map<Key, List> lists;
    std::size_t bytes = 0;
    const List* find(const Key& k) const {
        const auto at = lists.find(k);
        return at == lists.end() ? nullptr : &at->second;
    }
    // Keeps the list when it fits: then it is here, and `list` empty.
    const List* keep(const Key& k, List& list) {
        const std::size_t size = list.size() * (sizeof(double) + sizeof(std::uint32_t) + sizeof(std::uint8_t));
        if (bytes + size > bound) return nullptr;
        bytes += size;
        return &(lists[k] = std::move(list));
    }
};

Grouped find_grouped(const Site& site, Orders orders, Pool& pool, std::size_t split_from, Form form,
                     const Narrow& narrow) {
    if (site.tx.size() > max_stations || site.rx.size() > max_stations)
        throw std::length_error("too many stations to search");
    Tables tables = make_tables(site);
    narrow_to(tables, orders, narrow.most, narrow.above);
    key_receivers(tables);
    tables.by_coefficient = form == Form::best ? coefficient_form_pays(tables, orders) : form == Form::by_coefficient;
    const Cut cut{pool, std::max<std::size_t>(split_from, 1)};
    mask_leads(tables, site, narrow, [&](std::size_t n, std::size_t work, const auto& f) { cut.run(n, work, f); });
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

namespace scan {

namespace {

// The receivers listed in `which` (in rank order), as a site of their own.
Site with_receivers(const Site& site, std::span<const std::uint32_t> which) {
    Site s;
    s.tx = site.tx;
    for (auto r : which) s.rx.push_back(site.rx[r]);
    return s;
}

// Hits of a site made by with_receivers, back to the whole site's receivers.
void to_site(Grouped& g, std::span<const std::uint32_t> which, Pool& pool) {
    pool.run(g.blocks.size(), [&](std::size_t b) {
        for (Hit& h : g.blocks[b]) h.rx = static_cast<std::uint16_t>(which[h.rx]);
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
                        h.rx = static_cast<std::uint16_t>(which[i]);
                        result[k].push_back(h);
                    }
                    need[k] -= std::min(need[k], e - b);
                }
                active = std::move(still);
                radius *= 16;
            }
        }
        Grouped g = pack(result);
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
        Grouped cut = pack(lists);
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
    const auto rank = receiver_ranks(site);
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
