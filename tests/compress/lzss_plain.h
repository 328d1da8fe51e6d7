// The LZSS encoder written plainly: the trees walked a byte at a time, as the
// format describes them. The tests take it as the oracle of the library's
// encoder and the benchmarks as its yardstick, so both use this one copy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace compresstest {

// Compresses a buffer into groups of one flag byte and eight codes, each a literal or a position
// and length in a 4096-byte ring. The strings in the ring hang in binary search trees, one per
// first byte. encode slides the window a byte at a time: remove drops the string about to be
// overwritten, and insert adds the new one, leaving the longest match it met in matchPosition_ and
// matchLength_ for the next code.
class PlainLzssEncoder {
public:
    std::vector<uint8_t> encode(const std::vector<uint8_t>& src) {
        for (int i = N + 1; i <= N + 256; ++i) larger_[i] = N;
        for (int i = 0; i < N; ++i) parent_[i] = N;
        std::fill(std::begin(ring_), std::end(ring_), 0);
        std::vector<uint8_t> out;
        // The worst case is all literals, nine bytes out for eight in, plus room for a partial
        // last group.
        out.reserve(src.size() / 8 * 9 + 9);
        size_t taken = 0;
        int s = 0, r = N - F, len = 0;
        while (len < F && taken < src.size()) ring_[r + len++] = src[taken++];
        if (len == 0) return out;
        for (int i = 1; i <= F; ++i) insert(r - i);
        // This insertion comes last because the first code uses the match it leaves behind.
        insert(r);
        uint8_t group[17] = {0};
        int size = 1, mask = 1;
        do {
            // Near the end of the input a match can run on into ring bytes past the lookahead, so
            // it is cut to the len bytes that are left.
            if (matchLength_ > len) matchLength_ = len;
            if (matchLength_ <= 2) {
                matchLength_ = 1;
                group[0] |= uint8_t(mask);
                group[size++] = ring_[r];
            } else {
                group[size++] = uint8_t(matchPosition_);
                // Position ABC (hex) with length 5 is written as BC, then A2: the top four
                // position bits above length minus 3.
                group[size++] = uint8_t(((matchPosition_ >> 4) & 0xF0) | (matchLength_ - 3));
            }
            if ((mask <<= 1) == 0x100) {
                out.insert(out.end(), group, group + size);
                group[0] = 0;
                size = mask = 1;
            }
            // Kept apart because each insert below overwrites matchLength_.
            const int last = matchLength_;
            int i = 0;
            for (; i < last && taken < src.size(); ++i) {
                remove(s);
                ring_[s] = src[taken++];
                // The first 15 bytes are repeated after the ring's end, so insert can compare 16
                // bytes from any position without wrapping.
                if (s < F - 1) ring_[s + N] = ring_[s];
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                insert(r);
            }
            for (; i < last; ++i) {
                remove(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len) insert(r);
            }
        } while (len > 0);
        if (size > 1) out.insert(out.end(), group, group + size);
        return out;
    }

private:
    static constexpr int N = 4096, F = 16;
    void insert(int r) {
        // Starting with cmp at 1 takes the larger_ link of the root; smaller_ has no slots for
        // roots.
        int cmp = 1, p = N + 1 + ring_[r];
        smaller_[r] = larger_[r] = N;
        matchLength_ = 0;
        for (;;) {
            int* link = cmp >= 0 ? &larger_[p] : &smaller_[p];
            if (*link == N) {
                *link = r;
                parent_[r] = p;
                return;
            }
            p = *link;
            int i = 1;
            for (; i < F; ++i)
                if ((cmp = ring_[r + i] - ring_[p + i]) != 0) break;
            if (i > matchLength_) {
                matchPosition_ = p;
                if ((matchLength_ = i) >= F) break;
            }
        }
        // All 16 bytes are equal, so r takes over the links of p and p leaves the tree. Keeping
        // the newer position means it stays in the window longer.
        parent_[r] = parent_[p];
        smaller_[r] = smaller_[p];
        larger_[r] = larger_[p];
        parent_[smaller_[p]] = r;
        parent_[larger_[p]] = r;
        (larger_[parent_[p]] == p ? larger_ : smaller_)[parent_[p]] = r;
        parent_[p] = N;
    }
    void remove(int p) {
        if (parent_[p] == N) return;
        int q;
        if (larger_[p] == N) {
            q = smaller_[p];
        } else if (smaller_[p] == N) {
            q = larger_[p];
        } else {
            // With two children, p is replaced by the largest string below it in order: the
            // rightmost node of its smaller subtree.
            q = smaller_[p];
            if (larger_[q] != N) {
                do q = larger_[q];
                while (larger_[q] != N);
                larger_[parent_[q]] = smaller_[q];
                parent_[smaller_[q]] = parent_[q];
                smaller_[q] = smaller_[p];
                parent_[smaller_[p]] = q;
            }
            larger_[q] = larger_[p];
            parent_[larger_[p]] = q;
        }
        parent_[q] = parent_[p];
        (larger_[parent_[p]] == p ? larger_ : smaller_)[parent_[p]] = q;
        parent_[p] = N;
    }
    // Index N means no node, and larger_ also holds the 256 roots at N + 1 to N + 256.
    int parent_[N + 1], smaller_[N + 1], larger_[N + 257];
    int matchPosition_ = 0, matchLength_ = 0;
    uint8_t ring_[N + F - 1];
};

}  // namespace compresstest
