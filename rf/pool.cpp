// The worker pool and the ordered output pipeline.
#include "rf/pool.h"

#include <algorithm>
#include <utility>

namespace rf {

namespace {
// Set on a pool's worker threads for their lives: the pool and the index.
thread_local const Pool* current_pool = nullptr;
thread_local unsigned current_worker = 0;
}  // namespace

unsigned Pool::worker() const { return current_pool == this ? current_worker : 0; }

Pool::Pool(unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    size_ = threads;
}

Pool::~Pool() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    go_.notify_all();
    if (starter_.joinable()) starter_.join();
    for (auto& t : workers_) t.join();
}

// The workers are started by a thread of their own, so that the caller
// goes on at once (starting fourteen threads takes about a millisecond);
// each joins the job that is current when it is up.  A thread that cannot
// be had (no memory left for its stack) is done without: the caller, and
// whichever workers did start, do every task.
void Pool::start() {
    if (started_ || size_ == 1) return;
    started_ = true;
    try {
        starter_ = std::thread([this] {
            for (unsigned i = 1; i < size_; ++i) {
                try {
                    workers_.emplace_back([this, i] { loop(i); });
                } catch (...) {
                    return;
                }
            }
        });
    } catch (...) {
    }
}

void Pool::work(Job& job) {
    for (std::size_t i; (i = job.next.fetch_add(1)) < job.n;) {
        try {
            (*job.f)(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_);
            if (!job.error) job.error = std::current_exception();
        }
        if (job.done.fetch_add(1) + 1 == job.n) {
            std::lock_guard<std::mutex> lock(m_);
            done_.notify_all();
        }
    }
}

// A worker takes part in the job that is current when it wakes; one that
// wakes late finds the job finished and sleeps again, and the caller never
// waits for it.
void Pool::loop(unsigned index) {
    current_pool = this;
    current_worker = index;
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        go_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        Job* job = job_;
        if (!job) continue;
        ++job->holders;
        lock.unlock();
        work(*job);
        lock.lock();
        if (--job->holders == 0) done_.notify_all();
    }
}

void Pool::run(std::size_t n, const std::function<void(std::size_t)>& f) {
    if (n == 0) return;
    if (n == 1 || size_ == 1) {
        for (std::size_t i = 0; i < n; ++i) f(i);
        return;
    }
    start();
    Job job;
    job.f = &f;
    job.n = n;
    {
        std::lock_guard<std::mutex> lock(m_);
        job_ = &job;
        ++generation_;
    }
    go_.notify_all();
    work(job);
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return job.done == n && job.holders == 0; });
    job_ = nullptr;
    if (job.error) std::rethrow_exception(job.error);
}

void ordered_output(std::size_t n, Pool& pool, const std::function<void(std::size_t, Text&)>& make,
                    const std::function<void(std::string_view)>& put) {
    // One thread writes, the others of the pool make the pieces.
    const std::size_t makers = std::min<std::size_t>(pool.size() - 1, n);
    if (makers <= 1) {
        Text text;
        for (std::size_t i = 0; i < n; ++i) {
            text.clear();
            make(i, text);
            put(std::string_view(text.data(), text.size()));
        }
        return;
    }
    // Piece i lives in slot i % slots.size() from when a maker takes it until
    // the writer has put it; a maker waits while its slot is still taken.
    struct Slot {
        Text text;
        std::size_t piece = 0;
        bool ready = false;
    };
    std::vector<Slot> slots(makers + 2);
    // A thread is woken only when it waits for what has just happened: a
    // wake-up for every piece, of every thread, cost about as much as the
    // writing itself on a site of a few hundred stations.
    std::mutex m;
    std::condition_variable piece_ready, slot_free;
    std::size_t next = 0, written = 0, makers_waiting = 0;
    bool writer_waiting = false, failed = false;
    std::exception_ptr error;
    auto fail = [&] {
        std::lock_guard<std::mutex> lock(m);
        if (!error) error = std::current_exception();
        failed = true;
        piece_ready.notify_all();
        slot_free.notify_all();
    };
    auto maker = [&] {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock<std::mutex> lock(m);
                ++makers_waiting;
                slot_free.wait(lock, [&] { return failed || next >= n || next < written + slots.size(); });
                --makers_waiting;
                if (failed || next >= n) return;
                i = next++;
            }
            Slot& s = slots[i % slots.size()];
            try {
                s.text.clear();
                make(i, s.text);
            } catch (...) {
                return fail();
            }
            std::lock_guard<std::mutex> lock(m);
            s.piece = i;
            s.ready = true;
            if (writer_waiting && i == written) piece_ready.notify_one();
        }
    };
    auto writer = [&] {
        try {
            while (written < n) {
                Slot& s = slots[written % slots.size()];
                bool own = false;
                {
                    std::unique_lock<std::mutex> lock(m);
                    // A piece that no maker has taken yet the writer makes
                    // itself: the makers may be fewer than asked for, or
                    // none, if their threads could not be started.
                    if (!failed && next == written) {
                        own = true;
                        ++next;
                    } else {
                        writer_waiting = true;
                        piece_ready.wait(lock, [&] { return failed || (s.ready && s.piece == written); });
                        writer_waiting = false;
                        if (failed) return;
                    }
                }
                if (own) {
                    s.text.clear();
                    make(written, s.text);
                }
                put(std::string_view(s.text.data(), s.text.size()));
                std::lock_guard<std::mutex> lock(m);
                s.ready = false;
                ++written;
                // The last piece written: every maker still waiting may leave.
                if (written == n)
                    slot_free.notify_all();
                else if (makers_waiting > 0)
                    slot_free.notify_one();
            }
        } catch (...) {
            fail();
        }
    };
    // Tasks are taken in order, so the writer's (0) is running before any
    // maker can wait for it.
    pool.run(makers + 1, [&](std::size_t task) { task == 0 ? writer() : maker(); });
    if (error) std::rethrow_exception(error);
}

}  // namespace rf
