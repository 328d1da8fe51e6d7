// Regular expressions over 16-bit text: the exported functions.
#include <qelkit/qelcore.h>
#include <qelkit/qeltext.h>

#include "text/qelRegexInternal.h"

namespace qelkit::regex {
namespace {

// Turns a 16-bit pattern into an automaton and runs it over text, either through a reusable regex
// object or in one-shot calls that build and free everything themselves. The parse tree lives only
// inside compile, while the automaton belongs to the regex object or to the one-shot call. A
// pattern with a syntax error still gets an automaton, from buildRejecting, so null means that
// parsing or building itself failed.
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
        // No regex object exists yet to own the automaton, so it is freed here.
        freeAutomaton(nfa);
        return nullptr;
    }
    regex->mNfa = nfa;
    regex->mCaseSensitive = caseSensitive;
    regex->mForward = forward;
    return regex;
}

QEL_RESULT QELAPI qelFreeRegex(QEL_REGEX** ppRegex) {
    // A null pointer, or one already cleared, is reported as an argument error.
    if (ppRegex == nullptr || *ppRegex == nullptr) return eqelArgumentError;
    freeAutomaton((*ppRegex)->mNfa);
    (*ppRegex)->mNfa = nullptr;
    qelFree(ppRegex);
    return eqelSucceeded;
}

int32_t QELAPI qelRegexSearch(QEL_REGEX* regex, const uint16_t* text, uint32_t textLen,
                              uint32_t start, uint32_t* matchStart, uint32_t* matchEnd) {
    // Null text is accepted only with length 0, so an empty text can still be searched.
    if (regex == nullptr || regex->mNfa == nullptr || (text == nullptr && textLen != 0)) return 0;
    const Match m = search(regex->mNfa, regex->mCaseSensitive != 0, regex->mForward != 0, text,
                           textLen, start);
    // Without a match the caller's outputs keep their old values.
    if (!m.found) return 0;
    if (matchStart != nullptr) *matchStart = m.start;
    if (matchEnd != nullptr) *matchEnd = m.end;
    return 1;
}

int32_t QELAPI qelRegularExpressionSearch(const uint16_t* pattern, int32_t caseSensitive,
                                          int32_t forward, const uint16_t* text, uint32_t textLen,
                                          uint32_t start, uint32_t* matchStart, uint32_t* matchEnd) {
    QEL_REGEX* regex = qelAllocRegex(pattern, caseSensitive, forward);
    // Returns 0 for a pattern that could not be compiled as well as for no match.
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
    // Takes no length, so the text must end in a zero unit.
    const bool whole = matchWhole(nfa, caseSensitive != 0, text, length16(text));
    freeAutomaton(nfa);
    return whole ? 1 : 0;
}

}  // extern "C"
