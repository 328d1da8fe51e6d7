// LZW with fixed 15-bit codes and a dictionary that freezes when full.
//
// The encoder packs its codes in a local bit register and hands finished
// bytes to the memory stream a few kilobytes at a time; the decoder reads the
// codes straight from the loaded block and, as long as the data is what an
// encoder writes, copies every string from where it already lies in the
// output. Data that no encoder writes (codes beyond the next one to be
// assigned) falls back to walking prefix chains, bounded by the output still
// expected, so that a chain that loops is reported instead of followed.
#include <qelkit/qelcompress.h>
#include <qelkit/qelcore.h>

#include <cstring>

#include "compress/qelBitMemoryStream.h"
#include "compress/qelCodec.h"

namespace {

constexpr uint32_t kCodes = QELKIT_LZW_CODES;
constexpr uint16_t kNone = uint16_t(QELKIT_LZW_NONE);
constexpr uint32_t kFirstCode = 256;
constexpr uint32_t kCodeBits = 15;
constexpr uint32_t kStringBuffer = 32769;
constexpr int32_t kTreeOption = 2;

bool treeMethod(int32_t option) { return option == kTreeOption; }

// Every call starts from the same dictionary whatever the method: single
// bytes at 0-255, nothing assigned above, no links. A call writes no entry at
// or above the next code it leaves, so only the entries below the previous
// call's next code need clearing (all of them for a fresh object, whose next
// code is still 0).
void reset(QEL_LZW* p) {
    uint32_t used = p->mNextCode;
    if (used < kFirstCode || used > kCodes) used = kCodes;
    std::memset(p->mEntries, 0, used * sizeof(QEL_LZW_ENTRY));
    for (uint32_t i = 0; i < used; ++i) {
        QEL_LZW_ENTRY& e = p->mEntries[i];
        e.mPrefix = e.mSmaller = e.mChild = e.mLarger = kNone;
    }
    for (uint32_t i = 0; i < kFirstCode; ++i) {
        p->mEntries[i].mByte = uint8_t(i);
        p->mEntries[i].mFirst = uint8_t(i);
        p->mEntries[i].mLength = 1;
    }
    p->mNextCode = kFirstCode;
    QELKIT_ASSERT(QELKIT_FAILED(qelBitMemoryStreamSeekByte(p->mbs,0,eqelBitMemoryStreamSeekSet)));
}

// The hash method's tables: a slot table of codes, addressed by a
// multiplicative hash of (prefix, byte) with linear probing, and the key of
// every code to tell a slot's code from a collision. The table is four times
// the codes, so a probe rarely goes past its first slot.
constexpr uint32_t kSlotBits = 17;
constexpr uint32_t kSlots = 1u << kSlotBits;

inline uint32_t keyOf(uint32_t prefix, uint32_t byte) { return prefix << 8 | byte; }
inline uint32_t slotOf(uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }

QEL_RESULT setUpHash(QEL_LZW* p, bool clear) {
    if (p->mHashHead == nullptr || p->mHashNext == nullptr) {
        p->mHashHead = static_cast<uint16_t*>(qelAllocateFast(kSlots * sizeof(uint16_t)));
        p->mHashNext = static_cast<uint32_t*>(qelAllocateFast(kCodes * sizeof(uint32_t)));
        if (p->mHashHead == nullptr || p->mHashNext == nullptr) {
            qelFree(&p->mHashHead);
            qelFree(&p->mHashNext);
            return eqelOutOfMemory;
        }
        for (uint32_t i = 0; i < kSlots; ++i) p->mHashHead[i] = kNone;
        p->mHashUsed = 0;
        return eqelSucceeded;
    }
    // Only an encoder fills the slots; it leaves mHashNext's keys of the codes
    // it assigned, so a short previous call is undone slot by slot. Taken out
    // last first, every code still finds the slots it probed past occupied,
    // so its search ends at its own slot; a search that meets an empty slot
    // (a table not as the count says) stops there, and the count is zero
    // before anything can return.
    if (clear) {
        uint16_t* slots = p->mHashHead;
        const uint32_t used = p->mHashUsed < kCodes - kFirstCode ? p->mHashUsed : kCodes - kFirstCode;
        p->mHashUsed = 0;
        if (used > kCodes / 8) {
            for (uint32_t i = 0; i < kSlots; ++i) slots[i] = kNone;
        } else {
            for (uint32_t code = kFirstCode + used; code-- > kFirstCode;)
                for (uint32_t s = slotOf(p->mHashNext[code]); slots[s] != kNone;
                     s = (s + 1) & (kSlots - 1))
                    if (slots[s] == code) {
                        slots[s] = kNone;
                        break;
                    }
        }
    }
    return eqelSucceeded;
}

QEL_RESULT setUp(QEL_LZW* p, int32_t option, bool encoding) {
    return treeMethod(option) ? eqelSucceeded : setUpHash(p, encoding);
}

// ---------------------------------------------------------------- encoder

// Finished bytes wait here before they go to the memory stream in one append.
constexpr uint32_t kStage = 8192;

struct CodeWriter {
    QEL_MEMORYSTREAM* stream;
    uint64_t bits = 0;     // pending bits in the low `count` bits
    uint32_t count = 0;
    uint32_t staged = 0;
    bool failed = false;
    uint8_t stage[kStage + 8];

