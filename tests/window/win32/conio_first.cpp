// <conio.h> before graphics.h. Systems without <conio.h> take the keys
// through graphics.h alone.
#if __has_include(<conio.h>)
#include <conio.h>
#endif
#include "graphics.h"

#include "conio_keys.h"

KeysSeen keys_with_conio_first() {
    return TAKE_KEYS();
}
