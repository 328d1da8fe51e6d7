// The DCF encrypted container, version 1: SHA-512 of the plain data and its
// 64-bit length in a 72-byte header, then the data XORed with the SNOW 2.0
// keystream of the password. Whole-file conversion both ways, and a record
// for writing or reading the plain data piece by piece.
#include <qelkit/qelcore.h>
#include <qelkit/qelcrypt.h>
#include <qelkit/qelhash.h>

#include <cstring>

#include "core/qelHeap.h"
#include "core/qelByteOrder.h"
#include "io/qelFile64.h"
#include "io/qelFileBeside.h"

namespace {
using qelkit::load64le;
using qelkit::store64le;

constexpr uint32_t kHeaderBytes = QELKIT_DCF_HEADER_BYTES;
constexpr uint32_t kDigestBytes = 64;
constexpr uint32_t kPieceBytes = 65536;  // the record's work area
constexpr uint32_t kLargestRead = 0x40000000;
constexpr uint32_t kStreamFlags = eqelStreamReadFully | eqelStreamLittleEndian;
// Read only, like eqelFile64Read, but without its random-access hint: the
// files are read front to back, and the hint turns off the system's read-ahead
// (cold files then read at a fraction of the disk's speed).
constexpr uint32_t kReadSequential = 0;

uint32_t openFlagsFor(uint32_t openFlags) { return openFlags == eqelFile64Read ? kReadSequential : openFlags; }

// What the library keeps beside the public record: whether the record made
// (and so releases) its cipher and stream, and the cipher as it was when the
// record was made, so that every pass starts at keystream byte 0.
struct DcfRecord {
    QEL_DCF dcf;
    QEL_SNOW2 start;
    uint8_t ownsCipherAndStream;
};

DcfRecord* recordOf(QEL_DCF* dcf) { return reinterpret_cast<DcfRecord*>(dcf); }

// Hashes, encrypts in place and writes n plain bytes of the record's own
// work area.
QEL_RESULT writeWork(QEL_DCF* dcf, uint8_t* work, uint32_t n, uint32_t* pWritten) {
    qelSHA512Load(dcf->mSHA512, work, n);
    qelSNOW2EncryptNoDestDOE(dcf->mCipher, work, n);
    uint32_t written = 0;
    const QEL_RESULT r = qelStreamWriteWithWriteSize(dcf->mStream, work, n, &written);
    if (pWritten) *pWritten = written;
    if (QELKIT_FAILED(r)) return r;
    return written == n ? eqelSucceeded : eqelFailed;
}

// Decrypts and hashes n bytes in place, a work area's worth at a time so that
// both passes find the bytes in the cache.
void decryptAndHash(QEL_DCF* dcf, uint8_t* data, uint32_t n) {
    for (uint32_t at = 0; at < n;) {
        const uint32_t k = n - at < kPieceBytes ? n - at : kPieceBytes;
        qelSNOW2EncryptNoDestDOE(dcf->mCipher, data + at, k);
        qelSHA512Load(dcf->mSHA512, data + at, k);
        at += k;
    }
    dcf->mCount += n;
}

void release(QEL_DCF** dcf, QEL_SNOW2** cipher, QEL_STREAM** stream) {
    if (*dcf) qelFreeDCF01(dcf);
    if (*cipher) qelFreeSNOW2(cipher);
    if (*stream) qelFreeStream(stream);
}

}  // namespace

