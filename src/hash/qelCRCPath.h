// The CRC engine's load with a chosen path. qelCRCLoadBlock takes the
// automatic choice; the tests force each path to compare them.
#pragma once

#include <qelkit/qelhash.h>

namespace qelkit::crc {

enum class Path {
    Automatic,  // folding where it applies and the input is long enough, else the table
    Table,      // the table, one byte at a time
    Fold,       // folding wherever it applies, even where deriving its multipliers costs more
};

// True when folding can carry this record's register on this processor.
bool foldApplies(const QEL_CRC* crc);

void load(QEL_CRC* crc, const uint8_t* begin, const uint8_t* end, Path path);

}  // namespace qelkit::crc
