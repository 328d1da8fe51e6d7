// Regular expressions over 16-bit text: the exported functions and the lexer.
#include <qelkit/qelcore.h>
#include <qelkit/qeltext.h>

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

QEL_REGEX_NFA* compile(const uint16_t* pattern) {
    Tree tree;
    if (!parsePattern(pattern, tree)) {
        tree.release();
        return nullptr;
    }
    QEL_REGEX_NFA* nfa = tree.syntaxError ? buildRejecting(tree) : buildAutomaton(tree);
    tree.release();
    return nfa;
}

uint32_t length16(const uint16_t* s) {
    uint32_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

}  // namespace
}  // namespace qelkit::regex

using namespace qelkit::regex;

extern "C" {

QEL_REGEX* QELAPI qelAllocRegex(const uint16_t* pattern, int32_t caseSensitive, int32_t forward) {
    if (pattern == nullptr) return nullptr;
    QEL_REGEX_NFA* nfa = compile(pattern);
    if (nfa == nullptr) return nullptr;
    auto* regex = static_cast<QEL_REGEX*>(qelAllocate(sizeof(QEL_REGEX)));
    if (regex == nullptr) {
        freeAutomaton(nfa);
        return nullptr;
    }
    regex->mNfa = nfa;
    regex->mCaseSensitive = caseSensitive;
    regex->mForward = forward;
    return regex;
}

QEL_RESULT QELAPI qelFreeRegex(QEL_REGEX** ppRegex) {
    if (ppRegex == nullptr || *ppRegex == nullptr) return eqelArgumentError;
    freeAutomaton((*ppRegex)->mNfa);
    (*ppRegex)->mNfa = nullptr;
    qelFree(ppRegex);
    return eqelSucceeded;
}

int32_t QELAPI qelRegexSearch(QEL_REGEX* regex, const uint16_t* text, uint32_t textLen,
                              uint32_t start, uint32_t* matchStart, uint32_t* matchEnd) {
    if (regex == nullptr || regex->mNfa == nullptr || (text == nullptr && textLen != 0)) return 0;
    const Match m = search(regex->mNfa, regex->mCaseSensitive != 0, regex->mForward != 0, text,
                           textLen, start);
    if (!m.found) return 0;
    if (matchStart != nullptr) *matchStart = m.start;
    if (matchEnd != nullptr) *matchEnd = m.end;
    return 1;
}

int32_t QELAPI qelRegularExpressionSearch(const uint16_t* pattern, int32_t caseSensitive,
                                          int32_t forward, const uint16_t* text, uint32_t textLen,
                                          uint32_t start, uint32_t* matchStart, uint32_t* matchEnd) {
    QEL_REGEX* regex = qelAllocRegex(pattern, caseSensitive, forward);
    if (regex == nullptr) return 0;
    const int32_t found = qelRegexSearch(regex, text, textLen, start, matchStart, matchEnd);
    qelFreeRegex(&regex);
    return found;
}

int32_t QELAPI qelRegularExpressionMatch(const uint16_t* pattern, const uint16_t* text,
                                         int32_t caseSensitive) {
    if (pattern == nullptr || text == nullptr) return 0;
    QEL_REGEX_NFA* nfa = compile(pattern);
    if (nfa == nullptr) return 0;
    const bool whole = matchWhole(nfa, caseSensitive != 0, text, length16(text));
    freeAutomaton(nfa);
    return whole ? 1 : 0;
}

}  // extern "C"
