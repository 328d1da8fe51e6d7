// The construction: a parse tree to a Thompson automaton, laid out for the
// searches.
//
// build(node, from, to) of the textbook construction runs on a work stack.
// State 0 is the start and state 1 the accepting state. The edges are then
// sorted by their source state into flat arrays, once as they are (for the
// forward searches) and once reversed (the backward searches and the
// end-anchored ones run the automaton from the accepting state backwards).
//
// Each character test is turned into the set of characters it accepts, once
// for each case mode, so that a search tests a character with one bit lookup
// (ASCII) or a binary search over ranges (the rest). Case folding follows the
// matching rule: text character and range bounds are folded one by one
// (a-z to A-Z), so [Z-a] folds to the empty range [Z-A] and [A-z] to [A-Z].
#include <algorithm>

#include "text/qelRegexInternal.h"

namespace qelkit::regex {
namespace {

constexpr uint32_t kEpsilon = 0xFFFFFFFFu;

struct RawEdge {
    uint32_t from;
    uint32_t to;
    uint32_t set;  // kEpsilon for an empty edge
};

// Where a character test takes its ranges from.
struct SetSource {
    uint32_t first;   // into the tree's ranges; for a character, the character
    uint32_t count;
    uint8_t negate;
    uint8_t single;   // a character node rather than a class
};

struct Work {
    uint32_t node;
    uint32_t from;
    uint32_t to;
};

uint16_t fold(uint16_t c) { return c >= 0x61 && c <= 0x7A ? uint16_t(c - 0x20) : c; }

bool byLow(const Range& a, const Range& b) { return a.lo < b.lo; }

}  // namespace

uint32_t normalise(Range* r, uint32_t n) {
    if (n == 0) return 0;
    std::sort(r, r + n, byLow);
    uint32_t out = 0;
    for (uint32_t i = 1; i < n; ++i) {
        if (uint32_t(r[i].lo) <= uint32_t(r[out].hi) + 1) {
            if (r[i].hi > r[out].hi) r[out].hi = r[i].hi;
        } else {
            r[++out] = r[i];
        }
    }
    return out + 1;
}

namespace {

class Builder {
public:
    explicit Builder(const Tree& tree) : tree_(tree) {}
    ~Builder() {
        edges_.release();
        sources_.release();
        work_.release();
        scratch_.release();
        pool_.release();
        freeAutomaton(nfa_);
    }

    QEL_REGEX_NFA* run();

private:
    bool construct();
    bool layout(Graph& g, bool reversed);
    bool compileSets();
    bool appendSet(CharSet& set, uint32_t n);  // from scratch_[0, n)
    bool gatherRanges(const SetSource& src, bool exact, uint32_t* n);
    bool startChars(const Graph& g, int mode, CharSet& out);
    bool allocScratch();

    bool eps(uint32_t from, uint32_t to) { return edges_.push(RawEdge{from, to, kEpsilon}); }

