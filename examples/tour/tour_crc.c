/* The CRC section of the tour. */
#include "tour.h"

int tour_crc(const char *workDir) {
    (void)workDir;
    return 0;
}
