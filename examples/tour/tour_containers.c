/* Containers: the slot array, queue, circular stream, hash table, search tree
   and object pool. */
#include <stdio.h>
#include <string.h>

#include "tour.h"

/* Returns 1, 0 or -1 from two comparisons, because x - y could overflow for keys far apart: 30
   against 50 gives 0 - 1 = -1. The memcpy calls read the keys without asking for any alignment of
   a and b. */
static int32_t QELCALLBACK compareInt(const void *a, const void *b) {
    int32_t x, y;
    memcpy(&x, a, 4);
    memcpy(&y, b, 4);
    return (x > y) - (x < y);
}

/* Callback for st_foreach. The key is a string pointer carried in an integer type and the record
   is a plain number, so each needs its own cast back. ST_CONTINUE keeps the walk going. */
static int32_t QELCALLBACK printEntry(QEL_ST_DATA key, QEL_ST_DATA record, QEL_ST_DATA arg) {
    (void)arg;
    printf("  %s -> %u\n", (const char *)key, (unsigned)record);
    return ST_CONTINUE;
}

/* Each container is freed before the next is allocated, so the early returns leave nothing behind.
   Only the tree inserts count as failures; the other results are just printed. */
int tour_containers(const char *workDir) {
    static const char *const words[] = {"queue", "stack", "tree", "table", "pool"};
    QEL_ARRAYONEBYONE *slots;
    QEL_QUEUE *queue;
    QEL_CIRCULARMEMORYSTREAM *ring;
    QEL_ST_TABLE *table;
    QEL_2TREE_ROOT *tree;
    QEL_ST_DATA record = 0;
    uint32_t i, v, n;
    int32_t keys[] = {50, 30, 70, 20, 40}, probe = 45;
    char text[16];
    int failures = 0;
    (void)workDir;

    tour_heading("fixed-element array");
    slots = qelAllocArrayOneByOneDynamic(sizeof(uint32_t), 2, 4);
    if (slots == NULL) return 1;
    for (i = 0; i < 3; ++i) {
        v = 100 + i;
        printf("stored %u in slot %d\n", v, (int)qelArrayOneByOnePush(slots, &v));
    }
    /* v still holds 102 from the loop, so the push after this pop stores a second 102. */
    qelArrayOneByOnePop(slots, 0);
    printf("slot 0 given back; the next store takes slot %d; capacity %u\n",
           (int)qelArrayOneByOnePush(slots, &v), qelArrayOneByOneCapacity(slots));
    qelFreeArrayOneByOne(&slots);

    tour_heading("queue and circular memory stream");
    queue = qelAllocQueue(2, sizeof(uint32_t));
    if (queue == NULL) return 1;
    for (i = 1; i <= 5; ++i) qelQueueDynamicPush(queue, &i);
    printf("pushed 1..5 into a queue made for 2:");
    /* Top reads the front element and leaves it in place, so the loop needs the Pop to move on; it
       ends when Top no longer succeeds. */
    while (qelQueueTop(queue, &v) == eqelSucceeded) {
        printf(" %u", v);
        qelQueuePop(queue);
    }
    printf("\n");
    qelFreeQueue(&queue);
    ring = qelAllocCircularMemoryStream(8);
    if (ring == NULL) return 1;
    qelCircularMemoryStreamWrite(ring, "abcdef", 6);
    qelCircularMemoryStreamRead(ring, text, 4, &n);
    /* "ef" is still unread, and 2 + 5 = 7 bytes fit into the 8. "gh" fills the last two places and
       "ijk" goes to the start, so the next read gives "efghijk". */
    qelCircularMemoryStreamWrite(ring, "ghijk", 5); /* wraps around the block's end */
    /* The read is capped at 15 bytes, so the cleared last byte ends the string for %s. */
    memset(text, 0, sizeof text);
    qelCircularMemoryStreamRead(ring, text, sizeof text - 1, &n);
    printf("8-byte ring after writing 6, reading 4, writing 5: \"%s\" (%u bytes)\n", text, n);
    qelFreeCircularMemoryStream(&ring);

    tour_heading("hash table");
    table = st_init_strtable();
    if (table == NULL) return 1;
    /* Keys are the string pointers themselves, and words is static, so they stay valid for the
       table's whole life. Records are lengths, 5 for "queue", and own no memory. */
    for (i = 0; i < 5; ++i) st_insert(table, (QEL_ST_DATA)words[i], (QEL_ST_DATA)strlen(words[i]));
    printf("%d entries in %d bins; lookup \"tree\": %d", (int)table->mNumEntries, (int)table->mNumBins,
           (int)st_lookup(table, (QEL_ST_DATA) "tree", &record));
    /* Printed by a call of its own: the lookup fills record while the arguments of the previous
       printf are evaluated, in an order C does not fix. */
    printf(" -> %u\n", (unsigned)record);
    st_foreach(table, printEntry, 0);
    st_free_table(table);

    tour_heading("binary search tree");
    tree = qelAlloc2TreeRoot(sizeof(int32_t), 16, compareInt, 0);
    if (tree == NULL) return 1;
    for (i = 0; i < 5; ++i) failures += qel2TreeInsert(tree, &keys[i], NULL, 0) != eqelSucceeded;
    /* Inserting 30 a second time is meant to show the result for a duplicate; it is printed and
       not added to failures. */
    printf("keys 50 30 70 20 40; root %d; 40 %s; inserting 30 again: result %d\n",
           (int)*(const int32_t *)tree->mRoot->mKey,
           qel2TreeFindEqual(tree, &keys[4]) ? "found" : "missing",
           (int)qel2TreeInsert(tree, &keys[1], NULL, 0));
    printf("least key above %d on the right chain: %d\n", (int)probe,
           (int)*(const int32_t *)qel2TreeFindMinimalGreater(tree, &probe)->mKey);
    qelFree2TreeRoot(&tree);
    return failures != 0;
}
