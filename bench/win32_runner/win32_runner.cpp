// The library's own side of the benchmark pairs, without Google Benchmark
// (which has no mingw-w64 build), so that the same operations on the same
// inputs can be timed in the native build and in the 32-bit Windows one (run
// under Wine) on one machine. Prints one line per operation: its name, as in
// the ratio table, and bytes per second, the median of a few timed rounds.
// zlib's rows are the 32-bit peer where one exists for that target.
//
//   win32_runner [--filter TEXT] [--group NAME | --groups] [--rounds N] [--dcf DIRECTORY MIB]
//
// --dcf times qelFileToDCF and qelDCFToFile on a file of MIB mebibytes in
// DIRECTORY (made once, removed at the end), instead of the in-memory rows.
#include <qelkit/qelkit.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "compress_support.h"
#include "container_inputs.h"
#include "regex_inputs.h"
#include "search_inputs.h"
#include "sort_inputs.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Keeps a result alive without the compiler seeing through it.
template <class T>
void keep(const T& value) {
    // The asm emits no instruction. It takes the value's address as input and claims to touch
    // memory, so the compiler must have every pending store done and may not drop the work that
    // made the result. That also covers a buffer when only its pointer is passed, as in
    // keep(dst->data()).
    __asm__ volatile("" : : "g"(&value) : "memory");
}

// Deterministic filler, the same in each run and build. Byte i is (i * 131 + 7) mod 256, so it
// starts 7, 138, 13. As 131 is odd, each run of 256 bytes holds every byte value once, and then
// the sequence repeats.
Bytes pattern(size_t n) {
    Bytes v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + 7);
    return v;
}

// An operation: its name, the bytes one call handles, and the call, made
// after a setup that is not timed.
struct Operation {
    std::string name;
    // The numerator of the printed rate. The queue, 2tree and st_ rows pass a count of operations
    // or keys instead of bytes, so their figure is operations per second.
    double bytes;
    // Called many times in a row, so it must leave its state fit for the next call, by rewinding,
    // copying the input again or starting afresh.
    std::function<void()> run;
};

// Filled by the group functions and timed by main in the order of registration. It also owns the
// buffers: the shared pointers captured in the closures keep them alive until the program ends,
// even for rows that a filter skips.
std::vector<Operation> operations;
std::vector<std::string> scratchFiles;  // removed at the end
std::vector<QEL_STREAM*> fileStreams;    // closed before that

// The closure runs long after the registering function has returned. It must capture shared
// pointers, library handles or plain values by copy, and take references only to objects that live
// for the whole program.
void add(std::string name, double bytes, std::function<void()> run) {
    operations.push_back({std::move(name), bytes, std::move(run)});
}

// Both users below, RC4 and Blowfish, pass a length of 16, so only the first half serves as key.
const uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                          0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                          0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};

// ---- digests, HMAC, CRC, memory copy

template <class C, C* (QELAPI* Alloc)(void), void(QELAPI* Init)(C*), void(QELAPI* Load)(C*, const void*, uint32_t),
          QEL_RESULT(QELAPI* FinalDigest)(C*, void*, uint32_t)>
void addDigest(const char* name) {
    // The two sizes show different costs: at 64 bytes the start and finish of a digest weigh
    // heavily, at 1 MiB the bulk loop dominates.
    for (size_t n : {size_t(64), size_t(1) << 20}) {
        auto data = std::make_shared<Bytes>(pattern(n));
        C* c = Alloc();  // lives for the run
        add(std::string(name) + "/" + std::to_string(n), double(n), [c, data] {
            // 64 bytes is the length of a SHA-512 digest, the longest made here, so one buffer
            // size serves all the instantiations.
            uint8_t out[64];
            // The context is shared by all calls of the row, so each pass has to start it anew
            // before loading data.
            Init(c);
            Load(c, data->data(), uint32_t(data->size()));
            FinalDigest(c, out, sizeof out);
            keep(out);
        });
    }
}

