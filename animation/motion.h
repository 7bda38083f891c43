// How the car moves and the pages alternate, frame by frame. No drawing here.
#pragma once

// The page drawn in the current frame: 0 or 1.
extern int p;

// End of a frame: the other page, one step of the car, a turn past either end.
void mover(int &x, int &d);

// A key code read in this frame: false for Esc (27), which stops the program;
// any other code turns the car round.
bool tecla(char c, int &d);
