// Inputs of the codec tests: the kinds of data a compressor meets.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace compresstest {

// Builds test data of a chosen kind and exact length. All randomness comes from one generator
// seeded by the caller, and the codec tests loop over kKinds to cover each kind, using name to
// label failures. A new kind therefore needs an entry in the enum, in name, in kKinds and in the
// switch of make.
enum class Kind { Text, Runs, Random, AllEqual, SmallAlphabet };

inline const char* name(Kind k) {
    switch (k) {
        case Kind::Text: return "text";
        case Kind::Runs: return "runs";
        case Kind::Random: return "random";
        case Kind::AllEqual: return "all-equal";
        case Kind::SmallAlphabet: return "small-alphabet";
    }
    return "?";
}

inline constexpr Kind kKinds[] = {Kind::Text, Kind::Runs, Kind::Random, Kind::AllEqual,
                                  Kind::SmallAlphabet};

// Text-like: words from a small vocabulary with spaces, punctuation and line
// breaks, so that strings repeat at many distances.
inline std::vector<uint8_t> make(Kind kind, size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    v.reserve(n);
    static const char* const words[] = {
        "the",   "of",   "and",   "stream", "code",    "dictionary", "byte",  "a",
        "ring",  "to",   "in",    "match",  "length",  "header",     "block", "sort",
        "data",  "is",   "with",  "for",    "encoder", "decoder",    "run",   "literal",
        "table", "tree", "value", "that",   "it",      "position",   "bits",  "window"};
    switch (kind) {
        case Kind::Text:
            while (v.size() < n) {
                const char* w = words[rng() % 32];
                // One draw in nine picks again from the first four words, which makes those more
                // frequent than the rest.
                if (rng() % 9 == 0) w = words[rng() % 4];
                // The length is tested at each byte, so the last word may be cut short to end at
                // exactly n.
                for (const char* c = w; *c && v.size() < n; ++c) v.push_back(uint8_t(*c));
                if (v.size() < n) v.push_back(rng() % 13 == 0 ? '\n' : rng() % 7 == 0 ? ',' : ' ');
            }
            break;
        case Kind::Runs:
            while (v.size() < n) {
                // Four times in five the byte is one of 0 to 3, so neighbouring runs often share a
                // value and merge; otherwise it can be any byte.
                const uint8_t b = uint8_t(rng() % 5 == 0 ? rng() : rng() % 4);
                // Mostly short runs of 1 to 6 bytes, with some of up to 300.
                size_t len = 1 + rng() % (rng() % 3 == 0 ? 300 : 6);
                while (len-- && v.size() < n) v.push_back(b);
            }
            break;
        case Kind::Random:
            while (v.size() < n) v.push_back(uint8_t(rng()));
            break;
        // Here the seed is the fill byte itself, cut to eight bits: 77 fills with 77, 300 with 44.
        case Kind::AllEqual: v.assign(n, uint8_t(seed)); break;
        case Kind::SmallAlphabet:
            while (v.size() < n) v.push_back(uint8_t('a' + rng() % 3));
            break;
    }
    return v;
}

inline std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace compresstest
