// The straightforward regular-expression engine, kept beside the library's
// as the oracle its results are compared with: a recursive-descent parse into
// a tree, the Thompson construction with each new transition put at the front
// of its state's list, a depth-first backtracking walk that finds the longest
// match at one position, and a search that tries one start position after the
// other. It takes exponential time on some patterns: small inputs only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace regexoracle {

// Both ends are included; the values are UTF-16 code units, so a surrogate pair counts as two
// characters.
struct Range {
    uint16_t lo;
    uint16_t hi;
};

// The constructor compiles the pattern once; matching then reads the nodes and states but resets
// text_, n_, best_ and visited_ for each start position. One object can therefore serve many
// searches in turn, but not two at the same time.
class Regex {
public:
    Regex(const std::u16string& pattern, bool caseSensitive) : caseSensitive_(caseSensitive) {
        compile(pattern);
    }

    bool syntaxError() const { return error_; }

    // The length of the longest match against text[0, n), -1 for none.
    long matchAt(const uint16_t* text, long n) {
        if (error_) return -1;
        text_ = text;
        n_ = n;
        best_ = -1;
        visited_.clear();
        visited_.push_back({0, 0});
        walk(0, 0);
        return best_;
    }

    // The search of the library's definition. start is an index; beyond the
    // text a backward search simply finds nothing at those positions.
    bool search(bool forward, const uint16_t* text, long textLen, long start, long* ms, long* me) {
        if (forward && anchorStart_ && start > 0) return false;
        // An anchored pattern can only match at index 0, so a backward search goes straight there,
        // and the forward one stops after p = 0.
        if (!forward && anchorStart_) start = 0;
        if (forward && start > textLen) return false;
        const long stop = forward ? (anchorStart_ ? 1 : textLen) : -1;
        const long stepBy = forward ? 1 : -1;
        for (long p = start; p != stop; p += stepBy) {
            const long n = textLen - p;
            if (n < 0) continue;
            const long len = matchAt(text + p, n);
            // An empty match does not count as a find. Testing only the longest match against the
            // end is enough, because a match that reaches the end is the longest. For "b+$" in
            // "abb", p = 0 gives -1 and p = 1 gives 2 with n = 2, so the result is [1,3). A
            // backward search from 2 stops earlier, with [2,3).
            if (len > 0 && (!anchorEnd_ || len == n)) {
                *ms = p;
                *me = p + len;
                return true;
            }
        }
        return false;
    }

    // Looks at neither anchor flag, as a whole match starts and ends at the text's limits anyway.
    // An empty text matches when the pattern can match nothing.
    bool matchWhole(const uint16_t* text, long n) { return matchAt(text, n) == n; }

private:
    // The order from kDot to kQuest must follow the string in classify, which turns a position
    // there into a token by adding 1: "[" is at position 1 and becomes kOpen, 2.
    enum { kChar, kDot, kOpen, kClose, kCaret, kDash, kLParen, kRParen, kBar, kStar, kPlus, kQuest, kEnd };
    enum { nChar, nClass, nConcat, nAlt, nStar, nPlus, nOpt, nEmpty };

    // left and right are indices into nodes_, with -1 for no child. Indices stay valid when the
    // vector grows, where pointers would not.
    struct Node {
        int kind;
        std::vector<Range> ranges;  // a character is the range c-c
        bool negate = false;
        int left = -1;
        int right = -1;
    };
    struct Transition {
        bool empty;
        int node;  // the node whose ranges it tests
        int target;
    };

