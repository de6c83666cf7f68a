// The search for the largest set: local search for a good set early, then a
// branch and bound that can prove it the largest.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plan/problem.h"

namespace plan {

struct SearchOptions {
    double seconds = 3;
    // Instead of the time: rounds of local search in each of
    // repeat_streams streams, for the same set on any machine and threads.
    long iterations = -1;
    std::uint64_t seed = 1;
    unsigned threads = 0;  // 0: one per hardware thread
    bool prove = false;    // search to the end
    bool timed_proof = false;  // with prove: the proof too stops at `seconds`
    // Called about once a second with a line on the progress (not for
    // runs that end within the first second, nor for runs of rounds).
    std::function<void(const std::string&)> progress;
    // Polled wherever a search looks at its clock, by one thread at a
    // time: once it says yes, every search ends with what it has.  Empty:
    // never.
    std::function<bool()> stop;
};

// The local search streams of a run counted in rounds, each seeded from
// the seed and its number, shared out over the threads.
constexpr unsigned repeat_streams = 16;

struct PlanResult {
    std::vector<std::size_t> chosen;  // candidates, by group and frequency
    std::vector<int> group_of;        // the group of each chosen
    std::vector<Tick> freq;           // and its frequency
    std::vector<char> spare;          // a spare of its group, not a channel of the plan
    bool optimal = false;             // proved to have the most channels there are
    bool searched_out = false;        // the proof was attempted and ran to the end
    bool stopped = false;             // stop() ended a search: the best set so far, no proof
    bool proof_stopped = false;       // the proof asked for ran out of its time
    // A proof that did not end: a better set, if there is one, has at most
    // `bound` channels (spares included); `proof_done` is the share of the
    // exact search's first members searched through.
    long bound = -1;
    double proof_done = 0;
    std::string method;               // how the set was found
    std::string note;                 // why no proof was tried, when asked for
    double seconds = 0;
};

// The groups in the order they are served (Objective::order).
std::vector<int> group_priority(const Problem& p);

PlanResult search(const Problem& p, const SearchOptions& o);

// The most channels of group g that the search takes: its count and its
// spares, or all its candidates (Objective::cap).
long wanted(const Problem& p, int g);

}  // namespace plan