void addHashes() {
    addDigest<QEL_MD4, qelAllocMD4, qelMD4Init, qelMD4Load, qelMD4FinalDigest>("md4");
    addDigest<QEL_MD5, qelAllocMD5, qelMD5Init, qelMD5Load, qelMD5FinalDigest>("md5");
    addDigest<QEL_SHA1, qelAllocSHA1, qelSHA1Init, qelSHA1Load, qelSHA1FinalDigest>("sha1");
    addDigest<QEL_SHA256, qelAllocSHA256, qelSHA256Init, qelSHA256Load, qelSHA256FinalDigest>("sha256");
    addDigest<QEL_SHA384, qelAllocSHA384, qelSHA384Init, qelSHA384Load, qelSHA384FinalDigest>("sha384");
    addDigest<QEL_SHA512, qelAllocSHA512, qelSHA512Init, qelSHA512Load, qelSHA512FinalDigest>("sha512");
    {
        auto data = std::make_shared<Bytes>(pattern(1 << 20));
        QEL_MD5_ADAPTER* md5 = qelAllocMD5Adapter(0);
        // The size in the name is 1 << 20 written out, and has to change with the buffer above.
        add("md5adapter/1048576", double(data->size()), [md5, data] {
            uint8_t digest[16];
            qelMD5AdapterInit(md5);
            qelMD5AdapterLoad(md5, data->data(), int32_t(data->size()));
            qelMD5AdapterFinalDigest(md5, digest, sizeof digest);
            keep(digest);
        });
    }
    {
        auto data = std::make_shared<Bytes>(pattern(64));
        // Unlike the sha256/64 row, no context is passed in, so whatever the call needs to set up
        // is part of the time.
        add("sha256-onecall/64", 64, [data] {
            uint8_t out[32];
            qelSecureHashCalculateBinaryDigest(eqelSecureHashSHA256, out, sizeof out, data->data(),
                                               uint32_t(data->size()));
            keep(out);
        });
    }
    for (size_t n : {size_t(64), size_t(1) << 20}) {
        static const char kHmacKey[] = "a key of some thirty-two bytes..";
        auto data = std::make_shared<Bytes>(pattern(n));
        QEL_HMAC* h = qelAllocHMAC(eqelSecureHashSHA256);
        add("hmac-sha256/" + std::to_string(n), double(n), [h, data] {
            uint8_t out[32];
            // The length leaves out the terminating NUL of the literal, which makes the key
            // exactly 32 bytes. It goes in with each call, so the handling of the key is timed
            // too.
            qelHMAC(h, data->data(), uint32_t(data->size()), kHmacKey, sizeof kHmacKey - 1, out, sizeof out);
            keep(out);
        });
    }
    for (size_t n : {size_t(64), size_t(4096), size_t(1) << 20}) {
        auto data = std::make_shared<Bytes>(pattern(n));
        QEL_CRC* crc = qelAllocCRC_32right();
        add("crc32/" + std::to_string(n), double(n), [crc, data] {
            qelCRCLoad(crc, data->data(), uint32_t(data->size()));
            keep(qelCRCFinal(crc));
        });
        // The peer row reads the same buffer as the row above, so the two rates compare directly.
        // The 0 is the value from which zlib starts a new checksum.
        add("zlib crc32/" + std::to_string(n), double(n), [data] {
            keep(crc32(0, data->data(), uInt(data->size())));
        });
    }
    for (size_t n : {size_t(64), size_t(4096), size_t(1) << 20}) {
        // Both vectors are filled when they are built, so their pages have been touched before the
        // timing starts.
        auto src = std::make_shared<Bytes>(n, uint8_t(1));
        auto dst = std::make_shared<Bytes>(n);
        add("memcpy/" + std::to_string(n), double(n), [src, dst] {
            qel_memcpy(dst->data(), uint32_t(dst->size()), src->data(), uint32_t(src->size()));
            keep(dst->data());
        });
    }
}

// ---- ciphers

