// The semi-real random generator: calibration and bit collection on a stubbed
// counter, the probe file's name and the failure paths on a file system of the
// test's own, and a real run on the machine's temporary directory.
#include <gtest/gtest.h>
#include <qelkit/qelkit.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crypt/qelSemiRealRandom.h"
#include "qeltest.h"

namespace {

// ---- a file system that only counts, or that really creates the probe

struct Probe {
    bool real = false;
    bool openFails = false;
    uint32_t opens = 0, writes = 0, closes = 0, deletes = 0, destroys = 0;
    uint32_t lastFlags = 0;
    std::string lastPath;
    std::vector<std::string> paths;  // every path opened, when real
    std::FILE* file = nullptr;
};

int32_t QELCALLBACK probeOpen(void* c, uint32_t flags, const char* path) {
    auto* p = static_cast<Probe*>(c);
    ++p->opens;
    p->lastFlags = flags;
    p->lastPath = path;
    if (p->openFails) return 0;
    if (p->real) {
        p->paths.push_back(path);
        p->file = std::fopen(path, "wb");
        return p->file != nullptr;
    }
    return 1;
}
QEL_RESULT QELCALLBACK probeClose(void* c) {
    auto* p = static_cast<Probe*>(c);
    ++p->closes;
    if (p->file != nullptr) std::fclose(p->file);
    p->file = nullptr;
    return eqelSucceeded;
}
QEL_RESULT QELCALLBACK probeWrite(void* c, const void* data, uint32_t size, uint32_t* written) {
    auto* p = static_cast<Probe*>(c);
    ++p->writes;
    *written = p->file != nullptr ? uint32_t(std::fwrite(data, 1, size, p->file)) : size;
    return eqelSucceeded;
}
QEL_RESULT QELCALLBACK probeDelete(void* c, const char* path) {
    auto* p = static_cast<Probe*>(c);
    ++p->deletes;
    if (p->real) std::remove(path);
    return eqelSucceeded;
}
int32_t QELCALLBACK probeDestroy(void* c) {
    ++static_cast<Probe*>(c)->destroys;
    return 0;
}

QEL_GENERIC_FILESYSTEM* fileSystem(Probe* p) {
    auto* fs = static_cast<QEL_GENERIC_FILESYSTEM*>(qelAllocate(sizeof(QEL_GENERIC_FILESYSTEM)));
    fs->mContext = p;
    fs->mOpen = probeOpen;
    fs->mClose = probeClose;
    fs->mWrite = probeWrite;
    fs->mDeleteFile = probeDelete;
    fs->mDestroy = probeDestroy;
    return fs;
}

struct Generator {
    Probe probe;
    QEL_SEMI_REAL_RANDOM* r;
    explicit Generator(bool real = false) {
        probe.real = real;
        r = qelAllocSemiRealRandomFromGFS(fileSystem(&probe));
    }
    ~Generator() {
        if (r != nullptr) qelFreeSemiRealRandom(&r);
    }
};

// ---- a counter that serves chosen samples: 0 before each probe, the
// sample after it, so that each sample is start XOR end = the value.

std::vector<uint32_t> gSamples;
size_t gReads = 0;
uint64_t scriptedCounter() {
    const size_t n = gReads++;
    if (n % 2 == 0) return 0;
    return gSamples[(n / 2) % gSamples.size()];
}

const char* gTempDir = "/t/";
uint32_t QELCALLBACK fixedTempPath(uint32_t length, void* buffer) {
    const uint32_t n = uint32_t(std::strlen(gTempDir));
    if (length < n + 1) return n + 1;
    std::memcpy(buffer, gTempDir, n + 1);
    return n;
}

class SemiRealRandomScripted : public ::testing::Test {
protected:
    void SetUp() override {
        gReads = 0;
        qelkit::testhook::setPerformanceCounter(scriptedCounter);
    }
    void TearDown() override { qelkit::testhook::setPerformanceCounter(nullptr); }

