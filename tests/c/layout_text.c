/* The records of the text family, laid out as documented for 32-bit builds,
   and a search called from C. */
#include <qelkit/qelkit.h>

#include "layout.h"

int main(void) {
    static const uint16_t pattern[] = {'a', '+', 0};
    static const uint16_t text[] = {'b', 'a', 'a', 'b'};
    uint32_t s = 0, e = 0;
    QEL_REGEX *regex = qelAllocRegex(pattern, 1, 1);
    if (regex == NULL || qelRegexSearch(regex, text, 4, 0, &s, &e) != 1 || s != 1 || e != 3) ++failures;
    if (qelFreeRegex(&regex) != eqelSucceeded || regex != NULL) ++failures;

    if (failures) {
        puts("search from C failed");
        return 1;
    }
    LAYOUT_32BIT_ONLY();
    PIN(QEL_REGEX, mNfa, 0);
    PIN(QEL_REGEX, mCaseSensitive, 4);
    PIN(QEL_REGEX, mForward, 8);
    SIZE(QEL_REGEX, 12);
    PIN(QEL_REPLACE, mStream, 0);
    SIZE(QEL_REPLACE, 4);
    return LAYOUT_RESULT();
}
