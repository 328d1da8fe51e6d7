// The prefilter: which characters stand at the first few positions of every
// match (or, backwards, the last few), and the scans for them.
//
// Position k of a match reads one of the characters on the edges that leave
// the states reachable by k characters from the start. That holds for every
// match at least k + 1 characters long; once the accepting state is
// reachable in k characters, positions from k on say nothing. Of the
// positions whose sets fit in a few ranges, the two whose characters are
// rarest in ordinary text (by a rough table of letter frequencies) make the
// test; when even those pass most characters the prefilter is not used, as
// the automaton alone is then faster.
#include <qelkit/qelcore.h>

#include "text/qelRegexInternal.h"

namespace qelkit::regex {
namespace {

constexpr uint32_t kDepth = 8;            // positions examined
constexpr uint32_t kStateLimit = 4096;    // automaton states followed per position
constexpr double kUsefulFraction = 0.1;  // of text characters passing both tests

// Rough share of each ASCII character in English-like text, per thousand.
double asciiWeight(uint32_t c) {
    static const uint8_t lower[26] = {65, 12, 22, 35, 100, 18, 16, 50, 57, 1,  6, 33, 20,
                                      57, 60, 15, 1,  48, 52, 70, 22, 8,  19, 1, 16, 1};
    if (c >= 'a' && c <= 'z') return lower[c - 'a'];
    if (c == ' ') return 180;
    if (c >= 'A' && c <= 'Z') return 3;
    if (c >= '0' && c <= '9') return 3;
    if (c == '.' || c == ',') return 10;
    if (c == '\n' || c == '\r') return 3;
    if (c < 0x20 || c == 0x7F) return 0.1;
    return 1;
}

double rangeWeight(const Range& r) {
    double w = 0;
    uint32_t c = r.lo;
    for (; c <= r.hi && c < 128; ++c) w += asciiWeight(c);
    if (c <= r.hi) w += 0.05 * double(uint32_t(r.hi) - c + 1);
    return w;
}

// Collects the ranges of a character set into out.
bool appendRanges(const CharSet& set, const Range* pool, Vec<Range>& out) {
    for (uint32_t c = 0; c < 128; ++c) {
        if (!((set.ascii[c >> 5] >> (c & 31)) & 1)) continue;
        uint32_t e = c;
        while (e + 1 < 128 && ((set.ascii[(e + 1) >> 5] >> ((e + 1) & 31)) & 1)) ++e;
        if (!out.push(Range{uint16_t(c), uint16_t(e)})) return false;
        c = e;
    }
    for (uint32_t i = 0; i < set.count; ++i)
        if (!out.push(pool[set.first + i])) return false;
    return true;
}

struct Position {
    bool fits;
    double weight;
    UnitTest test;
};

class Analysis {
public:
    Analysis(QEL_REGEX_NFA* nfa, const Graph& g, int mode) : nfa_(nfa), g_(g), mode_(mode) {}
    ~Analysis() {
        current_.release();
        next_.release();
        ranges_.release();
    }
    bool run(Prefilter* out);

private:
    bool closeOver(Vec<uint32_t>& list, bool* accepting);
    uint32_t newGeneration();