    const Tree& tree_;
    Vec<RawEdge> edges_;
    Vec<SetSource> sources_;
    Vec<Work> work_;
    Vec<Range> scratch_;
    Vec<Range> pool_;
    uint32_t states_ = 2;
    QEL_REGEX_NFA* nfa_ = nullptr;
};

bool Builder::construct() {
    if (!work_.push(Work{tree_.root, 0, 1})) return false;
    while (work_.size > 0) {
        const Work w = work_.back();
        --work_.size;
        const Node& n = tree_.nodes.data[w.node];
        switch (n.kind) {
            case kNodeChar:
            case kNodeClass:
                if (n.kind == kNodeChar) {
                    if (!sources_.push(SetSource{n.a, 1, 0, 1})) return false;
                } else if (!sources_.push(SetSource{n.a, n.b, n.negate, 0})) {
                    return false;
                }
                if (!edges_.push(RawEdge{w.from, w.to, sources_.size - 1})) return false;
                break;
            case kNodeConcat: {
                if (states_ == kEpsilon - 1) return false;
                const uint32_t m = states_++;
                if (!work_.push(Work{n.b, m, w.to}) || !work_.push(Work{n.a, w.from, m})) return false;
                break;
            }
            case kNodeAlternation:
                if (!work_.push(Work{n.b, w.from, w.to}) || !work_.push(Work{n.a, w.from, w.to}))
                    return false;
                break;
            case kNodeOptional:
                if (!eps(w.from, w.to) || !work_.push(Work{n.a, w.from, w.to})) return false;
                break;
            case kNodeEmpty:
                if (!eps(w.from, w.to)) return false;
                break;
            case kNodeStar:
            case kNodePlus: {
                if (states_ >= kEpsilon - 2) return false;
                const uint32_t s1 = states_++;
                const uint32_t s2 = states_++;
                if (!eps(w.from, s1) || !eps(s2, w.to) || !eps(s2, s1)) return false;
                if (!work_.push(Work{n.a, s1, s2})) return false;
                if (n.kind == kNodeStar && !eps(w.from, w.to)) return false;
                break;
            }
        }
    }
    return true;
}

// Counting sort of the edges by source (or, reversed, by target).
bool Builder::layout(Graph& g, bool reversed) {
    const uint32_t s = states_;
    g.charBegin = allocArray<uint32_t>(uint64_t(s) + 1);
    g.epsBegin = allocArray<uint32_t>(uint64_t(s) + 1);
    if (g.charBegin == nullptr || g.epsBegin == nullptr) return false;
    std::memset(g.charBegin, 0, (size_t(s) + 1) * sizeof(uint32_t));
    std::memset(g.epsBegin, 0, (size_t(s) + 1) * sizeof(uint32_t));
    uint32_t chars = 0, empties = 0;
    for (uint32_t i = 0; i < edges_.size; ++i) {
        const RawEdge& e = edges_.data[i];
        const uint32_t src = reversed ? e.to : e.from;
        if (e.set == kEpsilon) {
            ++g.epsBegin[src + 1];
            ++empties;
        } else {
            ++g.charBegin[src + 1];
            ++chars;
        }
    }
    for (uint32_t i = 0; i < s; ++i) {
        g.charBegin[i + 1] += g.charBegin[i];
        g.epsBegin[i + 1] += g.epsBegin[i];
    }
    g.charEdges = allocArray<Edge>(chars);
    g.epsTargets = allocArray<uint32_t>(empties);
    if (g.charEdges == nullptr || g.epsTargets == nullptr) return false;
    // Each state's begin serves as its fill cursor, then moves back one place.
    for (uint32_t i = 0; i < edges_.size; ++i) {
        const RawEdge& e = edges_.data[i];
        const uint32_t src = reversed ? e.to : e.from;
        const uint32_t dst = reversed ? e.from : e.to;
        if (e.set == kEpsilon)
            g.epsTargets[g.epsBegin[src]++] = dst;
        else
            g.charEdges[g.charBegin[src]++] = Edge{dst, e.set};
    }
    for (uint32_t i = s; i > 0; --i) {
        g.charBegin[i] = g.charBegin[i - 1];
        g.epsBegin[i] = g.epsBegin[i - 1];
    }
    g.charBegin[0] = g.epsBegin[0] = 0;
    return true;
}

// The ranges one test accepts in a case mode, sorted and merged, before
// negation, into scratch_.
bool Builder::gatherRanges(const SetSource& src, bool exact, uint32_t* n) {
    scratch_.size = 0;
    const Range single{uint16_t(src.first), uint16_t(src.first)};
    const Range* r = src.single ? &single : tree_.ranges.data + src.first;
    const uint32_t count = src.count;
    for (uint32_t i = 0; i < count; ++i) {
        if (exact) {
            if (!scratch_.push(r[i])) return false;
            continue;
        }
        // A character c passes when fold(c) lies in [fold(lo), fold(hi)]. fold(c)
        // is never a lowercase letter, so c outside a-z passes when it lies in
        // the folded range itself outside a-z, and c in a-z passes when its
        // uppercase form lies in the folded range.
        const uint16_t lo = fold(r[i].lo), hi = fold(r[i].hi);
        if (lo > hi) continue;
        if (lo < 0x61 && !scratch_.push(Range{lo, std::min<uint16_t>(hi, 0x60)})) return false;
        if (hi > 0x7A && !scratch_.push(Range{std::max<uint16_t>(lo, 0x7B), hi})) return false;
        const uint16_t a = std::max<uint16_t>(lo, 0x41), b = std::min<uint16_t>(hi, 0x5A);
        if (a <= b && !scratch_.push(Range{uint16_t(a + 0x20), uint16_t(b + 0x20)})) return false;
    }
    uint32_t m = normalise(scratch_.data, scratch_.size);
    scratch_.size = m;
    if (src.negate) {
        // The complement within 0x0000..0xFFFF, after the ranges in scratch_.
        const uint32_t base = m;
        uint32_t next = 0;
        for (uint32_t i = 0; i < base; ++i) {
            const Range cur = scratch_.data[i];
            if (cur.lo > next && !scratch_.push(Range{uint16_t(next), uint16_t(cur.lo - 1)})) return false;
            next = uint32_t(cur.hi) + 1;
        }
        if (next <= 0xFFFF && !scratch_.push(Range{uint16_t(next), 0xFFFF})) return false;
        const uint32_t total = scratch_.size - base;
        std::memmove(scratch_.data, scratch_.data + base, total * sizeof(Range));
        m = total;
    }
    scratch_.size = m;
    *n = m;
    return true;
}

// Turns scratch_[0, n) (sorted, disjoint) into set: ASCII into the bitmap,
// the rest into the pool.
bool Builder::appendSet(CharSet& set, uint32_t n) {
    std::memset(set.ascii, 0, sizeof set.ascii);
    set.first = pool_.size;
    set.count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        Range r = scratch_.data[i];
        for (uint32_t c = r.lo; c <= r.hi && c < 128; ++c) set.ascii[c >> 5] |= 1u << (c & 31);
        if (r.hi < 128) continue;
        if (r.lo < 128) r.lo = 128;
        if (!pool_.push(r)) return false;
        ++set.count;
    }
    return true;
}

// The union of the tests on the edges that leave the empty-edge closure of
// the graph's start: the characters that can begin a nonempty run.
bool Builder::startChars(const Graph& g, int mode, CharSet& out) {
    QEL_REGEX_NFA* nfa = nfa_;
    const uint32_t gen = ++nfa->generation;
    uint32_t top = 0;
    nfa->stack[top++] = g.start;
    nfa->mark[g.start] = gen;
    uint32_t ascii[4] = {0, 0, 0, 0};
    scratch_.size = 0;
    while (top > 0) {
        const uint32_t q = nfa->stack[--top];
        for (uint32_t e = g.charBegin[q]; e < g.charBegin[q + 1]; ++e) {
            const CharSet& set = nfa->sets[mode][g.charEdges[e].set];
            for (int k = 0; k < 4; ++k) ascii[k] |= set.ascii[k];
            for (uint32_t i = 0; i < set.count; ++i)
                if (!scratch_.push(pool_.data[set.first + i])) return false;
        }
        for (uint32_t e = g.epsBegin[q]; e < g.epsBegin[q + 1]; ++e) {
            const uint32_t t = g.epsTargets[e];
            if (nfa->mark[t] != gen) {
                nfa->mark[t] = gen;
                nfa->stack[top++] = t;
            }
        }
    }
    const uint32_t n = normalise(scratch_.data, scratch_.size);
    if (!appendSet(out, n)) return false;
    std::memcpy(out.ascii, ascii, sizeof ascii);
    return true;
}

bool Builder::compileSets() {
    for (int mode = 0; mode < kModes; ++mode) {
        nfa_->setCount = sources_.size;
        nfa_->sets[mode] = allocArray<CharSet>(sources_.size);
        if (nfa_->sets[mode] == nullptr) return false;
        for (uint32_t i = 0; i < sources_.size; ++i) {
            uint32_t n;
            if (!gatherRanges(sources_.data[i], mode == 1, &n)) return false;
            if (!appendSet(nfa_->sets[mode][i], n)) return false;
        }
    }
    return true;
}

bool Builder::allocScratch() {
    const uint32_t s = states_;
    nfa_->listA = allocArray<Thread>(s);
    nfa_->listB = allocArray<Thread>(s);
    nfa_->mark = allocArray<uint32_t>(s);
    nfa_->stack = allocArray<uint32_t>(s);
    if (!nfa_->listA || !nfa_->listB || !nfa_->mark || !nfa_->stack) return false;
    std::memset(nfa_->mark, 0, size_t(s) * sizeof(uint32_t));
    nfa_->generation = 0;
    return true;
}

QEL_REGEX_NFA* Builder::run() {
    nfa_ = static_cast<QEL_REGEX_NFA*>(heapCalloc(sizeof(QEL_REGEX_NFA)));
    if (nfa_ == nullptr) return nullptr;
    nfa_->anchorStart = tree_.anchorStart;
    nfa_->anchorEnd = tree_.anchorEnd;
    if (!construct()) return nullptr;
    nfa_->stateCount = states_;
    nfa_->forward.start = 0;
    nfa_->forward.accept = 1;
    nfa_->backward.start = 1;
    nfa_->backward.accept = 0;
    if (!layout(nfa_->forward, false) || !layout(nfa_->backward, true)) return nullptr;
    edges_.release();
    if (!compileSets() || !allocScratch()) return nullptr;
    // The start sets go into the pool too; the sets point into the pool by
    // index, so its final address is taken only once all are in.
    for (int mode = 0; mode < kModes; ++mode) {
        if (!startChars(nfa_->forward, mode, nfa_->firstChars[mode])) return nullptr;
        if (!startChars(nfa_->backward, mode, nfa_->lastChars[mode])) return nullptr;
    }
    nfa_->pool = pool_.data;
    pool_.data = nullptr;
    pool_.size = pool_.capacity = 0;
    if (!analyse(nfa_)) return nullptr;
    QEL_REGEX_NFA* done = nfa_;
    nfa_ = nullptr;
    return done;
}

}  // namespace

