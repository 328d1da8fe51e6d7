// The lexer and the parser: pattern characters to tokens, tokens to a tree.
//
// The grammar is recursive (an expression is terms joined by |, a term is
// factors in a row, a factor a primary with at most one postfix operator, and
// a primary may be a parenthesised expression), but the parse runs as a loop
// with the open groups on a heap stack, so a pattern nested a million deep
// needs memory and not call stack. A syntax error ends the parse at once:
// the pattern then never matches, whatever follows. Tokens after the
// top-level expression are ignored ("a)b" is "a").
#include <qelkit/qelcore.h>

#include "text/qelRegexInternal.h"

namespace qelkit::regex {
namespace {

// The bracket expressions that the escape classes stand for, read by the
// lexer as if they had been written in the pattern.
constexpr uint16_t kDigits[] = {'[', '0', '-', '9', ']'};
constexpr uint16_t kNotDigits[] = {'[', '^', '0', '-', '9', ']'};
constexpr uint16_t kWord[] = {'[', '0', '-', '9', 'a', '-', 'z', 'A', '-', 'Z', '_', ']'};
constexpr uint16_t kNotWord[] = {'[', '^', '0', '-', '9', 'a', '-', 'z', 'A', '-', 'Z', '_', ']'};
constexpr uint16_t kSpace[] = {'[', '\\', 't', ' ', ']'};
constexpr uint16_t kNotSpace[] = {'[', '^', '\\', 't', ' ', ']'};

Token plain(uint16_t c) {
    switch (c) {
        case '.': return {kTokDot, c};
        case '[': return {kTokOpenBracket, c};
        case ']': return {kTokCloseBracket, c};
        case '^': return {kTokCaret, c};
        case '-': return {kTokDash, c};
        case '(': return {kTokOpenParen, c};
        case ')': return {kTokCloseParen, c};
        case '|': return {kTokBar, c};
        case '*': return {kTokStar, c};
        case '+': return {kTokPlus, c};
        case '?': return {kTokQuestion, c};
        default: return {kTokChar, c};
    }
}

Token escaped(uint16_t c) { return {kTokChar, c == 't' ? uint16_t(0x09) : c}; }

template <size_t N>
void enterClass(Lexer* p, const uint16_t (&text)[N]) {
    p->cls = text;
    p->clsEnd = text + N;
}

}  // namespace

void lexerInit(Lexer* p, const uint16_t* begin, const uint16_t* end) {
    p->x = begin;
    p->end_ = end;
    p->cls = nullptr;
    p->clsEnd = nullptr;
}

Token lexerNext(Lexer* p) {
    for (;;) {
        if (p->cls != nullptr) {
            if (p->cls < p->clsEnd) {
                const uint16_t c = *p->cls++;
                // The class texts hold no backslash as their last character.
                if (c == '\\') return escaped(*p->cls++);
                return plain(c);
            }
            p->cls = nullptr;
        }
        const uint16_t* x = p->x;
        QELKIT_FATAL_IF(x > p->end_);
        if (x == p->end_) return {kTokEnd, 0};
        uint16_t c = *x++;
        if (c != '\\') {
            p->x = x;
            return plain(c);
        }
        if (x == p->end_) {  // a backslash that ends the pattern stands for nothing
            p->x = x;
            return {kTokEnd, 0};
        }
        c = *x++;
        p->x = x;
        switch (c) {
            case 'd': enterClass(p, kDigits); continue;
            case 'D': enterClass(p, kNotDigits); continue;
            case 'w': enterClass(p, kWord); continue;
            case 'W': enterClass(p, kNotWord); continue;
            case 's': enterClass(p, kSpace); continue;
            case 'S': enterClass(p, kNotSpace); continue;
            default: return escaped(c);
        }
    }
}

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// An open group: the alternation built so far and the concatenation of the
// current term.
struct Frame {
    uint32_t alternation;
    uint32_t term;
};

class Parser {
public:
    Parser(Tree& tree, Lexer& lexer) : tree_(tree), lexer_(lexer) {}
    ~Parser() { frames_.release(); }

    bool run();

private:
    void read() {
        // Nothing is read past the end of the pattern.
        if (token_.kind != kTokEnd) token_ = lexerNext(&lexer_);
    }
    bool node(uint8_t kind, uint32_t a, uint32_t b, uint32_t* out, uint8_t negate = 0) {
        if (!tree_.nodes.push(Node{kind, negate, a, b})) return false;
        *out = tree_.nodes.size - 1;
        return true;
    }
    bool join(uint8_t kind, uint32_t left, uint32_t right, uint32_t* out) {
        if (left == kNone) {
            *out = right;
            return true;
        }
        return node(kind, left, right, out);
    }
    bool bracketList(uint32_t* out);

