// The animation's default pictures, as the generator writes them into the
// build's pictures/ folder and as the tests make them in other writers' files:
// the background (400 × 400: sky, hills, a road under the car, a meadow), the
// car (159 × 54, black around the car) and its mask (black where the car is,
// white elsewhere).
#pragma once

#include <vector>

#include "picture_write.h"

namespace pictures {

Image default_background();
Image default_car();
Image default_mask();

// The three files as the generator writes them: PGS_img01.jpg (a JPEG of
// quality 92), carro.bmp (24 bits) and carroM.bmp (1 bit).
std::vector<PictureFile> default_picture_files();

}  // namespace pictures
