/*
 * qelkit_c sorting and selection over caller arrays: quick, Shell, comb and
 * bubble sorts with the caller's comparison, the k-th, smallest and largest
 * element, and the distribution counting sorts of 8-, 16- and 32-bit integers.
 */
#ifndef QELKIT_QELALGO_H
#define QELKIT_QELALGO_H

#include "qeldefs.h"

QELKIT_EXTERN_C_BEGIN

/* ----------------------------------------------- sorting and selection */

/*
 * Arrays are given by their base address, their element count n and their
 * element size in bytes; elements of any size are handled.
 *
 * The comparison takes the addresses of two elements. The sorts read a
 * positive result as "the first element belongs after the second", so a
 * comparison that is positive when its first argument is greater sorts
 * ascending. It must be a consistent order: the same answer for the same two
 * values, and 0 (never positive) for an element compared with itself. With a
 * comparison that is no order (not transitive, or answering at random) no
 * order comes out, but the sorts still only move elements, losing and
 * doubling none; qelCombSort, which ends on a pass without exchanges, may
 * then never end.
 */
typedef int32_t(QELCALLBACK *QEL_SORT_COMPARE_FUNCTION)(const void *a, const void *b);

/* Shell sort with the gaps 1, 4, 13, 40, 121 ... (h = 3h + 1), each gap an
   insertion pass. Takes one scratch element from the heap; without it, it
   sorts all the same. */
void QELAPI qelShellSort(void *base, uint32_t n, uint32_t elementSize,
                         QEL_SORT_COMPARE_FUNCTION compare);
/* n - 1 passes of neighbour exchanges from the back, each carrying the
   smallest remaining element to the front; no early stop. */
void QELAPI qelBubbleSort(void *base, uint32_t n, uint32_t elementSize,
                          QEL_SORT_COMPARE_FUNCTION compare);
/* Comb sort: gaps shrink by 10/13 (gap = (10 gap + 3) / 13, at least 1),
   and passes with gap 1 repeat until one makes no exchange. */
void QELAPI qelCombSort(void *base, uint32_t n, uint32_t elementSize,
                        QEL_SORT_COMPARE_FUNCTION compare);
/* The general-purpose sort, with the arguments of the C library's qsort. The
   order of elements that compare equal is not specified. */
void QELAPI qelQuickSort(void *base, uint32_t n, uint32_t elementSize,
                         QEL_SORT_COMPARE_FUNCTION compare);

/*
 * Selection: copies into dst the element of rank k of src, without changing
 * src (the work happens on a private copy).
 *
 * NOTE THE ORDER. The selection ranks in the reverse of the sorts' order:
 * rank 0 is the element that the sorts would place LAST. With a comparison
 * that is positive when its first argument is greater (an ascending sort),
 * rank 0 is the greatest element, so qelSelectMin gives the GREATEST element
 * and qelSelectMax the LEAST. With the opposite comparison they give the
 * least and the greatest. Callers rely on this; it stays.
 *
 * The partition scans find their ends by the comparison, so the selection
 * needs a consistent order (see above) to stay within the array.
 *
 * eqelSucceeded; n above 0x7FFFFFFF, or k not below n (n = 0 included):
 * eqelFailed, dst untouched; the private copy or the scratch element not
 * obtainable: eqelArgumentError.
 */
QEL_RESULT QELAPI qelSelect(void *dst, const void *src, uint32_t n, uint32_t k,
                            uint32_t elementSize, QEL_SORT_COMPARE_FUNCTION compare);
/* qelSelect with rank 0 (see the note on the order above). */
QEL_RESULT QELAPI qelSelectMin(void *dst, const void *src, uint32_t n, uint32_t elementSize,
                               QEL_SORT_COMPARE_FUNCTION compare);
/* qelSelect with rank n - 1 (see the note on the order above); n = 0: eqelFailed. */
QEL_RESULT QELAPI qelSelectMax(void *dst, const void *src, uint32_t n, uint32_t elementSize,
                               QEL_SORT_COMPARE_FUNCTION compare);

/*
 * Counting sorts: write the n elements of src to dst in ascending order.
 * Every element must lie within [minimum, maximum]; src and dst are distinct
 * arrays of n elements. Any n of 32 bits sorts, at every width.
 *
 * eqelSucceeded; the counting table (maximum - minimum + 1 counts) not
 * obtainable: eqelOutOfMemory; an element outside the range, or minimum above
 * maximum with n above 0: eqelOutOfRange. On failure dst is untouched.
 */
QEL_RESULT QELAPI qelDistCountSortInt(uint32_t n, const int32_t *src, int32_t *dst,
                                      int32_t minimum, int32_t maximum);
QEL_RESULT QELAPI qelDistCountSortShort(uint32_t n, const int16_t *src, int16_t *dst,
                                        int16_t minimum, int16_t maximum);
QEL_RESULT QELAPI qelDistCountSortChar(uint32_t n, const int8_t *src, int8_t *dst,
                                       int8_t minimum, int8_t maximum);

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELALGO_H */
