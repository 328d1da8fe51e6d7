/*
 * qelkit_c compression: the bit memory stream, LZW, LZSS, the library's
 * PackBits variant and the block-sort transform.
 *
 * The compressed bytes carry no header of their own: each encoder fills a
 * small header record that the caller keeps beside the data and hands back to
 * the decoder. docs/formats.md describes every layout.
 */
#ifndef QELKIT_QELCOMPRESS_H
#define QELKIT_QELCOMPRESS_H

#include "qelcontainers.h"
#include "qeldefs.h"

QELKIT_EXTERN_C_BEGIN

/* ------------------------------------------- bit memory stream and LZW */

/* Bit groups, most significant bit first, over a growable memory stream. */
typedef struct QEL_BIT_MEMORY_STREAM {
    uint32_t mReadBitsLeft;  /* bits of mReadByte not yet taken */
    uint32_t mReadByte;      /* the byte being read */
    uint32_t mWriteBitsLeft; /* free bit positions left in mWriteByte (8 when empty) */
    uint32_t mWriteByte;     /* the byte being assembled */
    QEL_MEMORYSTREAM *mStream;
} QEL_BIT_MEMORY_STREAM;

typedef enum QEL_BIT_MEMORY_STREAM_SEEK {
    eqelBitMemoryStreamSeekSet = 0
} QEL_BIT_MEMORY_STREAM_SEEK;

/* Kept by the caller beside the compressed bytes. */
typedef struct QEL_LZW_HEADER {
    uint32_t mSignature;      /* the caller's value; the decoder must be given the same */
    uint32_t mOriginSize;     /* bytes before compression */
    uint32_t mCompressedSize; /* bytes of compressed data */
    uint32_t mOption;         /* the encoder's option, stored unchanged */
} QEL_LZW_HEADER;

/* Codes are 15 bits wide; 0-255 are the single bytes, 256-32767 are assigned
   in order and the dictionary freezes when full. */
#define QELKIT_LZW_CODES 32768u
#define QELKIT_LZW_NONE 32768u

/*
 * One dictionary entry. The hash method uses mPrefix and mByte; the tree
 * method uses mPrefix as the parent link and the three tree links. The
 * decoder keeps where each string already lies in its output (mOffset,
 * mLength, mFirst), so that it copies earlier output instead of walking
 * prefix chains.
 */
typedef struct QEL_LZW_ENTRY {
    uint16_t mPrefix;  /* prefix code (parent); QELKIT_LZW_NONE for none */
    uint16_t mSmaller; /* tree: extension of the parent with a smaller byte */
    uint16_t mChild;   /* tree: root of this entry's own extensions */
    uint16_t mLarger;  /* tree: extension of the parent with a larger byte */
    uint8_t mByte;     /* the appended byte */
    uint8_t mFirst;    /* decoder: the first byte of the string */
    uint16_t mLength;  /* decoder: the length of the string */
    uint32_t mOffset;  /* decoder: where the string lies in the output */
} QEL_LZW_ENTRY;

/* The LZW codec. Create it once; every encode and decode call starts afresh. */
typedef struct QEL_LZW {
    QEL_LZW_ENTRY mEntries[QELKIT_LZW_CODES];
    uint32_t mNextCode;          /* the next code to assign */
    uint16_t *mHashHead;         /* hash method: 131072 slots of codes, open addressing */
    uint32_t *mHashNext;         /* hash method: the (prefix, byte) key of every code */
    QEL_BIT_MEMORY_STREAM *mbs;  /* holds the compressed bytes */
    uint32_t mHashUsed;          /* hash method: codes the slot table holds */
} QEL_LZW;

/* size: the initial capacity of the internal memory stream (it grows). Null
   when size is 0 or an allocation fails. */
QEL_LZW *QELAPI qelAllocLZW(uint32_t size);
/* eqelFailed for a null address or pointer. */
QEL_RESULT QELAPI qelFreeLZW(QEL_LZW **pp);

