// The regular-expression engine's internal pieces: the lexer, the parse tree,
// the compiled automaton and the searches over it.
//
// A pattern is compiled in three steps: the lexer turns it into tokens, the
// parser (on explicit stacks, so that nesting depth costs heap and not call
// stack) builds a tree, and the construction turns the tree into a Thompson
// automaton whose edges are laid out flat for the searches. The searches
// simulate the automaton over sets of states, so a search costs at most
// (text length) x (automaton size) steps whatever the pattern.
#pragma once

#include <qelkit/qeltext.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/qelHeap.h"
#include "text/qelRegexPrefilter.h"

namespace qelkit::regex {

// A growable array of plain items in one heap block. Growth that fails
// leaves the array as it was and reports false.
template <class T>
struct Vec {
    static_assert(std::is_trivially_copyable_v<T>);
    T* data = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;

    bool reserve(uint32_t n) {
        if (n <= capacity) return true;
        uint64_t want = capacity ? uint64_t(capacity) * 2 : 16;
        if (want < n) want = n;
        if (want > 0xFFFFFFFFu) want = 0xFFFFFFFFu;
        if (want < n || want * sizeof(T) > SIZE_MAX) return false;
        void* grown = heapRealloc(data, size_t(want) * sizeof(T));
        if (grown == nullptr) return false;
        data = static_cast<T*>(grown);
        capacity = uint32_t(want);
        return true;
    }
    bool push(const T& item) {
        if (size == capacity && (size == 0xFFFFFFFFu || !reserve(size + 1))) return false;
        data[size++] = item;
        return true;
    }
    T& back() { return data[size - 1]; }
    void release() {
        heapFree(data);
        data = nullptr;
        size = capacity = 0;
    }
};

// An array of n items on the heap, or null.
template <class T>
T* allocArray(uint64_t n) {
    if (n * sizeof(T) > SIZE_MAX || n > 0xFFFFFFFFu) return nullptr;
    return static_cast<T*>(heapMalloc(size_t(n ? n : 1) * sizeof(T)));
}

// ---- lexer

// Token kinds, numbered as the library documents them.
enum TokenKind : uint8_t {
    kTokChar = 0,
    kTokDot = 1,
    kTokOpenBracket = 2,
    kTokCloseBracket = 3,
    kTokCaret = 4,
    kTokDash = 5,
    kTokOpenParen = 6,
    kTokCloseParen = 7,
    kTokBar = 8,
    kTokStar = 9,
    kTokPlus = 10,
    kTokQuestion = 11,
    kTokEnd = 12
};

struct Token {
    uint8_t kind;
    uint16_t value;  // the character, for kTokChar
};

// Reads the pattern between x and end_. An escape class (\d, \w, \s and their
// negations) switches the input to the text of its bracket expression until
// that is used up.
struct Lexer {
    const uint16_t* x;
    const uint16_t* end_;
    const uint16_t* cls;
    const uint16_t* clsEnd;
};

void lexerInit(Lexer* p, const uint16_t* begin, const uint16_t* end);
Token lexerNext(Lexer* p);

// ---- parse tree

// Node kinds, numbered as the library documents them.
enum NodeKind : uint8_t {
    kNodeChar = 0,
    kNodeClass = 1,
    kNodeConcat = 2,
    kNodeAlternation = 3,
    kNodeStar = 4,
    kNodePlus = 5,
    kNodeOptional = 6,
    kNodeEmpty = 7
};

struct Range {
    uint16_t lo;
    uint16_t hi;
};

// Sorts and merges ranges in place (touching ranges too); returns the count.
uint32_t normalise(Range* r, uint32_t n);

// char: a is the character. class: ranges [a, a + b) of Tree::ranges.
// concat, alternation: children a, b. star, plus, optional: child a.
struct Node {
    uint8_t kind;
    uint8_t negate;
    uint32_t a;
    uint32_t b;
};

struct Tree {
    Vec<Node> nodes;
    Vec<Range> ranges;
    uint32_t root = 0;
    bool syntaxError = false;
    bool anchorStart = false;
    bool anchorEnd = false;

    void release() {
        nodes.release();
        ranges.release();
    }
};

// Parses the pattern into tree. False only when memory runs out; a syntax
// error sets tree.syntaxError and stops the parse there.
bool parsePattern(const uint16_t* pattern, Tree& tree);

// ---- automaton

// The characters one edge accepts: ASCII as a bitmap, the rest as sorted,
// disjoint ranges [first, first + count) of the automaton's range pool.
struct CharSet {
    uint32_t ascii[4];
    uint32_t first;
    uint32_t count;
};

struct Edge {
    uint32_t target;
    uint32_t set;
};

// One direction of the automaton: the edges that read a character and the
// empty ones, per state (state s owns [begin[s], begin[s + 1])).
struct Graph {
    uint32_t* charBegin;
    Edge* charEdges;
    uint32_t* epsBegin;
    uint32_t* epsTargets;
    uint32_t start;
    uint32_t accept;
};

struct Thread {
    uint32_t state;
    uint32_t origin;  // where the thread began to read
};

// Case modes: index 0 folds ASCII letters, 1 compares exactly.
constexpr int kModes = 2;

struct Dfa;

}  // namespace qelkit::regex

