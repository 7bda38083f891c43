/* Fault injection for the program tests: linked with -Wl,--wrap=malloc, this
   makes mallocs of exactly FAIL_MALLOC_SIZE bytes, made by the program's own
   code or the kit's, fail as an exhausted machine would: every one of them,
   or with FAIL_MALLOC_NTH=n only the n-th (counted from 1). */
#include <stdlib.h>

void *__real_malloc(size_t size);

void *__wrap_malloc(size_t size)
{
    static long fail_size = -2, fail_nth = 0, seen = 0;
    if (fail_size == -2) {
        const char *setting = getenv("FAIL_MALLOC_SIZE");
        const char *nth = getenv("FAIL_MALLOC_NTH");
        fail_size = setting ? atol(setting) : -1;
        fail_nth = nth ? atol(nth) : 0;
    }
    if (fail_size >= 0 && size == (size_t)fail_size && (fail_nth <= 0 || ++seen == fail_nth))
        return NULL;
    return __real_malloc(size);
}
