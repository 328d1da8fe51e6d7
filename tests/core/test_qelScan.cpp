// The library's terminator scan against the plain walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/qelScan.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

size_t walk(const char* s, size_t limit) {
    size_t i = 0;
    while (i < limit && s[i] != 0) ++i;
    return i;
}

// Every start alignment within a 64-byte line, terminators and limits in
// front of, on and behind each block boundary, and no terminator at all.
TEST(Scan, TerminatorWithinAgreesWithTheWalk) {
    std::vector<char> area(512 + 64);
    std::mt19937 rng(7);
    for (char& c : area) c = char(1 + rng() % 255);
    for (size_t skew = 0; skew < 64; ++skew) {
        char* s = area.data() + skew;
        for (size_t zero : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(47), size_t(63),
                            size_t(64), size_t(65), size_t(127), size_t(200), size_t(511)}) {
            const char kept = s[zero];
            s[zero] = 0;
            for (size_t limit : {size_t(0), size_t(1), zero, zero + 1, zero + 2, size_t(16), size_t(64),
                                 size_t(100), size_t(512)}) {
                if (limit > 512) continue;
                ASSERT_EQ(qelkit::terminatorWithin(s, limit), walk(s, limit))
                    << "skew " << skew << " zero at " << zero << " limit " << limit;
            }
            s[zero] = kept;
        }
    }
    // No terminator anywhere in the limit.
    for (size_t skew = 0; skew < 16; ++skew)
        EXPECT_EQ(qelkit::terminatorWithin(area.data() + skew, 300), 300u) << "skew " << skew;
    EXPECT_EQ(qelkit::terminatorWithin(nullptr, 0), 0u);
}

// A string or a limit that ends right in front of a page that cannot be
// read: the scan must not touch that page, whatever the alignment.
TEST(Scan, TerminatorWithinStaysOutOfTheNextPage) {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    char* two = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(two, nullptr);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(two + page, page, PAGE_NOACCESS, &old));
#else
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* two = static_cast<char*>(map);
    ASSERT_EQ(mprotect(two + page, page, PROT_NONE), 0);
#endif
    std::memset(two, 'x', page);
    char* end = two + page;
    for (size_t length = 1; length <= 130; ++length) {
        // No terminator: the limit ends at the page.
        EXPECT_EQ(qelkit::terminatorWithin(end - length, length), length);
        // The terminator is the page's last byte.
        end[-1] = 0;
        EXPECT_EQ(qelkit::terminatorWithin(end - length, length + 1000), length - 1);
        end[-1] = 'x';
    }
#if defined(_WIN32)
    VirtualFree(two, 0, MEM_RELEASE);
#else
    munmap(two, 2 * page);
#endif
}

}  // namespace
