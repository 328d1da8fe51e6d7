// A lazily built deterministic automaton that finds where a search's answer
// lies, so that the exact simulation only runs near it.
//
// Its states are sets of automaton states: those reached by threads that
// have read at least one character, with a thread begun at every position.
// Each state remembers whether a nonempty match ends there. Going forwards,
// the first such position is the earliest end of any match; every thread
// alive there began after the last position where no thread was alive, so
// the exact simulation can start from that position. Going backwards over the
// reversed automaton, the first position at or below the limit where a match
// ends (reading backwards) is the start of the answer itself.
//
// Characters are mapped to classes that every test treats alike, so a state
// needs one transition per class. States are built on demand and kept for the
// following searches of the object; when the cache is full it starts afresh.
// If memory runs out, or the pattern has too many classes, the scan reports
// that it gave up and the caller falls back to the simulation, which gives
// the same answers without this help.
#include <algorithm>

#include "text/qelRegexInternal.h"

namespace qelkit::regex {
namespace {

constexpr uint32_t kUnknown = 0xFFFFFFFFu;
constexpr uint32_t kMaxClasses = 256;
// Bytes of transition table per direction and case mode; forwards the
// anchored automaton takes a quarter of it.
constexpr size_t kTransitionBudget = size_t(1) << 20;
constexpr uint32_t kMaxStates = 8192;
constexpr uint32_t kMaxBirthTargets = 1u << 16;

}  // namespace

struct Dfa {
    // Character classes: ASCII by table, the rest by the sorted bounds at
    // which a class begins (bounds[i] starts class boundClass[i]).
    uint32_t classes;
    uint8_t asciiClass[128];
    uint32_t* bounds;
    uint8_t* boundClass;
    uint32_t boundCount;
    uint16_t* representative;
    // The class of every code unit, so that the scans look it up at once.
    uint8_t* unitClass;
    // The char-reading states that the empty-edge closure of the start holds.
    uint32_t* births;
    uint32_t birthCount;
    // Anchored: threads begin at the start of a run only, not at every position.
    bool anchored;
    // Per class, [begin, end) of the targets in birthTargetPool (kUnknown
    // until computed).
    uint32_t* birthTargetBegin;
    Vec<uint32_t> birthTargetPool;
    // States: transitions (classes per state), whether a match ends there,
    // and the automaton states of each, [setBegin[s], setBegin[s + 1]).
    uint32_t stateCount;
    uint32_t stateCapacity;
    uint32_t maxStates;
    uint32_t* transitions;
    uint8_t* accepting;
    uint32_t* setBegin;
    Vec<uint32_t> setPool;
    uint32_t* hashSlots;  // state + 1, or 0 for an empty slot
    uint32_t hashCapacity;
    Vec<uint32_t> scratch;  // the set being built
    Vec<uint32_t> source;   // the set it is built from
    // Where no thread is alive only the characters that begin a match (end
    // one, backwards) lead anywhere: when they are one or two, the scan skips
    // to them directly.
    bool skip;
    uint16_t skipA;
    uint16_t skipB;
};

namespace {

void freeDfa(Dfa* d) {
    if (d == nullptr) return;
    heapFree(d->bounds);
    heapFree(d->boundClass);
    heapFree(d->representative);
    heapFree(d->unitClass);
    heapFree(d->birthTargetBegin);
    d->birthTargetPool.release();
    heapFree(d->births);
    heapFree(d->transitions);
    heapFree(d->accepting);
    heapFree(d->setBegin);
    d->setPool.release();
    heapFree(d->hashSlots);
    d->scratch.release();
    d->source.release();
    heapFree(d);
}

// The classes of one case mode: the points where any test changes its answer
// split 0..0xFFFF into intervals; intervals with the same answers everywhere
// need not be told apart, but merging them is not worth its cost here.
bool buildClasses(QEL_REGEX_NFA* nfa, int mode, Dfa& d, bool* tooMany) {
    Vec<uint32_t> cuts;
    bool ok = cuts.push(0) && cuts.push(128);
    const uint32_t setCount = nfa->setCount;
    const CharSet* sets = nfa->sets[mode];
    for (uint32_t i = 0; ok && i < setCount; ++i) {
        const CharSet& s = sets[i];
        for (uint32_t c = 1; ok && c < 128; ++c) {
            const bool a = (s.ascii[c >> 5] >> (c & 31)) & 1;
            const bool b = (s.ascii[(c - 1) >> 5] >> ((c - 1) & 31)) & 1;
            if (a != b) ok = cuts.push(c);
        }
        for (uint32_t r = 0; ok && r < s.count; ++r) {
            const Range& range = nfa->pool[s.first + r];
            ok = cuts.push(range.lo) && (range.hi == 0xFFFF || cuts.push(uint32_t(range.hi) + 1));
        }
        if (cuts.size > 4 * kMaxClasses) {
            // Far too many to be useful: sort and drop repeats before giving up.
            std::sort(cuts.data, cuts.data + cuts.size);
            cuts.size = uint32_t(std::unique(cuts.data, cuts.data + cuts.size) - cuts.data);
            if (cuts.size > kMaxClasses) ok = false, *tooMany = true;
        }
    }
    if (ok) {
        std::sort(cuts.data, cuts.data + cuts.size);
        cuts.size = uint32_t(std::unique(cuts.data, cuts.data + cuts.size) - cuts.data);
        if (cuts.size > kMaxClasses) ok = false, *tooMany = true;
    }
    if (!ok) {
        cuts.release();
        return false;
    }
    d.classes = cuts.size;
    d.representative = allocArray<uint16_t>(cuts.size);
    d.bounds = allocArray<uint32_t>(cuts.size);
    d.boundClass = allocArray<uint8_t>(cuts.size);
    if (!d.representative || !d.bounds || !d.boundClass) {
        cuts.release();
        return false;
    }
    d.boundCount = 0;
    for (uint32_t i = 0; i < cuts.size; ++i) {
        const uint32_t lo = cuts.data[i];
        const uint32_t hi = i + 1 < cuts.size ? cuts.data[i + 1] : 0x10000;
        d.representative[i] = uint16_t(lo);
        for (uint32_t c = lo; c < hi && c < 128; ++c) d.asciiClass[c] = uint8_t(i);
        if (lo >= 128) {
            d.bounds[d.boundCount] = lo;
            d.boundClass[d.boundCount++] = uint8_t(i);
        }
    }
    cuts.release();
    return true;
}

// A hash that does not depend on the order of the set's members: sets are
// kept in the order the closure met them, which saves sorting each one.
uint32_t hashSet(bool accepting, const uint32_t* s, uint32_t n) {
    uint32_t sum = 0, mix = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t m = s[i] * 0x9E3779B1u;
        sum += m ^ (m >> 15);
        mix ^= m * 0x85EBCA77u;
    }
    const uint32_t h = (sum * 31u + mix) ^ (n * 0xC2B2AE3Du) ^ (accepting ? 0x27D4EB2Fu : 0u);
    return h ^ (h >> 16);
}

// Empties the cache and makes state 0, the one without threads.
void resetStates(Dfa& d) {
    d.stateCount = 0;
    d.setPool.size = 0;
    std::memset(d.hashSlots, 0, size_t(d.hashCapacity) * sizeof(uint32_t));
    d.setBegin[0] = 0;
    d.setBegin[1] = 0;
    d.accepting[0] = 0;
    for (uint32_t c = 0; c < d.classes; ++c) d.transitions[c] = kUnknown;
    d.stateCount = 1;
    const uint32_t slot = hashSet(false, nullptr, 0) & (d.hashCapacity - 1);
    d.hashSlots[slot] = 1;
}

// The one or two characters of set, when it has no more.
bool fewCharacters(const CharSet& set, const Range* pool, uint16_t* a, uint16_t* b) {
    uint32_t count = 0;
    uint16_t found[2] = {0, 0};
    for (uint32_t c = 0; c < 128; ++c) {
        if ((set.ascii[c >> 5] >> (c & 31)) & 1) {
            if (count == 2) return false;
            found[count++] = uint16_t(c);
        }
    }
    for (uint32_t r = 0; r < set.count; ++r) {
        for (uint32_t c = pool[set.first + r].lo; c <= pool[set.first + r].hi; ++c) {
            if (count == 2) return false;
            found[count++] = uint16_t(c);
        }
    }
    if (count == 0) return false;
    *a = found[0];
    *b = count == 2 ? found[1] : found[0];
    return true;
}

Dfa* createDfa(QEL_REGEX_NFA* nfa, const Graph& g, int mode, bool anchored, size_t bytes, bool* tooMany) {
    auto* d = static_cast<Dfa*>(heapCalloc(sizeof(Dfa)));
    if (d == nullptr) return nullptr;
    if (!buildClasses(nfa, mode, *d, tooMany)) {
        freeDfa(d);
        return nullptr;
    }
    d->anchored = anchored;
    d->unitClass = allocArray<uint8_t>(0x10000);
    if (d->unitClass == nullptr) {
        freeDfa(d);
        return nullptr;
    }
    std::memcpy(d->unitClass, d->asciiClass, 128);
    for (uint32_t k = 0; k < d->boundCount; ++k) {
        const uint32_t lo = d->bounds[k], hi = k + 1 < d->boundCount ? d->bounds[k + 1] : 0x10000;
        std::memset(d->unitClass + lo, d->boundClass[k], hi - lo);
    }
    size_t budget = bytes / (size_t(d->classes) * sizeof(uint32_t));
    d->maxStates = uint32_t(std::min<size_t>(budget, kMaxStates));
    if (d->maxStates < 4) {
        *tooMany = true;
        freeDfa(d);
        return nullptr;
    }
    d->stateCapacity = std::min<uint32_t>(64, d->maxStates);
    d->transitions = allocArray<uint32_t>(uint64_t(d->stateCapacity) * d->classes);
    d->accepting = allocArray<uint8_t>(d->stateCapacity);
    d->setBegin = allocArray<uint32_t>(uint64_t(d->stateCapacity) + 1);
    d->hashCapacity = 1;
    while (d->hashCapacity < 2 * d->maxStates) d->hashCapacity *= 2;
    d->hashSlots = allocArray<uint32_t>(d->hashCapacity);
    // The births: the closure of the start, char-reading states only.
    d->births = allocArray<uint32_t>(nfa->stateCount);
    if (!d->transitions || !d->accepting || !d->setBegin || !d->hashSlots || !d->births ||
        !d->scratch.reserve(nfa->stateCount) || !d->source.reserve(nfa->stateCount)) {
        freeDfa(d);
        return nullptr;
    }
    if (++nfa->generation == 0) {
        std::memset(nfa->mark, 0, size_t(nfa->stateCount) * sizeof(uint32_t));
        nfa->generation = 1;
    }
    const uint32_t gen = nfa->generation;
    uint32_t top = 0;
    nfa->stack[top++] = g.start;
    nfa->mark[g.start] = gen;
    while (top > 0) {
        const uint32_t q = nfa->stack[--top];
        if (g.charBegin[q] != g.charBegin[q + 1]) d->births[d->birthCount++] = q;
        for (uint32_t e = g.epsBegin[q]; e < g.epsBegin[q + 1]; ++e) {
            const uint32_t t = g.epsTargets[e];
            if (nfa->mark[t] != gen) {
                nfa->mark[t] = gen;
                nfa->stack[top++] = t;
            }
        }
    }
    resetStates(*d);
    d->skip = fewCharacters(g.start == 0 ? nfa->firstChars[mode] : nfa->lastChars[mode], nfa->pool,
                            &d->skipA, &d->skipB);
    return d;
}

// Whether state id holds the set just built: the same size, and every member
// marked by the closure that built it (marked states that read no character
// are never members).
bool sameSet(const Dfa& d, const uint32_t* mark, uint32_t gen, uint32_t id, bool accepting, uint32_t n) {
    if (bool(d.accepting[id]) != accepting) return false;
    const uint32_t b = d.setBegin[id], e = d.setBegin[id + 1];
    if (e - b != n) return false;
    for (uint32_t k = b; k < e; ++k)
        if (mark[d.setPool.data[k]] != gen) return false;
    return true;
}

// The state that holds the set in scratch, just built by stepSet, with the
// accepting flag; kUnknown when the cache is full or memory runs out.
uint32_t internState(QEL_REGEX_NFA* nfa, Dfa& d, bool accepting) {
    const uint32_t* s = d.scratch.data;
    const uint32_t n = d.scratch.size;
    uint32_t slot = hashSet(accepting, s, n) & (d.hashCapacity - 1);
    while (d.hashSlots[slot] != 0) {
        const uint32_t id = d.hashSlots[slot] - 1;
        if (sameSet(d, nfa->mark, nfa->generation, id, accepting, n)) return id;
        slot = (slot + 1) & (d.hashCapacity - 1);
    }
    if (d.stateCount == d.maxStates) return kUnknown;
    if (d.stateCount == d.stateCapacity) {
        const uint32_t grown = std::min<uint32_t>(d.stateCapacity * 2, d.maxStates);
        void* t = heapRealloc(d.transitions, size_t(grown) * d.classes * sizeof(uint32_t));
        if (t == nullptr) return kUnknown;
        d.transitions = static_cast<uint32_t*>(t);
        void* a = heapRealloc(d.accepting, grown);
        if (a == nullptr) return kUnknown;
        d.accepting = static_cast<uint8_t*>(a);
        void* b = heapRealloc(d.setBegin, (size_t(grown) + 1) * sizeof(uint32_t));
        if (b == nullptr) return kUnknown;
        d.setBegin = static_cast<uint32_t*>(b);
        d.stateCapacity = grown;
    }
    if (!d.setPool.reserve(d.setPool.size + n)) return kUnknown;
    const uint32_t id = d.stateCount++;
    if (n) std::memcpy(d.setPool.data + d.setPool.size, s, n * sizeof(uint32_t));
    d.setPool.size += n;
    d.setBegin[id + 1] = d.setPool.size;
    d.accepting[id] = accepting;
    for (uint32_t c = 0; c < d.classes; ++c) d.transitions[size_t(id) * d.classes + c] = kUnknown;
    d.hashSlots[slot] = id + 1;
    return id;
}

// The targets of the births' edges that class cls passes, computed once per
// class: with many alternatives the births have many edges, and every new
// state would test them all again. Null (and the caller tests the edges)
// where the lists would grow too large.
const uint32_t* birthTargets(QEL_REGEX_NFA* nfa, const Graph& g, int mode, Dfa& d, uint32_t cls,
                             uint32_t* count) {
    if (d.birthTargetBegin == nullptr) {
        d.birthTargetBegin = allocArray<uint32_t>(uint64_t(d.classes) * 2);
        if (d.birthTargetBegin == nullptr) return nullptr;
        for (uint32_t k = 0; k < 2 * d.classes; ++k) d.birthTargetBegin[k] = kUnknown;
    }
    uint32_t* range = d.birthTargetBegin + 2 * size_t(cls);
    if (range[0] == kUnknown) {
        const uint32_t begin = d.birthTargetPool.size;
        const uint32_t c = d.representative[cls];
        const CharSet* sets = nfa->sets[mode];
        for (uint32_t i = 0; i < d.birthCount; ++i) {
            const uint32_t q = d.births[i];
            for (uint32_t e = g.charBegin[q]; e < g.charBegin[q + 1]; ++e) {
                const Edge& edge = g.charEdges[e];
                if (!setContains(sets[edge.set], nfa->pool, c)) continue;
                if (d.birthTargetPool.size == kMaxBirthTargets || !d.birthTargetPool.push(edge.target)) {
                    d.birthTargetPool.size = begin;
                    return nullptr;
                }
            }
        }
        range[0] = begin;
        range[1] = d.birthTargetPool.size;
    }
    *count = range[1] - range[0];
    return d.birthTargetPool.data + range[0];
}

// Follows every thread of state from (and a newly begun one) over class cls.
// The result goes into d.scratch; returns whether a match ends there.
bool stepSet(QEL_REGEX_NFA* nfa, const Graph& g, int mode, Dfa& d, const uint32_t* from,
             uint32_t fromCount, uint32_t cls) {
    uint32_t bornCount = 0;
    const uint32_t* born = d.anchored ? nullptr : birthTargets(nfa, g, mode, d, cls, &bornCount);
    if (++nfa->generation == 0) {
        std::memset(nfa->mark, 0, size_t(nfa->stateCount) * sizeof(uint32_t));
        nfa->generation = 1;
    }
    const uint32_t gen = nfa->generation;
    const uint32_t c = d.representative[cls];
    const CharSet* sets = nfa->sets[mode];
    uint32_t* mark = nfa->mark;
    uint32_t* stack = nfa->stack;
    uint32_t* out = d.scratch.data;
    uint32_t count = 0;
    bool accepting = false;
    auto follow = [&](uint32_t target) {
        if (mark[target] == gen) return;
        uint32_t top = 0;
        stack[top++] = target;
        mark[target] = gen;
        while (top > 0) {
            const uint32_t t = stack[--top];
            if (t == g.accept) accepting = true;
            if (g.charBegin[t] != g.charBegin[t + 1]) out[count++] = t;
            for (uint32_t k = g.epsBegin[t]; k < g.epsBegin[t + 1]; ++k) {
                const uint32_t u = g.epsTargets[k];
                if (mark[u] != gen) {
                    mark[u] = gen;
                    stack[top++] = u;
                }
            }
        }
    };
    for (int part = 0; part < (d.anchored ? 1 : 2); ++part) {
        if (part == 1 && born != nullptr) {
            for (uint32_t i = 0; i < bornCount; ++i) follow(born[i]);
            break;
        }
        const uint32_t* list = part == 0 ? from : d.births;
        const uint32_t listCount = part == 0 ? fromCount : d.birthCount;
        for (uint32_t i = 0; i < listCount; ++i) {
            const uint32_t q = list[i];
            for (uint32_t e = g.charBegin[q]; e < g.charBegin[q + 1]; ++e) {
                const Edge& edge = g.charEdges[e];
                if (mark[edge.target] != gen && setContains(sets[edge.set], nfa->pool, c)) follow(edge.target);
            }
        }
    }
    d.scratch.size = count;
    return accepting;
}

// A transition as the table holds it: the target's row offset, shifted, and
// its flags (1: a match ends there, 2: no thread is alive there).
uint32_t encode(const Dfa& d, uint32_t id) {
    const bool empty = d.setBegin[id] == d.setBegin[id + 1];
    return ((id * d.classes) << 2) | (d.accepting[id] ? 1u : 0u) | (empty ? 2u : 0u);
}

// The transition of state s over class cls, built if need be. On a full
// cache the cache starts afresh with s (renumbered in *s); kUnknown when
// even that does not help.
uint32_t transition(QEL_REGEX_NFA* nfa, const Graph& g, int mode, Dfa& d, uint32_t* s, uint32_t cls) {
    // The source set is copied out of the pool, which a new state may move.
    Vec<uint32_t>& source = d.source;
    const uint32_t b = d.setBegin[*s], e = d.setBegin[*s + 1];
    if (e > b) std::memcpy(source.data, d.setPool.data + b, (e - b) * sizeof(uint32_t));
    source.size = e - b;
    const bool accepting = stepSet(nfa, g, mode, d, source.data, source.size, cls);
    uint32_t next = internState(nfa, d, accepting);
    if (next == kUnknown) {
        // Start afresh with the source state alone, then add the new one. Its
        // flag is never read again: a state's flag is read on entering it.
        Vec<uint32_t> built = d.scratch;
        d.scratch = source;
        resetStates(d);
        *s = internState(nfa, d, false);
        d.scratch = built;
        if (*s == kUnknown) return kUnknown;
        next = internState(nfa, d, accepting);
        if (next == kUnknown) return kUnknown;
    }
    d.transitions[size_t(*s) * d.classes + cls] = encode(d, next);
    return next;
}

Dfa* dfaFor(QEL_REGEX_NFA* nfa, bool forward, int mode) {
    Dfa*& slot = nfa->dfa[forward ? 0 : 1][mode];
    if (slot == nullptr && !nfa->dfaUnavailable[forward ? 0 : 1][mode]) {
        bool tooMany = false;
        const size_t bytes = forward ? kTransitionBudget - kTransitionBudget / 4 : kTransitionBudget;
        slot = createDfa(nfa, forward ? nfa->forward : nfa->backward, mode, false, bytes, &tooMany);
        // Too many classes is a property of the pattern: no use trying again.
        // A failed allocation may pass next time.
        if (tooMany) nfa->dfaUnavailable[forward ? 0 : 1][mode] = 1;
    }
    return slot;
}

Dfa* anchoredDfaFor(QEL_REGEX_NFA* nfa, int mode) {
    Dfa*& slot = nfa->anchoredDfa[mode];
    if (slot == nullptr && !nfa->dfaUnavailable[0][mode]) {
        bool tooMany = false;
        slot = createDfa(nfa, nfa->forward, mode, true, kTransitionBudget / 4, &tooMany);
        if (tooMany) nfa->dfaUnavailable[0][mode] = 1;
    }
    return slot;
}

// The state of the births alone, where an anchored run begins; it may have
// another number after each restart of the cache.
uint32_t anchoredStart(QEL_REGEX_NFA* nfa, Dfa& d) {
    if (++nfa->generation == 0) {
        std::memset(nfa->mark, 0, size_t(nfa->stateCount) * sizeof(uint32_t));
        nfa->generation = 1;
    }
    for (uint32_t i = 0; i < d.birthCount; ++i) {
        nfa->mark[d.births[i]] = nfa->generation;
        d.scratch.data[i] = d.births[i];
    }
    d.scratch.size = d.birthCount;
    return internState(nfa, d, false);
}

// The first position at or after i (before n) holding a or b; n if none.
// Four characters at a time: a lane of w ^ pattern is zero where it matches.
uint32_t findEither(const uint16_t* t, uint32_t i, uint32_t n, uint16_t a, uint16_t b) {
    constexpr uint64_t kOnes = 0x0001000100010001ull, kHighs = 0x8000800080008000ull;
    const uint64_t pa = a * kOnes, pb = b * kOnes;
    while (n - i >= 4) {
        uint64_t w;
        std::memcpy(&w, t + i, sizeof w);
        const uint64_t x = w ^ pa, y = w ^ pb;
        if ((((x - kOnes) & ~x) | ((y - kOnes) & ~y)) & kHighs) break;
        i += 4;
    }
    while (i < n && t[i] != a && t[i] != b) ++i;
    return i;
}

// The last position before i holding a or b, plus one; 0 if none.
uint32_t findEitherBackward(const uint16_t* t, uint32_t i, uint16_t a, uint16_t b) {
    constexpr uint64_t kOnes = 0x0001000100010001ull, kHighs = 0x8000800080008000ull;
    const uint64_t pa = a * kOnes, pb = b * kOnes;
    while (i >= 4) {
        uint64_t w;
        std::memcpy(&w, t + i - 4, sizeof w);
        const uint64_t x = w ^ pa, y = w ^ pb;
        if ((((x - kOnes) & ~x) | ((y - kOnes) & ~y)) & kHighs) break;
        i -= 4;
    }
    while (i > 0 && t[i - 1] != a && t[i - 1] != b) --i;
    return i;
}

}  // namespace