extern "C" {

// ------------------------------------------------------------- records

QEL_DCF* QELAPI qelAllocDCF_Version01_SNOW2(QEL_SNOW2* cipher, QEL_STREAM* stream) {
    if (cipher == nullptr || stream == nullptr || stream->mKind != eqelStreamInitFile64) return nullptr;
    if (qelStreamTell(stream) != 0) return nullptr;
    auto* rec = static_cast<DcfRecord*>(qelAllocate(sizeof(DcfRecord)));
    if (rec == nullptr) return nullptr;
    QEL_DCF* dcf = &rec->dcf;
    dcf->mCipher = cipher;
    dcf->mStream = stream;
    dcf->mSHA512 = qelAllocSHA512();
    dcf->mBuffer = qelAllocBuffer(nullptr, kPieceBytes);
    if (dcf->mSHA512 == nullptr || dcf->mBuffer == nullptr) {
        qelFreeDCF01(&dcf);
        return nullptr;
    }
    rec->start = *cipher;
    qelDCF01Init(dcf);
    return dcf;
}

QEL_DCF* QELAPI qelAllocDCF01(const char* dcfPath, uint32_t openFlags, const void* password,
                              uint32_t passwordLength) {
    QEL_STREAM* stream = qelAllocStreamFile64Type(kStreamFlags, dcfPath, openFlagsFor(openFlags));
    QEL_SNOW2* cipher = stream ? qelAllocSNOW2NoLimitKeyLength(password, passwordLength) : nullptr;
    QEL_DCF* dcf = cipher ? qelAllocDCF_Version01_SNOW2(cipher, stream) : nullptr;
    if (dcf == nullptr) {
        release(&dcf, &cipher, &stream);
        return nullptr;
    }
    recordOf(dcf)->ownsCipherAndStream = 1;
    return dcf;
}

QEL_RESULT QELAPI qelFreeDCF(QEL_DCF** ppDcf) {
    if (ppDcf == nullptr || *ppDcf == nullptr) return eqelFailed;
    return (*ppDcf)->mFree(ppDcf);
}

QEL_RESULT QELAPI qelFreeDCF01(QEL_DCF** ppDcf) {
    if (ppDcf == nullptr || *ppDcf == nullptr) return eqelFailed;
    DcfRecord* rec = recordOf(*ppDcf);
    QEL_DCF* dcf = &rec->dcf;
    if (dcf->mBuffer) {
        qelkit::wipe(qelBufferPointer(dcf->mBuffer), qelBufferSize(dcf->mBuffer));
        qelFreeBuffer(&dcf->mBuffer);
    }
    if (dcf->mSHA512) qelFreeSHA512(&dcf->mSHA512);
    if (rec->ownsCipherAndStream) {
        qelFreeSNOW2(&dcf->mCipher);
        qelFreeStream(&dcf->mStream);
    }
    return qelkit::freeWiped(ppDcf, sizeof *rec);
}

QEL_RESULT QELAPI qelDCF01Init(QEL_DCF* dcf) {
    *dcf->mCipher = recordOf(dcf)->start;
    qelSHA512Init(dcf->mSHA512);
    const QEL_RESULT r = qelStreamSeek(dcf->mStream, kHeaderBytes, eqelMemoryStreamSeekSet);
    dcf->mCount = 0;
    dcf->mInit = qelDCF01Init;
    dcf->mWrite = qelDCF01Write;
    dcf->mWriteFinal = qelDCF01WriteFinal;
    dcf->mRead = qelDCF01Read;
    dcf->mReadFinal = qelDCF01ReadFinal;
    dcf->mFree = qelFreeDCF01;
    dcf->mFileToDCF = qelFileToDCF01;
    dcf->mDCFToFile = qelDCF01ToFile;
    return r;
}

QEL_RESULT QELAPI qelDCF01Write(QEL_DCF* dcf, const void* data, uint32_t length, uint32_t* pWritten) {
    auto* src = static_cast<const uint8_t*>(data);
    uint8_t* work = qelBufferPointer(dcf->mBuffer);
    uint32_t last = 0;
    for (uint32_t at = 0; at < length;) {
        const uint32_t n = length - at < kPieceBytes ? length - at : kPieceBytes;
        // Data read into the work area itself is in place already.
        if (src + at != work) std::memcpy(work, src + at, n);
        const QEL_RESULT r = writeWork(dcf, work, n, &last);
        if (pWritten) *pWritten = last;
        if (QELKIT_FAILED(r)) return r;
        at += n;
    }
    // The count tells what the last, partial piece wrote: 0 after whole pieces.
    if (pWritten) *pWritten = length % kPieceBytes == 0 ? 0 : last;
    dcf->mCount += length;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelDCF01WriteFinal(QEL_DCF* dcf) {
    uint8_t header[kHeaderBytes];
    QEL_RESULT r = qelSHA512FinalDigest(dcf->mSHA512, header, kDigestBytes);
    if (QELKIT_FAILED(r)) return r;
    store64le(header + kDigestBytes, dcf->mCount);
    qelStreamSeek(dcf->mStream, 0, eqelMemoryStreamSeekSet);
    uint32_t written = 0;
    r = qelStreamWriteWithWriteSize(dcf->mStream, header, kDigestBytes, &written);
    if (QELKIT_SUCCEEDED(r) && written != kDigestBytes) r = eqelFailed;
    if (QELKIT_SUCCEEDED(r)) {
        r = qelStreamWriteWithWriteSize(dcf->mStream, header + kDigestBytes, 8, &written);
        if (QELKIT_SUCCEEDED(r) && written != 8) r = eqelFailed;
    }
    return r;
}

QEL_RESULT QELAPI qelDCF01Read(QEL_DCF* dcf, void* buf, uint32_t size, uint32_t* pRead) {
    uint32_t n = 0;
    if (pRead) *pRead = 0;
    // The 64-bit file moves at most 2 GiB - 1 per call: larger buffers fill
    // in several reads, until the size or the end of the file.
    auto* bytes = static_cast<uint8_t*>(buf);
    for (;;) {
        const uint32_t want = size - n < kLargestRead ? size - n : kLargestRead;
        uint32_t got = 0;
        const QEL_RESULT r = qelStreamRead(dcf->mStream, bytes + n, want, &got);
        if (QELKIT_FAILED(r)) return r;
        n += got;
        if (n == size || got < want) break;
    }
    if (pRead) *pRead = n;
    decryptAndHash(dcf, static_cast<uint8_t*>(buf), n);
    // A read that finds nothing is the end too: a file shorter than its
    // header leaves the position past the end, where the end test never holds.
    if (qelStreamEOF(dcf->mStream) == 1 || (n == 0 && size != 0)) return eqelEndOfStream;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelDCF01ReadFinal(QEL_DCF* dcf) {
    QEL_RESULT r = qelStreamSeek(dcf->mStream, 0, eqelMemoryStreamSeekSet);
    if (QELKIT_FAILED(r)) return r;
    uint8_t header[kHeaderBytes];
    uint32_t n = 0;
    r = qelStreamRead(dcf->mStream, header, kDigestBytes, &n);
    if (QELKIT_FAILED(r)) return r;
    if (n != kDigestBytes) return eqelFailed;
    r = qelStreamRead(dcf->mStream, header + kDigestBytes, 8, &n);
    if (QELKIT_FAILED(r)) return r;
    if (n != 8) return eqelFailed;
    if (load64le(header + kDigestBytes) != dcf->mCount) return eqelDigestMismatch;
    uint8_t digest[kDigestBytes];
    r = qelSHA512FinalDigest(dcf->mSHA512, digest, sizeof digest);
    if (QELKIT_FAILED(r)) return r;
    return qelkit::equalConstantTime(digest, header, kDigestBytes) ? eqelSucceeded : eqelDigestMismatch;
}

int32_t QELAPI qelDCFPasswordCheck(QEL_DCF* dcf, uint32_t, uint32_t, uint32_t) {
    if (dcf == nullptr) return 0;
    dcf->mInit(dcf);
    // Reading leaves the work area of writing free: the pieces go through it.
    uint8_t* work = qelBufferPointer(dcf->mBuffer);
    QEL_RESULT r;
    uint32_t n = 0;
    while ((r = dcf->mRead(dcf, work, kPieceBytes, &n)) == eqelSucceeded) {
    }
    if (r != eqelEndOfStream) return r;
    r = dcf->mReadFinal(dcf);
    return r == eqelSucceeded ? 1 : r;
}

QEL_RESULT QELAPI qelDCFAllRead(QEL_DCF* dcf, void* buf, uint32_t size) {
    if (dcf == nullptr) return eqelArgumentError;
    dcf->mInit(dcf);
    auto* p = static_cast<uint8_t*>(buf);
    uint32_t total = 0;
    for (;;) {
        uint32_t n = 0;
        const QEL_RESULT r = dcf->mRead(dcf, p + total, size - total, &n);
        total += n;
        if (r == eqelEndOfStream) return dcf->mReadFinal(dcf);
        if (r != eqelSucceeded) return r;
        if (total == size) return eqelBufferOverflow;
    }
}

// ------------------------------------------------------------ whole files

QEL_RESULT QELAPI qelFileToDCF01(const char* dcfPath, const char* sourcePath, const void* password,
                                 uint32_t passwordLength) {
    if (dcfPath == nullptr) return eqelFailed;
    // The source is opened first: a source that cannot be read leaves the
    // DCF path as it was.
    QEL_FILE64* source = qelAllocFile64(kReadSequential, sourcePath);
    if (source == nullptr) return eqelFailed;
    QEL_SNOW2* cipher = qelAllocSNOW2NoLimitKeyLength(password, passwordLength);
    // The DCF goes to a new file beside the DCF path and replaces it only
    // when complete: a failure leaves what the path held, and a DCF path that
    // names the source itself does not truncate the source before it is read.
    // The record writes it, as it writes any DCF file.
    char* partial = nullptr;
    QEL_FILE64* out = cipher ? qelkit::io::createBeside(dcfPath, &partial) : nullptr;
    QEL_STREAM* stream = out ? qelkit::io::streamOver(out) : nullptr;
    QEL_DCF* dcf = stream ? qelAllocDCF_Version01_SNOW2(cipher, stream) : nullptr;
    QEL_RESULT r = eqelFailed;
    if (dcf != nullptr) {
        // The pieces are read into the record's own work area, where its
        // write hashes and encrypts them.
        uint8_t* work = qelBufferPointer(dcf->mBuffer);
        r = eqelSucceeded;
        for (;;) {
            uint32_t n = 0;
            r = qelFile64Read(source, work, kPieceBytes, &n);
            if (QELKIT_FAILED(r) || n == 0) break;
            r = qelDCF01Write(dcf, work, n, nullptr);
            if (QELKIT_FAILED(r)) break;
        }
        if (QELKIT_SUCCEEDED(r)) r = qelDCF01WriteFinal(dcf);
        qelFreeDCF01(&dcf);
    }
    qelkit::io::releaseStreamOver(&stream);
    // Windows moves nothing onto a file that is open: the source goes first.
    qelFreeFile64(&source);
    if (out != nullptr) r = qelkit::io::finishBeside(&out, &partial, dcfPath, r);
    if (cipher) qelFreeSNOW2(&cipher);
    return r;
}

QEL_RESULT QELAPI qelDCF01ToFile(const char* outputPath, const char* dcfPath, const void* password,
                                 uint32_t passwordLength) {
    if (outputPath == nullptr) return eqelFailed;
    QEL_STREAM* stream = qelAllocStreamFile64Type(kStreamFlags, dcfPath, kReadSequential);
    QEL_SNOW2* cipher = stream ? qelAllocSNOW2NoLimitKeyLength(password, passwordLength) : nullptr;
    QEL_DCF* dcf = cipher ? qelAllocDCF_Version01_SNOW2(cipher, stream) : nullptr;
    // The plain data goes to a new file beside the output, which replaces the
    // output only once length and digest have matched: a wrong password or a
    // damaged file leaves the output path as it was.
    char* partial = nullptr;
    QEL_FILE64* out = dcf ? qelkit::io::createBeside(outputPath, &partial) : nullptr;
    QEL_RESULT r = eqelFailed;
    if (out != nullptr) {
        uint8_t* work = qelBufferPointer(dcf->mBuffer);
        for (;;) {
            uint32_t n = 0;
            r = qelDCF01Read(dcf, work, kPieceBytes, &n);
            if (r != eqelSucceeded && r != eqelEndOfStream) break;
            const QEL_RESULT w = qelkit::io::writeAll(out, work, n);
            if (QELKIT_FAILED(w)) {
                r = w;
                break;
            }
            if (r == eqelEndOfStream) {
                r = qelDCF01ReadFinal(dcf);
                break;
            }
        }
        // Windows moves nothing onto a file that is open: the DCF file goes first.
        release(&dcf, &cipher, &stream);
        r = qelkit::io::finishBeside(&out, &partial, outputPath, r);
    }
    release(&dcf, &cipher, &stream);
    return r;
}

QEL_RESULT QELAPI qelFileToDCF(uint32_t version, const char* dcfPath, const char* sourcePath,
                               const void* password, uint32_t passwordLength) {
    if (version != 1) return eqelFailed;
    return qelFileToDCF01(dcfPath, sourcePath, password, passwordLength);
}

QEL_RESULT QELAPI qelDCFToFile(uint32_t version, const char* outputPath, const char* dcfPath,
                               const void* password, uint32_t passwordLength) {
    if (version != 1) return eqelFailed;
    return qelDCF01ToFile(outputPath, dcfPath, password, passwordLength);
}

QEL_RESULT QELAPI qelDCFFileSizeExpect(const char* dcfPath, uint64_t* pSize) {
    if (!qelFileExist(dcfPath)) return eqelFileNotFound;
    QEL_FILE64* file = qelAllocFile64(eqelFile64Read, dcfPath);
    if (file == nullptr) return eqelFailed;
    uint8_t field[8];
    uint32_t n = 0;
    uint64_t length = 0;
    QEL_RESULT r = qelFile64Seek(file, kDigestBytes, 0, eqelMemoryStreamSeekSet);
    if (QELKIT_SUCCEEDED(r)) r = qelFile64Read(file, field, sizeof field, &n);
    if (QELKIT_SUCCEEDED(r) && n != sizeof field) r = eqelFormatError;
    if (QELKIT_SUCCEEDED(r)) {
        *pSize = load64le(field);
        r = qelFile64Seek(file, 0, 0, eqelMemoryStreamSeekEnd);
    }
    if (QELKIT_SUCCEEDED(r)) r = qelFile64Tell(file, &length);
    if (QELKIT_SUCCEEDED(r) && length - kHeaderBytes != *pSize) r = eqelFormatError;
    qelFreeFile64(&file);
    return r;
}

}  // extern "C"