void addCiphers() {
    for (size_t n : {size_t(64), size_t(1) << 20}) {
        const std::string size = "/" + std::to_string(n);
        // One buffer shared by the RC4, Blowfish and AES rows of this size. Blowfish writes its
        // output back over it, so its contents depend on which rows have run before. That is fine
        // for timing, but the rows can't be used to check results.
        auto data = std::make_shared<Bytes>(pattern(n));
        QEL_ARCFOUR* rc4 = qelAllocArcfour(kKey, 16);
        add("rc4" + size, double(n), [rc4, data] { qelArcfourEncryptNoDest(rc4, data->data(), uint32_t(data->size())); });
        QEL_BLOWFISH* bf = qelAllocBlowfish(kKey, 16);
        add("blowfish-ecb-encrypt" + size, double(n),
            [bf, data] { qelBlowfishEncrypt(bf, data->data(), data->data(), uint32_t(data->size())); });
        add("blowfish-ecb-decrypt" + size, double(n),
            [bf, data] { qelBlowfishDecrypt(bf, data->data(), data->data(), uint32_t(data->size())); });
        static const char kHex[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
        auto out = std::make_shared<Bytes>(n);
        // Two key sizes, two modes and two directions give eight AES rows for each data size.
        for (int bits : {128, 256})
            for (uint8_t mode : {uint8_t(eqelRijndaelModeECB), uint8_t(eqelRijndaelModeCBC)})
                for (bool decrypt : {false, true}) {
                    // Key, direction and mode are all set on the object, so each row gets one of
                    // its own and needs no setup inside the timed call.
                    QEL_RIJNDAEL* r = qelAllocRijndael();
                    // The string has 64 hex digits, enough for 256 bits. The 128-bit rows pass the
                    // same string and differ only in the bit count.
                    qelRijndaelStringKey(r, kHex, bits, decrypt ? eqelRijndaelDecrypt : eqelRijndaelEncrypt);
                    // The mode is stored straight into the cipher instance, after the key call.
                    r->mCipherInstance->mMode = mode;
                    const std::string name = "aes" + std::to_string(bits) +
                                             (mode == eqelRijndaelModeECB ? "-ecb-" : "-cbc-") +
                                             (decrypt ? "decrypt" : "encrypt") + size;
                    add(name, double(n), [r, decrypt, data, out] {
                        // The block functions take the input length in bits: 64 bytes become 512,
                        // and 1 MiB becomes 8388608. An int32_t holds this only for inputs below
                        // 256 MiB.
                        const int32_t bitCount = int32_t(data->size() * 8);
                        if (decrypt)
                            qelRijndaelBlockDecrypt(r, out->data(), int32_t(out->size()), data->data(), bitCount);
                        else
                            qelRijndaelBlockEncrypt(r, out->data(), int32_t(out->size()), data->data(), bitCount);
                        keep(out->data());
                    });
                }
        static const uint8_t kStreamKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                               17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
        // The 23 elements that are not listed are zero.
        static const uint8_t kIv[32] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
        auto stream = std::make_shared<Bytes>(n, uint8_t(0x5A));
        QEL_SNOW2* snow = qelAllocSNOW2(kStreamKey, 32, 4, 3, 2, 1);
        add("snow2 xor" + size, double(n),
            [snow, stream] { qelSNOW2EncryptNoDestDOE(snow, stream->data(), uint32_t(stream->size())); });
        QEL_HC256* hc = qelAllocHC256(kStreamKey, 32, kIv, 32);
        add("hc256 xor" + size, double(n),
            [hc, stream] { qelHC256EncryptNoDestDOE(hc, stream->data(), uint32_t(stream->size())); });
    }
}

// ---- codecs, with zlib at level 1 as their yardstick

void addCodecs() {
    using compresstest::Kind;
    // The stream codecs work on the full 8 MiB; the block sort rows take only the first 1 MiB of
    // it.
    constexpr size_t kSize = 8 << 20, kBlock = 1 << 20;
    for (Kind kind : {Kind::Text, Kind::Random}) {
        const std::string which = kind == Kind::Text ? "text" : "random";
        auto src = std::make_shared<Bytes>(compresstest::make(kind, kSize, kind == Kind::Text ? 1 : 2));
        // Twice the input size leaves room for output that grows, as it can when random bytes are
        // encoded. The encode rows of this kind all write here, since none of them needs the
        // result afterwards.
        auto dst = std::make_shared<Bytes>(src->size() * 2);
        auto back = std::make_shared<Bytes>(src->size());
        QEL_LZW* lzw = qelAllocLZW(1 << 20);
        auto lzwHeader = std::make_shared<QEL_LZW_HEADER>();
        for (int32_t method : {0, 2}) {
            // Method 2 is timed on text only, so text gets two LZW encode rows and random data
            // one.
            if (method == 2 && kind != Kind::Text) continue;
            add(std::string(method ? "lzw-encode-tree/" : "lzw-encode/") + which + "-8M", kSize,
                [lzw, lzwHeader, src, dst, method] {
                    qelLZWEncode(lzw, lzwHeader.get(), dst->data(), uint32_t(dst->size()), src->data(),
                                 uint32_t(src->size()), 0, 1, method);
                });
        }
        // The input of the decode row is packed once, at setup, into a buffer and header of its
        // own. The encode rows overwrite dst and lzwHeader at each pass, so sharing those would
        // make decoding depend on which rows ran before.
        auto lzwPacked = std::make_shared<Bytes>(src->size() * 2);
        auto lzwPackedHeader = std::make_shared<QEL_LZW_HEADER>();
        qelLZWEncode(lzw, lzwPackedHeader.get(), lzwPacked->data(), uint32_t(lzwPacked->size()), src->data(),
                     uint32_t(src->size()), 0, 1, 0);
        // The rate counts the 8 MiB of unpacked data, not the packed bytes read, so that encode
        // and decode figures are on the same scale. The other codecs below do likewise.
        add("lzw-decode/" + which + "-8M", kSize, [lzw, lzwPackedHeader, lzwPacked, back] {
            qelLZWDecode(lzw, lzwPackedHeader.get(), back->data(), uint32_t(back->size()), lzwPacked->data(),
                         lzwPackedHeader->mCompressedSize, 1);
        });

        QEL_LZSS* lzss = qelAllocLZSS();
        auto lzssHeader = std::make_shared<QEL_LZSS_HEADER>();
        add("lzss-encode/" + which + "-8M", kSize, [lzss, lzssHeader, src, dst] {
            qelLZSSEncode(lzss, lzssHeader.get(), dst->data(), uint32_t(dst->size()), src->data(),
                          uint32_t(src->size()), 0xFFFFFFFFu, 1);
        });
        // As with LZW, a separate packed copy and header keep the decode row independent of the
        // encode row.
        auto lzssPacked = std::make_shared<Bytes>(src->size() * 2);
        auto lzssPackedHeader = std::make_shared<QEL_LZSS_HEADER>();
        qelLZSSEncode(lzss, lzssPackedHeader.get(), lzssPacked->data(), uint32_t(lzssPacked->size()), src->data(),
                      uint32_t(src->size()), 0xFFFFFFFFu, 1);
        add("lzss-decode/" + which + "-8M", kSize, [lzss, lzssPackedHeader, lzssPacked, back] {
            qelLZSSDecode(lzss, lzssPackedHeader.get(), back->data(), uint32_t(back->size()), lzssPacked->data(),
                          lzssPackedHeader->mCompressedSize, 1);
        });

        auto rleHeader = std::make_shared<QEL_RLE_PACKBITS_HEADER>();
        add("packbits-encode/" + which + "-8M", kSize, [rleHeader, src, dst] {
            qelRLEPackBitsEncode(rleHeader.get(), dst->data(), uint32_t(dst->size()), src->data(),
                                 uint32_t(src->size()), 3);
        });
        // Packed at setup for the decode row, which takes the true packed length from the header
        // and not from the size of this oversized buffer.
        auto rlePacked = std::make_shared<Bytes>(src->size() * 2);
        auto rlePackedHeader = std::make_shared<QEL_RLE_PACKBITS_HEADER>();
        qelRLEPackBitsEncode(rlePackedHeader.get(), rlePacked->data(), uint32_t(rlePacked->size()), src->data(),
                             uint32_t(src->size()), 3);
        add("packbits-decode/" + which + "-8M", kSize, [rlePackedHeader, rlePacked, back] {
            qelRLEPackBitsDecode(rlePackedHeader.get(), back->data(), uint32_t(back->size()), rlePacked->data(),
                                 rlePackedHeader->mCompressedSize);
        });

        add("zlib compress/" + which + "-8M", kSize, [src, dst] {
            // zlib reads the capacity from this variable and writes the produced length back into
            // it, so it has to be set again at each pass.
            uLongf size = uLongf(dst->size());
            compress2(dst->data(), &size, src->data(), uLong(src->size()), 1);
            keep(size);
        });
        // compressBound gives the largest size compress2 can need for this input, so the packing
        // below can't run out of room.
        auto zPacked = std::make_shared<Bytes>(compressBound(uLong(src->size())));
        uLongf zSize = uLongf(zPacked->size());
        compress2(zPacked->data(), &zSize, src->data(), uLong(src->size()), 1);
        add("zlib uncompress/" + which + "-8M", kSize, [zPacked, zSize, back] {
            uLongf size = uLongf(back->size());
            uncompress(back->data(), &size, zPacked->data(), zSize);
            keep(size);
        });

        auto block = std::make_shared<Bytes>(src->begin(), src->begin() + kBlock);
        auto work = std::make_shared<Bytes>(kBlock);
        add("blocksort-encode/" + which + "-1M", kBlock, [block, work] {
            // The transform works in place, so each pass first copies the block into work;
            // otherwise the second pass would sort the output of the first. The 1 MiB copy is part
            // of the measured time.
            QEL_BLOCKSORT_INFO info{};
            *work = *block;
            qelBlockSortEncode(work->data(), uint32_t(work->size()), &info);
            keep(info.mPrimaryIndex);
        });
        auto last = std::make_shared<Bytes>(*block);
        // Decoding needs the info that was written when this very block was encoded, so the two
        // are made together here and captured as a pair.
        auto lastInfo = std::make_shared<QEL_BLOCKSORT_INFO>();
        qelBlockSortEncode(last->data(), uint32_t(last->size()), lastInfo.get());
        add("blocksort-decode/" + which + "-1M", kBlock, [last, lastInfo, work] {
            *work = *last;
            qelBlockSortDecode(work->data(), uint32_t(work->size()), lastInfo.get());
            keep(work->data());
        });
    }
}

// ---- sorting and containers

using sortbench::intCompare;

// Like the function of the same name in sortbench, but with the seed as a parameter, so that the
// tree keys are drawn from another sequence than the sort inputs.
std::vector<int32_t> randomInts(size_t n, int32_t lo, int32_t hi, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> d(lo, hi);
    std::vector<int32_t> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

void addSortsAndContainers() {
    {
        auto input = std::make_shared<std::vector<int32_t>>(sortbench::randomInts(1000000, INT32_MIN, INT32_MAX));
        auto work = std::make_shared<std::vector<int32_t>>(input->size());
        // Each pass restores the unsorted input first, as the sort is in place and would otherwise
        // get sorted data from the second pass on. Both vectors have the same size, so the
        // assignment only copies 4 MB and allocates nothing; that copy is timed.
        add("quicksort int32/1000000", double(input->size() * 4), [input, work] {
            *work = *input;
            qelQuickSort(work->data(), uint32_t(work->size()), 4, intCompare);
        });
    }
    {
        using sortbench::Record;
        auto input = std::make_shared<std::vector<Record>>(sortbench::randomRecords(100000));
        auto work = std::make_shared<std::vector<Record>>(input->size());
        // One pass counts 100000 records of 100 bytes, 10 MB, although the comparison looks only
        // at the 4-byte key. Set against the int32 row, this shows the cost of moving large
        // elements.
        add("quicksort record100/100000", double(input->size() * sizeof(Record)), [input, work] {
            *work = *input;
            qelQuickSort(work->data(), uint32_t(work->size()), sizeof(Record), sortbench::recordCompare);
        });
    }
    {
        auto input = std::make_shared<std::vector<int32_t>>(sortbench::randomInts(1000000, -32768, 32767));
        auto out = std::make_shared<std::vector<int32_t>>(input->size());
        add("countingsort int32/1000000", double(input->size() * 4), [input, out] {
            // The bounds must match those used to generate the input above. They span 65536
            // possible values. The output goes to a second array, so no copy of the input is
            // needed between passes.
            qelDistCountSortInt(uint32_t(input->size()), input->data(), out->data(), -32768, 32767);
            keep(out->data());
        });
    }
    {
        auto input = std::make_shared<std::vector<int32_t>>(sortbench::randomInts(1000000, INT32_MIN, INT32_MAX));
        add("select int32/1000000", double(input->size() * 4), [input] {
            int32_t out = 0;
            // Asks for position 500000 of the million elements, the middle one, and gets it in
            // out.
            qelSelect(&out, input->data(), uint32_t(input->size()), uint32_t(input->size() / 2), 4, intCompare);
            keep(out);
        });
    }
    for (uint32_t n : {64u, 4096u, 1u << 20}) {
        QEL_QUEUE* q = qelAllocQueue(16, 4);
        // Each pass pops as many elements as it pushed, so the queue is empty again for the next
        // one. A pass counts pushes and pops alike: for n = 64 that is 128 operations.
        add("queue push+pop/" + std::to_string(n), 2.0 * n, [q, n] {
            uint32_t sum = 0, v;
            for (uint32_t i = 0; i < n; ++i) qelQueueDynamicPush(q, &i);
            for (uint32_t i = 0; i < n; ++i) {
                qelQueueTop(q, &v);
                qelQueuePop(q);
                // For the largest n the sum exceeds 32 bits and wraps, which is well defined for
                // unsigned values; it exists only to make use of what was read.
                sum += v;
            }
            keep(sum);
        });
    }
    for (size_t n : {size_t(1000), size_t(100000)}) {
        auto keys = std::make_shared<std::vector<int32_t>>(randomInts(n, INT32_MIN, INT32_MAX, 3));
        // Each pass builds a new tree and frees it, so the rate in keys per second includes
        // creating and destroying the nodes.
        add("2tree insert/" + std::to_string(n), double(n), [keys] {
            QEL_2TREE_ROOT* t = qelAlloc2TreeRoot(4, 256, sortbench::compareInt, 0);
            for (int32_t k : *keys) qel2TreeInsert(t, &k, &k, 4);
            keep(t->mRoot);
            qelFree2TreeRoot(&t);
        });
        // The same keys in another order, so that the lookups don't follow the order of insertion
        // and yet are all for keys that were inserted.
        auto probes = std::make_shared<std::vector<int32_t>>(*keys);
        std::shuffle(probes->begin(), probes->end(), std::mt19937(5));
        QEL_2TREE_ROOT* t = qelAlloc2TreeRoot(4, 256, sortbench::compareInt, 0);
        for (int32_t k : *keys) qel2TreeInsert(t, &k, &k, 4);
        add("2tree find/" + std::to_string(n), double(n), [t, probes] {
            uintptr_t sum = 0;
            // Adding up the returned addresses makes each lookup count as used; the sum itself has
            // no meaning.
            for (int32_t k : *probes) sum += reinterpret_cast<uintptr_t>(qel2TreeFindEqual(t, &k));
            keep(sum);
        });
    }
}

// The st_ table on the benchmarks' keys: a million inserts into a new table,
// and a million lookups of keys present (in another order) or absent.
void addTable() {
    using namespace containerbench;
    // Makes the table key from the address of the characters. No text is copied here, so the
    // strings must stay alive and unchanged for as long as a table may refer to them.
    const auto textKey = [](const std::string& k) { return reinterpret_cast<QEL_ST_DATA>(k.c_str()); };
    // Creating, filling and freeing the table are all timed; the rate is in keys per second.
    add("st_insert numbers/1M", double(kTableKeys), [] {
        QEL_ST_TABLE* t = st_init_numtable();
        for (QEL_ST_DATA k : numberKeys()) st_insert(t, k, k);
        keep(t->mNumEntries);
        st_free_table(t);
    });
    add("st_insert strings/1M", double(kTableKeys), [textKey] {
        QEL_ST_TABLE* t = st_init_strtable();
        for (const auto& k : textKeys()) st_insert(t, textKey(k), 1);
        keep(t->mNumEntries);
        st_free_table(t);
    });
    QEL_ST_TABLE* numbers = st_init_numtable();  // lives for the run
    // Both lookup tables are filled during setup, so even a run that filters out the insert rows
    // has them ready. Each number is stored as its own value, each string with the value 1.
    for (QEL_ST_DATA k : numberKeys()) st_insert(numbers, k, k);
    QEL_ST_TABLE* texts = st_init_strtable();
    for (const auto& k : textKeys()) st_insert(texts, textKey(k), 1);
    auto numberHits = std::make_shared<std::vector<QEL_ST_DATA>>(shuffled(numberKeys()));
    auto textHits = std::make_shared<std::vector<std::string>>(shuffled(textKeys()));
    for (bool hit : {true, false}) {
        const std::string kind = hit ? "st_lookup hit " : "st_lookup miss ";
        // A plain pointer, so that one closure serves both cases. For hits it points into
        // numberHits, which the closure captures as well to keep the vector alive; the set of
        // missing keys has to live for the whole run by itself.
        const std::vector<QEL_ST_DATA>* numberProbes = hit ? numberHits.get() : &missingNumbers();
        const std::vector<std::string>* textProbes = hit ? textHits.get() : &missingTexts();
        add(kind + "numbers/1M", double(kTableKeys), [numbers, numberProbes, numberHits] {
            QEL_ST_DATA sum = 0, r = 0;
            // The stored value is added only if the key was found, so r left over from an earlier
            // hit never counts.
            for (QEL_ST_DATA k : *numberProbes) sum += st_lookup(numbers, k, &r) ? r : 0;
            keep(sum);
        });
        add(kind + "strings/1M", double(kTableKeys), [texts, textProbes, textHits, textKey] {
            QEL_ST_DATA sum = 0, r = 0;
            // Here the return value of the lookup is summed, not the stored value.
            for (const auto& k : *textProbes) sum += st_lookup(texts, textKey(k), &r);
            keep(sum);
        });
    }
}

// ---- the generic stream: 1 MiB in pieces, on memory and on files

constexpr uint32_t kStreamTotal = 1u << 20;

// The path is the same for the same name in each run, so names must differ between rows that need
// separate files.
std::string scratchPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("qelkit-runner-" + name)).string();
}

