// A car drives back and forth over a background picture. Each frame is drawn on
// one of two pages while the other is shown. Esc ends it; any other key turns
// the car round.
#include <cstdlib>

#include "graphics.h"
#include "motion.h"
#include "scene.h"

int main()
{
    initwindow(400, 400, "Windows Graphics", 0, 0, false, true);

    // The pictures are staged on pages 1 and 2 while page 0 is shown, black.
    setactivepage(1);
    readimagefile("PGS_img01.jpg", 0, 0, 400, 400);
    size = imagesize(0, 0, 400, 400);
    img = malloc(size);
    getimage(0, 0, 400, 400, img);

    setactivepage(2);
    readimagefile("carro.bmp", 0, 0, 158, 53);
    size = imagesize(0, 0, 158, 53);
    car = malloc(size);
    getimage(0, 0, 158, 53, car);

    readimagefile("carroM.bmp", 0, 0, 158, 53);
    size = imagesize(0, 0, 158, 53);
    carM = malloc(size);
    getimage(0, 0, 158, 53, carM);

    int x = 0;
    int d = 3;
    char c;
    while (true) {
        setvisualpage(1 - p);
        setactivepage(p);
        cleardevice();
        fondo();
        carro(x, 200);
        delay(10);
        swapbuffers();

        mover(x, d);
        if (kbhit()) {
            c = getch();
            if (!tecla(c, d))
                return 0;
        }
    }
}
