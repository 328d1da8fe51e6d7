// Random bits from the jitter in the time a file system takes to create,
// write, close and delete a small file.
#include "crypt/qelSemiRealRandom.h"

#include <qelkit/qelcore.h>
#include <qelkit/qelcrypt.h>
#include <qelkit/qelio.h>

#include <atomic>
#include <cstring>

#include "platform/platform.h"

#ifndef qeldMAXPATH
#define qeldMAXPATH 260
#endif

namespace qelkit {

namespace {
std::atomic<testhook::CounterFunction> gCounter{nullptr};
std::atomic<testhook::TempPathFunction> gTempPath{nullptr};
}  // namespace

namespace testhook {
void setPerformanceCounter(CounterFunction counter) { gCounter.store(counter); }
void setTempPathQuery(TempPathFunction query) { gTempPath.store(query); }
}  // namespace testhook

namespace srr {

uint64_t counter() {
    const testhook::CounterFunction f = gCounter.load(std::memory_order_relaxed);
    return f != nullptr ? f() : platform::performanceCounter();
}

uint32_t tempPath(char* buf, uint32_t length) {
    const testhook::TempPathFunction f = gTempPath.load(std::memory_order_relaxed);
    return f != nullptr ? f(buf, length) : platform::tempPath(buf, length);
}

}  // namespace srr

namespace {

constexpr uint32_t kPathCapacity = 1044;  // characters in 8-bit mode, bytes in wide mode
constexpr uint32_t kOpenFlags = 0x42;
constexpr uint32_t kSamplesPerCalibration = 128;
constexpr uint32_t kToggleMin = 40, kToggleMax = 60;
constexpr uint32_t kCalibrationAttempts = 64;
constexpr uint32_t kSamplesPer32 = 64;
constexpr char kProbePrefix[] = "secure_rand_temp_";
constexpr char kProbeSuffix[] = ".tmp";

uint32_t QELCALLBACK platformTempPath(uint32_t length, void* buffer) {
    return srr::tempPath(static_cast<char*>(buffer), length);
}

uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The probe's name: the fixed prefix, the tag in hexadecimal and the suffix.
// The tag tells generators apart (the process id, a sequence number within
// the process) and keeps the name from being known in advance (random bits,
// new for every probe).
template <class Char>
void probeName(const uint32_t (&tag)[4], Char* out) {
    static constexpr char kHex[] = "0123456789abcdef";
    Char* p = out;
    for (const char* s = kProbePrefix; *s; ++s) *p++ = Char(*s);
    for (uint32_t w : tag)
        for (int shift = 28; shift >= 0; shift -= 4) *p++ = Char(kHex[(w >> shift) & 0xF]);
    for (const char* s = kProbeSuffix; *s; ++s) *p++ = Char(*s);
    *p = 0;
}
constexpr uint32_t kProbeNameLength = sizeof kProbePrefix - 1 + 32 + sizeof kProbeSuffix - 1;

// New random bits of the tag for every probe, from the system's generator
// (the counter's where it has none).
void drawTag(uint32_t (&tag)[4]) {
    uint32_t bits[2];
    if (!platform::randomBytes(bits, sizeof bits)) {
        const uint64_t noise = mix64(srr::counter() ^ (uint64_t(tag[2]) << 32 | tag[3]));
        bits[0] = uint32_t(noise >> 32);
        bits[1] = uint32_t(noise);
    }
    tag[2] = bits[0];
    tag[3] = bits[1];
}

// Puts a new name at the end of the probe path, where Init put the first:
// a name seen in the temporary directory is never opened again, so an entry
// planted there (a link to another file) is left alone. A path that does not
// end in a probe name (no Init yet) stays as it is.
template <class Char>
void renameProbe(QEL_SEMI_REAL_RANDOM* r) {
    auto* path = static_cast<Char*>(r->pPath);
    size_t n = 0;
    while (n < kPathCapacity / sizeof(Char) && path[n] != 0) ++n;
    if (n < kProbeNameLength) return;
    Char* name = path + n - kProbeNameLength;
    for (size_t k = 0; k + 1 < sizeof kProbePrefix; ++k)
        if (name[k] != Char(kProbePrefix[k])) return;
    drawTag(r->mProbeTag);
    probeName(r->mProbeTag, name);
}

// One sample: the low 32 bits of the counter before and after the probe,
// XORed. False when the probe file cannot be opened.
bool sample(QEL_SEMI_REAL_RANDOM* r, uint32_t* value) {
    if (r->mWide)
        renameProbe<uint16_t>(r);
    else
        renameProbe<char>(r);
    const uint32_t t0 = uint32_t(srr::counter());
    const char* path = static_cast<const char*>(r->pPath);
    if (qelGenericFileSystemOpen(r->mFileSystem, kOpenFlags, path) != eqelSucceeded) return false;
    const uint8_t byte = 0xA5;
    uint32_t written = 0;
    qelGenericFileSystemWrite(r->mFileSystem, &byte, 1, &written);
    qelGenericFileSystemClose(r->mFileSystem);
    qelGenericFileSystemDeleteFile(r->mFileSystem, path);
    const uint32_t t1 = uint32_t(srr::counter());
    *value = t0 ^ t1;
    return true;
}

// Counts how often each bit changes from one sample to the next (the first
// sample compared with 0) and keeps the low bits whose count lies in the
// accepted range, up to the first that does not.
bool calibrate(QEL_SEMI_REAL_RANDOM* r) {
    uint32_t toggles[32] = {};
    uint32_t previous = 0;
    for (uint32_t n = 0; n < kSamplesPerCalibration; ++n) {
        uint32_t s;
        if (!sample(r, &s)) return false;
        const uint32_t changed = s ^ previous;
        for (uint32_t k = 0; k < 32; ++k) toggles[k] += (changed >> k) & 1;
        previous = s;
    }
    uint32_t usable = 0;
    while (usable < 32 && toggles[usable] >= kToggleMin && toggles[usable] <= kToggleMax) ++usable;
    if (usable == 0) return false;
    r->mBitShift = 0;
    r->mBitCount = usable;
    return true;
}

// The sample's usable bits, from the public fields, kept inside the word.
uint32_t usableBits(const QEL_SEMI_REAL_RANDOM* r, uint32_t s) { return r->mBitShift < 32 ? s >> r->mBitShift : 0; }

}  // namespace

}  // namespace qelkit

