// The SHA-512 round that the transforms on 64-bit integers use. A file that
// compiles it for a particular instruction set defines
// QELKIT_SHA512_ROUND_TARGET (a target attribute), and QELKIT_SHA512_ROUND_BMI
// where that set has BMI1 and BMI2, before it includes this header, and
// QELKIT_SHA512_ROUND_SET, the namespace of that copy (`base` if not given);
// a file may include it again for another set, each file getting its own
// copies.
#include <bit>
#include <cstdint>

#ifndef QELKIT_SHA512_ROUND_TARGET
#define QELKIT_SHA512_ROUND_TARGET
#endif
#ifndef QELKIT_SHA512_ROUND_SET
#define QELKIT_SHA512_ROUND_SET base
#endif

namespace qelkit::hash {
namespace {
namespace QELKIT_SHA512_ROUND_SET {

// QELKIT_SHA512_SETTLE(x) keeps the compiler from reassociating a sum across
// that point, so that the additions run in the order that keeps the dependency
// chains of a round short. (On 32-bit x86 a 64-bit value does not fit one
// register; there the compiler's order stands.)
#ifndef QELKIT_SHA512_SETTLE
#if defined(__x86_64__)
#define QELKIT_SHA512_SETTLE(x) __asm__("" : "+r"(x))
#else
#define QELKIT_SHA512_SETTLE(x) (void)0
#endif
#endif

// One round on the working variables kept in v, where round R (mod 8) finds
// a at v[-R], b at v[1-R] and so on: nothing moves between rounds. bc carries
// b ^ c, which is the a ^ b of the round before, into the majority function;
// sigma0 carries Sigma0 of the new a, added at the start of the next round.
// The caller starts a block with bc = b ^ c and sigma0 = 0, and adds the last
// sigma0 to a (v[0] after a multiple of eight rounds).
//
// The sum T1 = h + W+K + Ch + Sigma1(e) comes in two forms. With BMI
// (QELKIT_SHA512_ROUND_BMI), where the rotations and and-not do not
// overwrite their operand, d is added to h + W+K early and taken off again
// for T1: one operation more, and the path from one e to the next four
// operations long rather than five. In the base instruction set every
// rotation costs a copy as well, and there the shorter form is faster.
template <int R>
[[gnu::always_inline]] inline QELKIT_SHA512_ROUND_TARGET void sha512Round(uint64_t (&v)[8], uint64_t& bc, uint64_t& sigma0, uint64_t wk) {
    uint64_t& a = v[(8 - R) % 8];
    const uint64_t b = v[(9 - R) % 8];
    uint64_t& d = v[(11 - R) % 8];
    const uint64_t e = v[(12 - R) % 8], f = v[(13 - R) % 8], g = v[(14 - R) % 8];
    uint64_t& h = v[(15 - R) % 8];
    a += sigma0;
#ifdef QELKIT_SHA512_ROUND_BMI
    const uint64_t oldD = d;
    uint64_t t = h + wk + d;
    QELKIT_SHA512_SETTLE(t);
    // Ch(e,f,g) = (e & f) | (~e & g): the two terms share no bits, so they
    // add; with and-not that is two operations and two adds.
    t += e & f;
    t += ~e & g;
    QELKIT_SHA512_SETTLE(t);
    t += std::rotr(e, 14) ^ std::rotr(e, 18) ^ std::rotr(e, 41);
    d = t;       // the new e
    t -= oldD;   // T1
#else
    uint64_t t = h + wk;
    // Without and-not, ((f ^ g) & e) ^ g is one operation fewer.
    t += ((f ^ g) & e) ^ g;
    QELKIT_SHA512_SETTLE(t);
    t += std::rotr(e, 14) ^ std::rotr(e, 18) ^ std::rotr(e, 41);  // T1
    d += t;      // the new e
#endif
    const uint64_t ab = a ^ b;
    h = t + ((ab & bc) ^ b);  // the new a, but for its Sigma0
    sigma0 = std::rotr(a, 28) ^ std::rotr(a, 34) ^ std::rotr(a, 39);
    bc = ab;
}

}  // namespace QELKIT_SHA512_ROUND_SET
}  // namespace
}  // namespace qelkit::hash

#undef QELKIT_SHA512_ROUND_SET
#undef QELKIT_SHA512_ROUND_TARGET
#undef QELKIT_SHA512_ROUND_BMI
