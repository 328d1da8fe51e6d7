// The searches: the automaton simulated over sets of states.
//
// The result a search must give is the longest match of the automaton at the
// first start position (in the search's direction) that has a nonempty match.
// Trying one start position after another costs a pass over the rest of the
// text for each; instead one pass runs a thread for every start position at
// once. Threads that meet in one state have the same future, so only one is
// kept: the one that began first (for a forward search the earliest start,
// which is the one that can still win). A state is visited at most once per
// text position, so a search costs at most (text length) x (automaton size)
// steps and never more than one pass over the text.
//
// Backward searches, and forward searches anchored at the end of the text,
// run the reversed automaton from the end of the text towards its start; the
// thread kept in a state is then the one that began furthest right, the end
// of the longest match.
//
// Where no thread runs, the pass skips text up to the next character that can
// begin (or, backwards, end) a nonempty match.
//
// The simulation is the last resort. A pattern that is a row of single-
// character tests is searched by its prefilter and a check of each proposed
// start; otherwise the deterministic scan finds where the answer lies and an
// anchored deterministic run from each possible start there finds it, with
// the simulation taking over wherever those give up or would cost more than
// it does.
#include "text/qelRegexInternal.h"

namespace qelkit::regex {
namespace {

class Runner {
public:
    Runner(QEL_REGEX_NFA* nfa, const Graph& g, int mode)
        : nfa_(nfa), g_(g), sets_(nfa->sets[mode]), pool_(nfa->pool), cur_(nfa->listA),
          next_(nfa->listB) {}

    // Begins the thread list of a new text position.
    void newPosition() {
        if (++nfa_->generation == 0) {
            std::memset(nfa_->mark, 0, size_t(nfa_->stateCount) * sizeof(uint32_t));
            nfa_->generation = 1;
        }
        gen_ = nfa_->generation;
        acceptSeen_ = false;
        nextCount_ = 0;
    }

    // Adds state and every state its empty edges reach, unless visited at
    // this position already, to the new list with the thread's origin.
    void add(uint32_t state, uint32_t origin) {
        uint32_t* mark = nfa_->mark;
        if (mark[state] == gen_) return;
        mark[state] = gen_;
        uint32_t* stack = nfa_->stack;
        uint32_t top = 0;
        stack[top++] = state;
        while (top > 0) {
            const uint32_t q = stack[--top];
            if (q == g_.accept && !acceptSeen_) {
                acceptSeen_ = true;
                acceptOrigin_ = origin;
            }
            if (g_.charBegin[q] != g_.charBegin[q + 1]) next_[nextCount_++] = Thread{q, origin};
            for (uint32_t e = g_.epsBegin[q], end = g_.epsBegin[q + 1]; e < end; ++e) {
                const uint32_t t = g_.epsTargets[e];
                if (mark[t] != gen_) {
                    mark[t] = gen_;
                    stack[top++] = t;
                }
            }
        }
    }

    // Moves every thread of the current list over character c into the new
    // list, in list order, up to the first thread whose origin fails keep.
    template <class Keep>
    void step(uint32_t c, Keep keep) {
        for (uint32_t i = 0; i < curCount_; ++i) {
            const Thread t = cur_[i];
            if (!keep(t.origin)) break;
            for (uint32_t e = g_.charBegin[t.state], end = g_.charBegin[t.state + 1]; e < end; ++e) {
                const Edge& edge = g_.charEdges[e];
                if (setContains(sets_[edge.set], pool_, c)) add(edge.target, t.origin);
            }
        }
    }

    // A current list of the one thread begun at origin.
    void begin(uint32_t state, uint32_t origin) {
        newPosition();
        add(state, origin);
        commit();
    }

    // The new list becomes the current one.
    void commit() {
        Thread* t = cur_;
        cur_ = next_;
        next_ = t;
        curCount_ = nextCount_;
        nextCount_ = 0;
    }

