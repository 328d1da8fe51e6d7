/* The records of the text family, laid out as documented for 32-bit builds,
   and a search called from C. */
#include <qelkit/qelkit.h>

#include <stddef.h>
#include <stdio.h>

int main(void) {
    int failures = 0;
    static const uint16_t pattern[] = {'a', '+', 0};
    static const uint16_t text[] = {'b', 'a', 'a', 'b'};
    uint32_t s = 0, e = 0;
    QEL_REGEX *regex;
    if (sizeof(void *) == 4) {
        failures += offsetof(QEL_REGEX, mNfa) != 0;
        failures += offsetof(QEL_REGEX, mCaseSensitive) != 4;
        failures += offsetof(QEL_REGEX, mForward) != 8;
        failures += sizeof(QEL_REGEX) != 12;
        failures += offsetof(QEL_REPLACE, mStream) != 0;
        failures += sizeof(QEL_REPLACE) != 4;
    }
    regex = qelAllocRegex(pattern, 1, 1);
    failures += regex == NULL;
    if (regex != NULL) {
        failures += qelRegexSearch(regex, text, 4, 0, &s, &e) != 1 || s != 1 || e != 3;
        failures += qelFreeRegex(&regex) != eqelSucceeded || regex != NULL;
    }
    if (failures) {
        printf("layout_text: %d mismatches\n", failures);
        return 1;
    }
    printf("ok\n");
    return 0;
}
