// An allocator for the search's large tables: no zero-filling of what is
// about to be overwritten anyway, and big blocks in huge pages, which
// saves most of the page faults of touching them the first time.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace scan {

template <class T>
struct BigAlloc {
    using value_type = T;
    static constexpr std::size_t huge = std::size_t{2} << 20;  // bytes in a huge page

    BigAlloc() = default;
    template <class U>
    BigAlloc(const BigAlloc<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < 2 * huge) return static_cast<T*>(::operator new(bytes));
        void* p = std::aligned_alloc(huge, (bytes + huge - 1) / huge * huge);
        if (!p) throw std::bad_alloc();
        ::madvise(p, bytes, MADV_HUGEPAGE);  // only advice: fine if refused
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) < 2 * huge)
            ::operator delete(p);
        else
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

}  // namespace scan
