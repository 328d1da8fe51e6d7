// The general-purpose sort behind qelQuickSort.
//
// With the comparison behind a function pointer, every call of it costs more
// than the element moves around it, so the sort that does fewest comparisons
// wins: a merge sort (about n log2 n - n comparisons, against about
// 1.2 n log2 n for a quicksort). It merges back and forth between the array
// and one scratch array, so no merge copies its result back, and skips a
// merge whose halves are already in order. Records longer than
// kIndirectAbove bytes are sorted as an array of their addresses and then
// moved once into place, cycle by cycle. When the scratch memory cannot be
// had, an in-place introsort does the work, so the call always sorts.
#include <qelkit/qelalgo.h>
#include <qelkit/qelcore.h>

#include "core/qelHeap.h"

#include <cstring>

namespace {

constexpr uint32_t kIndirectAbove = 32;
constexpr size_t kInsertionRun = 8;
constexpr size_t kStackScratch = 1024;

// An element of N bytes (N = 0: the run-time size) moved with memcpy, which
// the compiler turns into plain loads and stores for the fixed sizes.
template <size_t N>
struct Mover {
    size_t size;
    size_t bytes() const { return N ? N : size; }
    void copy(uint8_t* dst, const uint8_t* src) const { std::memcpy(dst, src, N ? N : size); }
    void copyRun(uint8_t* dst, const uint8_t* src, size_t count) const {
        std::memmove(dst, src, count * bytes());
    }
};

struct Direct {
    QEL_SORT_COMPARE_FUNCTION compare;
    int32_t operator()(const uint8_t* a, const uint8_t* b) const { return compare(a, b); }
};

// Compares the records whose addresses the two elements hold.
struct Indirect {
    QEL_SORT_COMPARE_FUNCTION compare;
    int32_t operator()(const uint8_t* a, const uint8_t* b) const {
        const void *pa, *pb;
        std::memcpy(&pa, a, sizeof pa);
        std::memcpy(&pb, b, sizeof pb);
        return compare(pa, pb);
    }
};

template <size_t N, class Cmp>
class MergeSort {
public:
    MergeSort(size_t size, Cmp cmp) : m_{size}, cmp_(cmp), s_(m_.bytes()) {}

    // Sorts a[0, n) in place; t holds n elements of scratch.
    void inPlace(uint8_t* a, uint8_t* t, size_t n) const {
        if (n <= kInsertionRun) {
            insertion(a, n);
            return;
        }
        const size_t m = n / 2;
        into(a, t, m);
        into(a + m * s_, t + m * s_, n - m);
        merge(a, t, m, n);
    }

    // Sorts src[0, n) into dst[0, n), using src as scratch.
    void into(uint8_t* src, uint8_t* dst, size_t n) const {
        if (n <= kInsertionRun) {
            m_.copyRun(dst, src, n);
            insertion(dst, n);
            return;
        }
        const size_t m = n / 2;
        inPlace(src, dst, m);
        inPlace(src + m * s_, dst + m * s_, n - m);
        merge(dst, src, m, n);
    }

private:
    // Merges the sorted runs src[0, m) and src[m, n), n - m being m or m + 1,
    // into out, from both ends at once (the parity merge): the head takes the
    // n - m smallest elements and the tail the m greatest, so neither side
    // can run out of either run and no step needs a bound test. The two
    // chains do not wait for each other, and each step picks its element
    // with selects: the comparison's answer is as good as random, and a
    // branch on it would be mispredicted every other time. Ties go to the
    // left run at the head and to the right run at the tail, which keeps
    // equal elements in order. (A head step after the left run is used up
    // compares the right run's first element with itself, and takes it.)
    void merge(uint8_t* out, const uint8_t* src, size_t m, size_t n) const {
        const uint8_t* l = src;
        const uint8_t* r = src + m * s_;
        if (cmp_(r - s_, r) <= 0) {
            m_.copyRun(out, src, n);
            return;
        }
        const uint8_t* tl = r - s_;
        const uint8_t* tr = src + (n - 1) * s_;
        uint8_t* head = out;
        uint8_t* tail = out + (n - 1) * s_;
        if (n - m > m) {
            const bool left = cmp_(l, r) <= 0;
            m_.copy(head, left ? l : r);
            l += left ? s_ : 0;
            r += left ? 0 : s_;
            head += s_;
        }
        for (size_t step = 0; step < m; ++step) {
            const bool left = cmp_(l, r) <= 0;
            const bool right = cmp_(tl, tr) <= 0;
            m_.copy(head, left ? l : r);
            m_.copy(tail, right ? tr : tl);
            l += left ? s_ : 0;
            r += left ? 0 : s_;
            tr -= right ? s_ : 0;
            tl -= right ? 0 : s_;
            head += s_;
            tail -= s_;
        }
        // With a consistent order the head and the tail meet exactly, each
        // run split between them. A comparison that is not one (not
        // transitive, say, or answering at random) can make both take an
        // element or neither; then the merge is done again from the intact
        // runs, one bounded step at a time, so that no element is lost or
        // doubled whatever the comparison says.
        if (l != tl + s_ || r != tr + s_) boundedMerge(out, src, m, n);
    }

