// The library's terminator scan and equality test against the plain loops.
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

// Every length up to a few blocks, both areas at every alignment, with one
// byte changed at each place (first, last, inside, at block edges) or none.
TEST(Scan, BytesEqualAgreesWithTheLoop) {
    std::vector<uint8_t> x(200 + 16), y(200 + 16);
    std::mt19937 rng(9);
    for (size_t k = 0; k < x.size(); ++k) x[k] = y[k] = uint8_t(rng());
    for (size_t skewA : {size_t(0), size_t(1), size_t(7), size_t(15)})
        for (size_t skewB : {size_t(0), size_t(3), size_t(8)})
            for (size_t n = 0; n <= 200; ++n) {
                const uint8_t* a = x.data() + skewA;
                uint8_t* b = y.data() + skewB;
                // The same bytes at both places first.
                std::memcpy(b, a, n);
                ASSERT_TRUE(qelkit::bytesEqual(a, b, n)) << n;
                for (size_t at = 0; at < n; ++at) {
                    b[at] ^= 0x40;
                    ASSERT_FALSE(qelkit::bytesEqual(a, b, n)) << "n " << n << " changed at " << at;
                    // A difference behind the compared bytes does not count.
                    ASSERT_TRUE(qelkit::bytesEqual(a, b, at)) << "n " << at;
                    b[at] ^= 0x40;
                }
            }
    EXPECT_TRUE(qelkit::bytesEqual(nullptr, nullptr, 0));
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
