/* Fault injection for the real-window tests, linked with
   -Wl,--wrap=xcb_shm_query_version_reply -Wl,--wrap=shmget -Wl,--wrap=shmat;
   only the kit's own calls are wrapped, not those of the libraries it loads.
   - SHM_MINOR_VERSION=n makes the X server's MIT-SHM answer version 1.n: with
     n below 2 the server looks like one that takes no file descriptors, and
     the kit shares its pages as SysV segments.
   - RAISE_AFTER=call:signal (call shmget or shmat, signal a number) sends the
     process that signal as soon as the kit's first such call has returned, as
     a Ctrl-C or a kill landing at that moment would. */
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>

xcb_shm_query_version_reply_t *__real_xcb_shm_query_version_reply(xcb_connection_t *c,
                                                                  xcb_shm_query_version_cookie_t cookie,
                                                                  xcb_generic_error_t **e);
int __real_shmget(key_t key, size_t size, int flags);
void *__real_shmat(int id, const void *at, int flags);

xcb_shm_query_version_reply_t *__wrap_xcb_shm_query_version_reply(xcb_connection_t *c,
                                                                  xcb_shm_query_version_cookie_t cookie,
                                                                  xcb_generic_error_t **e)
{
    xcb_shm_query_version_reply_t *reply = __real_xcb_shm_query_version_reply(c, cookie, e);
    const char *minor = getenv("SHM_MINOR_VERSION");
    if (reply != NULL && minor != NULL && *minor != '\0')
        reply->minor_version = (uint16_t)atoi(minor);
    return reply;
}

/* Sends the signal RAISE_AFTER names for `call`, the first time only. */
static void raise_after(const char *call)
{
    static int raised = 0;
    const char *setting = getenv("RAISE_AFTER");
    const size_t length = strlen(call);
    if (raised || setting == NULL || strncmp(setting, call, length) != 0 || setting[length] != ':')
        return;
    raised = 1;
    kill(getpid(), atoi(setting + length + 1));
}

int __wrap_shmget(key_t key, size_t size, int flags)
{
    const int id = __real_shmget(key, size, flags);
    raise_after("shmget");
    return id;
}

void *__wrap_shmat(int id, const void *at, int flags)
{
    void *address = __real_shmat(id, at, flags);
    raise_after("shmat");
    return address;
}