void addStreams() {
    // Each piece size divides 1 MiB exactly, giving 16384, 256 and 16 calls a pass. The loops
    // below rely on this: they step by whole pieces and would run past the total with a size that
    // doesn't divide it.
    for (uint32_t piece : {64u, 4096u, 65536u}) {
        const std::string size = "/" + std::to_string(piece);
        auto src = std::make_shared<Bytes>(kStreamTotal, uint8_t(1));
        auto dst = std::make_shared<Bytes>(piece);
        QEL_STREAM* w = qelAllocStreamMemoryType(0, nullptr, kStreamTotal);
        add("stream memory write" + size, kStreamTotal, [w, src, piece] {
            // Going back to the start makes each pass overwrite the same 1 MiB instead of adding
            // to the stream.
            qelStreamSeek(w, 0, eqelMemoryStreamSeekSet);
            for (uint32_t done = 0; done < kStreamTotal; done += piece) qelStreamWrite8(w, src->data(), piece);
        });
        // The stream is given the address of src, which the read row doesn't capture. The write
        // row's shared pointer keeps the buffer alive, and stays in operations even if that row is
        // filtered out.
        QEL_STREAM* r = qelAllocStreamMemoryType(0, src->data(), kStreamTotal);
        add("stream memory read" + size, kStreamTotal, [r, dst, piece] {
            uint32_t n = 0;
            qelStreamSeek(r, 0, eqelMemoryStreamSeekSet);
            for (uint32_t done = 0; done < kStreamTotal; done += piece) qelStreamRead(r, dst->data(), piece, &n);
            keep(dst->data());
        });
        if (piece == 4096) {
            QEL_STREAM* big = qelAllocStreamMemoryType(eqelStreamBigEndian, src->data(), kStreamTotal);
            add("stream memory read32 swapped" + size, kStreamTotal, [big, dst, piece] {
                uint32_t n = 0;
                qelStreamSeek(big, 0, eqelMemoryStreamSeekSet);
                for (uint32_t done = 0; done < kStreamTotal; done += piece) qelStreamRead32(big, dst->data(), piece, &n);
                keep(dst->data());
            });
        }
        if (piece != 65536) {
            QEL_MEMORYSTREAM* m = qelAllocMemoryStream(kStreamTotal);
            // Filled at setup, so the read row finds its 1 MiB even when the write row is not run.
            qelMemoryStreamWrite(m, src->data(), kStreamTotal);
            add("memory stream write" + size, kStreamTotal, [m, src, piece] {
                qelMemoryStreamSeek(m, 0, eqelMemoryStreamSeekSet);
                for (uint32_t done = 0; done < kStreamTotal; done += piece) qelMemoryStreamWrite(m, src->data(), piece);
            });
            add("memory stream read" + size, kStreamTotal, [m, dst, piece] {
                uint32_t n = 0;
                qelMemoryStreamSeek(m, 0, eqelMemoryStreamSeekSet);
                for (uint32_t done = 0; done < kStreamTotal; done += piece) qelMemoryStreamRead(m, dst->data(), piece, &n);
                keep(dst->data());
            });
        }
        // The file kinds write and read one 1 MiB scratch file each, rewound
        // each pass, as the benchmarks do.
        for (bool file64 : {false, true}) {
            const std::string kind = file64 ? "stream file64 " : "stream file ";
            // Cuts the middle word out of kind: "stream file " has 12 characters, so substr(7, 4)
            // is "file", and "stream file64 " gives substr(7, 6), "file64". With -w or -r and the
            // piece size this becomes, for example, file64-w4096, a separate file for each row.
            const std::string written = scratchPath(kind.substr(7, kind.size() - 8) + "-w" + size.substr(1));
            const std::string read = scratchPath(kind.substr(7, kind.size() - 8) + "-r" + size.substr(1));
            // The file to read must exist with its full 1 MiB before it is opened below.
            qelSaveBinary(src->data(), kStreamTotal, read.c_str());
            QEL_STREAM* fw = file64 ? qelAllocStreamFile64Type(0, written.c_str(), eqelFile64Write)
                                    : qelAllocStreamFileType(0, written.c_str(), "wb");
            QEL_STREAM* fr = file64 ? qelAllocStreamFile64Type(0, read.c_str(), eqelFile64Read)
                                    : qelAllocStreamFileType(0, read.c_str(), "rb");
            if (fw == nullptr || fr == nullptr) {
                std::fprintf(stderr, "cannot open %s or %s\n", written.c_str(), read.c_str());
                std::exit(1);
            }
            add(kind + "write" + size, kStreamTotal, [fw, src, piece] {
                qelStreamSeek(fw, 0, eqelMemoryStreamSeekSet);
                for (uint32_t done = 0; done < kStreamTotal; done += piece) qelStreamWrite8(fw, src->data(), piece);
            });
            add(kind + "read" + size, kStreamTotal, [fr, dst, piece] {
                uint32_t n = 0;
                qelStreamSeek(fr, 0, eqelMemoryStreamSeekSet);
                for (uint32_t done = 0; done < kStreamTotal; done += piece) qelStreamRead(fr, dst->data(), piece, &n);
                keep(dst->data());
            });
            // Recorded so that main can close the streams before it removes the files.
            fileStreams.insert(fileStreams.end(), {fw, fr});
            scratchFiles.insert(scratchFiles.end(), {written, read});
        }
    }
}

