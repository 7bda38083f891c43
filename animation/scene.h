// The three image blocks and the two layers of every frame.
#pragma once

extern void *img;
extern void *car;
extern void *carM;
extern unsigned int size;

// The background over the whole page.
void fondo();

// The car with its left edge at x - 80 and its top edge at y.
void carro(int x, int y);