void releaseDfas(QEL_REGEX_NFA* nfa) {
    for (int mode = 0; mode < kModes; ++mode) {
        for (int dir = 0; dir < 2; ++dir) {
            freeDfa(nfa->dfa[dir][mode]);
            nfa->dfa[dir][mode] = nullptr;
        }
        freeDfa(nfa->anchoredDfa[mode]);
        nfa->anchoredDfa[mode] = nullptr;
    }
}

DfaScan dfaLongest(QEL_REGEX_NFA* nfa, int mode, const uint16_t* text, uint32_t n, uint32_t at) {
    Dfa* d = anchoredDfaFor(nfa, mode);
    if (d == nullptr) return DfaScan{kScanGaveUp, 0, 0};
    uint32_t id = anchoredStart(nfa, *d);
    if (id == kUnknown) {
        resetStates(*d);
        id = anchoredStart(nfa, *d);
        if (id == kUnknown) return DfaScan{kScanGaveUp, 0, 0};
    }
    const Graph& g = nfa->forward;
    const uint8_t* unitClass = d->unitClass;
    const uint32_t* table = d->transitions;
    uint32_t row = id * d->classes;
    uint32_t last = at;
    uint32_t i = at;
    while (i < n) {
        uint32_t e = table[row + unitClass[text[i]]];
        if (e == kUnknown) {
            uint32_t from = row / d->classes;
            const uint32_t next = transition(nfa, g, mode, *d, &from, unitClass[text[i]]);
            if (next == kUnknown) return DfaScan{kScanGaveUp, 0, 0};
            table = d->transitions;
            e = encode(*d, next);
        }
        ++i;
        row = e >> 2;
        if (e & 1) last = i;
        if (e & 2) break;
    }
    return DfaScan{last > at ? kScanFound : kScanNone, last, i - at};
}