    void boundedMerge(uint8_t* out, const uint8_t* src, size_t m, size_t n) const {
        const uint8_t* l = src;
        const uint8_t* lEnd = src + m * s_;
        const uint8_t* r = lEnd;
        const uint8_t* rEnd = src + n * s_;
        while (l != lEnd && r != rEnd) {
            const bool left = cmp_(l, r) <= 0;
            m_.copy(out, left ? l : r);
            l += left ? s_ : 0;
            r += left ? 0 : s_;
            out += s_;
        }
        if (l != lEnd) m_.copyRun(out, l, size_t(lEnd - l) / s_);
        if (r != rEnd) m_.copyRun(out, r, size_t(rEnd - r) / s_);
    }

    // Binary insertion: the fewest comparisons for short runs. Stable, like
    // the merges, so equal elements keep their order throughout.
    void insertion(uint8_t* a, size_t n) const {
        alignas(16) uint8_t held[kIndirectAbove];
        for (size_t i = 1; i < n; ++i) {
            uint8_t* e = a + i * s_;
            // The first place whose element compares greater than e, found
            // with selects rather than branches on the comparison.
            size_t lo = 0, len = i;
            while (len > 0) {
                const size_t half = len / 2;
                const bool right = cmp_(a + (lo + half) * s_, e) <= 0;
                lo = right ? lo + half + 1 : lo;
                len = right ? len - half - 1 : half;
            }
            if (lo == i) continue;
            m_.copy(held, e);
            // A few elements at most: moved one by one where their size is
            // fixed, rather than through a call.
            if constexpr (N != 0) {
                for (uint8_t* p = e; p != a + lo * s_; p -= s_) m_.copy(p, p - s_);
            } else {
                m_.copyRun(a + (lo + 1) * s_, a + lo * s_, i - lo);
            }
            m_.copy(a + lo * s_, held);
        }
    }

    Mover<N> m_;
    Cmp cmp_;
    size_t s_;
};

// ---- the in-place fallback

class InPlaceSort {
public:
    InPlaceSort(size_t size, QEL_SORT_COMPARE_FUNCTION cmp) : s_(size), cmp_(cmp) {}

    void sort(uint8_t* a, size_t n) const {
        size_t depth = 0;
        for (size_t m = n; m > 1; m >>= 1) depth += 2;
        introsort(a, n, depth);
    }

private:
    uint8_t* at(uint8_t* a, size_t i) const { return a + i * s_; }
    void exchange(uint8_t* a, uint8_t* b, size_t size) const {
        qelSwap(a, b, static_cast<uint32_t>(size));
    }

    void introsort(uint8_t* a, size_t n, size_t depth) const {
        while (n > 16) {
            if (depth == 0) {
                heapsort(a, n);
                return;
            }
            --depth;
            // Median of three to the front, then a partition whose scans stop
            // at the bounds, so that no comparison can lead them off the array.
            const size_t mid = n / 2;
            if (cmp_(at(a, mid), at(a, 0)) < 0) exchange(at(a, mid), at(a, 0), s_);
            if (cmp_(at(a, n - 1), at(a, mid)) < 0) {
                exchange(at(a, n - 1), at(a, mid), s_);
                if (cmp_(at(a, mid), at(a, 0)) < 0) exchange(at(a, mid), at(a, 0), s_);
            }
            exchange(at(a, 0), at(a, mid), s_);
            size_t i = 1, j = n - 1;
            for (;;) {
                while (i <= j && cmp_(at(a, i), a) < 0) ++i;
                while (j >= i && cmp_(a, at(a, j)) < 0) --j;
                if (i >= j) break;
                exchange(at(a, i), at(a, j), s_);
                ++i;
                --j;
            }
            exchange(a, at(a, j), s_);
            // Recurse into the smaller side, loop on the larger.
            const size_t left = j, right = n - j - 1;
            if (left < right) {
                introsort(a, left, depth);
                a = at(a, j + 1);
                n = right;
            } else {
                introsort(at(a, j + 1), right, depth);
                n = left;
            }
        }
        for (size_t i = 1; i < n; ++i)
            for (size_t k = i; k > 0 && cmp_(at(a, k - 1), at(a, k)) > 0; --k)
                exchange(at(a, k - 1), at(a, k), s_);
    }

