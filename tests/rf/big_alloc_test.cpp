// The large blocks' allocator: blocks handed back come back for the next
// request of their size, within the cache's bound and while a part of the
// program keeps them, and not otherwise.
#include <gtest/gtest.h>

#include "rf/big_alloc.h"

namespace {

TEST(BigAlloc, LargeBlocksAreKeptForTheNextOfTheirSizeWithinTheBound) {
    rf::BigAlloc<char> alloc;
    constexpr std::size_t mib = std::size_t{1} << 20;
    // Not kept outside a Keeping scope, and freed when the last one ends.
    alloc.deallocate(alloc.allocate(3 * mib), 3 * mib);
    EXPECT_EQ(rf::BlockCache::kept(), 0u);
    {
        const rf::BlockCache::Keeping keeping;
        alloc.deallocate(alloc.allocate(3 * mib), 3 * mib);
        EXPECT_EQ(rf::BlockCache::kept(), 4 * mib);
    }
    EXPECT_EQ(rf::BlockCache::kept(), 0u);
    const rf::BlockCache::Keeping keeping;
    char* a = alloc.allocate(3 * mib);  // four MiB in huge pages
    a[0] = 1;
    alloc.deallocate(a, 3 * mib);
    EXPECT_EQ(alloc.allocate(4 * mib - 1), a) << "the same whole size: the kept block";
    char* b = alloc.allocate(3 * mib);
    EXPECT_NE(b, a);
    alloc.deallocate(b, 3 * mib);
    char* c = alloc.allocate(7 * mib);  // another size: not the kept one
    EXPECT_NE(c, b);
    alloc.deallocate(c, 7 * mib);
    alloc.deallocate(a, 4 * mib - 1);
    // A bound of six MiB keeps one block of four, not a second: what is
    // kept is one of the two, and asking for it empties the cache.
    rf::BlockCache::release();
    rf::BlockCache::set_bound(6 * mib);
    char* d = alloc.allocate(4 * mib);
    char* e = alloc.allocate(4 * mib);
    alloc.deallocate(d, 4 * mib);
    alloc.deallocate(e, 4 * mib);
    char* again = alloc.allocate(4 * mib);
    EXPECT_TRUE(again == d || again == e);
    alloc.deallocate(again, 4 * mib);
    rf::BlockCache::set_bound(std::size_t{192} << 20);
    rf::BlockCache::release();
}

}  // namespace
