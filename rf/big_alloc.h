// An allocator for the scanner's large tables and buffers: no zero-filling
// of what is about to be overwritten anyway, and blocks of a megabyte or
// more in whole huge pages.  On first touch a huge page costs one fault
// where small pages cost 512, and handing it back at exit is as cheap: the
// exit of a process holding 100 MB in small pages took 9 ms here, in huge
// pages 1 ms.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace rf {

// Large blocks handed back are kept for the next request of the same size,
// up to a bound of bytes in all, while some part of the program asks for
// it (Keeping): the batches of a streamed search ask for the same blocks
// again and again, and a fresh block costs the first touch of each of its
// pages, a fault and the kernel clearing it.  Elsewhere blocks are freed
// at once, so that the peak is what is in use.
class BlockCache {
public:
    // At most this many bytes kept (192 MiB unless set).
    static void set_bound(std::size_t bytes) {
        State& s = state();
        std::lock_guard lock(s.m);
        s.bound = bytes;
    }
    // Blocks are kept while one of these lives; the last to go frees them.
    struct Keeping {
        Keeping() {
            State& s = state();
            std::lock_guard lock(s.m);
            ++s.keeping;
        }
        ~Keeping() {
            bool last;
            {
                State& s = state();
                std::lock_guard lock(s.m);
                last = --s.keeping == 0;
            }
            if (last) release();
        }
        Keeping(const Keeping&) = delete;
        Keeping& operator=(const Keeping&) = delete;
    };
    static void* take(std::size_t bytes) {
        State& s = state();
        std::lock_guard lock(s.m);
        for (std::size_t i = 0; i < s.kept.size(); ++i)
            if (s.kept[i].second == bytes) {
                void* p = s.kept[i].first;
                s.kept[i] = s.kept.back();
                s.kept.pop_back();
                s.bytes -= bytes;
                return p;
            }
        return nullptr;
    }
    // The bytes kept now.
    static std::size_t kept() {
        State& s = state();
        std::lock_guard lock(s.m);
        return s.bytes;
    }
    // Frees every kept block: for a request that found no memory.
    static void release() {
        State& s = state();
        std::lock_guard lock(s.m);
        for (const auto& [p, bytes] : s.kept) std::free(p);
        s.kept.clear();
        s.bytes = 0;
    }
    // False when the cache is full: the caller frees the block.
    static bool keep(void* p, std::size_t bytes) {
        State& s = state();
        std::lock_guard lock(s.m);
        if (s.keeping == 0 || s.bytes + bytes > s.bound) return false;
        s.kept.emplace_back(p, bytes);
        s.bytes += bytes;
        return true;
    }

private:
    struct State {
        std::mutex m;
        std::vector<std::pair<void*, std::size_t>> kept;
        std::size_t bytes = 0;
        std::size_t bound = std::size_t{192} << 20;
        int keeping = 0;
    };
    static State& state() {
        static State s;
        return s;
    }
};

template <class T>
struct BigAlloc {
    using value_type = T;
    static constexpr std::size_t huge = std::size_t{2} << 20;  // bytes in a huge page
    static constexpr std::size_t least = huge / 2;              // smaller blocks: as usual

    BigAlloc() = default;
    template <class U>
    BigAlloc(const BigAlloc<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < least) return static_cast<T*>(::operator new(bytes));
        const std::size_t whole = (bytes + huge - 1) / huge * huge;
        if (void* kept = BlockCache::take(whole)) return static_cast<T*>(kept);
        void* p = std::aligned_alloc(huge, whole);
        if (!p) {
            BlockCache::release();
            p = std::aligned_alloc(huge, whole);
        }
        if (!p) throw std::bad_alloc();
        ::madvise(p, whole, MADV_HUGEPAGE);  // only advice: fine if refused
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < least)
            ::operator delete(p);
        else if (!BlockCache::keep(p, (bytes + huge - 1) / huge * huge))
            std::free(p);
    }
    // resize() default-initialises: for plain structs, that leaves them as they are.
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        if constexpr (sizeof...(A) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    template <class U>
    bool operator==(const BigAlloc<U>&) const { return true; }
};

template <class T>
using BigVector = std::vector<T, BigAlloc<T>>;

}  // namespace rf