    // The stream grows by its growth rule, or to the size needed when one
    // step of the rule is not enough for a whole stage.
    void drain() {
        if (staged == 0 || failed) {
            staged = 0;
            return;
        }
        const uint64_t need = uint64_t(qelMemoryStreamGetSeekPoint(stream)) + staged;
        if (need > stream->mSize) {
            uint64_t grown = qelReallocateSizeFunction(stream->mSize, staged);
            if (grown < need) grown = need;
            if (grown > 0xFFFFFFFFull ||
                QELKIT_FAILED(qelMemoryStreamResize(stream, uint32_t(grown))))
                failed = true;
        }
        if (!failed && QELKIT_FAILED(qelMemoryStreamWrite(stream, stage, staged))) failed = true;
        staged = 0;
    }
    void put(uint32_t code) {
        bits = (bits << kCodeBits) | code;
        count += kCodeBits;
        if (count >= 32) {
            count -= 32;
            const uint32_t word = uint32_t(bits >> count);
            stage[staged] = uint8_t(word >> 24);
            stage[staged + 1] = uint8_t(word >> 16);
            stage[staged + 2] = uint8_t(word >> 8);
            stage[staged + 3] = uint8_t(word);
            staged += 4;
            if (staged >= kStage) drain();
        }
    }
    // The last, partly filled byte goes out in every case, as the flush of
    // the bit memory stream writes it.
    void finish(QEL_BIT_MEMORY_STREAM* mbs) {
        while (count >= 8) {
            count -= 8;
            stage[staged++] = uint8_t(bits >> count);
        }
        stage[staged++] = uint8_t(bits << (8 - count));
        drain();
        mbs->mWriteByte = 0;
        mbs->mWriteBitsLeft = 8;
    }
};

// The largest number of codes whose whole bytes fit in dstSize.
uint64_t codesFitting(uint32_t dstSize) { return (uint64_t(dstSize) * 8 + 7) / kCodeBits; }

template <class Dictionary>
QEL_RESULT encodeWith(QEL_LZW* p, Dictionary& dict, const uint8_t* src, uint32_t srcSize,
                      uint32_t dstSize, CodeWriter& out) {
    const uint64_t maxCodes = codesFitting(dstSize);
    uint64_t written = 0;
    uint32_t w = src[0];
    for (uint32_t i = 1; i < srcSize; ++i) {
        const uint32_t c = src[i];
        const uint32_t found = dict.find(w, c);
        if (found != kNone) {
            w = found;
            continue;
        }
        out.put(w);
        if (++written > maxCodes) return eqelBufferTooSmall;
        if (p->mNextCode < kCodes) dict.insert(w, c);
        w = c;
    }
    out.put(w);
    return eqelSucceeded;
}

struct HashDictionary {
    QEL_LZW* p;
    uint16_t* slots;
    uint32_t* keys;
    QEL_LZW_ENTRY* entries;
    uint32_t slot = 0;  // where the last search ended: the free slot after a miss

    explicit HashDictionary(QEL_LZW* lzw)
        : p(lzw), slots(lzw->mHashHead), keys(lzw->mHashNext), entries(lzw->mEntries) {}