/*
 * Compresses srcSize bytes into dst. option 2 selects the tree search, every
 * other value the hash search; both write the same bytes. The header receives
 * signature, srcSize, the compressed size and option.
 *   eqelFailed          empty source, or the finished data is longer than
 *                       dstSize (mCompressedSize then holds its full length)
 *   eqelBufferTooSmall  the data outgrew dstSize while coding
 *   eqelOutOfMemory     the hash tables or the growing output cannot be had
 *   eqelArgumentError   null p or header, or null src or dst with a nonzero size
 */
QEL_RESULT QELAPI qelLZWEncode(QEL_LZW *p, QEL_LZW_HEADER *header, void *dst, uint32_t dstSize,
                               const void *src, uint32_t srcSize, uint32_t reserved,
                               uint32_t signature, int32_t option);
/*
 * Restores header->mOriginSize bytes from srcSize compressed bytes. A dst
 * smaller than that receives the first dstSize bytes and the call succeeds.
 *   eqelDigestMismatch  the header's signature is not signature (dst untouched)
 *   eqelFailed          mOriginSize is 0, or the data ends before a code is complete
 *   eqelFormatError     data that no encoder writes: a string running past
 *                       mOriginSize, or a prefix chain that loops
 *   eqelArgumentError   null p or header, null src or dst with a nonzero size,
 *                       or an empty source
 */
QEL_RESULT QELAPI qelLZWDecode(QEL_LZW *p, const QEL_LZW_HEADER *header, void *dst,
                               uint32_t dstSize, const void *src, uint32_t srcSize,
                               uint32_t signature);

/* ---------------------------------------------------------------- LZSS */

typedef struct QEL_LZSS_HEADER {
    uint32_t mSignature;
    uint32_t mOriginSize;
    uint32_t mCompressedSize;
} QEL_LZSS_HEADER;

/* Ring of 4096 bytes, look-ahead of 16, matches of 3 to 16 bytes. */
#define QELKIT_LZSS_RING 4096u
#define QELKIT_LZSS_LOOKAHEAD 16u

/* The encoder's work object: search trees over the ring positions, one per
   first byte (roots at mLarger[4097 + byte]); 4096 is no node. */
typedef struct QEL_LZSS {
    uint16_t mParent[QELKIT_LZSS_RING + 1];
    uint16_t mSmaller[QELKIT_LZSS_RING + 1];
    uint16_t mLarger[QELKIT_LZSS_RING + 257];
    uint32_t mMatchPosition;
    uint32_t mMatchLength;
    /* The 15 bytes after the ring repeat its first 15. */
    uint8_t mRing[QELKIT_LZSS_RING + QELKIT_LZSS_LOOKAHEAD - 1];
} QEL_LZSS;

QEL_LZSS *QELAPI qelAllocLZSS(void);
/* eqelFailed for a null address or pointer. */
QEL_RESULT QELAPI qelFreeLZSS(QEL_LZSS **pp);

/*
 * Compresses srcSize bytes into dst. Gives up with eqelNotProcessed once the
 * compressed data reaches limit bytes, and with eqelBufferTooSmall once it
 * reaches dstSize (limit is tested first); the header is then untouched.
 * An empty source succeeds with nothing written. eqelArgumentError for a null
 * p or header, or a null src or dst with a nonzero size.
 */
QEL_RESULT QELAPI qelLZSSEncode(QEL_LZSS *p, QEL_LZSS_HEADER *header, void *dst,
                                uint32_t dstSize, const void *src, uint32_t srcSize,
                                uint32_t limit, uint32_t signature);
/*
 * Restores header->mOriginSize bytes into dst.
 *   eqelBufferTooSmall  mOriginSize > dstSize (nothing written)
 *   eqelFailed          the header's signature is not signature
 *   eqelFormatError     the compressed data ends before mOriginSize bytes
 *   eqelArgumentError   null p or header, or null src or dst with a nonzero size
 */