// Whole files: a copy and a binary comparison of a 64 MiB file with an equal
// second one, both read from the page cache after the first pass.
void addFiles() {
    constexpr uint32_t kMiB = 64;
    const std::string a = scratchPath("source.bin"), b = scratchPath("second.bin"), copy = scratchPath("copy.bin");
    {
        Bytes block(1 << 20);
        std::mt19937 rng(3);
        FILE* fa = std::fopen(a.c_str(), "wb");
        FILE* fb = std::fopen(b.c_str(), "wb");
        if (fa == nullptr || fb == nullptr) {
            std::fprintf(stderr, "cannot write %s and %s\n", a.c_str(), b.c_str());
            std::exit(1);
        }
        for (uint32_t i = 0; i < kMiB; ++i) {
            // Both files get the same random block, so the comparison finds no difference that
            // would let it stop early.
            for (auto& x : block) x = uint8_t(rng());
            std::fwrite(block.data(), 1, block.size(), fa);
            std::fwrite(block.data(), 1, block.size(), fb);
        }
        std::fclose(fa);
        std::fclose(fb);
    }
    // The copy is created only when its row runs. If a filter skips it, the removal at the end
    // just fails without effect.
    scratchFiles.insert(scratchFiles.end(), {a, b, copy});
    const double bytes = double(kMiB) * (1 << 20);
    add("file copy/64MiB", bytes, [a, copy] { keep(qelFileCopy(copy.c_str(), a.c_str(), 1)); });
    add("binary compare/64MiB", bytes, [a, b] { keep(qelFileBinaryCompare(a.c_str(), b.c_str())); });
}

