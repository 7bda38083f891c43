// <conio.h> after graphics.h. Systems without <conio.h> take the keys
// through graphics.h alone.
#include "graphics.h"
#if __has_include(<conio.h>)
#include <conio.h>
#endif

#include "conio_keys.h"

KeysSeen keys_with_conio_last() {
    return TAKE_KEYS();
}
