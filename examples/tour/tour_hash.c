/* The hash section of the tour. */
#include "tour.h"

int tour_hash(const char *workDir) {
    (void)workDir;
    return 0;
}
