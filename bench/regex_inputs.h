// The texts and patterns of the regular-expression benchmarks, shared with
// the win32 runner so that both time the same work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace regexbench {

// Lowercase words and spaces, as bytes; with spread, "needle" and digits
// every 64 KiB (and "needle" without digits in between, a near miss).
inline std::string proseBytes(size_t characters, bool spread) {
    std::string bytes(characters, ' ');
    // A fixed seed and unsigned arithmetic that wraps modulo 2^32 give the same text on each call
    // with the same arguments.
    uint32_t x = 12345;
    for (size_t i = 0; i < characters; ++i) {
        x = x * 1103515245u + 12345u;
        // The upper half of the state is used because the low bits of such a generator repeat
        // after short periods. Values 0 to 25 become letters and 26 a space, so about one
        // character in 27 is a space.
        const uint32_t r = (x >> 16) % 27;
        bytes[i] = r == 26 ? ' ' : char('a' + r);
    }
    // The margin of 16 leaves room for the longer piece, 12 characters, so the loop below never
    // writes past the end. A text of 4,112 characters or fewer gets no piece at all.
    for (size_t at = 4096; at + 16 < characters; at += 8192) {
        // Every eighth slot is a hit: the first is at 4096 + 7 * 8192 = 61,440, the next at
        // 126,976. Without spread these slots too get the plain word, so the text then has near
        // misses only.
        const bool hit = spread && (at / 8192) % 8 == 7;
        const char* piece = hit ? " needle4711 " : " needle ";
        // Overwrites characters in place, so the text keeps the requested length.
        for (size_t k = 0; piece[k]; ++k) bytes[at + k] = piece[k];
    }
    return bytes;
}

// Widens one char to one 16-bit unit, which is right for ASCII only; UTF-8 text would come out as
// separate bytes, not as characters.
inline void appendAscii(std::u16string& out, const char* s) {
    for (; *s; ++s) out.push_back(char16_t(*s));
}