    // ---- lexer
    void next() {
        // A shorthand such as \d puts its bracket text into cls_, and continue goes round the loop
        // to read it from there, so the parser sees the five tokens of [0-9]. Inside a bracket
        // list this yields a second kOpen, which ends the list and sets the error flag.
        if (tok_ == kEnd) return;
        for (;;) {
            if (!cls_.empty()) {
                char16_t c = cls_[0];
                cls_.erase(0, 1);
                if (c == u'\\') {
                    c = cls_[0];
                    cls_.erase(0, 1);
                    tok_ = kChar;
                    val_ = c == u't' ? 9 : c;
                    return;
                }
                classify(c);
                return;
            }
            // Tested only once cls_ is used up, so a shorthand at the end of the pattern still
            // delivers all its tokens.
            if (x_ == end_) {
                tok_ = kEnd;
                return;
            }
            char16_t c = pattern_[x_++];
            if (c != u'\\') {
                classify(c);
                return;
            }
            if (x_ == end_) {
                tok_ = kEnd;
                return;
            }
            c = pattern_[x_++];
            switch (c) {
                case u'd': cls_ = u"[0-9]"; continue;
                case u'D': cls_ = u"[^0-9]"; continue;
                case u'w': cls_ = u"[0-9a-zA-Z_]"; continue;
                case u'W': cls_ = u"[^0-9a-zA-Z_]"; continue;
                case u's': cls_ = u"[\\t ]"; continue;
                case u'S': cls_ = u"[^\\t ]"; continue;
                // An escaped special character becomes a plain kChar: \* matches a star, and \t
                // matches a tab.
                default:
                    tok_ = kChar;
                    val_ = c == u't' ? 9 : c;
                    return;
            }
        }
    }
    void classify(char16_t c) {
        const std::u16string specials = u".[]^-()|*+?";
        const size_t k = specials.find(c);
        tok_ = k == std::u16string::npos ? kChar : int(k) + 1;
        val_ = c;
    }

    // ---- parser
    int make(int kind, int left = -1, int right = -1) {
        Node n;
        n.kind = kind;
        n.left = left;
        n.right = right;
        nodes_.push_back(n);
        return int(nodes_.size()) - 1;
    }
    // Recursion on the right makes a|b|c the tree a|(b|c). An alternative binds weaker than a
    // sequence, which term reads first.
    int expression() {
        const int t = term();
        if (tok_ == kBar) {
            next();
            const int rest = expression();
            return make(nAlt, t, rest);
        }
        return t;
    }
    int term() {
        // An empty operand is accepted only at the end of the pattern: "a|" is valid, while "|a"
        // and "()" reach primary without a token it can start with and are errors.
        if (tok_ == kEnd) return make(nEmpty);
        const int f = factor();
        if (tok_ == kChar || tok_ == kDot || tok_ == kOpen || tok_ == kLParen) {
            const int rest = term();
            return make(nConcat, f, rest);
        }
        return f;
    }
    int factor() {
        const int p = primary();
        int kind = -1;
        if (tok_ == kStar) kind = nStar;
        if (tok_ == kPlus) kind = nPlus;
        if (tok_ == kQuest) kind = nOpt;
        if (kind < 0) return p;
        next();
        return make(kind, p);
    }
    int primary() {
        if (tok_ == kChar) {
            const int n = make(nChar);
            // val_ must be stored before next() overwrites it with the following token's
            // character.
            nodes_[n].ranges.push_back({val_, val_});
            next();
            return n;
        }
        if (tok_ == kDot) {
            const int n = make(nClass);
            nodes_[n].ranges.push_back({0x0000, 0xFFFF});
            next();
            return n;
        }
        if (tok_ == kOpen) {
            next();
            const int n = bracketList();
            if (tok_ == kClose)
                next();
            else
                error_ = true;
            return n;
        }
        if (tok_ == kLParen) {
            next();
            const int e = expression();
            if (tok_ == kRParen)
                next();
            else
                error_ = true;
            return e;
        }
        // Consumes nothing and returns an empty node, so callers still get a valid index and
        // parsing can unwind. The error flag is not cleared again, and compile then builds no
        // transitions.
        error_ = true;
        return make(nEmpty);
    }
    // Only a caret directly after the bracket negates. A list without ranges matches no character,
    // and its negation [^] matches any one character.
    int bracketList() {
        const int n = make(nClass);
        if (tok_ == kCaret) {
            next();
            nodes_[n].negate = true;
        }
        while (tok_ == kChar) {
            const uint16_t a = val_;
            next();
            if (tok_ == kDash) {
                next();
                if (tok_ == kChar) {
                    const uint16_t b = val_;
                    // min and max make [z-a] the same as [a-z]. The order of the ranges does not
                    // matter, as passes() accepts a character that lies in any of them.
                    nodes_[n].ranges.insert(nodes_[n].ranges.begin(),
                                            Range{std::min(a, b), std::max(a, b)});
                    next();
                } else {
                    error_ = true;
                }
            } else {
                nodes_[n].ranges.insert(nodes_[n].ranges.begin(), Range{a, a});
            }
        }
        return n;
    }

