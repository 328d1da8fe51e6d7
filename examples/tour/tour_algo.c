/* The sorting section of the tour: the sorts under one comparison, the
   selection and its reversed rank order, and a counting sort. */
#include <stdio.h>
#include <string.h>

#include "tour.h"

typedef struct Planet {
    int32_t moons;
    char name[12];
} Planet;

/* Positive when a belongs after b: ascending by the number of moons. */
static int32_t QELCALLBACK byMoons(const void *a, const void *b) {
    const Planet *x = (const Planet *)a, *y = (const Planet *)b;
    return (x->moons > y->moons) - (x->moons < y->moons);
}

static void printPlanets(const char *title, const Planet *p, uint32_t n) {
    uint32_t i;
    printf("%-12s", title);
    for (i = 0; i < n; ++i) printf(" %s(%d)", p[i].name, (int)p[i].moons);
    printf("\n");
}

int tour_algo(const char *workDir) {
    static const Planet planets[] = {{1, "Earth"},  {95, "Jupiter"}, {0, "Mercury"}, {2, "Mars"},
                                     {146, "Saturn"}, {0, "Venus"},  {28, "Uranus"}, {16, "Neptune"}};
    const uint32_t n = sizeof planets / sizeof planets[0];
    Planet work[8], pick;
    int32_t scores[10] = {7, -3, 12, 7, 0, -3, 5, 12, 1, 7}, ranked[10];
    uint32_t i;
    int failures = 0;
    (void)workDir;

    tour_heading("Sorting and selection");

    memcpy(work, planets, sizeof planets);
    qelShellSort(work, n, sizeof(Planet), byMoons);
    printPlanets("Shell sort:", work, n);
    memcpy(work, planets, sizeof planets);
    qelQuickSort(work, n, sizeof(Planet), byMoons);
    printPlanets("quicksort:", work, n);
    for (i = 1; i < n; ++i) failures += work[i - 1].moons > work[i].moons;

    /* The selection ranks from the end an ascending sort puts last: with this
       comparison rank 0, qelSelectMin, is the planet with the most moons. */
    qelSelectMin(&pick, planets, n, sizeof(Planet), byMoons);
    printf("qelSelectMin with an ascending comparison: %s (most moons)\n", pick.name);
    failures += strcmp(pick.name, "Saturn") != 0;
    qelSelectMax(&pick, planets, n, sizeof(Planet), byMoons);
    printf("qelSelectMax with an ascending comparison: %d moons (fewest)\n", (int)pick.moons);
    qelSelect(&pick, planets, n, 2, sizeof(Planet), byMoons);
    printf("rank 2 (third most moons): %s\n", pick.name);

    /* Integers in a known range: counted, not compared. */
    if (qelDistCountSortInt(10, scores, ranked, -3, 12) != eqelSucceeded) return 1;
    printf("counting sort of 10 scores in [-3, 12]:");
    for (i = 0; i < 10; ++i) printf(" %d", (int)ranked[i]);
    printf("\n");
    scores[0] = 40;
    printf("a score of 40 is outside [-3, 12]: result %d (eqelOutOfRange)\n",
           (int)qelDistCountSortInt(10, scores, ranked, -3, 12));
    return failures != 0;
}