// Sentences of common words (many ending in -ing), names, numbers, dates,
// street addresses and mail addresses, now and then a Japanese sentence and,
// rarely, the word "needle". No word holds "zqx". Deterministic; 32 Mi
// 16-bit units.
inline const std::vector<uint16_t>& everydayText() {
    // Built on the first call and then shared, so callers should fetch it before their timing
    // starts. The result takes 64 MiB.
    static const std::vector<uint16_t> wide = [] {
        // Entries must begin with a lowercase ASCII letter, because the first word of a sentence
        // is capitalised by arithmetic below. Adding or removing one changes the text generated
        // from there on, and with it the work being timed.
        static const char* const words[] = {
            "the", "of", "and", "a", "to", "in", "is", "was", "that", "he", "it", "with", "as",
            "his", "on", "be", "at", "by", "had", "not", "but", "from", "or", "have", "an", "they",
            "which", "one", "you", "were", "her", "all", "she", "there", "would", "their", "we",
            "him", "been", "has", "when", "who", "will", "more", "no", "if", "out", "so", "said",
            "what", "up", "its", "about", "into", "than", "them", "can", "only", "other", "new",
            "some", "could", "time", "these", "two", "may", "then", "do", "first", "any", "my",
            "now", "such", "like", "our", "over", "man", "me", "even", "most", "made", "after",
            "also", "did", "many", "before", "must", "through", "back", "years", "where", "much",
            "your", "way", "well", "down", "should", "because", "each", "just", "those", "people",
            "how", "too", "little", "state", "good", "very", "make", "world", "still", "own",
            "see", "men", "work", "long", "get", "here", "between", "both", "life", "being",
            "under", "never", "day", "same", "another", "know", "while", "last", "might", "us",
            "great", "old", "year", "off", "come", "since", "against", "go", "came", "right",
            "used", "take", "three", "door", "window", "letter", "street", "evening", "morning",
            "nothing", "something", "thing", "looking", "going", "coming", "having", "saying",
            "thinking", "waiting", "walking", "reading", "writing", "sitting", "standing",
            "king", "ring", "spring", "during", "bring", "sing", "strange", "singular", "quite",
            "indeed", "matter", "friend", "doctor", "case", "client", "remarkable", "observe"};
        // Names such as "Morning" and "Being" are hits for [A-Z][a-z]+ing. "King" is a near miss:
        // after the K nothing is left for [a-z]+ once "ing" is taken.
        static const char* const names[] = {
            "Sherlock", "Holmes", "Watson", "Irene", "Adler", "Lestrade", "Hudson", "Moriarty",
            "Mycroft", "Gregson", "Mary", "John", "London", "Baker", "Scotland", "Yard",
            "Nothing", "Something", "Morning", "Evening", "Looking", "Being", "King"};
        static const char* const streets[] = {"Baker Street", "Oxford Road", "Charing Cross",
                                              "Montague Place", "Pall Mall"};
        static const char* const mailDomains[] = {"example", "mail", "bakerstreet", "yard"};
        // ".com" stands here twice, so about half the addresses can match the mail pattern and the
        // rest fail only after the @ and the domain.
        static const char* const mailTops[] = {".com", ".org", ".co.uk", ".com"};
        // Three of the seven sentences contain 東京 or 大阪. Others begin with 東北, 大学 or 京都, which
        // share a single character with those names and so test a search that looks at one
        // character first.
        static const char16_t* const japanese[] = {
            u"東京から大阪まで新幹線で行きました。", u"東北の冬はとても寒いです。",
            u"大学の図書館で本を読んでいます。", u"京都の寺を見に行きたい。",
            u"東京駅の近くに住んでいる。", u"明日は大阪で会議があります。",
            u"彼は毎朝コーヒーを飲みます。"};
        constexpr size_t kCharacters = size_t(32) << 20;
        // The xorshift steps below would stay at zero for ever from a zero state, so the seed must
        // not be zero.
        uint32_t x = 20240601u;
        auto next = [&x](uint32_t n) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x % n;
        };
        std::u16string text;
        text.reserve(kCharacters + 256);
        char buf[64];
        while (text.size() < kCharacters) {
            if (next(40) == 0) {
                text += japanese[next(std::size(japanese))];
                continue;
            }
            // A sentence has 6 to 19 words.
            const uint32_t length = 6 + next(14);
            for (uint32_t w = 0; w < length; ++w) {
                if (w > 0) text.push_back(u' ');
                // Out of 100 draws, 8 give a name, 3 a number, 1 a date and 1 a street address.
                // Kinds 13 and 14 draw a second time, and when that fails they fall through to an
                // ordinary word: a mail address comes about once in 400 words, a needle about once
                // in 200,000.
                const uint32_t kind = next(100);
                if (kind < 8) {
                    appendAscii(text, names[next(std::size(names))]);
                } else if (kind < 11) {
                    std::snprintf(buf, sizeof buf, "%u", next(10000));
                    appendAscii(text, buf);
                } else if (kind < 12) {
                    // Days stop at 28 so that each month has them. The zero padding keeps the
                    // fixed shape the date pattern looks for, as in 1850-01-01.
                    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", 1850 + next(100), 1 + next(12),
                                  1 + next(28));
                    appendAscii(text, buf);
                } else if (kind == 12) {
                    std::snprintf(buf, sizeof buf, "%u %s", 1 + next(300), streets[next(std::size(streets))]);
                    appendAscii(text, buf);
                } else if (kind == 13 && next(4) == 0) {
                    std::snprintf(buf, sizeof buf, "%s%u@%s%s", words[next(std::size(words))], next(100),
                                  mailDomains[next(std::size(mailDomains))],
                                  mailTops[next(std::size(mailTops))]);
                    appendAscii(text, buf);
                } else if (kind == 14 && next(2000) == 0) {
                    appendAscii(text, next(2) ? "needle" : "needle42");
                } else {
                    const char* word = words[next(std::size(words))];
                    if (w == 0) {
                        // Capitalised openers like "Going" add further hits for the capital-ing
                        // pattern.
                        text.push_back(char16_t(word[0] - 'a' + 'A'));
                        appendAscii(text, word + 1);
                    } else {
                        appendAscii(text, word);
                    }
                }
            }
            appendAscii(text, next(8) == 0 ? ".\n" : ". ");
        }
        // The loop stops after a whole sentence and so may overshoot; cutting back gives the exact
        // size, even if the last word is split.
        text.resize(kCharacters);
        return std::vector<uint16_t>(text.begin(), text.end());
    }();
    return wide;
}

// The everyday patterns and the labels of their rows, in the same order.
inline const char16_t* const kEveryday[] = {
    u"needle",
    u"needle\\d+",
    u"Sherlock|Holmes|Watson|Irene",
    u"[A-Z][a-z]+ing",
    u"\\d\\d\\d\\d\\-\\d\\d\\-\\d\\d",
    u"[a-z0-9]+@[a-z]+\\.com",
    u"東京|大阪",
    u"[a-z]+ing",
    u"zqx",
};
// Labels belong to patterns by index alone, for example kEveryday[4] and "date", so a new pattern
// needs its label at the same position.
inline const char* const kEverydayLabels[] = {"needle", "needle-digits", "holmes-names", "capital-ing", "date",
                                              "mail",   "tokyo-osaka",   "ing",          "zqx-none"};

}  // namespace regexbench
