#define _GNU_SOURCE  /* O_TMPFILE */
/* Fault injection for the program tests: linked with -Wl,--wrap=open (and
   open64 and openat), this makes opening any file whose name, as the program
   gives it, is listed in FAIL_OPEN_NAMES (names separated by '/' would clash
   with paths, so by ':') fail with EACCES, as a file the user may not read
   does; root, who may read everything, sees the denial too. */
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

int __real_open(const char *path, int flags, ...);
int __real_open64(const char *path, int flags, ...);
int __real_openat(int dir, const char *path, int flags, ...);

static int denied(const char *path)
{
    const char *names = getenv("FAIL_OPEN_NAMES");
    const size_t length = strlen(path);
    while (names && *names) {
        const char *end = strchr(names, ':');
        const size_t n = end ? (size_t)(end - names) : strlen(names);
        if (n == length && strncmp(names, path, n) == 0)
            return 1;
        names = end ? end + 1 : NULL;
    }
    return 0;
}

/* The mode is there only when the flags create a file. */
static mode_t mode_of(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

/* Reads the optional mode argument after `flags` into `mode`. */
#define READ_MODE(flags, mode)          \
    do {                                \
        va_list args;                   \
        va_start(args, flags);          \
        mode = mode_of(flags, args);    \
        va_end(args);                   \
    } while (0)

/* Zero, with errno EACCES, for a denied name. */
static int allowed(const char *path)
{
    if (!denied(path))
        return 1;
    errno = EACCES;
    return 0;
}

int __wrap_open(const char *path, int flags, ...)
{
    mode_t mode;
    READ_MODE(flags, mode);
    return allowed(path) ? __real_open(path, flags, mode) : -1;
}

int __wrap_open64(const char *path, int flags, ...)
{
    mode_t mode;
    READ_MODE(flags, mode);
    return allowed(path) ? __real_open64(path, flags, mode) : -1;
}

int __wrap_openat(int dir, const char *path, int flags, ...)
{
    mode_t mode;
    READ_MODE(flags, mode);
    return allowed(path) ? __real_openat(dir, path, flags, mode) : -1;
}
