// What a program sees of the keys through kbhit and getch when it includes
// Windows' <conio.h> too, before graphics.h (conio_first.cpp) or after it
// (conio_last.cpp): each file takes the same keys the same way.
#pragma once

struct KeysSeen {
    int waiting;  // kbhit() before the first getch()
    int first;    // getch()
    int second;   // getch()
    int after;    // kbhit() once both are taken
};

KeysSeen keys_with_conio_first();
KeysSeen keys_with_conio_last();

// The calls both files make, in their own include order.
#define TAKE_KEYS() KeysSeen{kbhit(), getch(), getch(), kbhit()}