namespace {

// Both scans run an inner loop without calls, four characters at a time
// while the text lasts, until a transition carries a flag the loop must act
// on: a match ends, or the transition is not built yet (kUnknown has every
// flag). Entering the state without threads stops the loop only where the
// scan can then skip ahead; otherwise the restart follows it without a
// branch, since words and spaces make such entries too frequent to predict.
template <bool kSkips>
DfaScan forwardLoop(QEL_REGEX_NFA* nfa, Dfa* d, int mode, const uint16_t* text, uint32_t n, uint32_t from) {
    constexpr uint32_t kStop = kSkips ? 3 : 1;
    const Graph& g = nfa->forward;
    const uint8_t* unitClass = d->unitClass;
    const uint32_t* table = d->transitions;
    const bool skip = d->skip;
    const uint16_t a = d->skipA, b = d->skipB;
    const Prefilter& pre = nfa->prefilter[0][mode];
    const ForwardScan scan = pre.usable ? forwardScan() : nullptr;
    const Prefilter& required = nfa->required[mode];
    const UnitTest& alphabet = nfa->alphabet[mode];
    const ForwardScan requiredScan = required.usable ? forwardScan() : nullptr;
    uint32_t row = 0;  // state 0: no thread alive
    uint32_t restart = from;
    uint32_t i = from;
    while (i < n) {
        if (kSkips && row == 0) {
            if (scan != nullptr) {
                i = scan(pre, text, i, n);
                if (i == kNoCandidate) break;
            } else if (requiredScan != nullptr) {
                // The next match holds a required character at p or later,
                // and all of it before p lies in the run of its alphabet.
                const uint32_t p = requiredScan(required, text, i, n);
                if (p == kNoCandidate) break;
                uint32_t r = p;
                while (r > i && unitPasses(alphabet, text[r - 1])) --r;
                i = r;
            } else if (skip) {
                i = findEither(text, i, n, a, b);
                if (i == n) break;
            }
            restart = i;
        }
        uint32_t e;
#define QEL_REGEX_STEP(k)                                    \
    e = table[row + unitClass[text[i + (k)]]];               \
    if (e & kStop) {                                         \
        i += (k);                                            \
        break;                                               \
    }                                                        \
    if (!kSkips) restart = (e & 2) ? i + (k) + 1 : restart; \
    row = e >> 2
        for (;;) {
            if (n - i >= 4) {
                QEL_REGEX_STEP(0);
                QEL_REGEX_STEP(1);
                QEL_REGEX_STEP(2);
                QEL_REGEX_STEP(3);
                i += 4;
            } else {
                if (i == n) return DfaScan{kScanNone, 0, restart};
                QEL_REGEX_STEP(0);
                ++i;
            }
        }
#undef QEL_REGEX_STEP
        if (e == kUnknown) {
            uint32_t id = row / d->classes;
            const uint32_t next = transition(nfa, g, mode, *d, &id, unitClass[text[i]]);
            if (next == kUnknown) return DfaScan{kScanGaveUp, 0, restart};
            table = d->transitions;
            e = encode(*d, next);
        }
        ++i;
        row = e >> 2;
        if (e & 1) return DfaScan{kScanFound, i, restart};
        if (e & 2) restart = i;
    }
    return DfaScan{kScanNone, 0, restart};
}

}  // namespace

