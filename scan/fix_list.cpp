// The fix list, greedily: the transmitter in the most hits still there goes
// (the first in input order of those tied), and the others lose the hits
// they had with it; one choice, made of the data that the exact count and
// the levelled report each have.
#include "scan/fix_list.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "rf/format.h"
#include "scan/self_hits.h"
#include "scan/summary.h"
#include "scan/summary_parts.h"

namespace scan {

namespace {

// Up to `lines` lines of the fix list of `hits` hits, made of `data`:
// in(t), the hits that t (not yet taken away) still takes part in;
// removed(n), what a line of n such hits takes away; exact(), whether the
// figures so far are exact; take_away(best, gone), the others' hits with
// best taken off.  A count that may overshoot (an estimate) is kept within
// the hits left.  Data::ends_when_none_left: no line once none are left.
template <class Data>
std::vector<FixLine> greedy_fix_list(Data& data, std::size_t transmitters, std::uint64_t hits, std::size_t lines) {
    std::vector<FixLine> out;
    std::vector<bool> gone(transmitters, false);
    std::uint64_t remaining = hits;
    auto done = [&] { return out.size() == lines || (Data::ends_when_none_left && remaining == 0); };
    while (!done()) {
        std::uint32_t best = 0;
        std::int64_t most = 0;
        for (std::uint32_t t = 0; t < transmitters; ++t) {
            if (gone[t]) continue;
            const std::int64_t n = data.in(t);
            if (n > most) most = n, best = t;
        }
        if (most == 0) break;
        const std::uint64_t removed = std::min(data.removed(most), remaining);  // an estimate may overshoot
        gone[best] = true;
        remaining -= removed;
        out.push_back({best, removed, remaining, data.exact()});
        if (done()) break;
        data.take_away(best, gone);
    }
    return out;
}

// The exact count's: each transmitter's share of the hits, less the
// left-out hits among them.
struct CountShares {
    static constexpr bool ends_when_none_left = true;
    std::vector<std::int64_t> part;
    LeftOutShares own;
    const TakeAway& take_others;
    std::int64_t in(std::uint32_t t) const { return part[t] - own.of(t, part[t]); }
    static std::uint64_t removed(std::int64_t n) { return std::uint64_t(n); }
    bool exact() const { return own.exact(); }
    void take_away(std::uint32_t best, const std::vector<bool>& gone) {
        take_others(best, gone, part);
        own.take_away(best);
    }
};

// The levelled report's: the hits above threshold kept in the threads'
// lists, each standing for `weight` hits.  Each step is one pass over the
// lists on the pool, the hits of the chosen one marked taken away, and
// each thread's losses added up after it.
class SampledHits {
public:
    static constexpr bool ends_when_none_left = false;
    SampledHits(const AboveLists& above, std::size_t transmitters, rf::Pool& pool)
        : weight_(above.weight), pool_(pool),
          change_(pool.size(), std::vector<std::int64_t>(transmitters, 0)), in_(transmitters, 0) {
        constexpr std::size_t piece_size = 1 << 16;
        for (auto* list : above.lists)
            for (std::size_t b = 0; b < list->size(); b += piece_size)
                pieces_.push_back({list->data() + b, list->data() + std::min(list->size(), b + piece_size)});
        pass(no_tx);
    }
    std::int64_t in(std::uint32_t t) const { return in_[t]; }
    std::uint64_t removed(std::int64_t n) const { return std::uint64_t(std::llround(double(n) * weight_)); }
    bool exact() const { return weight_ == 1; }
    void take_away(std::uint32_t best, const std::vector<bool>&) { pass(best); }

private:
    struct Piece {
        HitTx* b;
        HitTx* e;
    };
    // Each piece's hits: counted at first (best no_tx), then those of best
    // taken away, their other transmitters' counts lowered.
    void pass(std::uint32_t best) {
        pool_.run(pieces_.size(), [&](std::size_t p) {
            std::int64_t* d = pool_.mine(change_).data();
            for (auto* h = pieces_[p].b; h != pieces_[p].e; ++h) {
                auto& tx = *h;
                if (tx[0] == no_tx) continue;
                if (best == no_tx) {
                    for (std::uint32_t x : tx)
                        if (x != no_tx) ++d[x];
                } else if (tx[0] == best || tx[1] == best || tx[2] == best) {
                    for (std::uint32_t x : tx)
                        if (x != no_tx) --d[x];
                    tx[0] = no_tx;
                }
            }
        });
        for (auto& d : change_)
            for (std::size_t t = 0; t < in_.size(); ++t) in_[t] += std::exchange(d[t], 0);
    }

    float weight_;
    rf::Pool& pool_;
    std::vector<Piece> pieces_;
    std::vector<std::vector<std::int64_t>> change_;  // each thread's
    std::vector<std::int64_t> in_;                   // each one's kept hits not yet taken away
};

}  // namespace

std::vector<FixLine> sampled_fix_list(const AboveLists& above, std::size_t transmitters, std::size_t lines,
                                      rf::Pool& pool) {
    SampledHits data(above, transmitters, pool);
    return greedy_fix_list(data, transmitters, above.total, lines);
}

void count_fix_list(Summary& s, std::vector<std::int64_t> part, std::size_t lines, const LeftOut* left_out,
                    const TakeAway& take_away) {
    const std::size_t transmitters = part.size();
    LeftOutShares own(left_out, part);
    CountShares data{std::move(part), std::move(own), take_away};
    s.fix = greedy_fix_list(data, transmitters, s.hits - (left_out ? left_out->figures.hits : 0), lines);
}

std::string fix_list_text(const rf::Site& site, const std::vector<FixLine>& fix, int decimals,
                          const std::string& heading) {
    if (fix.empty()) return {};
    std::vector<std::vector<std::string>> rows;
    for (const FixLine& f : fix) {
        const auto& t = site.tx[f.tx];
        rows.push_back({rf::escaped(t.name), fixed_text(t.freq, decimals), std::to_string(f.removed) + " fewer",
                        std::to_string(f.remaining) + " left" + (f.exact ? "" : " (estimate)")});
    }
    return heading + "\n" + aligned(rows);
}

std::string fix_list_json(const rf::Site& site, const std::vector<FixLine>& fix, int decimals) {
    std::string out = "[";
    const char* sep = "";
    for (const FixLine& f : fix) {
        out += sep + std::string("{\"tx\":") + rf::json_string(site.tx[f.tx].name) +
               ",\"tx_freq\":" + fixed_text(site.tx[f.tx].freq, decimals) + ",\"removed\":" + std::to_string(f.removed) +
               ",\"remaining\":" + std::to_string(f.remaining) + ",\"exact\":" + (f.exact ? "true" : "false") + "}";
        sep = ",";
    }
    return out + "]";
}

}  // namespace scan