QEL_RESULT QELAPI qelLZSSDecode(QEL_LZSS *p, const QEL_LZSS_HEADER *header, void *dst,
                                uint32_t dstSize, const void *src, uint32_t srcSize,
                                uint32_t signature);

/* ------------------------------------------------------------ PackBits */

typedef struct QEL_RLE_PACKBITS_HEADER {
    uint32_t mOriginSize;
    uint32_t mCompressedSize;
    int32_t mMinRun; /* the shortest run coded as a run, 3 to 127 */
} QEL_RLE_PACKBITS_HEADER;

/* A zero-filled record; the PackBits functions do not take it. */
typedef struct QEL_RLE {
    uint8_t mReserved[256];
} QEL_RLE;

QEL_RLE *QELAPI qelAllocRLE(void);
/* eqelFailed for a null address or pointer. */
QEL_RESULT QELAPI qelFreeRLE(QEL_RLE **pp);

/*
 * Packets: a control byte 0x80 + n is a run of n copies of the byte after it;
 * a control byte n below 0x80 is followed by n literal bytes. Runs of minRun
 * (3 to 127, low 8 bits) or more are coded as runs.
 *   eqelArgumentError   dstSize < 2 * srcSize, minRun out of range, a null
 *                       header, or a null src or dst with a nonzero size
 *   eqelFailed          on 32-bit targets, qelCheckOverflowULONG(address of
 *                       dst, dstSize) is 1: one of them above 0x80000000 and
 *                       the other at least 0x7FFFFFFF (a range that wraps with
 *                       a smaller one passes this test); on 64-bit targets,
 *                       the destination's address range wraps
 * An empty source gives the single packet 0x00; with a dstSize of 0 there is
 * no room for it and the result is eqelBufferTooSmall.
 */
QEL_RESULT QELAPI qelRLEPackBitsEncode(QEL_RLE_PACKBITS_HEADER *header, void *dst,
                                       uint32_t dstSize, const void *src, uint32_t srcSize,
                                       uint32_t minRun);
/*
 * Decodes the packets of the srcSize source bytes.
 *   eqelArgumentError   dstSize < mOriginSize, srcSize < mCompressedSize,
 *                       mMinRun out of range, a null header, or a null src or
 *                       dst with a nonzero size
 *   eqelFormatError     a packet runs past the source, or the packets give
 *                       more than mOriginSize bytes (dst holds those that
 *                       fit) or fewer
 */
QEL_RESULT QELAPI qelRLEPackBitsDecode(const QEL_RLE_PACKBITS_HEADER *header, void *dst,
                                       uint32_t dstSize, const void *src, uint32_t srcSize);

/* ---------------------------------------------------------- block sort */

typedef struct QEL_BLOCKSORT_INFO {
    uint32_t mPrimaryIndex; /* the row of the sorted rotations that is the block */
    uint8_t *mResult;       /* the transformed block: the caller's buffer */
} QEL_BLOCKSORT_INFO;

/*
 * The Burrows-Wheeler transform in place: buf becomes the last column of the
 * block's rotations in sorted order (equal rotations in position order).
 *   eqelFailed          an empty block
 *   eqelOutOfMemory     no work space (buf unchanged)
 *   eqelArgumentError   null info, or a null buf with a nonzero len
 */
QEL_RESULT QELAPI qelBlockSortEncode(void *buf, uint32_t len, QEL_BLOCKSORT_INFO *info);
/*
 * The inverse, in place, from the last column and info->mPrimaryIndex.
 *   eqelFormatError     mPrimaryIndex at or past len (buf unchanged)
 *   eqelOutOfMemory     no work space (buf unchanged)
 *   eqelArgumentError   null info, or a null buf with a nonzero len
 * An empty block succeeds.
 */
QEL_RESULT QELAPI qelBlockSortDecode(void *buf, uint32_t len, const QEL_BLOCKSORT_INFO *info);

QELKIT_EXTERN_C_END

#endif /* QELKIT_QELCOMPRESS_H */
