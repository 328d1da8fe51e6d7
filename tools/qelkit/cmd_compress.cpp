// compress and decompress: the library's codecs in a small block container of
// the tool's own, so that files of any size stream through in constant memory
// and damage is reported with the block where it was found.
//
// Layout (all numbers little-endian; see docs/formats.md):
//   file header, 12 bytes: "QELZ", version 1, method (1 LZSS, 2 LZW,
//     3 PackBits), two zero bytes, block size (uncompressed bytes per block)
//   blocks, each: 20-byte block header (original size, stored size, codec
//     parameter, flags: bit 0 stored uncompressed, CRC-32 of the original
//     bytes), then the stored bytes
//   end record: a block header with original and stored size 0 and flag bit 1,
//     then the total original length as a 64-bit number
#include <CLI/CLI.hpp>
#include <qelkit/qelkit.h>

#include <cstring>
#include <memory>

#include "cli.h"

namespace qelkit_cli {
namespace {

constexpr uint8_t kMagic[4] = {'Q', 'E', 'L', 'Z'};
constexpr uint8_t kVersion = 1;
constexpr uint32_t kBlockSize = 1u << 20;
constexpr uint32_t kMaxBlockSize = 64u << 20;
// The codecs' header records carry a signature that the decoder checks; the
// container's magic serves.
constexpr uint32_t kSignature = 0x5A4C4551;  // "QELZ"
constexpr uint32_t kFlagStored = 1, kFlagEnd = 2;
constexpr uint8_t kPackBitsMinRun = 3;

enum Method : uint8_t { kLzss = 1, kLzw = 2, kPackBits = 3 };

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// CRC-32 (the zlib one) of a block, on an engine of its own.
uint32_t crc32Of(const void* p, uint32_t n) {
    QEL_CRC* crc = qelAllocCRC_32right();
    if (crc == nullptr) fail(kIo, "out of memory");
    qelCRCLoad(crc, p, n);
    uint32_t v = qelCRCFinal(crc);
    qelFreeCRC(&crc);
    return v;
}

struct Codecs {
    QEL_LZSS* lzss = nullptr;
    QEL_LZW* lzw = nullptr;
    Codecs() {
        lzss = qelAllocLZSS();
        lzw = qelAllocLZW(kBlockSize);
        if (!lzss || !lzw) fail(kIo, "out of memory");
    }
    ~Codecs() {
        if (lzss) qelFreeLZSS(&lzss);
        if (lzw) qelFreeLZW(&lzw);
    }
};

// Encodes one block; false when the coded form would not be smaller.
bool encodeBlock(Codecs& c, Method m, const uint8_t* src, uint32_t n, std::vector<uint8_t>& dst,
                 uint32_t& stored, uint32_t& param) {
    param = 0;
    switch (m) {
        case kLzss: {
            QEL_LZSS_HEADER h{};
            dst.resize(n + 64);
            if (qelLZSSEncode(c.lzss, &h, dst.data(), static_cast<uint32_t>(dst.size()), src, n, n, kSignature) !=
                eqelSucceeded)
                return false;
            stored = h.mCompressedSize;
            return stored < n;
        }
        case kLzw: {
            QEL_LZW_HEADER h{};
            dst.resize(2 * static_cast<size_t>(n) + 64);
            if (qelLZWEncode(c.lzw, &h, dst.data(), static_cast<uint32_t>(dst.size()), src, n, 0, kSignature, 0) !=
                eqelSucceeded)
                return false;
            stored = h.mCompressedSize;
            param = h.mOption;
            return stored < n;
        }
        case kPackBits: {
            QEL_RLE_PACKBITS_HEADER h{};
            dst.resize(2 * static_cast<size_t>(n) + 2);
            if (qelRLEPackBitsEncode(&h, dst.data(), static_cast<uint32_t>(dst.size()), src, n, kPackBitsMinRun) !=
                eqelSucceeded)
                return false;
            stored = h.mCompressedSize;
            param = h.mMinRun;
            return stored < n;
        }
    }
    return false;
}

bool decodeBlock(Codecs& c, Method m, const uint8_t* src, uint32_t stored, uint32_t param, uint8_t* dst,
                 uint32_t n) {
    switch (m) {
        case kLzss: {
            QEL_LZSS_HEADER h{};
            h.mSignature = kSignature;
            h.mOriginSize = n;
            h.mCompressedSize = stored;
            return qelLZSSDecode(c.lzss, &h, dst, n, src, stored, kSignature) == eqelSucceeded;
        }
        case kLzw: {
            QEL_LZW_HEADER h{};
            h.mSignature = kSignature;
            h.mOriginSize = n;
            h.mCompressedSize = stored;
            h.mOption = param;
            return qelLZWDecode(c.lzw, &h, dst, n, src, stored, kSignature) == eqelSucceeded;
        }
        case kPackBits: {
            QEL_RLE_PACKBITS_HEADER h{};
            h.mOriginSize = n;
            h.mCompressedSize = stored;
            h.mMinRun = param;
            return qelRLEPackBitsDecode(&h, dst, n, src, stored) == eqelSucceeded;
        }
    }
    return false;
}

Method methodByName(const std::string& name) {
    if (name == "lzss") return kLzss;
    if (name == "lzw") return kLzw;
    return kPackBits;
}

}  // namespace

void addCompressCommands(CLI::App& app, Common& common) {
    {
        auto* cmd = app.add_subcommand("compress", "Compress a file with one of the library's codecs");
        auto method = std::make_shared<std::string>("lzss");
        auto src = std::make_shared<std::string>();
        auto dst = std::make_shared<std::string>();
        cmd->add_option("-m,--method", *method, "Codec")
            ->check(CLI::IsMember({"lzss", "lzw", "packbits"}))
            ->capture_default_str();
        cmd->add_option("SRC", *src, "The file to compress (- for standard input)")->required();
        cmd->add_option("DST", *dst, "The compressed file to write")->required();
        cmd->callback([=, &common] {
            Method m = methodByName(*method);
            Input in(*src);
            Output out(*dst);
            Codecs codecs;
            uint8_t head[12] = {kMagic[0], kMagic[1], kMagic[2], kMagic[3], kVersion, m, 0, 0};
            put32(head + 8, kBlockSize);
            out.write(head, sizeof head);
            std::unique_ptr<uint8_t[]> block(new uint8_t[kBlockSize]);
            std::vector<uint8_t> coded;
            uint64_t total = 0;
            Progress progress(common, *src, in.size());
            for (;;) {
                // Fill the block completely unless the input ends, so the
                // blocks do not depend on how the input arrives.
                size_t n = 0;
                while (n < kBlockSize) {
                    size_t got = in.read(block.get() + n, kBlockSize - n);
                    if (got == 0) break;
                    n += got;
                }
                if (n == 0) break;
                uint32_t stored = 0, param = 0;
                bool packed = encodeBlock(codecs, m, block.get(), static_cast<uint32_t>(n), coded, stored, param);
                uint8_t bh[20];
                put32(bh, static_cast<uint32_t>(n));
                put32(bh + 4, packed ? stored : static_cast<uint32_t>(n));
                put32(bh + 8, param);
                put32(bh + 12, packed ? 0 : kFlagStored);
                put32(bh + 16, crc32Of(block.get(), static_cast<uint32_t>(n)));
                out.write(bh, sizeof bh);
                if (packed)
                    out.write(coded.data(), stored);
                else
                    out.write(block.get(), n);
                total += n;
                progress.add(n);
            }
            progress.done();
            uint8_t end[28] = {};
            put32(end + 12, kFlagEnd);
            put32(end + 20, static_cast<uint32_t>(total));
            put32(end + 24, static_cast<uint32_t>(total >> 32));
            out.write(end, sizeof end);
            out.commit();
        });
    }
    {
        auto* cmd = app.add_subcommand("decompress", "Restore a file made by qelkit compress; DST is written only when every block checks");
        auto src = std::make_shared<std::string>();
        auto dst = std::make_shared<std::string>();
        cmd->add_option("SRC", *src, "The compressed file (- for standard input)")->required();
        cmd->add_option("DST", *dst, "The file to write")->required();
        cmd->callback([=, &common] {
            Input in(*src);
            auto readExactly = [&](void* p, size_t n) {
                size_t done = 0;
                while (done < n) {
                    size_t got = in.read(static_cast<uint8_t*>(p) + done, n - done);
                    if (got == 0) return done;
                    done += got;
                }
                return done;
            };
            uint8_t head[12];
            if (readExactly(head, sizeof head) != sizeof head || std::memcmp(head, kMagic, 4) != 0)
                fail(kCheckFailed, *src + ": not a qelkit compressed file");
            if (head[4] != kVersion) fail(kCheckFailed, *src + ": unknown container version " + std::to_string(head[4]));
            Method m = static_cast<Method>(head[5]);
            if (m != kLzss && m != kLzw && m != kPackBits)
                fail(kCheckFailed, *src + ": unknown method " + std::to_string(head[5]));
            uint32_t blockSize = get32(head + 8);
            if (blockSize == 0 || blockSize > kMaxBlockSize) fail(kCheckFailed, *src + ": damaged file header");
            Output out(*dst);
            Codecs codecs;
            std::unique_ptr<uint8_t[]> coded(new uint8_t[blockSize]);
            std::unique_ptr<uint8_t[]> plain(new uint8_t[blockSize]);
            uint64_t total = 0;
            uint64_t offset = sizeof head;
            Progress progress(common, *src, in.size());
            for (uint64_t index = 1;; ++index) {
                auto where = [&] {
                    return *src + ": block " + std::to_string(index) + " (at byte " + std::to_string(offset) + ")";
                };
                uint8_t bh[20];
                if (readExactly(bh, sizeof bh) != sizeof bh) fail(kCheckFailed, where() + ": truncated");
                uint32_t n = get32(bh), stored = get32(bh + 4), param = get32(bh + 8), flags = get32(bh + 12);
                if (flags & kFlagEnd) {
                    uint8_t len[8];
                    if (n != 0 || stored != 0 || readExactly(len, 8) != 8)
                        fail(kCheckFailed, where() + ": damaged end record");
                    uint64_t expected = get32(len) | (static_cast<uint64_t>(get32(len + 4)) << 32);
                    if (expected != total) fail(kCheckFailed, *src + ": damaged (the total length disagrees)");
                    uint8_t extra;
                    if (readExactly(&extra, 1) != 0) fail(kCheckFailed, *src + ": data after the end record");
                    break;
                }
                if (n == 0 || n > blockSize || stored > blockSize || (flags & ~kFlagStored) != 0 ||
                    ((flags & kFlagStored) && stored != n))
                    fail(kCheckFailed, where() + ": damaged block header");
                if (readExactly(coded.get(), stored) != stored) fail(kCheckFailed, where() + ": truncated");
                if (flags & kFlagStored) {
                    std::memcpy(plain.get(), coded.get(), n);
                } else if (!decodeBlock(codecs, m, coded.get(), stored, param, plain.get(), n)) {
                    fail(kCheckFailed, where() + ": damaged (cannot be decoded)");
                }
                if (crc32Of(plain.get(), n) != get32(bh + 16))
                    fail(kCheckFailed, where() + ": damaged (CRC-32 mismatch)");
                out.write(plain.get(), n);
                total += n;
                offset += sizeof bh + stored;
                progress.add(sizeof bh + stored);
            }
            progress.done();
            out.commit();
        });
    }
}

}  // namespace qelkit_cli
