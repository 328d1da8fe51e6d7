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
#include "qelByteOrder.h"

namespace qelkit_cli {
namespace {

// Streams data through a block container in both directions. The compress command cuts its input
// into blocks of kBlockSize, passes each to encodeBlock and falls back to the raw bytes when
// coding gains nothing. readCompressed walks the same layout back, checking each header before it
// trusts a size and each block's CRC-32 before the data reaches the sink. It reports damage as
// returned text, so the decompress command can hand it to checkedCopy as a reader. A Codecs object
// holds the library's working state and is reused from block to block.
constexpr uint8_t kMagic[4] = {'Q', 'E', 'L', 'Z'};
constexpr uint8_t kVersion = 1;
// 1 MiB, or 1048576 bytes. The writer puts this value in the file header, and the reader goes by
// the header instead of this constant.
constexpr uint32_t kBlockSize = 1u << 20;
// The largest block size a file header may ask for, 64 MiB. readCompressed allocates two buffers
// of the header's size, so this bounds them at 128 MiB together, whatever the file says.
constexpr uint32_t kMaxBlockSize = 64u << 20;
// The codecs' header records carry a signature that the decoder checks; the
// container's magic serves.
constexpr uint32_t kSignature = 0x5A4C4551;  // "QELZ"
// Values of the flags word in a block header. The reader refuses a data block with other bits set,
// so a new flag needs a new reader.
constexpr uint32_t kFlagStored = 1, kFlagEnd = 2;
constexpr uint8_t kPackBitsMinRun = 3;

// The values are stored in byte 5 of the file header, so renumbering them would make existing
// files unreadable or decode them with the wrong codec.
enum Method : uint8_t { kLzss = 1, kLzw = 2, kPackBits = 3 };

using qelkit::load32le;
using qelkit::store32le;

// CRC-32 (the zlib one) of a block, on an engine of its own.
uint32_t crc32Of(const void* p, uint32_t n) {
    QEL_CRC* crc = qelAllocCRC_32right();
    if (crc == nullptr) fail(kIo, "out of memory");
    qelCRCLoad(crc, p, n);
    uint32_t v = qelCRCFinal(crc);
    // The library takes the address of the pointer, here and in the other free calls, so the
    // result must be taken from the engine before this.
    qelFreeCRC(&crc);
    return v;
}

// Owns the encoder and decoder state for a whole run, so that it is not allocated again for each
// block. PackBits needs no state and has no member here.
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
    // PackBits and LZW set this from the library's header record; for LZSS it stays 0. It may also
    // be set when the function returns false, which does no harm because the reader ignores it for
    // raw blocks.
    param = 0;
    switch (m) {
        case kLzss: {
            QEL_LZSS_HEADER h{};
            dst.resize(n + 64);
            if (qelLZSSEncode(c.lzss, &h, dst.data(), static_cast<uint32_t>(dst.size()), src, n, n, kSignature) !=
                eqelSucceeded)
                return false;
            stored = h.mCompressedSize;
            // Strictly smaller: a block of 100 bytes that codes to 100 is reported as not worth it
            // and goes out raw. An encoder error above gives the same false, so it costs
            // compression but no data.
            return stored < n;
        }
        case kLzw: {
            QEL_LZW_HEADER h{};
            // Room for coded data larger than the block. The product is formed in size_t, so
            // doubling cannot wrap on a 64-bit system; a full block gets 2 * 1048576 + 64 =
            // 2097216 bytes.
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

// Decodes one block into exactly n bytes. The library's header records are not stored in the
// container, so each case rebuilds one from the fields of the block header and the fixed
// signature.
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
    // Reached only with a value outside the enumeration; readCompressed has refused those before
    // it calls.
    return false;
}

// Falls through to PackBits for every other name, so it relies on the option's IsMember check. A
// codec added to that list must be added here too.
Method methodByName(const std::string& name) {
    if (name == "lzss") return kLzss;
    if (name == "lzw") return kLzw;
    return kPackBits;
}

}  // namespace

// Peeks, so the magic is still there for readCompressed to read. The length is tested first
// because a short input gives fewer bytes than memcmp would compare.
bool looksCompressed(Input& in) {
    std::string head = in.peek(sizeof kMagic);
    return head.size() == sizeof kMagic && std::memcmp(head.data(), kMagic, sizeof kMagic) == 0;
}

// Returns an empty string when everything checks and a message when the data is damaged; an I/O
// error is thrown by Input instead. The sink receives blocks before the end record has been seen,
// so what it collected counts only once the result is empty.
std::string readCompressed(const Common& common, Input& in, const Sink& sink) {
    const std::string src = in.name();
    uint8_t head[12];
    if (in.readFully(head, sizeof head) != sizeof head || std::memcmp(head, kMagic, 4) != 0)
        return src + ": not a qelkit compressed file";
    if (head[4] != kVersion) return src + ": unknown container version " + std::to_string(head[4]);
    // The enumeration has a fixed underlying type, so a cast from an arbitrary byte is well
    // defined and can be tested afterwards.
    Method m = static_cast<Method>(head[5]);
    if (m != kLzss && m != kLzw && m != kPackBits) return src + ": unknown method " + std::to_string(head[5]);
    uint32_t blockSize = load32le(head + 8);
    if (blockSize == 0 || blockSize > kMaxBlockSize) return src + ": damaged file header";
    Codecs codecs;
    std::unique_ptr<uint8_t[]> coded(new uint8_t[blockSize]);
    std::unique_ptr<uint8_t[]> plain(new uint8_t[blockSize]);
    uint64_t total = 0;
    // Position of the current block header in the container, used for messages. It starts at 12,
    // after the file header; a first block with 1000 stored bytes puts the second at 12 + 20 +
    // 1000 = 1032.
    uint64_t offset = sizeof head;
    Progress progress(common, src, in.size());
    for (uint64_t index = 1;; ++index) {
        // Captures by reference, so a message shows the index and offset at the time of the
        // failure.
        auto where = [&] {
            return src + ": block " + std::to_string(index) + " (at byte " + std::to_string(offset) + ")";
        };
        uint8_t bh[20];
        if (in.readFully(bh, sizeof bh) != sizeof bh) return where() + ": truncated";
        uint32_t n = load32le(bh), stored = load32le(bh + 4), param = load32le(bh + 8), flags = load32le(bh + 12);
        if (flags & kFlagEnd) {
            uint8_t len[8];
            if (n != 0 || stored != 0 || in.readFully(len, 8) != 8) return where() + ": damaged end record";
            uint64_t expected = qelkit::load64le(len);
            // Each CRC covers one block alone, so a block that was dropped or repeated as a whole
            // shows up here.
            if (expected != total) return src + ": damaged (the total length disagrees)";
            uint8_t extra;
            // Asking for one more byte is the way to prove the end on a pipe, whose size is
            // unknown.
            if (in.readFully(&extra, 1) != 0) return src + ": data after the end record";
            break;
        }
        // These tests must come before the reads below: both buffers hold blockSize bytes, so a
        // larger n or stored would overrun them. A raw block must have equal sizes because n bytes
        // are copied out of the stored bytes just read. A size of 0 belongs to the end record.
        if (n == 0 || n > blockSize || stored > blockSize || (flags & ~kFlagStored) != 0 ||
            ((flags & kFlagStored) && stored != n))
            return where() + ": damaged block header";
        if (in.readFully(coded.get(), stored) != stored) return where() + ": truncated";
        if (flags & kFlagStored) {
            std::memcpy(plain.get(), coded.get(), n);
        } else if (!decodeBlock(codecs, m, coded.get(), stored, param, plain.get(), n)) {
            return where() + ": damaged (cannot be decoded)";
        }
        // Checked on the decoded bytes, so it also catches a block that decodes without complaint
        // to the wrong data.
        if (crc32Of(plain.get(), n) != load32le(bh + 16)) return where() + ": damaged (CRC-32 mismatch)";
        sink(plain.get(), n);
        total += n;
        offset += sizeof bh + stored;
        progress.add(sizeof bh + stored);
    }
    progress.done();
    return "";
}

void addCompressCommands(CLI::App& app, Common& common) {
    {
        auto* cmd = app.add_subcommand("compress", "Compress a file with one of the library's codecs");
        // The option values live in shared pointers because the callback runs during parsing,
        // after this function has returned. The lambda's copies keep them alive; common is
        // captured by reference and must outlive the parse.
        auto method = std::make_shared<std::string>("lzss");
        auto src = std::make_shared<std::string>();
        auto dst = std::make_shared<std::string>();
        cmd->add_option("-m,--method", *method, "Codec")
            ->check(CLI::IsMember({"lzss", "lzw", "packbits"}))
            ->capture_default_str();
        cmd->add_option("SRC", *src, "The file to compress (- for standard input)")->required();
        cmd->add_option("DST", *dst, "The compressed file to write (- for standard output)")->required();
        auto opts = std::make_shared<OutputOptions>();
        addOutputOptions(cmd, *opts);
        cmd->callback([=, &common] {
            Method m = methodByName(*method);
            Input in(*src);
            // Output keeps the pointer to the input, so the input is declared first and destroyed
            // last.
            Output out(*dst, *opts, &in);
            Codecs codecs;
            uint8_t head[12] = {kMagic[0], kMagic[1], kMagic[2], kMagic[3], kVersion, m, 0, 0};
            store32le(head + 8, kBlockSize);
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
                // An empty input writes no block at all: the result is the 12-byte file header and
                // the 28-byte end record.
                if (n == 0) break;
                uint32_t stored = 0, param = 0;
                bool packed = encodeBlock(codecs, m, block.get(), static_cast<uint32_t>(n), coded, stored, param);
                uint8_t bh[20];
                store32le(bh, static_cast<uint32_t>(n));
                // For a raw block the stored size must repeat n, or the reader refuses the header.
                store32le(bh + 4, packed ? stored : static_cast<uint32_t>(n));
                store32le(bh + 8, param);
                store32le(bh + 12, packed ? 0 : kFlagStored);
                store32le(bh + 16, crc32Of(block.get(), static_cast<uint32_t>(n)));
                out.write(bh, sizeof bh);
                if (packed)
                    out.write(coded.data(), stored);
                else
                    out.write(block.get(), n);
                total += n;
                progress.add(n);
            }
            progress.done();
            // A 20-byte block header and the 8-byte total. The zeros supply both sizes, and the
            // flags go at 12 as in every block header.
            uint8_t end[28] = {};
            store32le(end + 12, kFlagEnd);
            qelkit::store64le(end + 20, total);
            out.write(end, sizeof end);
            out.commit();
        });
    }
    {
        auto* cmd = app.add_subcommand("decompress", "Restore a file made by qelkit compress; DST is written only when every block checks");
        cmd->footer("\nTo standard output (DST -), a device or a fifo, a regular SRC is checked in a first pass "
                    "and written in a second; from a pipe the data is written as it comes and the command fails "
                    "with status 1 at the end if it does not check.");
        auto src = std::make_shared<std::string>();
        auto dst = std::make_shared<std::string>();
        auto opts = std::make_shared<OutputOptions>();
        cmd->add_option("SRC", *src, "The compressed file (- for standard input)")->required();
        cmd->add_option("DST", *dst, "The file to write (- for standard output)")->required();
        addOutputOptions(cmd, *opts);
        cmd->callback([=, &common] {
            Input in(*src);
            // Tested before the output is created, so a wrong source fails without touching the
            // destination.
            if (!looksCompressed(in)) fail(kCheckFailed, in.name() + ": not a qelkit compressed file");
            Output out(*dst, *opts, &in);
            // The reader may be run twice, to check and then to write. That works because
            // readCompressed keeps its whole state in locals and starts afresh on each call.
            checkedCopy(in, out, [&](const Sink& sink) { return readCompressed(common, in, sink); });
        });
    }
}

}  // namespace qelkit_cli
