// Operation sequences on the queue, the stack, the circular memory stream,
// two st_ tables, the binary search tree and the string, read from the input
// and checked step by step against standard-library models. Any disagreement
// aborts.
#include <qelkit/qelkit.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "containers/qelHashTable.h"

namespace {

// Reads the fuzz input front to back. Past the end it gives zeros instead of failing, so an
// operation cut short still has all its operands, and the main loop needs to test for the end only
// between operations.
struct Input {
    const uint8_t* p;
    size_t n;
    bool empty() const { return n == 0; }
    uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    uint32_t word() { return byte() | uint32_t(byte()) << 8; }
};

// Calls abort itself rather than using assert, so the checks also work in builds with NDEBUG.
void check(bool ok) {
    if (!ok) std::abort();
}

int32_t QELCALLBACK compareInts(const void* a, const void* b) {
    // The keys come as untyped pointers, and memcpy reads them whatever their alignment. The
    // result is built from two comparisons because x - y could overflow.
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return (x > y) - (x < y);
}

// A second st_ table whose keys are equal when they agree but for their low
// two bits, with 13 hashes in all: equal keys with different words, keys of
// one hash that differ, duplicates from st_add_direct and marked entries
// all meet in its chains. Its answers are checked against a walk of those
// chains, as a caller may make one, and its index against the chains.
uint32_t QELCALLBACK looseHash(QEL_ST_DATA key) { return uint32_t(key >> 2) % 13; }
// Zero means equal. Keys 4 and 7 both shift to 1 and are equal; 56 shifts to 14, which has the
// same hash as 4 (14 % 13 = 1) but is a different key.
int32_t QELCALLBACK looseCompare(QEL_ST_DATA a, QEL_ST_DATA b) { return (a >> 2) != (b >> 2); }
const QEL_ST_HASH_TYPE kLoose = {looseCompare, looseHash};
constexpr QEL_ST_DATA kMarker = 0xFFFF;  // equal to no key below 1024

bool looseSame(QEL_ST_DATA a, QEL_ST_DATA b) { return a == b || looseCompare(a, b) == 0; }

// The entry a lookup or an insert must find, and the one a deletion takes
// (which looks at no hash; the safe one passes over marked entries).
QEL_ST_ENTRY* chainFind(const QEL_ST_TABLE* t, QEL_ST_DATA key) {
    // The bin is the hash modulo the bin count, and the first match in chain order wins. That
    // order matters: duplicates of one key can hold different records, and the table must answer
    // with the same one as this walk.
    const uint32_t h = looseHash(key);
    for (QEL_ST_ENTRY* e = t->mBins[h % uint32_t(t->mNumBins)]; e != nullptr; e = e->mNext)
        if (e->mHash == h && looseSame(key, e->mKey)) return e;
    return nullptr;
}
QEL_ST_ENTRY* chainFindToDelete(const QEL_ST_TABLE* t, QEL_ST_DATA key, bool safe) {
    for (QEL_ST_ENTRY* e = t->mBins[looseHash(key) % uint32_t(t->mNumBins)]; e != nullptr; e = e->mNext)
        if (!(safe && e->mKey == kMarker) && looseSame(key, e->mKey)) return e;
    return nullptr;
}

// Carries the table and the operation byte through the single integer argument of st_foreach. It
// lives on the caller's stack, which is enough because the walk ends before the caller returns.
struct LooseWalk {
    QEL_ST_TABLE* table;
    uint8_t rule;
};

// Chooses each entry's fate from its record and the operation byte, so one walk mixes deleting,
// marking and keeping. With rule 0x07, record 0 gives 7 % 7 = 0 and is deleted, while record 6
// gives 1 and marks an entry. With rule 0x87, record 133 gives 2 and stops the walk, since the top
// bit is set.
int32_t QELCALLBACK looseStep(QEL_ST_DATA key, QEL_ST_DATA record, QEL_ST_DATA arg) {
    LooseWalk& w = *reinterpret_cast<LooseWalk*>(arg);
    // Marked entries no longer count as content, so the walk leaves them for st_cleanup_safe.
    if (key == kMarker) return ST_CONTINUE;
    const uint32_t r = uint32_t(record ^ w.rule) % 7;
    if (r == 0) return ST_DELETE;
    if (r == 1) {
        // The first unmarked entry of an equal key is marked: this one or,
        // with equal keys in the chain, another.
        QEL_ST_DATA k = key, rec = 0;
        // The call must succeed, since the entry being visited is itself unmarked and has an equal
        // key. It gets a copy of the key because it takes a pointer and may write the stored key
        // back.
        check(st_delete_safe(w.table, &k, &rec, kMarker) == 1);
    }
    return r == 2 && (w.rule & 0x80) ? ST_STOP : ST_CONTINUE;
}

// Runs one operation on the loose table. The expected answer is read from the chains before the
// call, as the call may change them; the entry count and the index are checked after every
// operation, whichever it was.
void looseTableStep(QEL_ST_TABLE* t, Input& in) {
    const uint8_t op = in.byte();
    // Records below the marker: st_cleanup_safe removes every entry whose
    // record is the marker, marked or not.
    QEL_ST_DATA key = in.word() % 1024, record = in.word() % kMarker;
    switch (op % 8) {
    case 0:
    case 1: {
        QEL_ST_ENTRY* e = chainFind(t, key);
        // The result is 1 when an equal key was there and 0 when a new entry was made. An existing
        // entry must take the new record in place, which is why e is read again after the call.
        check(st_insert(t, key, record) == (e != nullptr ? 1 : 0));
        if (e != nullptr) check(e->mRecord == record);
        break;
    }
    case 2:
        // Adds without looking for an equal key, so there is no answer to predict; the checks at
        // the end of the step still apply.
        st_add_direct(t, key, record);
        break;
    case 3: {
        const QEL_ST_ENTRY* e = chainFind(t, key);
        QEL_ST_DATA r = 0;
        check(st_lookup(t, key, &r) == (e != nullptr ? 1 : 0));
        if (e != nullptr) check(r == e->mRecord);
        break;
    }
    case 4:
    case 5: {
        const bool safe = op % 8 == 5;
        const QEL_ST_ENTRY* e = chainFindToDelete(t, key, safe);
        // Key and record are saved first, because the deletion may free the entry e points to.
        const QEL_ST_DATA stored = e != nullptr ? e->mKey : 0, kept = e != nullptr ? e->mRecord : 0;
        QEL_ST_DATA r = 0;
        check((safe ? st_delete_safe(t, &key, &r, kMarker) : st_delete(t, &key, &r)) == (e != nullptr ? 1 : 0));
        // The key argument returns the stored key, not the one asked for: deleting 5 when the
        // chain holds 4 must leave 4 in key.
        if (e != nullptr) check(key == stored && r == kept);
        break;
    }
    case 6:
        st_cleanup_safe(t, kMarker);
        break;
    default: {
        LooseWalk w{t, op};
        st_foreach(t, looseStep, reinterpret_cast<QEL_ST_DATA>(&w));
        break;
    }
    }
    // mNumEntries must leave out marked entries even while they still sit in the chains, so the
    // walk counts only the others.
    int32_t unmarked = 0;
    for (int32_t i = 0; i < t->mNumBins; ++i)
        for (const QEL_ST_ENTRY* e = t->mBins[i]; e != nullptr; e = e->mNext) unmarked += e->mKey != kMarker;
    check(t->mNumEntries == unmarked);
    check(qelkit::st::indexState(t) == qelkit::st::IndexState::kInStep);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    // The element size and the starting capacities come from the input too.
    const uint32_t elementSize = 1 + in.byte() % 9;
    // Capacities from 1 to 5 make the dynamic pushes outgrow the storage after a few operations,
    // and element sizes from 1 to 9 include odd ones.
    QEL_QUEUE* queue = qelAllocQueue(1 + in.byte() % 5, elementSize);
    QEL_STACK* stack = qelAllocStack(1 + in.byte() % 5, elementSize);
    QEL_CIRCULARMEMORYSTREAM* ring = qelAllocCircularMemoryStream(1 + in.byte() % 64);
    QEL_ST_TABLE* table = st_init_numtable_with_size(in.byte() % 40);
    QEL_ST_TABLE* loose = st_init_table(&kLoose);
    QEL_2TREE_ROOT* tree = qelAlloc2TreeRoot(4, 1 + in.byte() % 8, compareInts, 0);
    QEL_STRING* string = qelAllocString(in.byte() % 16);
    check(queue && stack && ring && table && loose && tree && string);

    // Each model holds what its container should hold. The loose table has none, as its duplicates
    // and marked entries are checked against its own chains.
    std::deque<std::vector<uint8_t>> queueModel;
    std::vector<std::vector<uint8_t>> stackModel;
    std::deque<uint8_t> ringModel;
    std::unordered_map<QEL_ST_DATA, QEL_ST_DATA> tableModel;
    std::map<int32_t, uint32_t> treeModel;
    std::string stringModel;
    // out has 64 bytes beyond an element because the ring reads below, of up to 63 bytes, share
    // it.
    std::vector<uint8_t> element(elementSize), out(elementSize + 64);
    uint8_t counter = 0;

    while (!in.empty()) {
        const uint8_t op = in.byte();
        // Elements are filled from a running counter, so neighbours differ and a mixed-up order
        // shows in the comparison. This happens for every operation, including those that do not
        // use the element.
        for (auto& b : element) b = counter++;
        switch (op % 13) {
        case 0:
            check(qelQueueDynamicPush(queue, element.data()) == eqelSucceeded);
            queueModel.push_back(element);
            break;
        case 1:
            // Top copies the front element without removing it; on an empty queue it must fail.
            if (queueModel.empty()) {
                check(qelQueueTop(queue, out.data()) == eqelFailed);
            } else {
                check(qelQueueTop(queue, out.data()) == eqelSucceeded);
                check(std::memcmp(out.data(), queueModel.front().data(), elementSize) == 0);
                queueModel.pop_front();
            }
            // Pop is called on an empty queue as well, where it must change nothing; the size
            // check after the switch would show it.
            qelQueuePop(queue);
            break;
        case 2:
            check(qelStackDynamicPush(stack, element.data()) == eqelSucceeded);
            stackModel.push_back(element);
            break;
        case 3:
            if (stackModel.empty()) {
                check(qelStackTop(stack, out.data()) == eqelFailed);
            } else {
                check(qelStackTop(stack, out.data()) == eqelSucceeded);
                check(std::memcmp(out.data(), stackModel.back().data(), elementSize) == 0);
                stackModel.pop_back();
            }
            qelStackPop(stack);
            break;
        case 4: {
            const uint32_t count = 1 + in.byte() % 64;
            std::vector<uint8_t> bytes(count);
            for (auto& b : bytes) b = counter++;
            // A write is all or nothing: with 10 bytes of room in all and 7 in use, 4 more must be
            // refused and the content kept. The subtraction cannot wrap, since the fill was found
            // equal to the model's size after the previous operation.
            const bool fits = count <= ring->mSize - ringModel.size();
            check(qelCircularMemoryStreamWrite(ring, bytes.data(), count) == (fits ? eqelSucceeded : eqelFailed));
            if (fits) ringModel.insert(ringModel.end(), bytes.begin(), bytes.end());
            break;
        }
        case 5: {
            const uint32_t count = in.byte() % 64;
            uint32_t n = 0;
            // The top bit turns the read into a peek: operation 5 reads, and 135, which is also 5
            // modulo 13, only looks.
            const bool peek = op & 0x80;
            const QEL_RESULT r = peek ? qelCircularMemoryStreamReference(ring, out.data(), count, &n)
                                      : qelCircularMemoryStreamRead(ring, out.data(), count, &n);
            // An empty ring fails even for a count of 0, while a ring with content accepts 0 and
            // gives 0 bytes.
            if (ringModel.empty()) {
                check(r == eqelFailed);
                break;
            }
            // Asking for more than the ring holds is no error; n tells how much came.
            check(r == eqelSucceeded && n == std::min<size_t>(count, ringModel.size()));
            check(std::equal(out.begin(), out.begin() + n, ringModel.begin()));
            if (!peek) ringModel.erase(ringModel.begin(), ringModel.begin() + n);
            break;
        }
        case 6: {
            const QEL_ST_DATA key = in.word() % 512, record = in.word();
            // The return value tells whether the key was already present. The record is replaced
            // in either case, as in the model.
            check(st_insert(table, key, record) == int32_t(tableModel.count(key)));
            tableModel[key] = record;
            break;
        }
        case 7: {
            QEL_ST_DATA key = in.word() % 512, record = 0;
            const bool present = tableModel.count(key) != 0;
            check(st_delete(table, &key, &record) == int32_t(present));
            if (present) {
                check(record == tableModel[key]);
                tableModel.erase(key);
            }
            break;
        }
        case 8: {
            const QEL_ST_DATA key = in.word() % 512;
            QEL_ST_DATA record = 0;
            const auto it = tableModel.find(key);
            check(st_lookup(table, key, &record) == int32_t(it != tableModel.end()));
            if (it != tableModel.end()) check(record == it->second);
            break;
        }
        case 9: {
            const int32_t key = int32_t(in.word() % 300);
            const uint32_t value = counter;
            const bool present = treeModel.count(key) != 0;
            // Unlike the hash table, the tree refuses a key it already has, and the old value must
            // stay, so the model is left alone.
            check(qel2TreeInsert(tree, &key, &value, 4) == (present ? eqelFailed : eqelSucceeded));
            if (!present) treeModel[key] = value;
            break;
        }
        case 10: {
            const int32_t key = int32_t(in.word() % 300);
            const bool present = treeModel.count(key) != 0;
            // The top bit chooses between erasing by node and erasing by key. For a missing key
            // the first way passes a null node, which must be reported as a failure.
            if (op & 0x80) {
                QEL_2TREE_NODE* node = qel2TreeFindEqual(tree, &key);
                check((node != nullptr) == present);
                check(qel2TreeErase(tree, node) == (present ? eqelSucceeded : eqelFailed));
            } else {
                check(qel2TreeEraseFromKey(tree, &key) == (present ? eqelSucceeded : eqelFailed));
            }
            treeModel.erase(key);
            break;
        }
        case 11:
            looseTableStep(loose, in);
            break;
        case 12: {
            // The text is new bytes, or (with the top bit) a piece of the
            // string's own text, which may move while the string grows.
            const uint32_t length = uint32_t(stringModel.size());
            const uint32_t a = in.byte(), b = in.byte();
            std::string fresh(in.byte() % 40, '\0');
            // Characters run from 1 to 255, never 0, so the text has no terminator inside it.
            for (auto& ch : fresh) ch = char(1 + counter++ % 255);
            const char* text = fresh.data();
            uint32_t count = uint32_t(fresh.size());
            if ((op & 0x80) && length != 0) {
                // Keeps the piece inside the current text and at least one byte long. With length
                // 10, a = 13 and b = 9, it starts at 3 and has 1 + 9 % 7 = 3 bytes.
                const uint32_t at = a % length;
                count = 1 + b % (length - at);
                text = qelStringPointer(string) + at;
            }
            // Copied before the call, because text may point into the string's own buffer and be
            // stale once that has moved or changed.
            const std::string piece(text, count);
            // Reaches two past the end, so that both the last accepted position and the first
            // refused one occur.
            const uint32_t position = in.word() % (length + 3);
            QEL_RESULT r;
            switch ((op >> 4) & 7) {
            case 0:
                check(qelStringCopy(string, text, count) == eqelSucceeded);
                stringModel = piece;
                break;
            case 1:
            case 2:
                check(qelStringConcatenate(string, text, count) == eqelSucceeded);
                stringModel += piece;
                break;
            case 3:
            case 4:
                r = qelStringInsert(string, position, text, count);
                // An empty text is refused before the position is looked at, so this test must
                // come first.
                if (count == 0) {
                    check(r == eqelOutOfRange);
                } else if (position > length + 1) {
                    // One past the end is still accepted and means the end: with length 10,
                    // positions 10 and 11 both append, and 12 is an error.
                    check(r == eqelArgumentError);
                } else {
                    check(r == eqelSucceeded);
                    stringModel.insert(std::min(position, length), piece);
                }
                break;
            case 5: {
                const uint32_t n = in.byte() % 16;
                r = qelStringErase(string, position, n);
                // The range must lie within the text even when n is 0: at position length that
                // succeeds, one further it does not.
                if (uint64_t(position) + n > length) {
                    check(r == eqelOutOfRange);
                } else {
                    check(r == eqelSucceeded);
                    stringModel.erase(position, n);
                }
                break;
            }
            default: {
                const uint32_t end = position + in.byte() % 8;
                r = qelStringReplace(string, position, end, text, count);
                if (end > length) {
                    check(r == eqelOutOfRange);
                    break;
                }
                // An empty replacement still removes the range although the call reports
                // eqelOutOfRange: replacing 1 to 3 of "abcdef" with nothing leaves "adef". The
                // model therefore changes before the result is looked at.
                stringModel.replace(position, end - position, piece);
                check(r == (count == 0 ? eqelOutOfRange : eqelSucceeded));
                break;
            }
            }
            check(qelStringSize(string) == stringModel.size());
            // The extra byte compares the terminator too, which must be in place after every edit,
            // refused ones included.
            check(std::memcmp(qelStringPointer(string), stringModel.data(), stringModel.size() + 1) == 0);
            break;
        }
        default: {
            const int32_t key = int32_t(in.word() % 300);
            QEL_2TREE_NODE* node = qel2TreeFindEqual(tree, &key);
            const auto it = treeModel.find(key);
            check((node != nullptr) == (it != treeModel.end()));
            if (node != nullptr) {
                uint32_t v = 0;
                check(qel2TreeGetBuffer(node, &v, 4) == eqelSucceeded && v == it->second);
                check(qel2TreeExist(tree, node).mFound == 1);
            }
            break;
        }
        }
        // These sizes are compared after every operation, not just for the container it used, so a
        // refused or empty call that changed something is caught at once.
        check(qelQueueSize(queue) == queueModel.size());
        check(qelStackSize(stack) == stackModel.size());
        check(ring->mFill == ringModel.size());
        check(table->mNumEntries == int32_t(tableModel.size()));
    }
    qelFreeQueue(&queue);
    qelFreeStack(&stack);
    qelFreeCircularMemoryStream(&ring);
    // The copy is made from whatever duplicates and marked entries the run left behind, and its
    // index must match its own chains. Freeing it before the original also shows, under a memory
    // checker, whether the two share entries.
    QEL_ST_TABLE* copy = st_copy(loose);
    check(copy != nullptr && qelkit::st::indexState(copy) == qelkit::st::IndexState::kInStep);
    st_free_table(copy);
    st_free_table(loose);
    st_free_table(table);
    qelFree2TreeRoot(&tree);
    qelFreeString(&string);
    return 0;
}
