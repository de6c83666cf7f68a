// The run's watch: a poll reads the clock, and one thread in a millisecond
// goes on to ask the caller's stop and to write the progress line.
#include "plan/watch.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace plan {

namespace {
constexpr auto poll_every = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(1)).count();
}

Watch::Watch(std::function<bool()> stop, std::function<void(const std::string&)> progress)
    : stop_(std::move(stop)), progress_(std::move(progress)) {}

bool Watch::over(Clock::time_point deadline) {
    const auto now = Clock::now();
    const Clock::rep at = now.time_since_epoch().count();
    Clock::rep due = next_poll_.load(std::memory_order_relaxed);
    if ((stop_ || progress_) && at >= due && next_poll_.compare_exchange_strong(due, at + poll_every)) poll(now);
    return stopped() || now > deadline;
}

void Watch::poll(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(m_);
    if (stop_ && !stopped() && stop_()) stopped_.store(true, std::memory_order_relaxed);
    if (!progress_ || now < next_line_) return;
    next_line_ = now + std::chrono::seconds(1);
    char line[160];
    const std::size_t found = found_.load(std::memory_order_relaxed);
    int n = std::snprintf(line, sizeof line, "%.0f s: %zu channels so far",
                          std::chrono::duration<double>(now - start_).count(), found);
    // What is left to search may hold less than the best found.
    const long bound = std::max(bound_.load(std::memory_order_relaxed), static_cast<long>(found));
    if (bound_.load(std::memory_order_relaxed) >= 0)
        std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "; proof: %.0f%% of first members, at most %ld",
                      100 * done_.load(std::memory_order_relaxed), bound);
    progress_(line);
}

void Watch::proof(long bound, double done) {
    bound_.store(bound, std::memory_order_relaxed);
    done_.store(done, std::memory_order_relaxed);
}

void Watch::found(std::size_t n) {
    std::size_t seen = found_.load(std::memory_order_relaxed);
    while (n > seen && !found_.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}

}  // namespace plan
