// Test helpers for the stream ciphers: the keystream of a fresh record byte by
// byte, and the same keystream through the in-place XOR in pieces.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace qeltest {

// Piece sizes for split tests: the fixed mix around the block edges, then
// random sizes, until total bytes are covered.
inline std::vector<uint32_t> keystreamPieces(size_t total, uint32_t seed) {
    static const uint32_t fixed[] = {1, 63, 64, 65, 128, 129, 1, 64, 1, 129, 63, 65, 128, 0, 2, 62};
    std::vector<uint32_t> pieces;
    size_t done = 0;
    for (uint32_t p : fixed) {
        if (done + p > total) break;
        pieces.push_back(p);
        done += p;
    }
    std::mt19937 gen(seed);
    while (done < total) {
        uint32_t p = gen() % 300;
        if (p > total - done) p = static_cast<uint32_t>(total - done);
        pieces.push_back(p);
        done += p;
    }
    return pieces;
}

// n bytes from process(record), one call each.
template <class Record, class Process>
std::vector<uint8_t> bytesOneByOne(Record* r, size_t n, Process process) {
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = process(r);
    return out;
}

// n zero bytes XORed in the given pieces.
template <class Record, class Xor>
std::vector<uint8_t> bytesInPieces(Record* r, const std::vector<uint32_t>& pieces, Xor xorInPlace) {
    size_t n = 0;
    for (uint32_t p : pieces) n += p;
    std::vector<uint8_t> out(n);
    size_t at = 0;
    for (uint32_t p : pieces) {
        xorInPlace(r, out.data() + at, p);
        at += p;
    }
    return out;
}

}  // namespace qeltest
