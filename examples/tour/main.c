/* qelkit_c tour: run it with a directory it may write into (default: ".").
   It prints what each family of the library does with a small example. */
#include <stdio.h>
#include <string.h>

#include "tour.h"

void tour_heading(const char *title) { printf("\n== %s\n", title); }

const char *tour_path(const char *workDir, const char *name) {
    static char path[1024];
    path[0] = '\0';
    qel_strcat_amap2(path, sizeof path, workDir);
    qel_strcat_amap2(path, sizeof path, "/");
    qel_strcat_amap2(path, sizeof path, name);
    return path;
}

int main(int argc, char **argv) {
    const char *workDir = argc > 1 ? argv[1] : ".";
    int failures = 0;
    printf("qelkit_c tour (%s)\n", qelIsOSNT() ? "NT family" : "9x family");
    failures += tour_core(workDir);
    failures += tour_io(workDir);
    failures += tour_hash(workDir);
    failures += tour_crc(workDir);
    failures += tour_containers(workDir);
    failures += tour_paths(workDir);
    failures += tour_block_ciphers(workDir);
    failures += tour_compress(workDir);
    failures += tour_algo(workDir);
    failures += tour_tasks(workDir);
    failures += tour_regex(workDir);
    failures += tour_dcf(workDir);
    printf("\n%s\n", failures ? "tour: some steps FAILED" : "tour: all steps succeeded");
    return failures != 0;
}
