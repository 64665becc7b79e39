/*
 * Small C declarations of several kinds, with a conditional block that chooses between two
 * functions by platform.
 */
#include <stdio.h>
#define LIMIT 10
enum color { red, green, blue };
struct point {
    int x;
    int y;
};
typedef struct point point_t;
static int counter;
#if defined(WIN32)
int win_only(void)
{
    return 1;
}
#else
int other_only(void)
{
    return 2;
}
#endif
#endif
int _helper(int a)
{
#define INNER 3
    return a + INNER;
}
/* Each pass adds i times 21, so with LIMIT at 10 the result is 45 * 21 = 945. */
int zeta(void)
{
    int i;
    int total = 0;
    for (i = 0; i < LIMIT; i++) {
        total += i;
        total += i * 2;
        total += i * 3;
        total += i * 4;
        total += i * 5;
        total += i * 6;
    }
    return total;
}
int alpha(void) { return 0; }
