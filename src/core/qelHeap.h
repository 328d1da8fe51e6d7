// The library's one door to the heap, and the helpers that go with it.
//
// Every block the library takes from the heap comes through these functions,
// so that a test can make the n-th allocation fail and check that the code
// above reports it, leaks nothing and leaves its records as they were.
#pragma once

#include <qelkit/qeldefs.h>

#include <cstddef>
#include <cstdint>

namespace qelkit {

// malloc, calloc and realloc of the C run time, but for the test hook below.
// A size of 0 asks for one byte, so a null result always means failure.
void* heapMalloc(size_t size);
void* heapCalloc(size_t size);
void* heapRealloc(void* block, size_t size);
void heapFree(void* block);

// Clears n bytes in a way the compiler may not drop, even right before the
// block is freed: for keys, passwords and digest states.
void wipe(void* p, size_t n);

// Wipes the first n bytes of the block *ppBlock points to, then frees it as
// qelFree does (the pointer becomes null): eqelFailed for a null address or
// pointer. Every block that held a key, a password or state derived from one
// goes back this way.
QEL_RESULT freeWiped(void* ppBlock, size_t n);
template <class T>
QEL_RESULT freeWiped(T** pp) {
    return freeWiped(static_cast<void*>(pp), sizeof(T));
}

// Equal when the first n bytes agree, in time that depends on n alone: for
// comparing stored and computed digests.
bool equalConstantTime(const void* a, const void* b, size_t n);

namespace testhook {

// From the next allocation on, the nth one (1 = the next) fails; with
// persistent, every one after it fails too. nth = 0 turns failures off.
// Tests only; nothing in the library sets it.
void setAllocationFailure(uint32_t nth, bool persistent = false);
// True once an allocation has failed since the last setAllocationFailure.
bool allocationFailed();

// While set, sees every block as the heap hands it out (with its size) and
// every block just before it goes back, a resized one included. Tests only.
struct HeapWatch {
    void (*handedOut)(void* context, void* block, size_t size);
    void (*goingBack)(void* context, void* block);
    void* context;
};
void setHeapWatch(const HeapWatch* watch);

}  // namespace testhook
}  // namespace qelkit
