// MD2 (RFC 1319).
#include "hash/qelDigest.h"

namespace qelkit::hash {

namespace {

// The substitution table built from the digits of pi.
constexpr uint8_t kPiSubst[256] = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,
    98,  167, 5,   243, 192, 199, 115, 140, 152, 147, 43,  217, 188, 76,  130, 202,
    30,  155, 87,  60,  253, 212, 224, 22,  103, 66,  111, 24,  138, 23,  229, 18,
    190, 78,  196, 214, 218, 158, 222, 73,  160, 251, 245, 142, 187, 47,  238, 122,
    169, 104, 121, 145, 21,  178, 7,   63,  148, 194, 16,  137, 11,  34,  95,  33,
    128, 127, 93,  154, 90,  144, 50,  39,  53,  62,  204, 231, 191, 247, 151, 3,
    255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,  170, 198,
    79,  184, 56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241,
    69,  157, 112, 89,  100, 113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,
    27,  96,  37,  173, 174, 176, 185, 246, 28,  70,  97,  105, 52,  64,  126, 15,
    85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249, 206, 186, 197, 234, 38,
    44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129, 77,  82,
    106, 220, 55,  200, 108, 193, 171, 250, 36,  225, 123, 8,   12,  189, 177, 74,
    120, 136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254, 59,  0,   29,  57,
    242, 239, 183, 14,  102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,
    49,  68,  80,  180, 143, 237, 31,  26,  219, 153, 141, 51,  159, 17,  131, 20,
};

// A bit in mFlags. Once set, further loads and finals do nothing until init clears it.
constexpr uint8_t kFinished = 1;

// Mixes one 16-byte block into the state and the running checksum.
void md2Block(QEL_MD2* c, const uint8_t* m) {
    // The state is 48 bytes in three parts: the running digest, a copy of the block, and the XOR
    // of the two. Just the first part carries meaning from one block to the next; the others are
    // refilled here.
    uint8_t* x = c->mState;
    for (int j = 0; j < 16; ++j) {
        x[16 + j] = m[j];
        x[32 + j] = uint8_t(m[j] ^ x[j]);
    }
    // The checksum is chained across blocks: it resumes from the last byte the previous block
    // left, so that byte must be read before the loop replaces it.
    uint8_t l = c->mChecksum[15];
    // Each new checksum byte is stored and also becomes l for the next position, so the bytes have
    // to be handled in order.
    for (int j = 0; j < 16; ++j) l = c->mChecksum[j] ^= kPiSubst[m[j] ^ l];
    uint8_t t = 0;
    // t runs on through all 18 passes over the 48 bytes, and adding the round number makes the
    // passes differ. The cast wraps the sum at 256, which keeps t a valid table index.
    for (int round = 0; round < 18; ++round) {
        for (int k = 0; k < 48; ++k) t = x[k] ^= kPiSubst[t];
        t = uint8_t(t + round);
    }
}

struct Md2 {
    using Context = QEL_MD2;
    static constexpr uint32_t kDigestSize = 16;
    // A digest may be read before final, but it then shows the running state without padding or
    // checksum.
    static constexpr bool kRefusesUnfinished = false;

    // All zeros is the complete starting state, so this also reopens a finished record.
    static void init(Context* c) { std::memset(c, 0, sizeof *c); }

    static void load(Context* c, const uint8_t* src, uint32_t n) {
        // Returning on n == 0 means src is not touched for an empty load.
        if ((c->mFlags & kFinished) || n == 0) return;
        // A block is processed as soon as it is full, so mBlockLen stays between 0 and 15. With 5
        // bytes held and 30 arriving, 11 complete the block, 16 go straight from src, and 3 are
        // kept.
        c->mBlockLen = bufferedLoad<16>(c->mBlock, c->mBlockLen, src, n, [c](const uint8_t* p, size_t blocks) {
            for (; blocks != 0; --blocks, p += 16) md2Block(c, p);
        });
    }

    // n bytes of value n fill the block (a whole block of 16s when it was
    // empty); the checksum follows as the last block.
    static void final(Context* c) {
        if (c->mFlags & kFinished) return;
        // Between 1 and 16, so the fill ends exactly at the block's end: with 13 bytes held, three
        // bytes of value 3 are added.
        const uint8_t pad = uint8_t(16 - c->mBlockLen);
        std::memset(c->mBlock + c->mBlockLen, pad, pad);
        md2Block(c, c->mBlock);
        // md2Block rewrites mChecksum while it reads its input, so it is given a separate copy.
        uint8_t checksum[16];
        std::memcpy(checksum, c->mChecksum, 16);
        md2Block(c, checksum);
        c->mBlockLen = 0;
        c->mFlags |= kFinished;
    }

    static bool finished(const Context* c) { return (c->mFlags & kFinished) != 0; }
    static void writeDigest(const Context* c, uint8_t* out) { std::memcpy(out, c->mState, 16); }
};

using Md2Protocol = DigestProtocol<Md2>;

}  // namespace

}  // namespace qelkit::hash

using namespace qelkit::hash;

extern "C" {

QEL_MD2* QELAPI qelAllocMD2(void) { return Md2Protocol::alloc(); }
QEL_RESULT QELAPI qelFreeMD2(QEL_MD2** ppContext) { return qelkit::freeWiped(ppContext); }
void QELAPI qelMD2Init(QEL_MD2* context) { Md2::init(context); }
void QELAPI qelMD2Load(QEL_MD2* context, const void* src, uint32_t srcSize) {
    Md2::load(context, static_cast<const uint8_t*>(src), srcSize);
}
void QELAPI qelMD2Final(QEL_MD2* context) { Md2::final(context); }
QEL_RESULT QELAPI qelMD2Digest(const QEL_MD2* context, void* dst, uint32_t dstSize) {
    return Md2Protocol::digest(context, dst, dstSize);
}
QEL_RESULT QELAPI qelMD2DigestStr(const QEL_MD2* context, char* dst, uint32_t dstSize) {
    return Md2Protocol::digestStr(context, dst, dstSize);
}
// The message is finished even when dstSize is too small. Calling again with a larger buffer still
// works, because a second final returns at once and leaves the state alone.
QEL_RESULT QELAPI qelMD2FinalDigest(QEL_MD2* context, void* dst, uint32_t dstSize) {
    return Md2Protocol::finalDigest(context, dst, dstSize);
}
// Needs room for 33 characters: 32 hexadecimal digits and the closing zero.
QEL_RESULT QELAPI qelMD2FinalDigestStr(QEL_MD2* context, char* dst, uint32_t dstSize) {
    return Md2Protocol::finalDigestStr(context, dst, dstSize);
}

}  // extern "C"
