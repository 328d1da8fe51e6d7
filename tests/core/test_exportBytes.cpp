// The argument bytes of the export list against the public declarations: for
// every standard-call row, the sum of its declaration's argument sizes on
// 32-bit Windows (each rounded up to 4 bytes) must be the listed count, so a
// wrong count fails here rather than only when a DLL is linked. The table is
// generated from the export list, so every family's rows are checked as soon
// as they are listed; a listed name without a declaration fails to compile.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstdint>

namespace {

template <class F>
struct ArgumentBytes;
template <class R, class... A>
struct ArgumentBytes<R(A...)> {
    static constexpr uint32_t value = (0u + ... + uint32_t((sizeof(A) + 3) / 4 * 4));
};
#if defined(__i386__)
// On 32-bit x86 the calling convention is part of the function's type.
template <class R, class... A>
struct ArgumentBytes<R __attribute__((stdcall))(A...)> {
    static constexpr uint32_t value = (0u + ... + uint32_t((sizeof(A) + 3) / 4 * 4));
};
#endif

struct Row {
    const char* name;
    uint32_t listed;
    uint32_t declared;
};

#define QELKIT_EXPORT_ROW(name, bytes) {#name, bytes, ArgumentBytes<decltype(name)>::value},
const Row kRows[] = {
#include "export_bytes.inc"
};
#undef QELKIT_EXPORT_ROW

TEST(ExportList, ArgumentBytesMatchTheDeclarations) {
    // Pointers are 4 bytes only where the counts apply.
    if (sizeof(void*) != 4) GTEST_SKIP() << "argument bytes are those of 32-bit Windows";
    for (const Row& row : kRows) EXPECT_EQ(row.declared, row.listed) << row.name;
}

}  // namespace