    // ---- construction
    int newState() {
        states_.emplace_back();
        return int(states_.size()) - 1;
    }
    void addEmpty(int from, int to) {
        states_[from].insert(states_[from].begin(), Transition{true, -1, to});
    }
    // Adds the transitions that lead from one state to the other by matching the node. The
    // reference n stays valid through the recursion because only states_ grows here, not nodes_.
    void build(int node, int from, int to) {
        const Node& n = nodes_[node];
        switch (n.kind) {
            case nChar:
            case nClass:
                states_[from].insert(states_[from].begin(), Transition{false, node, to});
                break;
            case nConcat: {
                const int m = newState();
                build(n.left, from, m);
                build(n.right, m, to);
                break;
            }
            case nAlt:
                build(n.left, from, to);
                build(n.right, from, to);
                break;
            case nOpt:
                addEmpty(from, to);
                build(n.left, from, to);
                break;
            case nEmpty:
                addEmpty(from, to);
                break;
            // The loop gets two states of its own, so its way back cannot mix with other branches
            // that share from and to. In "ab*" the sequence takes state 2 and the loop takes 3 and
            // 4: b leads from 3 to 4, and 4 goes back to 3 or on to 1. Only the star adds the
            // direct step past the body.
            case nStar:
            case nPlus: {
                const int s1 = newState();
                const int s2 = newState();
                addEmpty(from, s1);
                addEmpty(s2, to);
                addEmpty(s2, s1);
                build(n.left, s1, s2);
                if (n.kind == nStar) addEmpty(from, to);
                break;
            }
        }
    }

    void compile(const std::u16string& pattern) {
        pattern_ = pattern;
        size_t begin = 0, end = pattern.size();
        if (!pattern.empty() && pattern[0] == u'^') {
            anchorStart_ = true;
            begin = 1;
        }
        if (!pattern.empty() && pattern.back() == u'$' && end > begin) {
            anchorEnd_ = true;
            --end;
        }
        x_ = begin;
        end_ = end;
        tok_ = kChar;  // anything but the end, so that next() reads
        next();
        const int root = expression();
        // State 0 is the start and state 1 the accepting state walk() tests for, so both must
        // exist before build, and newState hands out indices from 2.
        states_.resize(2);
        if (!error_) build(root, 0, 1);
    }

    // ---- matching
    static uint16_t fold(uint16_t c) { return c >= 0x61 && c <= 0x7A ? uint16_t(c - 0x20) : c; }
    bool passes(int node, uint16_t c) const {
        const Node& n = nodes_[node];
        bool in = false;
        for (const Range& r : n.ranges) {
            if (caseSensitive_) {
                if (c >= r.lo && c <= r.hi) in = true;
            } else if (fold(c) >= fold(r.lo) && fold(c) <= fold(r.hi)) {
                in = true;
            }
        }
        // Negation comes after all ranges are tested, so without case sensitivity [^a] rejects "A"
        // as well.
        return n.negate ? !in : in;
    }
    void walk(int state, long pos) {
        if (state == 1 && best_ < pos) best_ = pos;
        // No match can be longer than the text, so once one reaches n_ every pending branch
        // returns.
        if (best_ >= n_) return;
        const std::vector<Transition> list = states_[state];
        for (const Transition& t : list) {
            if (!t.empty) {
                if (pos < n_ && passes(t.node, text_[pos])) walk(t.target, pos + 1);
                continue;
            }
            bool seen = false;
            // visited_ holds the empty steps of the current path, and positions never fall along a
            // path, so the entries for pos are together at the back. Skipping a target already
            // there stops endless empty loops, as in (a*)*.
            for (size_t i = visited_.size(); i-- > 0 && visited_[i].second == pos;)
                if (visited_[i].first == t.target) seen = true;
            if (seen) continue;
            visited_.push_back({t.target, pos});
            walk(t.target, pos);
            // Taken off again so that other paths may pass through the same state at this
            // position.
            visited_.pop_back();
        }
    }

    bool caseSensitive_;
    bool error_ = false;
    bool anchorStart_ = false;
    bool anchorEnd_ = false;
    std::u16string pattern_;
    size_t x_ = 0, end_ = 0;
    // The part of a shorthand's bracket text still to be read; next() takes from it before going
    // on in pattern_.
    std::u16string cls_;
    int tok_ = kEnd;
    uint16_t val_ = 0;
    std::vector<Node> nodes_;
    std::vector<std::vector<Transition>> states_;
    const uint16_t* text_ = nullptr;
    long n_ = 0;
    long best_ = -1;
    std::vector<std::pair<int, long>> visited_;
};

}  // namespace regexoracle