    bool empty() const { return curCount_ == 0; }
    bool acceptSeen() const { return acceptSeen_; }
    uint32_t acceptOrigin() const { return acceptOrigin_; }
    bool contains(const CharSet& set, uint32_t c) const { return setContains(set, pool_, c); }

private:
    QEL_REGEX_NFA* nfa_;
    const Graph& g_;
    const CharSet* sets_;
    const Range* pool_;
    Thread* cur_;
    Thread* next_;
    uint32_t curCount_ = 0;
    uint32_t nextCount_ = 0;
    uint32_t gen_ = 0;
    bool acceptSeen_ = false;
    uint32_t acceptOrigin_ = 0;
};

// Forwards from position from: the leftmost-longest match, with a thread
// begun at every position (everywhere) or at from alone. requireEnd counts
// only matches that end at the end of the text; allowEmpty counts empty ones.
Match forwardPass(QEL_REGEX_NFA* nfa, int mode, const uint16_t* text, uint32_t n, uint32_t from,
                  bool everywhere, bool requireEnd, bool allowEmpty) {
    const Graph& g = nfa->forward;
    const CharSet& first = nfa->firstChars[mode];
    Runner r(nfa, g, mode);
    Match best{false, 0, 0};
    uint32_t i = from;
    r.begin(g.start, i);
    for (;;) {
        if (r.acceptSeen() && (i > r.acceptOrigin() || allowEmpty) && (!requireEnd || i == n)) {
            if (!best.found || r.acceptOrigin() < best.start)
                best = Match{true, r.acceptOrigin(), i};
            else if (r.acceptOrigin() == best.start && i > best.end)
                best.end = i;
        }
        if (r.empty()) {
            if (best.found || !everywhere || i >= n) break;
            uint32_t k = i + 1;
            while (k < n && !r.contains(first, text[k])) ++k;
            if (k >= n) break;
            i = k;
            r.begin(g.start, i);
            continue;
        }
        if (i == n) break;
        const uint32_t c = text[i];
        r.newPosition();
        if (best.found) {
            // A thread that began after the best match's start cannot beat it.
            const uint32_t bestStart = best.start;
            r.step(c, [bestStart](uint32_t origin) { return origin <= bestStart; });
        } else {
            r.step(c, [](uint32_t) { return true; });
        }
        ++i;
        if (everywhere && !best.found) r.add(g.start, i);
        r.commit();
    }
    return best;
}

// Backwards from the end of the text over the reversed automaton, threads
// begun at every position (everywhere) or at the end alone. With lowest, the
// match with the lowest start at or above limit; otherwise the one with the
// highest start at or below limit. Either way the longest one from there.
Match reversePass(QEL_REGEX_NFA* nfa, int mode, const uint16_t* text, uint32_t n, uint32_t limit,
                  bool everywhere, bool lowest) {
    const Graph& g = nfa->backward;
    const CharSet& last = nfa->lastChars[mode];
    Runner r(nfa, g, mode);
    Match best{false, 0, 0};
    uint32_t i = n;
    r.begin(g.start, i);
    for (;;) {
        if (r.acceptSeen() && r.acceptOrigin() > i) {
            if (!lowest) {
                if (i <= limit) return Match{true, i, r.acceptOrigin()};
            } else if (i >= limit) {
                best = Match{true, i, r.acceptOrigin()};
            }
        }
        if (r.empty()) {
            if (!everywhere || i == 0) break;
            uint32_t k = i - 1;
            while (k > 0 && !r.contains(last, text[k - 1])) --k;
            if (k == 0) break;
            i = k;
            r.begin(g.start, i);
            continue;
        }
        if (i == 0 || (lowest && i <= limit)) break;
        const uint32_t c = text[i - 1];
        r.newPosition();
        r.step(c, [](uint32_t) { return true; });
        --i;
        if (everywhere) r.add(g.start, i);
        r.commit();
    }
    return best;
}

// The answer lies between the restart and the earliest end the scan found:
// the first start there with a match, tried one by one with the anchored
// automaton. Tries that fail may each read far; once they have read more
// than a few times the stretch, the simulation takes over, so that the cost
// stays within its bound. False when the simulation must decide.
bool longestFrom(QEL_REGEX_NFA* nfa, int mode, const uint16_t* text, uint32_t n, const DfaScan& scan,
                 Match* out) {
    const CharSet& first = nfa->firstChars[mode];
    const uint64_t budget = 4 * uint64_t(scan.position - scan.restart) + 256;
    uint64_t spent = 0;
    for (uint32_t s = scan.restart; s < scan.position; ++s) {
        if (!setContains(first, nfa->pool, text[s])) continue;
        const DfaScan run = dfaLongest(nfa, mode, text, n, s);
        if (run.outcome == kScanGaveUp) return false;
        if (run.outcome == kScanFound) {
            *out = Match{true, s, run.position};
            return true;
        }
        spent += run.restart;
        if (spent > budget) return false;
    }
    return false;
}

// A pattern that is a row of single-character tests matches exactly where
// each character of the row passes its test: the prefilter proposes starts
// and each is checked in full, first (or last) passing one wins.
bool rowAt(const QEL_REGEX_NFA* nfa, int mode, const uint16_t* text, uint32_t at) {
    const CharSet* sets = nfa->sets[mode];
    for (uint32_t k = 0; k < nfa->rowLength; ++k)
        if (!setContains(sets[nfa->rowSets[k]], nfa->pool, text[at + k])) return false;
    return true;
}

// The prefilter of the forward direction, or one that passes everything.
Prefilter rowFilter(const QEL_REGEX_NFA* nfa, int mode) {
    Prefilter p = nfa->prefilter[0][mode];
    if (!p.usable) {
        p.offsetA = p.offsetB = p.span = 0;
        p.a.count = p.b.count = 1;
        p.a.lo[0] = p.b.lo[0] = 0;
        p.a.span[0] = p.b.span[0] = 0xFFFF;
    }
    return p;
}

Match rowForward(const QEL_REGEX_NFA* nfa, int mode, const uint16_t* text, uint32_t n, uint32_t from) {
    const uint32_t m = nfa->rowLength;
    if (n < m) return Match{false, 0, 0};
    const Prefilter p = rowFilter(nfa, mode);
    const ForwardScan scan = forwardScan();
    // Candidates stop where the row no longer fits.
    const uint32_t limit = n - m + 1 + p.span;
    for (uint32_t j = from; j + m <= n; ++j) {
        j = scan(p, text, j, limit);
        if (j == kNoCandidate) break;
        if (rowAt(nfa, mode, text, j)) return Match{true, j, j + m};
    }
    return Match{false, 0, 0};
}

Match rowBackward(const QEL_REGEX_NFA* nfa, int mode, const uint16_t* text, uint32_t n, uint32_t limit) {
    const uint32_t m = nfa->rowLength;
    if (n < m) return Match{false, 0, 0};
    const Prefilter p = rowFilter(nfa, mode);
    const BackwardScan scan = backwardScan();
    uint32_t top = limit < n - m ? limit : n - m;
    for (;;) {
        const uint32_t j = scan(p, text, top);
        if (j == kNoCandidate) break;
        if (rowAt(nfa, mode, text, j)) return Match{true, j, j + m};
        if (j == 0) break;
        top = j - 1;
    }
    return Match{false, 0, 0};
}

}  // namespace

Match search(QEL_REGEX_NFA* nfa, bool caseSensitive, bool forward, const uint16_t* text,
             uint32_t textLen, uint32_t start) {
    const Match none{false, 0, 0};
    if (nfa->syntaxError) return none;
    const int mode = caseSensitive ? 1 : 0;
    if (nfa->anchorStart) {
        // Only position 0 is tried; a backward search starts there whatever start says.
        if (forward && start > 0) return none;
        return forwardPass(nfa, mode, text, textLen, 0, false, nfa->anchorEnd, false);
    }
    if (forward) {
        if (start >= textLen) return none;
        if (nfa->rowSets != nullptr && !nfa->anchorEnd && !nfa->plainOnly) return rowForward(nfa, mode, text, textLen, start);
        if (nfa->anchorEnd) return reversePass(nfa, mode, text, textLen, start, false, true);
        // The deterministic scan says whether there is a match at all and from
        // where the simulation must run to find it.
        const DfaScan scan = dfaForward(nfa, mode, text, textLen, start);
        if (scan.outcome == kScanNone) return none;
        Match m;
        if (scan.outcome == kScanFound && longestFrom(nfa, mode, text, textLen, scan, &m)) return m;
        return forwardPass(nfa, mode, text, textLen, scan.restart, true, false, false);
    }
    // Positions beyond the text hold no nonempty match.
    const uint32_t limit = start < textLen ? start : textLen;
    if (nfa->rowSets != nullptr && !nfa->anchorEnd && !nfa->plainOnly) return rowBackward(nfa, mode, text, textLen, limit);
    if (nfa->anchorEnd) return reversePass(nfa, mode, text, textLen, limit, false, false);
    const DfaScan scan = dfaBackward(nfa, mode, text, textLen, limit);
    if (scan.outcome == kScanNone) return none;
    if (scan.outcome == kScanGaveUp) return reversePass(nfa, mode, text, textLen, limit, true, false);
    // The start is known; the longest match from there.
    const DfaScan run = dfaLongest(nfa, mode, text, textLen, scan.position);
    if (run.outcome == kScanFound) return Match{true, scan.position, run.position};
    return forwardPass(nfa, mode, text, textLen, scan.position, false, false, false);
}

bool matchWhole(QEL_REGEX_NFA* nfa, bool caseSensitive, const uint16_t* text, uint32_t textLen) {
    if (nfa->syntaxError) return false;
    return forwardPass(nfa, caseSensitive ? 1 : 0, text, textLen, 0, false, true, true).found;
}

}  // namespace qelkit::regex