// ---- searches and strings

void addSearches() {
    // Capturing these by reference is sound because the strings are static objects inside their
    // functions. The first call builds the text, so that cost falls into the setup.
    const std::string& ascii = searchbench::asciiText();
    const std::string& sjis = searchbench::sjisText();
    // The pattern was appended at the end of the text, so a search has to go through all of it,
    // and the whole length counts as work done.
    add("bm search/16MiB", double(ascii.size()), [&ascii] { keep(qelBMStrStr(ascii.c_str(), searchbench::kPattern)); });
    add("plain search/16MiB", double(ascii.size()), [&ascii] { keep(qelStrStr(ascii.c_str(), searchbench::kPattern)); });
    add("sjis char search/16MiB", double(sjis.size()), [&sjis] { keep(qelSJIS_StrChrSearch(sjis.c_str(), '\\')); });
    add("sjis separator search/16MiB", double(sjis.size()), [&sjis] { keep(qelSJIS_SearchPathSep(sjis.c_str())); });
    for (uint32_t piece : {16u, 256u}) {
        constexpr uint32_t kTotal = 1u << 20;
        auto text = std::make_shared<std::string>(piece, 'a');
        // Each pass starts from a new string and appends up to 1 MiB, in 65536 steps for pieces of
        // 16 and 4096 for pieces of 256, so the growth of the string is timed as well.
        add("string append/" + std::to_string(piece), kTotal, [text, piece] {
            QEL_STRING* s = qelAllocString(0);
            for (uint32_t done = 0; done < kTotal; done += piece) qelStringConcatenate(s, text->data(), piece);
            keep(qelStringPointer(s));
            qelFreeString(&s);
        });
    }
}