    uint32_t find(uint32_t w, uint32_t c) {
        const uint32_t key = keyOf(w, c);
        for (uint32_t s = slotOf(key);; s = (s + 1) & (kSlots - 1)) {
            const uint32_t code = slots[s];
            if (code == kNone) {
                slot = s;
                return kNone;
            }
            if (keys[code] == key) return code;
        }
    }
    // Follows the search for the same string that just missed.
    void insert(uint32_t w, uint32_t c) {
        const uint32_t code = p->mNextCode++;
        entries[code].mByte = uint8_t(c);
        entries[code].mPrefix = uint16_t(w);
        keys[code] = keyOf(w, c);
        slots[slot] = uint16_t(code);
    }
};

struct TreeDictionary {
    QEL_LZW* p;
    uint32_t find(uint32_t w, uint32_t c) const {
        const QEL_LZW_ENTRY* entries = p->mEntries;
        uint32_t k = entries[w].mChild;
        while (k != kNone) {
            const uint32_t b = entries[k].mByte;
            if (b == c) return k;
            k = b > c ? entries[k].mSmaller : entries[k].mLarger;
        }
        return kNone;
    }
    void insert(uint32_t w, uint32_t c) {
        QEL_LZW_ENTRY* entries = p->mEntries;
        const uint32_t code = p->mNextCode++;
        entries[code].mByte = uint8_t(c);
        entries[code].mPrefix = uint16_t(w);
        uint16_t* link = &entries[w].mChild;
        while (*link != kNone) {
            QEL_LZW_ENTRY& node = entries[*link];
            link = node.mByte > c ? &node.mSmaller : &node.mLarger;
        }
        *link = uint16_t(code);
    }
};

// ---------------------------------------------------------------- decoder

// Reads 15-bit codes straight from the compressed block.
struct CodeReader {
    const uint8_t* data;
    uint32_t size;
    uint64_t bit = 0;

    bool next(uint32_t* code) {
        const uint64_t at = bit >> 3;
        if (bit + kCodeBits > uint64_t(size) * 8) return false;
        uint32_t word;
        if (at + 4 <= size) {
            word = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                   uint32_t(data[at + 2]) << 8 | data[at + 3];
        } else {
            word = 0;
            for (uint32_t i = 0; i < 4; ++i)
                word = word << 8 | (at + i < size ? data[at + i] : 0u);
        }
        *code = (word >> (32 - kCodeBits - uint32_t(bit & 7))) & (kCodes - 1);
        bit += kCodeBits;
        return true;
    }
};

struct Output {
    uint8_t* dst;
    uint32_t limit;  // min(dstSize, mOriginSize): no byte is written at or past it
    uint32_t pos = 0;
};

// Copies n bytes of earlier output that ends before the copy begins; only the
// part below the limit is written.
inline void copyEarlier(Output& out, uint32_t from, uint32_t n) {
    const uint32_t room = out.pos < out.limit ? out.limit - out.pos : 0;
    const uint32_t m = n < room ? n : room;
    if (m == 0) {
        out.pos += n;
        return;
    }
    uint8_t* d = out.dst + out.pos;
    const uint8_t* s = out.dst + from;
    if (uint64_t(out.pos) + m + 16 <= out.limit) {
        // Whole 16-byte pieces, each loaded before it is stored: every byte the
        // copy needs lies before its start, and the slack after m stays below
        // the limit, to be overwritten by the output that follows.
        for (uint32_t i = 0; i < m; i += 16) {
            uint8_t piece[16];
            std::memcpy(piece, s + i, 16);
            std::memcpy(d + i, piece, 16);
        }
    } else {
        for (uint32_t i = 0; i < m; ++i) d[i] = s[i];
    }
    out.pos += n;
}

inline void putByte(Output& out, uint8_t b) {
    if (out.pos < out.limit) out.dst[out.pos] = b;
    ++out.pos;
}

// The general decoder: strings by their prefix chains, as the dictionary
// defines them at the moment they are used. A walk longer than the output
// still expected is either a loop or a string past the end: both are data
// that no encoder writes.
struct ChainDecoder {
    QEL_LZW* p;
    uint8_t* buffer;  // kStringBuffer bytes; strings are collected last byte first