struct QEL_REGEX_NFA {
    uint8_t syntaxError;
    uint8_t anchorStart;
    uint8_t anchorEnd;
    uint32_t stateCount;
    qelkit::regex::Graph forward;
    qelkit::regex::Graph backward;
    // Character sets per case mode, indexed by Edge::set.
    qelkit::regex::CharSet* sets[qelkit::regex::kModes];
    uint32_t setCount;
    qelkit::regex::Range* pool;
    // The characters that can begin a nonempty match (forward) and end one
    // (backward), per case mode: a search skips text where no thread runs.
    qelkit::regex::CharSet firstChars[qelkit::regex::kModes];
    qelkit::regex::CharSet lastChars[qelkit::regex::kModes];
    // Scratch for one search: two thread lists, a visit mark per state and a
    // stack for following empty edges.
    qelkit::regex::Thread* listA;
    qelkit::regex::Thread* listB;
    uint32_t* mark;
    uint32_t* stack;
    uint32_t generation;
    // Deterministic automata built during searches, per direction (forward,
    // backward) and case mode; unavailable where the pattern has too many
    // character classes for one.
    qelkit::regex::Dfa* dfa[2][qelkit::regex::kModes];
    uint8_t dfaUnavailable[2][qelkit::regex::kModes];
    // Forwards, per case mode: threads begun at one position only, for the
    // longest match from a known start.
    qelkit::regex::Dfa* anchoredDfa[qelkit::regex::kModes];
    // Where matches can be, per direction and case mode (see the prefilter).
    qelkit::regex::Prefilter prefilter[2][qelkit::regex::kModes];
    // Per case mode, when the prefilter is not used: characters of which
    // every match holds one (as a prefilter that tests one position), and
    // every character any match can hold. A match around a required
    // character then lies within the run of such characters around it.
    qelkit::regex::Prefilter required[qelkit::regex::kModes];
    qelkit::regex::UnitTest alphabet[qelkit::regex::kModes];
    // A pattern that is a row of single-character tests (a literal, a date
    // such as \d\d\-\d\d) has every match as long as the row: the set of each
    // position, or null when the pattern is not such a row.
    uint32_t* rowSets;
    uint32_t rowLength;
    // Searches by the simulation alone: the oracle of the tests.
    uint8_t plainOnly;
};

namespace qelkit::regex {

// Builds the automaton of a parsed tree; null when memory runs out.
QEL_REGEX_NFA* buildAutomaton(const Tree& tree);
// An automaton that never matches, for a pattern with a syntax error.
QEL_REGEX_NFA* buildRejecting(const Tree& tree);
void freeAutomaton(QEL_REGEX_NFA* nfa);
// Fills the prefilters and the row of a built automaton; false only when
// memory runs out (the automaton then searches without them).
bool analyse(QEL_REGEX_NFA* nfa);

inline bool setContains(const CharSet& set, const Range* pool, uint32_t c) {
    if (c < 128) return (set.ascii[c >> 5] >> (c & 31)) & 1;
    uint32_t lo = set.first, hi = set.first + set.count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (c > pool[mid].hi)
            lo = mid + 1;
        else if (c < pool[mid].lo)
            hi = mid;
        else
            return true;
    }
    return false;
}

// The outcome of a scan with the deterministic automaton.
enum ScanOutcome { kScanNone, kScanFound, kScanGaveUp };
struct DfaScan {
    ScanOutcome outcome;
    uint32_t position;  // forwards: the earliest end of a match; backwards: the answer's start
    uint32_t restart;   // forwards: no thread alive before it began after this position
};
DfaScan dfaForward(QEL_REGEX_NFA* nfa, int mode, const uint16_t* text, uint32_t n, uint32_t from);
DfaScan dfaBackward(QEL_REGEX_NFA* nfa, int mode, const uint16_t* text, uint32_t n, uint32_t limit);
// The longest nonempty match that begins at at: found with its end in
// position, and in restart the characters read.
DfaScan dfaLongest(QEL_REGEX_NFA* nfa, int mode, const uint16_t* text, uint32_t n, uint32_t at);
void releaseDfas(QEL_REGEX_NFA* nfa);

// Makes every later search of nfa run the plain simulation, without
// prefilter, row search or deterministic automata.
inline void usePlainSimulation(QEL_REGEX_NFA* nfa) {
    nfa->plainOnly = 1;
    for (auto& row : nfa->dfaUnavailable)
        for (auto& flag : row) flag = 1;
}

// A match [start, end); found false when there is none.
struct Match {
    bool found;
    uint32_t start;
    uint32_t end;
};

// The search of a compiled object with its direction and case setting.
Match search(QEL_REGEX_NFA* nfa, bool caseSensitive, bool forward, const uint16_t* text,
             uint32_t textLen, uint32_t start);
// True when the whole text matches, anchors ignored.
bool matchWhole(QEL_REGEX_NFA* nfa, bool caseSensitive, const uint16_t* text, uint32_t textLen);

}  // namespace qelkit::regex