    Tree& tree_;
    Lexer& lexer_;
    Token token_{kTokChar, 0};  // anything but the end, so that the first read reads
    Vec<Frame> frames_;
};

bool isFactorStart(uint8_t kind) {
    return kind == kTokChar || kind == kTokDot || kind == kTokOpenBracket || kind == kTokOpenParen;
}

// After the [ and before the ]: an optional ^, then characters and ranges.
bool Parser::bracketList(uint32_t* out) {
    uint8_t negate = 0;
    if (token_.kind == kTokCaret) {
        read();
        negate = 1;
    }
    const uint32_t first = tree_.ranges.size;
    while (token_.kind == kTokChar) {
        const uint16_t low = token_.value;
        read();
        Range r{low, low};
        if (token_.kind == kTokDash) {
            read();
            if (token_.kind != kTokChar) {
                tree_.syntaxError = true;
                return true;
            }
            const uint16_t high = token_.value;
            read();
            r = low <= high ? Range{low, high} : Range{high, low};
        }
        if (!tree_.ranges.push(r)) return false;
    }
    return node(kNodeClass, first, tree_.ranges.size - first, out, negate);
}

bool Parser::run() {
    enum Step { kStartTerm, kPrimary, kAfterPrimary, kEndTerm };
    read();
    Frame cur{kNone, kNone};
    uint32_t primary = kNone;
    Step step = kStartTerm;
    for (;;) {
        switch (step) {
            case kStartTerm:
                if (token_.kind == kTokEnd) {
                    if (!node(kNodeEmpty, 0, 0, &cur.term)) return false;
                    step = kEndTerm;
                } else {
                    step = kPrimary;
                }
                break;
            case kPrimary:
                switch (token_.kind) {
                    case kTokChar:
                        if (!node(kNodeChar, token_.value, 0, &primary)) return false;
                        read();
                        break;
                    case kTokDot:
                        if (!tree_.ranges.push(Range{0x0000, 0xFFFF})) return false;
                        if (!node(kNodeClass, tree_.ranges.size - 1, 1, &primary)) return false;
                        read();
                        break;
                    case kTokOpenBracket:
                        read();
                        if (!bracketList(&primary)) return false;
                        if (tree_.syntaxError) return true;
                        if (token_.kind != kTokCloseBracket) {
                            tree_.syntaxError = true;
                            return true;
                        }
                        read();
                        break;
                    case kTokOpenParen:
                        read();
                        if (!frames_.push(cur)) return false;
                        cur = Frame{kNone, kNone};
                        step = kStartTerm;
                        continue;
                    default:
                        tree_.syntaxError = true;
                        return true;
                }
                step = kAfterPrimary;
                break;
            case kAfterPrimary:
                // A factor takes one postfix operator at most.
                if (token_.kind == kTokStar || token_.kind == kTokPlus || token_.kind == kTokQuestion) {
                    const uint8_t kind = token_.kind == kTokStar   ? kNodeStar
                                         : token_.kind == kTokPlus ? kNodePlus
                                                                   : kNodeOptional;
                    if (!node(kind, primary, 0, &primary)) return false;
                    read();
                }
                if (!join(kNodeConcat, cur.term, primary, &cur.term)) return false;
                step = isFactorStart(token_.kind) ? kPrimary : kEndTerm;
                break;
            case kEndTerm: {
                if (token_.kind == kTokBar) {
                    read();
                    if (!join(kNodeAlternation, cur.alternation, cur.term, &cur.alternation))
                        return false;
                    cur.term = kNone;
                    step = kStartTerm;
                    break;
                }
                uint32_t expression;
                if (!join(kNodeAlternation, cur.alternation, cur.term, &expression)) return false;
                if (frames_.size == 0) {
                    tree_.root = expression;
                    return true;
                }
                if (token_.kind != kTokCloseParen) {
                    tree_.syntaxError = true;
                    return true;
                }
                read();
                cur = frames_.back();
                --frames_.size;
                primary = expression;  // the group is the primary of the enclosing factor
                step = kAfterPrimary;
                break;
            }
        }
    }
}

}  // namespace

bool parsePattern(const uint16_t* pattern, Tree& tree) {
    uint32_t n = 0;
    while (pattern[n] != 0) ++n;
    const uint16_t* begin = pattern;
    const uint16_t* end = pattern + n;
    // The anchors are taken off before the lexer sees the pattern; a $ at the
    // end is an anchor even behind a backslash.
    if (n > 0 && pattern[0] == '^') {
        tree.anchorStart = true;
        ++begin;
    }
    if (n > 0 && pattern[n - 1] == '$' && end > begin) {
        tree.anchorEnd = true;
        --end;
    }
    Lexer lexer;
    lexerInit(&lexer, begin, end);
    Parser parser(tree, lexer);
    return parser.run();
}

}  // namespace qelkit::regex