    // Length of the string of code, its bytes at buffer[kStringBuffer - len ..];
    // 0 when the walk exceeds `bound` steps.
    uint32_t walk(uint32_t code, uint32_t bound) {
        const QEL_LZW_ENTRY* entries = p->mEntries;
        if (bound > kCodes) bound = kCodes;
        uint32_t len = 0;
        for (uint32_t k = code;; k = entries[k].mPrefix) {
            if (len == bound) return 0;
            buffer[kStringBuffer - 1 - len] = entries[k].mByte;
            ++len;
            if (entries[k].mPrefix == kNone) return len;
        }
    }
    void insert(uint32_t prefix, uint8_t byte) {
        if (p->mNextCode >= kCodes) return;
        QEL_LZW_ENTRY& e = p->mEntries[p->mNextCode++];
        e.mPrefix = uint16_t(prefix);
        e.mByte = byte;
    }
    QEL_RESULT run(CodeReader& in, Output& out, uint32_t prev, uint32_t remaining) {
        while (remaining > 0) {
            uint32_t code;
            if (!in.next(&code)) return eqelFailed;
            uint32_t len;
            if (code < p->mNextCode) {
                len = walk(code, remaining);
                if (len == 0) return eqelFormatError;
                insert(prev, buffer[kStringBuffer - len]);
            } else {
                const uint32_t prevLen = walk(prev, kCodes);
                if (prevLen == 0) return eqelFormatError;
                insert(prev, buffer[kStringBuffer - prevLen]);
                len = walk(code, remaining);
                if (len == 0) return eqelFormatError;
            }
            for (uint32_t i = kStringBuffer - len; i < kStringBuffer; ++i) putByte(out, buffer[i]);
            remaining -= len;
            prev = code;
        }
        return eqelSucceeded;
    }
};

QEL_RESULT decodeCodes(QEL_LZW* p, CodeReader& in, Output& out, uint32_t originSize,
                       uint8_t* buffer) {
    QEL_LZW_ENTRY* entries = p->mEntries;
    ChainDecoder chains{p, buffer};
    uint32_t code;
    if (!in.next(&code)) return eqelFailed;
    putByte(out, entries[code].mByte);
    uint32_t remaining = originSize - 1;
    uint32_t prev = code;
    // A first code that is no single byte stands for a 0x00 that the
    // dictionary does not hold: the data is off the encoder's path.
    if (code >= kFirstCode) return chains.run(in, out, prev, remaining);
    uint32_t prevStart = 0;
    uint32_t& next = p->mNextCode;
    while (remaining > 0) {
        const uint64_t mark = in.bit;
        if (!in.next(&code)) return eqelFailed;
        const uint32_t start = out.pos;
        uint32_t len;
        uint8_t first;
        if (code < next) {
            const QEL_LZW_ENTRY& e = entries[code];
            len = e.mLength;
            if (len > remaining) return eqelFormatError;
            first = e.mFirst;
            if (len == 1)
                putByte(out, e.mByte);
            else
                copyEarlier(out, e.mOffset, len);
        } else if (code == next && next < kCodes) {
            // The string being defined by this very code: the previous string
            // (just written) and its own first byte.
            len = uint32_t(entries[prev].mLength) + 1;
            if (len > remaining) return eqelFormatError;
            first = entries[prev].mFirst;
            copyEarlier(out, prevStart, len - 1);
            putByte(out, first);
        } else {
            in.bit = mark;
            return chains.run(in, out, prev, remaining);
        }
        if (next < kCodes) {
            QEL_LZW_ENTRY& e = entries[next++];
            e.mPrefix = uint16_t(prev);
            e.mByte = first;
            e.mFirst = entries[prev].mFirst;
            e.mLength = uint16_t(entries[prev].mLength + 1);
            e.mOffset = prevStart;
        }
        remaining -= len;
        prev = code;
        prevStart = start;
    }
    return eqelSucceeded;
}

}  // namespace

