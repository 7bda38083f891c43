/* Fault injection for the program tests: linked with -Wl,--wrap=malloc, this
   makes every malloc of exactly FAIL_MALLOC_SIZE bytes, made by the program's
   own code or the kit's, fail as an exhausted machine would. */
#include <stdlib.h>

void *__real_malloc(size_t size);

void *__wrap_malloc(size_t size)
{
    static long fail_size = -2;
    if (fail_size == -2) {
        const char *setting = getenv("FAIL_MALLOC_SIZE");
        fail_size = setting ? atol(setting) : -1;
    }
    if (fail_size >= 0 && size == (size_t)fail_size)
        return NULL;
    return __real_malloc(size);
}
