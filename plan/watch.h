// When the searches of one run end: each search's own deadline and the
// caller's stop, looked at wherever a search polls its clock, and the
// progress line once a second from whichever search polls then.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace plan {

using Clock = std::chrono::steady_clock;

class Watch {
public:
    // stop: polled until it says yes (empty: never); progress: given
    // "N s: M channels so far" about once a second from the first second
    // on, with "; proof: P% of first members, at most B" once a proof has
    // begun (empty: no line).  Both are called by one thread at a time.
    explicit Watch(std::function<bool()> stop = {}, std::function<void(const std::string&)> progress = {});

    // Whether a search whose time runs out at `deadline` ends now: past
    // it, or stop() has said so.  stop() and progress are called from here
    // at most once a millisecond, whichever thread polls.
    bool over(Clock::time_point deadline);

    // stop() has said so: the searches end as soon as they poll.
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

    // A set of n channels has been found (the progress line shows the most).
    void found(std::size_t n);
    // The exact search has gone through `done` of its first members, and a
    // better set has at most `bound` channels (the line shows both).
    void proof(long bound, double done);

private:
    void poll(Clock::time_point now);

    std::function<bool()> stop_;
    std::function<void(const std::string&)> progress_;
    const Clock::time_point start_ = Clock::now();
    std::atomic<Clock::rep> next_poll_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<std::size_t> found_{0};
    std::atomic<long> bound_{-1};
    std::atomic<double> done_{0};
    std::mutex m_;                       // one poll at a time
    Clock::time_point next_line_ = start_ + std::chrono::seconds(1);  // guarded by m_
};

// What a search polls: its own deadline and the run's watch, if any.
struct Limit {
    Clock::time_point deadline = Clock::time_point::max();
    Watch* watch = nullptr;

    bool reached() const { return watch ? watch->over(deadline) : Clock::now() > deadline; }
    // The same watch with a deadline no later than `d`.
    Limit sooner(Clock::time_point d) const { return {std::min(d, deadline), watch}; }
    void found(std::size_t n) const {
        if (watch) watch->found(n);
    }
    void proof(long bound, double done) const {
        if (watch) watch->proof(bound, done);
    }
};

}  // namespace plan