extern "C" {

QEL_LZW* QELAPI qelAllocLZW(uint32_t size) {
    if (size == 0) return nullptr;
    auto* p = static_cast<QEL_LZW*>(qelAllocate(sizeof(QEL_LZW)));
    if (p == nullptr) return nullptr;
    p->mbs = static_cast<QEL_BIT_MEMORY_STREAM*>(qelAllocate(sizeof(QEL_BIT_MEMORY_STREAM)));
    if (p->mbs != nullptr) p->mbs->mStream = qelAllocMemoryStream(size);
    if (p->mbs == nullptr || p->mbs->mStream == nullptr) {
        qelFree(&p->mbs);
        qelFree(&p);
        return nullptr;
    }
    p->mbs->mWriteBitsLeft = 8;
    return p;
}

QEL_RESULT QELAPI qelFreeLZW(QEL_LZW** pp) {
    if (pp == nullptr || *pp == nullptr) return eqelFailed;
    QEL_LZW* p = *pp;
    qelFree(&p->mHashHead);
    qelFree(&p->mHashNext);
    if (p->mbs != nullptr) {
        qelFreeMemoryStream(&p->mbs->mStream);
        qelFree(&p->mbs);
    }
    return qelFree(pp);
}

QEL_RESULT QELAPI qelLZWEncode(QEL_LZW* p, QEL_LZW_HEADER* header, void* dst, uint32_t dstSize,
                               const void* src, uint32_t srcSize, uint32_t reserved,
                               uint32_t signature, int32_t option) {
    if (p == nullptr || header == nullptr || qelkit::codec::buffersBad(src, srcSize, dst, dstSize))
        return eqelArgumentError;
    header->mSignature = signature;
    header->mOriginSize = srcSize;
    header->mOption = uint32_t(option);
    reset(p);
    QEL_RESULT r = setUp(p, option, true);
    if (QELKIT_FAILED(r)) return r;
    if (srcSize == 0) return eqelFailed;

    QEL_MEMORYSTREAM* stream = p->mbs->mStream;
    CodeWriter out;
    out.stream = stream;
    const auto* bytes = static_cast<const uint8_t*>(src);
    if (treeMethod(option)) {
        TreeDictionary dict{p};
        r = encodeWith(p, dict, bytes, srcSize, dstSize, out);
    } else {
        HashDictionary dict(p);
        r = encodeWith(p, dict, bytes, srcSize, dstSize, out);
        p->mHashUsed = p->mNextCode - kFirstCode;
    }
    if (r == eqelSucceeded) out.finish(p->mbs);
    const bool failed = out.failed;
    // Bytes that could not be appended leave a stream with a gap: never a result.
    if (failed) return eqelOutOfMemory;
    if (QELKIT_FAILED(r)) return r;

    header->mCompressedSize = qelMemoryStreamGetSeekPoint(stream);
    if (QELKIT_FAILED(qelMemoryStreamWriteToMemory(stream, dst, dstSize, 3))) return eqelFailed;
    return eqelSucceeded;
}

QEL_RESULT QELAPI qelLZWDecode(QEL_LZW* p, const QEL_LZW_HEADER* header, void* dst,
                               uint32_t dstSize, const void* src, uint32_t srcSize,
                               uint32_t signature) {
    if (p == nullptr || header == nullptr || qelkit::codec::buffersBad(src, srcSize, dst, dstSize))
        return eqelArgumentError;
    if (header->mSignature != signature) return eqelDigestMismatch;
    reset(p);
    QEL_MEMORYSTREAM* stream = p->mbs->mStream;
    QEL_RESULT r = qelMemoryStreamLoadFromMemory(stream, src, srcSize);
    if (QELKIT_FAILED(r)) return r;
    r = setUp(p, int32_t(header->mOption), false);
    if (QELKIT_FAILED(r)) return r;
    if (header->mOriginSize == 0) return eqelFailed;
    auto* buffer = static_cast<uint8_t*>(qelAllocateFast(kStringBuffer));
    if (buffer == nullptr) return eqelOutOfMemory;

    CodeReader in{qelMemoryStreamPointer(stream), srcSize};
    Output out{static_cast<uint8_t*>(dst),
               dstSize < header->mOriginSize ? dstSize : header->mOriginSize};
    r = decodeCodes(p, in, out, header->mOriginSize, buffer);
    qelFree(&buffer);
    return r;
}

}  // extern "C"
