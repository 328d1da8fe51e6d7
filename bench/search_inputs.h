// The texts of the search benchmarks, shared with the win32 runner so that
// both time the same work.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace searchbench {

inline constexpr size_t kText = 16u << 20;

// Words of lower-case letters and spaces, with the pattern only at the end.
inline const std::string& asciiText() {
    static const std::string text = [] {
        std::mt19937 rng(1);
        std::string t;
        t.reserve(kText + 64);
        while (t.size() < kText - 32) {
            const int word = 2 + int(rng() % 9);
            for (int i = 0; i < word; ++i) t.push_back(char('a' + rng() % 26));
            t.push_back(' ');
        }
        t += "needle in a haystack";
        return t;
    }();
    return text;
}
inline const char kPattern[] = "needle in a haystack";

// Path-like text: mostly ASCII with one double-byte character in five,
// drawn from forty common kana and kanji of which two (so, hyou) have 0x5C as
// their second byte; the one real separator is last, behind a 0x01 byte that
// the peer looks for (the same distance).
inline const std::string& sjisText() {
    static const std::string text = [] {
        static const char* const chars[] = {
            "\x82\xA0", "\x82\xA2", "\x82\xA4", "\x82\xA6", "\x82\xA8", "\x82\xA9", "\x82\xAB", "\x82\xAD",
            "\x82\xB5", "\x82\xB7", "\x82\xC8", "\x82\xC9", "\x82\xCC", "\x82\xE0", "\x82\xE9", "\x82\xF0",
            "\x83\x41", "\x83\x43", "\x83\x4E", "\x83\x58", "\x83\x5C", "\x83\x74", "\x83\x67", "\x83\x8B",
            "\x95\x5C", "\x93\xFA", "\x96\x7B", "\x8C\xEA", "\x8E\x9A", "\x8A\xBF", "\x95\xB6", "\x8F\x91",
            "\x90\x6C", "\x91\xE5", "\x92\x86", "\x8D\x91", "\x8E\x9E", "\x8A\xD4", "\x89\xEF", "\x8E\xD0"};
        std::mt19937 rng(2);
        std::string t;
        t.reserve(kText + 8);
        while (t.size() < kText - 4) {
            if (rng() % 5 == 0)
                t += chars[rng() % 40];
            else
                t.push_back(char('a' + rng() % 26));
        }
        t += "\x01\\";
        return t;
    }();
    return text;
}

}  // namespace searchbench
