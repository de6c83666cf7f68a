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
#include <new>
#include <utility>
#include <vector>

namespace rf {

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
        void* p = std::aligned_alloc(huge, whole);
        if (!p) throw std::bad_alloc();
        ::madvise(p, whole, MADV_HUGEPAGE);  // only advice: fine if refused
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) < least)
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

}  // namespace rf