// ---- regular expressions on UTF-16 text

std::vector<uint16_t> widen(const std::string& s) { return std::vector<uint16_t>(s.begin(), s.end()); }

// Counts the matches of the pattern in the text, searching on from each
// match's end.
void addRegexSearch(const std::string& name, std::vector<uint16_t> pattern,
                    std::shared_ptr<const std::vector<uint16_t>> text) {
    // The pattern is passed on without a length, so it needs a terminating zero unit. Callers hand
    // it over without one.
    pattern.push_back(0);
    QEL_REGEX* regex = qelAllocRegex(pattern.data(), 1, 1);  // lives for the run
    // Two bytes for each UTF-16 unit: 8 Mi units of text count as 16 MiB.
    add(name, double(text->size() * 2), [regex, text] {
        const auto n = uint32_t(text->size());
        uint32_t at = 0, s = 0, e = 0;
        int64_t count = 0;
        while (at < n && qelRegexSearch(regex, text->data(), n, at, &s, &e)) {
            ++count;
            // The next search starts where this match ended. The loop advances only if a match
            // ends beyond at, so a pattern used here must not be able to match the empty string.
            at = e;
        }
        keep(count);
    });
}

void addRegex() {
    using Text = std::shared_ptr<const std::vector<uint16_t>>;
    const size_t k8M = size_t(8) << 20;
    // widen makes one unit of each byte, which is right for ASCII only; other text would need real
    // decoding.
    const Text fail = std::make_shared<std::vector<uint16_t>>(widen(regexbench::proseBytes(k8M, false)));
    const Text spread = std::make_shared<std::vector<uint16_t>>(widen(regexbench::proseBytes(k8M, true)));
    // Texts of nothing but the letter a, while the patterns run on them need a final b or c, so no
    // match exists. On such nested repeats a backtracking matcher can take time that grows
    // exponentially with the length; the 100000-letter rows show how the cost scales from 30.
    const Text a30 = std::make_shared<std::vector<uint16_t>>(30, 'a');
    const Text a100k = std::make_shared<std::vector<uint16_t>>(100000, 'a');
    addRegexSearch("regex/needle-fail/16MiB", widen("needle[0-9]+"), fail);
    addRegexSearch("regex/needle-spread/16MiB", widen("needle[0-9]+"), spread);
    addRegexSearch("regex/(a*)*b/a30", widen("(a*)*b"), a30);
    addRegexSearch("regex/(a|aa)*c/a30", widen("(a|aa)*c"), a30);
    addRegexSearch("regex/(a*)*b/a100000", widen("(a*)*b"), a100k);
    addRegexSearch("regex/(a|aa)*c/a100000", widen("(a|aa)*c"), a100k);
    // The everyday patterns over 32 Mi units of prose.
    const Text prose = std::make_shared<std::vector<uint16_t>>(regexbench::everydayText());
    // All these rows share the one prose text through its shared pointer, so a further pattern
    // costs no further copy.
    for (size_t i = 0; i < std::size(regexbench::kEveryday); ++i) {
        const std::u16string_view p(regexbench::kEveryday[i]);
        addRegexSearch(std::string("regex/") + regexbench::kEverydayLabels[i] + "/32Mi",
                       std::vector<uint16_t>(p.begin(), p.end()), prose);
    }
}

// ---- timing

