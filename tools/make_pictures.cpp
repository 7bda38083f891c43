// Draws the animation's default pictures into a folder: the background
// PGS_img01.jpg (400 × 400), the car carro.bmp (159 × 54, black around the car)
// and its mask carroM.bmp (1 bit, black where the car is, white elsewhere).
//
//   make_pictures FOLDER
#include <cstdio>
#include <string>

#include "default_pictures.h"
#include "picture_write.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    for (const pictures::PictureFile& file : pictures::default_picture_files())
        ok = ok && pictures::write_file(folder + "/" + file.name, file.bytes);
    if (!ok) {
        std::fprintf(stderr, "make_pictures: cannot write the pictures into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
