/* The io section of the tour. */
#include "tour.h"

int tour_io(const char *workDir) {
    (void)workDir;
    return 0;
}