    void sift(uint8_t* a, size_t root, size_t n) const {
        for (;;) {
            size_t child = 2 * root + 1;
            if (child >= n) return;
            if (child + 1 < n && cmp_(at(a, child), at(a, child + 1)) < 0) ++child;
            if (cmp_(at(a, root), at(a, child)) >= 0) return;
            exchange(at(a, root), at(a, child), s_);
            root = child;
        }
    }

    void heapsort(uint8_t* a, size_t n) const {
        for (size_t i = n / 2; i-- > 0;) sift(a, i, n);
        for (size_t end = n; end-- > 1;) {
            exchange(a, at(a, end), s_);
            sift(a, 0, end);
        }
    }

    size_t s_;
    QEL_SORT_COMPARE_FUNCTION cmp_;
};

template <size_t N, class Cmp>
void mergeSort(uint8_t* a, uint8_t* scratch, size_t n, size_t size, Cmp cmp) {
    MergeSort<N, Cmp>(size, cmp).inPlace(a, scratch, n);
}

void sortDirect(uint8_t* a, uint8_t* scratch, size_t n, uint32_t size,
                QEL_SORT_COMPARE_FUNCTION compare) {
    const Direct cmp{compare};
    switch (size) {
        case 4: mergeSort<4>(a, scratch, n, size, cmp); break;
        case 8: mergeSort<8>(a, scratch, n, size, cmp); break;
        case 16: mergeSort<16>(a, scratch, n, size, cmp); break;
        default: mergeSort<0>(a, scratch, n, size, cmp); break;
    }
}

// Sorts the addresses, then moves every record once: each cycle of the
// permutation goes through one parked record.
void sortIndirect(uint8_t* a, uint8_t** addresses, uint8_t* parked, size_t n, uint32_t size,
                  QEL_SORT_COMPARE_FUNCTION compare) {
    for (size_t i = 0; i < n; ++i) addresses[i] = a + i * size;
    mergeSort<sizeof(void*)>(reinterpret_cast<uint8_t*>(addresses),
                             reinterpret_cast<uint8_t*>(addresses + n), n, sizeof(void*),
                             Indirect{compare});
    for (size_t i = 0; i < n; ++i) {
        uint8_t* home = a + i * size;
        if (addresses[i] == home) continue;
        std::memcpy(parked, home, size);
        size_t j = i;
        for (;;) {
            uint8_t* from = addresses[j];
            uint8_t* place = a + j * size;
            addresses[j] = place;
            const size_t k = size_t(from - a) / size;
            if (k == i) {
                std::memcpy(place, parked, size);
                break;
            }
            std::memcpy(place, from, size);
            j = k;
        }
    }
}

}  // namespace

extern "C" void QELAPI qelQuickSort(void* base, uint32_t n, uint32_t elementSize,
                                    QEL_SORT_COMPARE_FUNCTION compare) {
    if (n < 2 || elementSize == 0) return;
    uint8_t* a = static_cast<uint8_t*>(base);
    const bool indirect = elementSize > kIndirectAbove;
    // Scratch: a second array of the elements, or two arrays of addresses and
    // one parked record.
    const uint64_t need = indirect ? uint64_t(n) * 2 * sizeof(void*) + elementSize
                                   : uint64_t(n) * elementSize;
    alignas(16) uint8_t local[kStackScratch];
    uint8_t* scratch = nullptr;
    if (need <= sizeof local)
        scratch = local;
    else if (need <= SIZE_MAX / 2)
        scratch = static_cast<uint8_t*>(qelkit::heapMalloc(size_t(need)));
    if (scratch == nullptr) {
        InPlaceSort(elementSize, compare).sort(a, n);
        return;
    }
    if (indirect) {
        auto** addresses = reinterpret_cast<uint8_t**>(scratch);
        sortIndirect(a, addresses, scratch + size_t(n) * 2 * sizeof(void*), n, elementSize,
                     compare);
    } else {
        sortDirect(a, scratch, n, elementSize, compare);
    }
    if (scratch != local) qelkit::heapFree(scratch);
}
