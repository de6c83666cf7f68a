// The search's lists and how they are sorted: entries made of runs that
// each rise already, sorted by cutting the value range into pieces and
// buckets (RunSort), and how the work is cut over the threads (Cut).
// Within scan/ only: the search's files share it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "rf/big_alloc.h"
#include "rf/pool.h"
#include "scan/search.h"

namespace scan::search {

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

// Sorts the m entries of one bucket, made in `in`, into the list's arrays
// at v, id, mix: a counting sort on the value's place between the bucket's
// least and greatest (twice as many places as entries, so that few share
// one), the few that share a place sorted, and the result written out in
// order.
struct BucketSorter {
    std::vector<Entry> in, out;
    std::vector<std::uint32_t> count, place;

    void sort(double lo, double hi, double* v, std::uint32_t* id, std::uint8_t* mix);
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

}  // namespace scan::search
