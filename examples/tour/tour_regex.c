/* The regular-expression section of the tour: a forward and a backward search
   in 16-bit text, case folding, a whole-text match, and the replace object. */
#include <stdio.h>

#include "tour.h"

/* An ASCII string as 16-bit characters, in a caller's buffer. */
static const uint16_t *widen(uint16_t *out, size_t size, const char *s) {
    size_t i = 0;
    for (; s[i] != '\0' && i + 1 < size; ++i) out[i] = (uint16_t)(unsigned char)s[i];
    out[i] = 0;
    return out;
}

int tour_regex(const char *workDir) {
    uint16_t pattern[64], text[128];
    const char *line = "order 1042 shipped, order 77 pending, ORDER 5 lost";
    uint32_t length = 0, start = 0, end = 0, at = 0;
    QEL_REGEX *regex;
    QEL_REPLACE *replace;
    int failures = 0;
    (void)workDir;

    tour_heading("Regular expressions");
    widen(text, 128, line);
    while (text[length] != 0) ++length;

    /* Every match, left to right, each search going on from the last match's end. */
    regex = qelAllocRegex(widen(pattern, 64, "order \\d+"), 1, 1);
    if (regex == NULL) return 1;
    printf("forward, case-sensitive 'order \\d+' in \"%s\":\n", line);
    while (qelRegexSearch(regex, text, length, at, &start, &end)) {
        printf("  [%u, %u) %.*s\n", (unsigned)start, (unsigned)end, (int)(end - start), line + start);
        at = end;
    }
    /* The same object, ignoring case and searching backwards from the end. */
    regex->mCaseSensitive = 0;
    regex->mForward = 0;
    if (qelRegexSearch(regex, text, length, length, &start, &end))
        printf("backward, ignoring case, from the end: [%u, %u) %.*s\n", (unsigned)start,
               (unsigned)end, (int)(end - start), line + start);
    else
        ++failures;
    qelFreeRegex(&regex);

    /* Whole-text matches; a pattern with a syntax error compiles and never matches. */
    printf("'(ab)*c' matches all of \"ababc\": %d\n",
           (int)qelRegularExpressionMatch(widen(pattern, 64, "(ab)*c"), widen(text, 128, "ababc"), 1));
    printf("'[.]' (a syntax error: write [\\.]) finds \".\": %d\n",
           (int)qelRegularExpressionSearch(widen(pattern, 64, "[.]"), 1, 1, widen(text, 128, "."), 1, 0,
                                           &start, &end));

    replace = qelAllocReplace();
    if (replace == NULL) return 1;
    printf("replace object: run gives %d, free gives %d\n",
           (int)qelReplaceRun(NULL, NULL, NULL, NULL, NULL, NULL), (int)qelFreeReplace(&replace));
    return failures;
}