    // 128 samples in which bit k changes toggles[k] times, counting the
    // first sample against 0.
    static std::vector<uint32_t> withToggles(const std::vector<uint32_t>& toggles) {
        std::vector<uint32_t> samples(128);
        for (uint32_t n = 0; n < 128; ++n)
            for (size_t k = 0; k < toggles.size(); ++k)
                samples[n] |= (std::min(n + 1, toggles[k]) & 1u) << k;
        return samples;
    }
};

TEST_F(SemiRealRandomScripted, CalibrationKeepsTheLowBitsInRange) {
    const struct {
        std::vector<uint32_t> toggles;
        QEL_RESULT result;
        uint32_t bits;
    } cases[] = {
        {{50, 70}, eqelSucceeded, 1},
        {{40, 60, 45, 55, 39, 50}, eqelSucceeded, 4},
        {{60, 40, 50, 50, 50, 50, 50, 50}, eqelSucceeded, 8},
        {{70, 50}, eqelFailed, 0},  // bit 0 out of range: every attempt fails
        {{39}, eqelFailed, 0},
    };
    for (const auto& c : cases) {
        Generator g;
        ASSERT_NE(g.r, nullptr);
        g.r->mGetTempPath = fixedTempPath;
        gSamples = withToggles(c.toggles);
        gReads = 0;
        EXPECT_EQ(qelSemiRealRandomInit(g.r), c.result);
        if (c.result == eqelSucceeded) {
            EXPECT_EQ(g.r->mBitCount, c.bits);
            EXPECT_EQ(g.r->mBitShift, 0u);
            EXPECT_EQ(g.probe.opens, 128u);  // the first calibration took
        } else {
            EXPECT_EQ(g.probe.opens, 64u * 128u);
        }
        EXPECT_EQ(g.probe.lastFlags, 0x42u);
        EXPECT_EQ(g.probe.deletes, g.probe.opens);
        EXPECT_EQ(g.probe.closes, g.probe.opens);
    }
}

TEST_F(SemiRealRandomScripted, Get32TakesItsBitsLowestFirst) {
    Generator g;
    g.r->mBitCount = 4;
    g.r->mBitShift = 0;
    g.r->mGetTempPath = fixedTempPath;
    ASSERT_EQ(qel_strcpy_amap2(static_cast<char*>(g.r->pPath), 1044, "/t/probe"), eqelSucceeded);
    // Eight samples of four bits: 0x1 gives 1 0 0 0, so the first sample's
    // lowest bit is bit 31; bits above the four are dropped.
    gSamples = {0xF1, 0x2, 0x4, 0x8, 0xF, 0x0, 0x5, 0xA};
    uint32_t value = 0;
    ASSERT_EQ(qelSemiRealRandomGet32(g.r, &value), 1);
    EXPECT_EQ(g.probe.opens, 8u);
    EXPECT_EQ(value, 0x8421F0A5u);
    // One sample, one bit.
    gReads = 0;
    gSamples = {0x3};
    EXPECT_EQ(qelSemiRealRandomGet1(g.r), 1u);
    gSamples = {0x2};
    EXPECT_EQ(qelSemiRealRandomGet1(g.r), 0u);
    // Shift and count beyond the word are taken as no usable bits.
    g.r->mBitShift = 40;
    g.r->mBitCount = 99;
    EXPECT_EQ(qelSemiRealRandomGet1(g.r), 0u);
    EXPECT_EQ(qelSemiRealRandomGet32(g.r, &value), 1);
    EXPECT_EQ(value, 0u);
    // With no usable bits, 64 samples give nothing.
    g.r->mBitShift = 0;
    g.r->mBitCount = 0;
    value = 7;
    const uint32_t before = g.probe.opens;
    EXPECT_EQ(qelSemiRealRandomGet32(g.r, &value), 0);
    EXPECT_EQ(g.probe.opens - before, 64u);
    EXPECT_EQ(value, 7u);
}

TEST(SemiRealRandom, OpenThatFails) {
    Generator g;
    g.probe.openFails = true;
    g.r->mGetTempPath = fixedTempPath;
    EXPECT_EQ(qelSemiRealRandomInit(g.r), eqelFailed);
    EXPECT_EQ(g.probe.opens, 64u);  // one per calibration attempt
    EXPECT_EQ(g.probe.writes, 0u);
    g.r->mBitCount = 1;
    uint32_t value = 0x12345678;
    EXPECT_EQ(qelSemiRealRandomGet32(g.r, &value), 0);
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_EQ(qelSemiRealRandomGet1(g.r), 0u);
}

// The probe's name is the record's own, not one that can be planted in
// advance: two records in one process get different names in the same
// directory, and the name carries the process id.
TEST(SemiRealRandom, ProbeNameAndTemporaryPath) {
    Generator a, b;
    a.r->mGetTempPath = b.r->mGetTempPath = fixedTempPath;
    a.probe.openFails = b.probe.openFails = true;  // stop after the first probe
    qelSemiRealRandomInit(a.r);
    qelSemiRealRandomInit(b.r);
    EXPECT_EQ(a.probe.lastPath, std::string(static_cast<const char*>(a.r->pPath)));
    EXPECT_EQ(a.probe.lastPath.rfind("/t/secure_rand_temp_", 0), 0u) << a.probe.lastPath;
    EXPECT_EQ(a.probe.lastPath.size(), std::strlen("/t/secure_rand_temp_") + 32 + 4);
    EXPECT_EQ(a.probe.lastPath.substr(a.probe.lastPath.size() - 4), ".tmp");
    EXPECT_NE(a.probe.lastPath, b.probe.lastPath);
    char pid[9];
    std::snprintf(pid, sizeof pid, "%08x", a.r->mProbeTag[0]);
    EXPECT_EQ(a.probe.lastPath.substr(20, 8), pid);
    EXPECT_NE(std::memcmp(a.r->mProbeTag + 2, b.r->mProbeTag + 2, 8), 0);

    // Temporary directories that cannot be used: -1 before any probe.
    const std::string longest(259, 'd'), tooLong(260, 'd');
    const struct {
        const char* dir;
        QEL_RESULT result;
    } dirs[] = {{"", eqelFailed}, {longest.c_str(), eqelFailed /* open fails */}, {tooLong.c_str(), eqelFailed}};
    for (const auto& d : dirs) {
        Generator g;
        g.probe.openFails = true;
        g.r->mGetTempPath = fixedTempPath;
        gTempDir = d.dir;
        EXPECT_EQ(qelSemiRealRandomInit(g.r), d.result);
        EXPECT_EQ(g.probe.opens, d.dir == longest.c_str() ? 64u : 0u) << std::strlen(d.dir);
    }
    gTempDir = "/t/";

    // The query the allocation installs is the platform's, through the seam.
    qelkit::testhook::setTempPathQuery(+[](char* buf, uint32_t length) -> uint32_t {
        if (length < 9) return 9;  // the length needed, terminator included
        std::memcpy(buf, "/seam/d/", 9);
        return 8;
    });
    {
        Generator g;
        g.probe.openFails = true;
        qelSemiRealRandomInit(g.r);
        EXPECT_EQ(g.probe.lastPath.rfind("/seam/d/secure_rand_temp_", 0), 0u) << g.probe.lastPath;
    }
    qelkit::testhook::setTempPathQuery(nullptr);

    // Wide mode: a buffer and a query of the caller's, the name in 16-bit
    // characters.
    Generator w;
    w.probe.openFails = true;
    std::vector<uint16_t> wide(522);
    w.r->mWide = 1;
    w.r->pPath = wide.data();
    w.r->mGetTempPath = +[](uint32_t length, void* buffer) QELCALLBACK -> uint32_t {
        if (length < 4) return 4;
        const uint16_t dir[] = {'/', 'w', '/', 0};
        std::memcpy(buffer, dir, sizeof dir);
        return 3;
    };
    qelSemiRealRandomInit(w.r);
    std::string narrowed;
    for (size_t k = 0; wide[k] != 0; ++k) narrowed += char(wide[k]);
    EXPECT_EQ(narrowed.rfind("/w/secure_rand_temp_", 0), 0u);
    EXPECT_EQ(narrowed.size(), 3 + 17 + 32 + 4u);
}

// Every probe gets a name of its own: an entry planted at a name seen in the
// temporary directory (here a link to another file, under a file system
// that opens whatever is at the name) is never opened.
std::string gProbeDir;
uint32_t QELCALLBACK probeDirPath(uint32_t length, void* buffer) {
    const uint32_t n = uint32_t(gProbeDir.size());
    if (length < n + 1) return n + 1;
    std::memcpy(buffer, gProbeDir.c_str(), n + 1);
    return n;
}

TEST(SemiRealRandom, EveryProbeHasANewName) {
    qeltest::TempDir dir;
#ifdef _WIN32
    gProbeDir = dir.path().string() + "\\";
#else
    gProbeDir = dir.path().string() + "/";
#endif
    Generator g(true);
    g.r->mGetTempPath = probeDirPath;
    ASSERT_EQ(qelSemiRealRandomInit(g.r), eqelSucceeded);
    const std::vector<std::string> seen = g.probe.paths;
    ASSERT_GE(seen.size(), 128u);
    std::vector<std::string> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a name opened twice";
    for (const std::string& p : seen) EXPECT_EQ(p.rfind(gProbeDir + "secure_rand_temp_", 0), 0u) << p;
#ifndef _WIN32
    const std::string victim = dir.file("victim");
    qeltest::writeFile(victim, "precious");
    for (size_t k : {size_t(0), seen.size() - 1})
        std::filesystem::create_symlink(victim, seen[k]);
    uint32_t value = 0;
    for (int n = 0; n < 8; ++n) ASSERT_EQ(qelSemiRealRandomGet32(g.r, &value), 1);
    EXPECT_EQ(qeltest::readFile(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(seen.back()));
#endif
    EXPECT_EQ(g.probe.deletes, g.probe.opens);
}

TEST(SemiRealRandom, AllocationAndRelease) {
    EXPECT_EQ(qelAllocSemiRealRandomFromGFS(nullptr), nullptr);
    Probe probe;
    QEL_GENERIC_FILESYSTEM* fs = fileSystem(&probe);
    {
        qeltest::AllocationFailure fail(1);
        EXPECT_EQ(qelAllocSemiRealRandomFromGFS(fs), nullptr);
    }
    QEL_SEMI_REAL_RANDOM* r = qelAllocSemiRealRandomFromGFS(fs);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mFileSystem, fs);
    EXPECT_EQ(r->mWide, 0u);
    EXPECT_NE(r->pPath, nullptr);
    EXPECT_NE(r->mGetTempPath, nullptr);
    EXPECT_EQ(r->mBitCount, 0u);
    // The path buffer holds 1044 characters.
    std::memset(r->pPath, 'x', 1043);
    static_cast<char*>(r->pPath)[1043] = '\0';
    EXPECT_EQ(qelFreeSemiRealRandom(&r), eqelSucceeded);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(probe.destroys, 1u);
    EXPECT_EQ(qelFreeSemiRealRandom(&r), eqelFailed);
    EXPECT_EQ(qelFreeSemiRealRandom(nullptr), eqelFailed);
}

// On the machine's own temporary directory and counter: calibration works,
// and two generators in two threads do not get in each other's way.
TEST(SemiRealRandom, RealTemporaryDirectory) {
    Generator g(true);
    ASSERT_EQ(qelSemiRealRandomInit(g.r), eqelSucceeded);
    EXPECT_GE(g.r->mBitCount, 1u);
    const auto start = std::chrono::steady_clock::now();
    uint32_t values[16] = {};
    for (uint32_t& v : values) ASSERT_EQ(qelSemiRealRandomGet32(g.r, &v), 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("semi-real random: %u bits per sample, %.0f Get32 per second\n", g.r->mBitCount, 16 / seconds);
    EXPECT_FALSE(std::all_of(std::begin(values), std::end(values), [&](uint32_t v) { return v == values[0]; }));
    EXPECT_EQ(g.probe.deletes, g.probe.opens);

    bool ok[2] = {false, false};
    auto run = [](bool* result) {
        Generator t(true);
        uint32_t v = 0;
        *result = qelSemiRealRandomInit(t.r) == eqelSucceeded && qelSemiRealRandomGet32(t.r, &v) == 1;
    };
    std::thread first(run, &ok[0]), second(run, &ok[1]);
    first.join();
    second.join();
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
}

}  // namespace
