// The background and the masked car, drawn from the blocks captured at start-up.
#include "scene.h"

#include "graphics.h"

void *img;
void *car;
void *carM;
unsigned int size;

void fondo()
{
    putimage(0, 0, img, COPY_PUT);
}

// The car takes two passes: AND with the mask cuts a car-shaped hole (the mask
// is black inside the car, white outside), then OR drops the car, black outside
// its outline, into the hole.
void carro(int x, int y)
{
    putimage(x - 80, y, carM, AND_PUT);
    putimage(x - 80, y, car, OR_PUT);
}