double secondsOf(const std::function<void()>& run, int calls) {
    // One pair of clock readings covers the whole batch, so that their cost is spread over all its
    // calls. A steady clock is not moved by changes to the system time.
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Bytes per second: enough calls for a tenth of a second, the median of
// `rounds` such timings.
double throughput(const Operation& op, int rounds) {
    // An untimed first call, so that caches, page faults and first-use allocations don't distort
    // the calibration.
    op.run();
    // The count is multiplied by 4 until a batch takes at least 0.02 s or 2^24 calls are reached.
    // That batch is only the basis for the estimate below.
    int calls = 1;
    double seconds;
    while ((seconds = secondsOf(op.run, calls)) < 0.02 && calls < (1 << 24)) calls *= 4;
    // Scales the batch to about 0.1 s: 64 calls in 0.025 s become 256. An operation that takes 0.5
    // s gives 0.2, cut to 0, so the lower bound of 1 is needed.
    calls = std::max(1, int(calls * (0.1 / seconds)));
    std::vector<double> rates;
    for (int r = 0; r < rounds; ++r) rates.push_back(op.bytes * calls / secondsOf(op.run, calls));
    std::sort(rates.begin(), rates.end());
    // The middle value for an odd number of rounds and the upper of the two middle ones for an
    // even number. It needs at least one round, which main ensures.
    return rates[rates.size() / 2];
}

// Creates the source file once, then times three rounds of file to DCF and back. Only the
// conversions lie between the clock readings; removing the old outputs does not. Returns the exit
// status of the program.
int runDcf(const std::string& dir, uint64_t mebibytes) {
    const std::string source = dir + "/win32_runner_source", dcf = source + ".dcf", back = source + ".back";
    static const char kPassword[] = "benchmark password";
    {
        FILE* f = std::fopen(source.c_str(), "wb");
        if (f == nullptr) return 1;
        Bytes piece = pattern(1 << 20);
        for (uint64_t i = 0; i < mebibytes; ++i) {
            // Changes one byte per mebibyte, so that neighbouring pieces differ without generating
            // new data for each.
            piece[0] = uint8_t(i);
            std::fwrite(piece.data(), 1, piece.size(), f);
        }
        std::fclose(f);
    }
    const double bytes = double(mebibytes) * (1 << 20);
    std::vector<double> to, from;
    for (int r = 0; r < 3; ++r) {
        // Removing the output of the previous round lets each conversion create its file anew.
        std::remove(dcf.c_str());
        auto start = Clock::now();
        if (qelFileToDCF(1, dcf.c_str(), source.c_str(), kPassword, sizeof kPassword - 1) != eqelSucceeded) return 1;
        to.push_back(bytes / std::chrono::duration<double>(Clock::now() - start).count());
        std::remove(back.c_str());
        start = Clock::now();
        if (qelDCFToFile(1, back.c_str(), dcf.c_str(), kPassword, sizeof kPassword - 1) != eqelSucceeded) return 1;
        // Both directions count the size of the plain source, which makes the two rates
        // comparable.
        from.push_back(bytes / std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(to.begin(), to.end());
    std::sort(from.begin(), from.end());
    const std::string size = "/" + std::to_string(mebibytes) + "MiB";
    // Index 1 is the median of the three sorted rates and has to follow if the number of rounds
    // above changes.
    std::printf("dcf file to dcf%s\t%.0f\n", size.c_str(), to[1]);
    std::printf("dcf dcf to file%s\t%.0f\n", size.c_str(), from[1]);
    std::remove(source.c_str());
    std::remove(dcf.c_str());
    std::remove(back.c_str());
    return 0;
}


// The groups of rows, each with the setup its rows need; --group sets up and
// runs one of them alone, so that the two builds can take turns group by
// group while the machine's load changes.
struct Group {
    const char* name;
    void (*add)();
};
// The order here is the order of setup and output. The names are what --group accepts and --groups
// prints, so scripts may depend on them; a new group function has to be entered here to be
// reached.
const Group kGroups[] = {{"hashes", addHashes},  {"ciphers", addCiphers}, {"codecs", addCodecs},
                         {"sorts", addSortsAndContainers}, {"table", addTable}, {"streams", addStreams},
                         {"files", addFiles},    {"searches", addSearches}, {"regex", addRegex}};

}  // namespace

int main(int argc, char** argv) {
    std::string filter, group;
    int rounds = 3;
    // Options are taken from left to right. --groups and --dcf act at once and end the program, so
    // anything after them is not read, and --filter, --group and --rounds have no effect on a DCF
    // run. An option without its value falls through to the usage text.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--filter" && i + 1 < argc) {
            filter = argv[++i];
        } else if (arg == "--group" && i + 1 < argc) {
            group = argv[++i];
        } else if (arg == "--groups") {
            for (const Group& g : kGroups) std::printf("%s\n", g.name);
            return 0;
        } else if (arg == "--rounds" && i + 1 < argc) {
            // atoi gives 0 for text that is no number, which the lower bound turns into one round.
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--dcf" && i + 2 < argc) {
            const std::string dir = argv[i + 1];
            return runDcf(dir, std::strtoull(argv[i + 2], nullptr, 10));
        } else {
            std::fprintf(stderr,
                         "usage: win32_runner [--filter TEXT] [--group NAME | --groups] [--rounds N] "
                         "[--dcf DIRECTORY MIB]\n");
            return 2;
        }
    }
    // Without --group each group is set up, so an empty name counts as known.
    bool known = group.empty();
    for (const Group& g : kGroups) {
        if (!group.empty() && group != g.name) continue;
        known = true;
        g.add();
    }
    if (!known) {
        std::fprintf(stderr, "no group %s (--groups lists them)\n", group.c_str());
        return 2;
    }
    for (const auto& op : operations) {
        // The filter is a case-sensitive substring of the row name: crc32/64 selects that row and
        // also zlib crc32/64. It skips only the timing, as the setup of the chosen groups is
        // already done.
        if (!filter.empty() && op.name.find(filter) == std::string::npos) continue;
        std::printf("%s\t%.0f\n", op.name.c_str(), throughput(op, rounds));
        // Shows each row as soon as it is measured, also when the output goes to a pipe or file.
        std::fflush(stdout);
    }
    // The streams go first because Windows normally refuses to delete a file that is still open.
    // The loop variable is a reference, as the free function takes the address of the pointer.
    for (QEL_STREAM*& stream : fileStreams) qelFreeStream(&stream);
    for (const auto& path : scratchFiles) std::remove(path.c_str());
    return 0;
}