DfaScan dfaForward(QEL_REGEX_NFA* nfa, int mode, const uint16_t* text, uint32_t n, uint32_t from) {
    Dfa* d = dfaFor(nfa, true, mode);
    if (d == nullptr) return DfaScan{kScanGaveUp, 0, from};
    if (nfa->prefilter[0][mode].usable || nfa->required[mode].usable || d->skip)
        return forwardLoop<true>(nfa, d, mode, text, n, from);
    return forwardLoop<false>(nfa, d, mode, text, n, from);
}

DfaScan dfaBackward(QEL_REGEX_NFA* nfa, int mode, const uint16_t* text, uint32_t n, uint32_t limit) {
    Dfa* d = dfaFor(nfa, false, mode);
    if (d == nullptr) return DfaScan{kScanGaveUp, 0, 0};
    const Graph& g = nfa->backward;
    const uint8_t* unitClass = d->unitClass;
    const uint32_t* table = d->transitions;
    const bool skip = d->skip;
    const uint16_t a = d->skipA, b = d->skipB;
    const Prefilter& pre = nfa->prefilter[1][mode];
    const BackwardScan scan = pre.usable ? backwardScan() : nullptr;
    const Prefilter& required = nfa->required[mode];
    const UnitTest& alphabet = nfa->alphabet[mode];
    const BackwardScan requiredScan = required.usable ? backwardScan() : nullptr;
    // As forwards: without a skip, only matches and unbuilt transitions stop the loop.
    const uint32_t stop = scan != nullptr || requiredScan != nullptr || skip ? 3 : 1;
    uint32_t row = 0;
    uint32_t i = n;  // the next character read is text[i - 1]
    while (i > 0) {
        if (row == 0) {
            if (scan != nullptr) {
                // The last end of a match at or before i: its last character less span is j.
                if (i <= pre.span) break;
                const uint32_t j = scan(pre, text, i - 1 - pre.span);
                if (j == kNoCandidate) break;
                i = j + 1 + pre.span;
            } else if (requiredScan != nullptr) {
                // The last match before i holds a required character at p or
                // before, and all of it after p lies in the run of its alphabet.
                const uint32_t p = requiredScan(required, text, i - 1);
                if (p == kNoCandidate) break;
                uint32_t r = p + 1;
                while (r < i && unitPasses(alphabet, text[r])) ++r;
                i = r;
            } else if (skip) {
                i = findEitherBackward(text, i, a, b);
                if (i == 0) break;
            }
        }
        uint32_t e;
        for (;;) {
            if (i >= 4) {
                e = table[row + unitClass[text[i - 1]]];
                if (e & stop) break;
                row = e >> 2;
                e = table[row + unitClass[text[i - 2]]];
                if (e & stop) {
                    i -= 1;
                    break;
                }
                row = e >> 2;
                e = table[row + unitClass[text[i - 3]]];
                if (e & stop) {
                    i -= 2;
                    break;
                }
                row = e >> 2;
                e = table[row + unitClass[text[i - 4]]];
                if (e & stop) {
                    i -= 3;
                    break;
                }
                row = e >> 2;
                i -= 4;
            } else {
                if (i == 0) return DfaScan{kScanNone, 0, 0};
                e = table[row + unitClass[text[i - 1]]];
                if (e & stop) break;
                row = e >> 2;
                --i;
            }
        }
        if (e == kUnknown) {
            uint32_t id = row / d->classes;
            const uint32_t next = transition(nfa, g, mode, *d, &id, unitClass[text[i - 1]]);
            if (next == kUnknown) return DfaScan{kScanGaveUp, 0, 0};
            table = d->transitions;
            e = encode(*d, next);
        }
        --i;
        row = e >> 2;
        if ((e & 1) && i <= limit) return DfaScan{kScanFound, i, 0};
    }
    return DfaScan{kScanNone, 0, 0};
}

}  // namespace qelkit::regex