    QEL_REGEX_NFA* nfa_;
    const Graph& g_;
    int mode_;
    Vec<uint32_t> current_;
    Vec<uint32_t> next_;
    Vec<Range> ranges_;
};

uint32_t Analysis::newGeneration() {
    if (++nfa_->generation == 0) {
        std::memset(nfa_->mark, 0, size_t(nfa_->stateCount) * sizeof(uint32_t));
        nfa_->generation = 1;
    }
    return nfa_->generation;
}

// Replaces list (states, unmarked) by the char-reading states of its
// empty-edge closure; accepting tells whether the closure holds the accepting state.
bool Analysis::closeOver(Vec<uint32_t>& list, bool* accepting) {
    const uint32_t gen = newGeneration();
    uint32_t* mark = nfa_->mark;
    uint32_t* stack = nfa_->stack;
    uint32_t top = 0;
    for (uint32_t i = 0; i < list.size; ++i) {
        if (mark[list.data[i]] == gen) continue;
        mark[list.data[i]] = gen;
        stack[top++] = list.data[i];
    }
    list.size = 0;
    *accepting = false;
    while (top > 0) {
        const uint32_t q = stack[--top];
        if (q == g_.accept) *accepting = true;
        if (g_.charBegin[q] != g_.charBegin[q + 1] && !list.push(q)) return false;
        for (uint32_t e = g_.epsBegin[q]; e < g_.epsBegin[q + 1]; ++e) {
            const uint32_t t = g_.epsTargets[e];
            if (mark[t] != gen) {
                mark[t] = gen;
                stack[top++] = t;
            }
        }
    }
    return true;
}

bool Analysis::run(Prefilter* out) {
    out->usable = false;
    Position positions[kDepth];
    uint32_t depth = 0;
    bool accepting = false;
    if (!current_.push(g_.start) || !closeOver(current_, &accepting)) return false;
    const CharSet* sets = nfa_->sets[mode_];
    for (; depth < kDepth; ++depth) {
        if (depth > 0 && accepting) break;
        if (current_.size == 0 || current_.size > kStateLimit) break;
        ranges_.size = 0;
        next_.size = 0;
        for (uint32_t i = 0; i < current_.size; ++i) {
            const uint32_t q = current_.data[i];
            for (uint32_t e = g_.charBegin[q]; e < g_.charBegin[q + 1]; ++e) {
                if (!appendRanges(sets[g_.charEdges[e].set], nfa_->pool, ranges_)) return false;
                if (!next_.push(g_.charEdges[e].target)) return false;
            }
        }
        const uint32_t n = normalise(ranges_.data, ranges_.size);
        Position& p = positions[depth];
        p.fits = n >= 1 && n <= uint32_t(kTestRanges);
        p.weight = 0;
        p.test.count = p.fits ? n : 0;
        for (uint32_t r = 0; r < n; ++r) {
            p.weight += rangeWeight(ranges_.data[r]);
            if (p.fits) {
                p.test.lo[r] = ranges_.data[r].lo;
                p.test.span[r] = uint16_t(ranges_.data[r].hi - ranges_.data[r].lo);
            }
        }
        Vec<uint32_t> t = current_;
        current_ = next_;
        next_ = t;
        if (!closeOver(current_, &accepting)) return false;
    }
    // The rarest position, then the rarest other one.
    int best = -1, second = -1;
    for (uint32_t k = 0; k < depth; ++k) {
        if (!positions[k].fits) continue;
        if (best < 0 || positions[k].weight < positions[best].weight) {
            second = best;
            best = int(k);
        } else if (second < 0 || positions[k].weight < positions[second].weight) {
            second = int(k);
        }
    }
    if (best < 0) return true;
    if (second < 0) second = best;
    const double share = positions[best].weight / 1000 * (second == best ? 1 : positions[second].weight / 1000);
    if (share > kUsefulFraction) return true;
    out->usable = true;
    out->offsetA = uint32_t(best);
    out->offsetB = uint32_t(second);
    out->span = uint32_t(best > second ? best : second);
    out->a = positions[best].test;
    out->b = positions[second].test;
    return true;
}

// The row of single-character tests the forward graph is, if it is one.
bool findRow(QEL_REGEX_NFA* nfa) {
    const Graph& g = nfa->forward;
    uint32_t length = 0;
    for (uint32_t q = g.start; q != g.accept; ++length) {
        if (g.epsBegin[q] != g.epsBegin[q + 1] || g.charBegin[q + 1] - g.charBegin[q] != 1) return true;
        q = g.charEdges[g.charBegin[q]].target;
        if (length == nfa->stateCount) return true;
    }
    if (length == 0 || g.epsBegin[g.accept] != g.epsBegin[g.accept + 1] ||
        g.charBegin[g.accept] != g.charBegin[g.accept + 1])
        return true;
    nfa->rowSets = allocArray<uint32_t>(length);
    if (nfa->rowSets == nullptr) return false;
    uint32_t k = 0;
    for (uint32_t q = g.start; q != g.accept; ++k) {
        const Edge& e = g.charEdges[g.charBegin[q]];
        nfa->rowSets[k] = e.set;
        q = e.target;
    }
    nfa->rowLength = length;
    return true;
}

// Whether every range of set lies inside test; false too when memory runs
// out, which only makes the test below the more cautious.
bool within(const CharSet& set, const Range* pool, const UnitTest& test, Vec<Range>& scratch) {
    scratch.size = 0;
    if (!appendRanges(set, pool, scratch)) return false;
    for (uint32_t i = 0; i < scratch.size; ++i) {
        bool inside = false;
        for (uint32_t r = 0; r < test.count && !inside; ++r)
            inside = scratch.data[i].lo >= test.lo[r] && uint32_t(scratch.data[i].hi) <= uint32_t(test.lo[r]) + test.span[r];
        if (!inside) return false;
    }
    return true;
}

// Whether the accepting state can be reached from the start without an
// edge whose characters all lie in test.
bool reachableAvoiding(QEL_REGEX_NFA* nfa, int mode, const UnitTest& test, Vec<Range>& scratch) {
    const Graph& g = nfa->forward;
    if (++nfa->generation == 0) {
        std::memset(nfa->mark, 0, size_t(nfa->stateCount) * sizeof(uint32_t));
        nfa->generation = 1;
    }
    const uint32_t gen = nfa->generation;
    uint32_t* mark = nfa->mark;
    uint32_t* stack = nfa->stack;
    uint32_t top = 0;
    stack[top++] = g.start;
    mark[g.start] = gen;
    while (top > 0) {
        const uint32_t q = stack[--top];
        if (q == g.accept) return true;
        for (uint32_t e = g.epsBegin[q]; e < g.epsBegin[q + 1]; ++e) {
            const uint32_t t = g.epsTargets[e];
            if (mark[t] != gen) {
                mark[t] = gen;
                stack[top++] = t;
            }
        }
        for (uint32_t e = g.charBegin[q]; e < g.charBegin[q + 1]; ++e) {
            const uint32_t t = g.charEdges[e].target;
            if (mark[t] == gen) continue;
            if (within(nfa->sets[mode][g.charEdges[e].set], nfa->pool, test, scratch)) continue;
            mark[t] = gen;
            stack[top++] = t;
        }
    }
    return false;
}

// The required characters and the alphabet of one case mode: the rarest
// edge set of a few ranges that no match can avoid, and the union of all.
bool findRequired(QEL_REGEX_NFA* nfa, int mode) {
    constexpr uint32_t kTried = 8;
    constexpr double kRareEnough = 40, kAlphabetShareAtMost = 900;
    constexpr uint32_t kMostEdges = 4096;  // beyond, the analysis costs more than it saves
    nfa->required[mode].usable = false;
    const Graph& g = nfa->forward;
    const uint32_t edges = g.charBegin[nfa->stateCount];
    if (edges > kMostEdges) return true;
    Vec<Range> all, one;
    struct Candidate {
        double weight;
        UnitTest test;
    };
    Candidate tried[kTried];
    uint32_t triedCount = 0;
    bool ok = true;
    for (uint32_t e = 0; e < edges && ok; ++e) {
        const CharSet& set = nfa->sets[mode][g.charEdges[e].set];
        one.size = 0;
        ok = appendRanges(set, nfa->pool, one) && appendRanges(set, nfa->pool, all);
        if (!ok) break;
        if (all.size > 1024) all.size = normalise(all.data, all.size);
        const uint32_t n = normalise(one.data, one.size);
        if (n == 0 || n > uint32_t(kTestRanges)) continue;
        Candidate c{0, {{0}, {0}, n}};
        for (uint32_t r = 0; r < n; ++r) {
            c.weight += rangeWeight(one.data[r]);
            c.test.lo[r] = one.data[r].lo;
            c.test.span[r] = uint16_t(one.data[r].hi - one.data[r].lo);
        }
        if (c.weight > kRareEnough) continue;
        // Keep the rarest few, without repeats.
        bool seen = false;
        for (uint32_t k = 0; k < triedCount && !seen; ++k)
            seen = std::memcmp(&tried[k].test, &c.test, sizeof c.test) == 0;
        if (seen) continue;
        if (triedCount < kTried) {
            tried[triedCount++] = c;
        } else {
            uint32_t worst = 0;
            for (uint32_t k = 1; k < kTried; ++k)
                if (tried[k].weight > tried[worst].weight) worst = k;
            if (tried[worst].weight > c.weight) tried[worst] = c;
        }
    }
    if (!ok) {
        all.release();
        one.release();
        return false;
    }
    const uint32_t n = normalise(all.data, all.size);
    double alphabetWeight = 0;
    for (uint32_t r = 0; r < n; ++r) alphabetWeight += rangeWeight(all.data[r]);
    if (n >= 1 && n <= uint32_t(kTestRanges) && alphabetWeight <= kAlphabetShareAtMost) {
        UnitTest& a = nfa->alphabet[mode];
        a.count = n;
        for (uint32_t r = 0; r < n; ++r) {
            a.lo[r] = all.data[r].lo;
            a.span[r] = uint16_t(all.data[r].hi - all.data[r].lo);
        }
        int best = -1;
        for (uint32_t k = 0; k < triedCount; ++k) {
            if (best >= 0 && tried[k].weight >= tried[best].weight) continue;
            if (!reachableAvoiding(nfa, mode, tried[k].test, one)) best = int(k);
        }
        if (best >= 0) {
            Prefilter& p = nfa->required[mode];
            p.usable = true;
            p.offsetA = p.offsetB = p.span = 0;
            p.a = p.b = tried[best].test;
        }
    }
    all.release();
    one.release();
    return ok;
}

uint32_t forwardScanPortable(const Prefilter& p, const uint16_t* text, uint32_t from, uint32_t n) {
    if (n <= p.span) return kNoCandidate;
    for (uint32_t j = from, end = n - p.span; j < end; ++j)
        if (unitPasses(p.a, text[j + p.offsetA]) && unitPasses(p.b, text[j + p.offsetB])) return j;
    return kNoCandidate;
}

uint32_t backwardScanPortable(const Prefilter& p, const uint16_t* text, uint32_t top) {
    for (uint32_t j = top + 1; j > 0;) {
        --j;
        if (unitPasses(p.a, text[j + p.offsetA]) && unitPasses(p.b, text[j + p.offsetB])) return j;
    }
    return kNoCandidate;
}

}  // namespace

const CodePath<ForwardScan> kForwardScanPaths[3] = {
    {QELKIT_X86_PATH(forwardScanAvx2), kCpuAvx2, "AVX2"},
    {QELKIT_X86_PATH(forwardScanSse2), kCpuSse2, "SSE2"},
    {forwardScanPortable, 0, "portable"},
};

const CodePath<BackwardScan> kBackwardScanPaths[3] = {
    {QELKIT_X86_PATH(backwardScanAvx2), kCpuAvx2, "AVX2"},
    {QELKIT_X86_PATH(backwardScanSse2), kCpuSse2, "SSE2"},
    {backwardScanPortable, 0, "portable"},
};

bool analyse(QEL_REGEX_NFA* nfa) {
    for (int mode = 0; mode < kModes; ++mode) {
        {
            Analysis forward(nfa, nfa->forward, mode);
            if (!forward.run(&nfa->prefilter[0][mode])) return false;
        }
        Analysis backward(nfa, nfa->backward, mode);
        Prefilter& b = nfa->prefilter[1][mode];
        if (!backward.run(&b)) return false;
        // Counted from the end of a match; the scans count from its last
        // character less span.
        if (b.usable) {
            b.offsetA = b.span - b.offsetA;
            b.offsetB = b.span - b.offsetB;
        }
    }
    for (int mode = 0; mode < kModes; ++mode)
        if (!nfa->prefilter[0][mode].usable && !findRequired(nfa, mode)) return false;
    return findRow(nfa);
}

}  // namespace qelkit::regex
