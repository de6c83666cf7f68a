// The thread pool's numbering of its threads: each pool numbers its own,
// whichever pool's task calls it.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "rf/pool.h"

namespace {

// Tasks of an outer pool each run a pool of their own, of one thread (run
// inline) or three: every index a pool gives is below its size, the
// threads of one pool never share an index, and a thread that is not the
// pool's own is 0 to it.
TEST(Pool, EachPoolNumbersItsOwnThreads) {
    rf::Pool outer(6);
    std::atomic<unsigned> past_size{0}, shared{0};
    outer.run(24, [&](std::size_t task) {
        const unsigned mine = outer.worker();
        past_size += mine >= outer.size();
        rf::Pool inner(task % 2 ? 3 : 1);
        std::mutex m;
        std::set<std::thread::id> seen[3];
        inner.run(40, [&](std::size_t) {
            const unsigned w = inner.worker();
            past_size += w >= inner.size();
            // The caller is outer's thread `mine`; inner's workers are none of outer's.
            past_size += outer.worker() != (w == 0 ? mine : 0);
            if (w < 3) {
                std::lock_guard lock(m);
                seen[w].insert(std::this_thread::get_id());
            }
            std::this_thread::yield();
        });
        for (const auto& ids : seen) shared += ids.size() > 1;
    });
    EXPECT_EQ(past_size, 0u);
    EXPECT_EQ(shared, 0u);
    unsigned elsewhere = 1;
    std::thread([&] { elsewhere = outer.worker(); }).join();
    EXPECT_EQ(elsewhere, 0u);
}

}  // namespace
