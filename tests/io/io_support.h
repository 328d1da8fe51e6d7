// Helpers of the stream and file tests.
#pragma once

#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <cstdint>
#include <string>

namespace qeltest {

constexpr uint64_t kGiB = 1ull << 30;

// A file of the given size that holds one byte, "Z", at its end: sparse wherever the
// file system allows it, so that files beyond 4 GiB cost no time.
inline ::testing::AssertionResult makeSparseFile(const std::string& path, uint64_t size) {
    QEL_FILE64 file = {-1};
    if (qelFile64Open(&file, eqelFile64Write, path.c_str()) != eqelSucceeded)
        return ::testing::AssertionFailure() << "cannot create " << path;
    const uint64_t last = size - 1;
    uint32_t written = 0;
    const bool ok = qelFile64Seek(&file, uint32_t(last), uint32_t(last >> 32), 0) == eqelSucceeded &&
                    qelFile64Write(&file, "Z", 1, &written) == eqelSucceeded && written == 1;
    qelFile64Close(&file);
    if (!ok) return ::testing::AssertionFailure() << "cannot extend " << path << " to " << size;
    return ::testing::AssertionSuccess();
}

}  // namespace qeltest
