// The motion rule: the car steps 3 pixels a frame and turns once its anchor has
// left the range 0 to 400; each key code turns it too.
#include "motion.h"

int p;

void mover(int &x, int &d)
{
    p = 1 - p;
    x = x + d;
    if (x < 0 || x > 400)
        d = -d;
}

bool tecla(char c, int &d)
{
    if (c == 27)
        return false;
    d = -d;
    return true;
}
