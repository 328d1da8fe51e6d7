// The library's one door to the heap, and the helpers that go with it.
//
// Every block the library takes from the heap comes through these functions,
// so that a test can make the n-th allocation fail and check that the code
// above reports it, leaks nothing and leaves its records as they were.
#pragma once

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

}  // namespace testhook
}  // namespace qelkit
