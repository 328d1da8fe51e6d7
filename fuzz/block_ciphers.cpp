// The block-cipher interfaces on arbitrary input: key texts that are not
// hexadecimal or end early, padded decryption of arbitrary bytes with any
// destination size, mode, direction and round count a caller may leave in
// the record. Every write must stay inside the buffers given.
#include <qelkit/qelkit.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const uint8_t mode = data[0] % 5, direction = data[1] % 3;
    const int32_t bits = data[2] & 1 ? 128 + 64 * (data[2] >> 1 & 3) : int32_t(data[2]) * 4;
    const int32_t rounds = data[3] % 4 == 0 ? int32_t(data[3]) : -1;  // now and then a hand-set count
    const uint32_t dstSize = uint32_t(data[4]) | uint32_t(data[5]) << 8;
    // The key schedules of these two are slow: on some inputs only.
    const bool wideArcfour = (data[6] & 1) != 0, blowfish = (data[6] & 2) != 0;
    data += 8;
    size -= 8;

    QEL_RIJNDAEL* r = qelAllocRijndael();
    if (r == nullptr) return 0;
    // The key text exactly as long as it is, with no terminator behind it.
    const size_t textLength = size < 64 ? size : 64;
    std::vector<char> text(data, data + textLength);
    if (bits / 4 <= int32_t(textLength)) qelRijndaelStringKey(r, text.data(), bits, direction);
    r->mCipherInstance->mMode = mode;
    if (rounds >= 0) r->mKeyInstance->mRounds = rounds;
    std::memcpy(r->mCipherInstance->mIV, data, size < 16 ? size : 16);

    std::vector<uint8_t> dst(dstSize);
    const int32_t length = int32_t(size);
    qelRijndaelPadDecrypt(r, dst.data(), int32_t(dstSize), data, length);
    qelRijndaelBlockDecrypt(r, dst.data(), int32_t(dstSize), data, length * 8);
    qelRijndaelPadEncrypt(r, dst.data(), int32_t(dstSize), data, length);
    qelRijndaelBlockEncrypt(r, dst.data(), int32_t(dstSize), data, length * 8 - 1);
    qelFreeRijndael(&r);

    // Blowfish over a buffer that holds the rounded length; Arcfour's 16-bit
    // variant with the size check at work.
    if (blowfish && size >= 1 && size <= 56) {
        QEL_BLOWFISH* b = qelAllocBlowfish(data, uint32_t(size));
        std::vector<uint8_t> buf(qelBlowfishGetOutputLength(uint32_t(size)));
        std::memcpy(buf.data(), data, size);
        qelBlowfishEncrypt(b, buf.data(), buf.data(), uint32_t(size));
        qelBlowfishDecrypt(b, buf.data(), buf.data(), uint32_t(size));
        qelFreeBlowfish(&b);
    }
    QEL_ARCFOUR2BYTE* a = wideArcfour ? qelAllocArcfour2Byte(data, uint32_t(size)) : nullptr;
    if (a != nullptr) {
        qelArcfour2ByteEncrypt(a, dst.data(), dstSize, data, uint32_t(size));
        qelFreeArcfour2Byte(&a);
    }
    return 0;
}
