// A small pool of worker threads for the scanner's data-parallel steps, and
// an ordered pipeline that formats on many threads while one thread writes.
#pragma once

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rf/big_alloc.h"

namespace rf {

class Pool {
public:
    // threads counts the caller; 0 means one per hardware thread.  Workers
    // start on the first run() that needs them, so a small site never pays
    // for them, or at start(), to have them ready by then.
    explicit Pool(unsigned threads = 0);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    unsigned size() const { return size_; }

    // Starts the workers in the background, if not yet started.
    void start();

    // Which of this pool's threads runs the calling code: 1 to size() - 1
    // for its workers, 0 for any other thread: the one that called run(),
    // or a worker of another pool (a task of a larger pool that runs a
    // search of its own on this one).  Each pool numbers its own threads,
    // so that state kept one for each of them is indexed within its size.
    unsigned worker() const;
    // The element of `per_thread` (one for each of the pool's threads)
    // that belongs to the calling thread.
    template <class PerThread>
    auto& mine(PerThread& per_thread) const {
        const unsigned w = worker();
        assert(w < per_thread.size());
        return per_thread[w];
    }

    // Calls f(i) for every i in [0, n) on the pool's threads, the caller
    // among them, and returns when all have returned.  The first exception
    // that a call throws is thrown again here.
    void run(std::size_t n, const std::function<void(std::size_t)>& f);

private:
    // One call of run(): the caller's, living on its stack until every
    // task is done and no worker holds it any more.
    struct Job {
        const std::function<void(std::size_t)>* f;
        std::size_t n;
        std::atomic<std::size_t> next{0}, done{0};
        unsigned holders = 0;  // workers inside it; guarded by m_
        std::exception_ptr error;
    };
    void work(Job& job);
    void loop(unsigned index);

    unsigned size_;
    std::thread starter_;
    std::vector<std::thread> workers_;  // written by starter_ alone
    bool started_ = false;
    std::mutex m_;
    std::condition_variable go_, done_;
    Job* job_ = nullptr;  // guarded by m_
    unsigned long generation_ = 0;
    bool stop_ = false;
};

// A piece of output text: a growing buffer whose new room is not filled.
using Text = BigVector<char>;

// Makes pieces 0..n-1 of an output with make(i, text) (text empty at the
// start) on the pool's threads and hands them to put(text) in order, on
// one of them: put is never called by two threads at once.  It holds at
// most one piece per thread and two more at a time.
void ordered_output(std::size_t n, Pool& pool, const std::function<void(std::size_t, Text&)>& make,
                    const std::function<void(std::string_view)>& put);

}  // namespace rf