using namespace qelkit;

extern "C" {

QEL_SEMI_REAL_RANDOM* QELAPI qelAllocSemiRealRandomFromGFS(QEL_GENERIC_FILESYSTEM* fileSystem) {
    if (fileSystem == nullptr) return nullptr;
    // The path buffer lives in the record's own block, behind it.
    auto* r = static_cast<QEL_SEMI_REAL_RANDOM*>(qelAllocate(sizeof(QEL_SEMI_REAL_RANDOM) + kPathCapacity));
    if (r == nullptr) return nullptr;
    r->mFileSystem = fileSystem;
    r->mWide = 0;
    r->pPath = reinterpret_cast<uint8_t*>(r) + sizeof(QEL_SEMI_REAL_RANDOM);
    r->mGetTempPath = platformTempPath;
    static std::atomic<uint32_t> sequence{0};
    const uint64_t noise = mix64(srr::counter() ^ uint64_t(reinterpret_cast<uintptr_t>(r)) << 7);
    r->mProbeTag[0] = platform::processId();
    r->mProbeTag[1] = sequence.fetch_add(1, std::memory_order_relaxed);
    r->mProbeTag[2] = uint32_t(noise >> 32);
    r->mProbeTag[3] = uint32_t(noise);
    drawTag(r->mProbeTag);
    return r;
}

QEL_RESULT QELAPI qelFreeSemiRealRandom(QEL_SEMI_REAL_RANDOM** ppRandom) {
    if (ppRandom == nullptr || *ppRandom == nullptr) return eqelFailed;
    qelFreeGenericFileSystem(&(*ppRandom)->mFileSystem);
    return qelFree(ppRandom);
}

QEL_RESULT QELAPI qelSemiRealRandomInit(QEL_SEMI_REAL_RANDOM* random) {
    QEL_SEMI_REAL_RANDOM* ptr = random;
    if (ptr == nullptr || ptr->pPath == nullptr || ptr->mGetTempPath == nullptr) return eqelFailed;
    const QEL_GET_TEMP_PATH_FUNCTION query = ptr->mGetTempPath;
    // A directory that does not fit the path limit (terminator included) is
    // refused: the call can then not have written the buffer.
    const uint32_t needed = query(0, ptr->pPath);
    if (needed == 0 || needed > qeldMAXPATH) return eqelFailed;
    const uint32_t length = query(qeldMAXPATH, ptr->pPath);
    if (length == 0 || length >= qeldMAXPATH) return eqelFailed;
    if (ptr->mWide) {
        uint16_t name[kProbeNameLength + 1];
        probeName(ptr->mProbeTag, name);
        if (qel_wcscat2(static_cast<uint16_t*>(ptr->pPath), kPathCapacity, name) != eqelSucceeded) return eqelFailed;
    } else {
        char name[kProbeNameLength + 1];
        probeName(ptr->mProbeTag, name);
        if (qel_strcat2(static_cast<char*>(ptr->pPath), kPathCapacity, name) != eqelSucceeded) return eqelFailed;
    }
    for (uint32_t attempt = 0; attempt < kCalibrationAttempts; ++attempt)
        if (calibrate(ptr)) return eqelSucceeded;
    return eqelFailed;
}

uint32_t QELAPI qelSemiRealRandomGet1(QEL_SEMI_REAL_RANDOM* random) {
    uint32_t s;
    if (!sample(random, &s)) return 0;
    return usableBits(random, s) & 1;
}

int32_t QELAPI qelSemiRealRandomGet32(QEL_SEMI_REAL_RANDOM* random, uint32_t* pValue) {
    const uint32_t count = random->mBitCount < 32 ? random->mBitCount : 32;
    uint32_t value = 0, have = 0;
    for (uint32_t n = 0; n < kSamplesPer32; ++n) {
        uint32_t s;
        if (!sample(random, &s)) return 0;
        const uint32_t bits = usableBits(random, s);
        for (uint32_t b = 0; b < count && have < 32; ++b, ++have) value = value << 1 | ((bits >> b) & 1);
        if (have == 32) {
            *pValue = value;
            return 1;
        }
    }
    return 0;
}

}  // extern "C"