QEL_REGEX_NFA* buildAutomaton(const Tree& tree) {
    Builder builder(tree);
    return builder.run();
}

QEL_REGEX_NFA* buildRejecting(const Tree& tree) {
    auto* nfa = static_cast<QEL_REGEX_NFA*>(heapCalloc(sizeof(QEL_REGEX_NFA)));
    if (nfa == nullptr) return nullptr;
    nfa->syntaxError = 1;
    nfa->anchorStart = tree.anchorStart;
    nfa->anchorEnd = tree.anchorEnd;
    return nfa;
}

void freeAutomaton(QEL_REGEX_NFA* nfa) {
    if (nfa == nullptr) return;
    releaseDfas(nfa);
    for (Graph* g : {&nfa->forward, &nfa->backward}) {
        heapFree(g->charBegin);
        heapFree(g->charEdges);
        heapFree(g->epsBegin);
        heapFree(g->epsTargets);
    }
    for (int mode = 0; mode < kModes; ++mode) heapFree(nfa->sets[mode]);
    heapFree(nfa->pool);
    heapFree(nfa->rowSets);
    heapFree(nfa->listA);
    heapFree(nfa->listB);
    heapFree(nfa->mark);
    heapFree(nfa->stack);
    heapFree(nfa);
}

}  // namespace qelkit::regex
