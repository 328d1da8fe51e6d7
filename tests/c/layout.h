/* What the layout programs share: PIN checks a field offset, SIZE a record's
   size, CHECK any condition; each mismatch is printed and counted in failures. */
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

/* CHECK counts any other condition that fails, with its line. */
#define CHECK(cond)                                                                        \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond);                      \
            ++failures;                                                                    \
        }                                                                                  \
    } while (0)

/* The layouts pinned are those of 32-bit targets; elsewhere pointers widen. */
#define LAYOUT_32BIT_ONLY()                                                                \
    do {                                                                                   \
        if (sizeof(void *) != 4) {                                                         \
            puts("ok (the layouts are those of 32-bit targets)");                          \
            return 0;                                                                      \
        }                                                                                  \
    } while (0)

/* What main returns: 0 and "ok" when every check held. */
#define LAYOUT_RESULT() (failures == 0 ? (puts("ok"), 0) : 1)

#endif
