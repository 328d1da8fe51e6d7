/* What the layout programs share: PIN checks a field offset, SIZE a record's
   size; each mismatch is printed and counted in failures. */
#ifndef QELTEST_LAYOUT_H
#define QELTEST_LAYOUT_H

#include <stddef.h>
#include <stdio.h>

static int failures = 0;
#define PIN(type, field, offset)                                                           \
    do {                                                                                   \
        if (offsetof(type, field) != (offset)) {                                           \
            fprintf(stderr, "%s.%s at %u, not %u\n", #type, #field,                        \
                    (unsigned)offsetof(type, field), (unsigned)(offset));                  \
            ++failures;                                                                    \
        }                                                                                  \
    } while (0)
#define SIZE(type, size)                                                                   \
    do {                                                                                   \
        if (sizeof(type) != (size)) {                                                      \
            fprintf(stderr, "sizeof(%s) %u, not %u\n", #type, (unsigned)sizeof(type),      \
                    (unsigned)(size));                                                     \
            ++failures;                                                                    \
        }                                                                                  \
    } while (0)

#endif
