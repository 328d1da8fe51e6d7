// The generic stream and the 64-bit file, with each allocation failing in
// turn: a null record or a failure code, nothing leaked (the asan preset), no
// file left open, and a run that got its blocks works.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/qelFile64.h"
#include "qeltest.h"

namespace {

TEST(IoAllocationFailure, StreamOfEveryKind) {
    qeltest::TempDir dir;
    const std::string path = dir.file("data.bin");
    qeltest::writeFile(path, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    uint8_t memory[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int kind = 0; kind < 4; ++kind) {
        const uint32_t runs = qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
            QEL_STREAM* s = nullptr;
            switch (kind) {
                case 0: s = qelAllocStreamMemoryType(0, memory, 8); break;
                case 1: s = qelAllocStreamMemoryAdapterType(0, memory, 8); break;
                case 2: s = qelAllocStreamFileType(0, path.c_str(), "rb"); break;
                case 3: s = qelAllocStreamFile64Type(0, path.c_str(), eqelFile64Read); break;
            }
            if (failure.fired()) {
                EXPECT_EQ(s, nullptr) << kind;
                return;
            }
            ASSERT_NE(s, nullptr) << kind;
            uint8_t out[8] = {};
            uint32_t n = 0;
            EXPECT_EQ(qelStreamRead(s, out, 8, &n), eqelSucceeded) << kind;
            EXPECT_EQ(n, 8u);
            EXPECT_EQ(out[7], 8);
            EXPECT_EQ(qelFreeStream(&s), eqelSucceeded);
        });
        EXPECT_GE(runs, 2u) << kind;
    }
    // The file is closed after every run: it can be removed (Windows refuses open files).
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::remove(path, ec)) << ec.message();
}

TEST(IoAllocationFailure, ConvertingWriteAndFile64) {
    QEL_STREAM* s = qelAllocStreamMemoryType(eqelStreamBigEndian, nullptr, 16);
    ASSERT_NE(s, nullptr);
    const uint32_t value = 0x11223344u;
    {
        // The typed write's scratch copy.
        qeltest::AllocationFailure failure(1);
        EXPECT_EQ(qelStreamWrite32(s, &value, 4), eqelOutOfMemory);
        EXPECT_TRUE(failure.fired());
    }
    EXPECT_EQ(qelStreamTell(s), 0);
    EXPECT_EQ(qelStreamWrite32(s, &value, 4), eqelSucceeded);
    EXPECT_EQ(qelFreeStream(&s), eqelSucceeded);

    qeltest::TempDir dir;
    const std::string path = dir.file("f64.bin");
    qeltest::forEachAllocationFailure([&](const qeltest::AllocationFailure& failure) {
        QEL_FILE64* f = qelAllocFile64(eqelFile64Write, path.c_str());
        if (failure.fired()) {
            EXPECT_EQ(f, nullptr);
            return;
        }
        ASSERT_NE(f, nullptr);
        uint32_t written = 0;
        EXPECT_EQ(qelFile64Write(f, "abcd", 4, &written), eqelSucceeded);
        EXPECT_EQ(qelFreeFile64(&f), eqelSucceeded);
    });
}

}  // namespace
