// The animated GIF writer (tools/picture_write.h) that makes the README's
// picture: read back through giflib, frame by frame, the file must show the
// frames added, with their delays, looping forever.
#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support.h"

namespace {

using pictures::GifAnimation;
using support::Image;
using support::rgb;

// What a viewer shows: the screen after each frame, with the frame's delay.
struct Shown {
    std::vector<Image> screens;
    std::vector<int> delays;
    std::vector<int> disposals;
    bool loops_forever = false;
};

struct Bytes {
    const std::vector<std::uint8_t>* data;
    std::size_t at = 0;
};

int read_bytes(GifFileType* gif, GifByteType* into, int n) {
    auto* in = static_cast<Bytes*>(gif->UserData);
    const std::size_t count = std::min(std::size_t(n), in->data->size() - in->at);
    std::memcpy(into, in->data->data() + in->at, count);
    in->at += count;
    return int(count);
}

Shown play(const std::vector<std::uint8_t>& file) {
    Bytes in{&file};
    int error = 0;
    GifFileType* gif = DGifOpen(&in, read_bytes, &error);
    if (gif == nullptr) throw std::runtime_error("DGifOpen failed");
    if (DGifSlurp(gif) == GIF_ERROR) {
        DGifCloseFile(gif, &error);
        throw std::runtime_error("DGifSlurp failed");
    }
    Shown shown;
    Image screen(gif->SWidth, gif->SHeight);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& frame = gif->SavedImages[i];
        const GifImageDesc& at = frame.ImageDesc;
        const ColorMapObject* colours = at.ColorMap ? at.ColorMap : gif->SColorMap;
        for (int y = 0; y < at.Height; ++y)
            for (int x = 0; x < at.Width; ++x) {
                const GifColorType c = colours->Colors[frame.RasterBits[y * at.Width + x]];
                screen.at(at.Left + x, at.Top + y) = rgb(c.Red, c.Green, c.Blue);
            }
        shown.screens.push_back(screen);
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        shown.delays.push_back(control.DelayTime);
        shown.disposals.push_back(control.DisposalMode);
        for (int e = 0; e + 1 < frame.ExtensionBlockCount; ++e) {
            const ExtensionBlock& name = frame.ExtensionBlocks[e];
            const ExtensionBlock& data = frame.ExtensionBlocks[e + 1];
            if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
                std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
                data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0)
                shown.loops_forever = true;
        }
    }
    DGifCloseFile(gif, &error);
    return shown;
}

// Colour i of 216, six levels a channel from 0 to 255: white and black among
// them, no two alike in giflib's 5 bits a channel.
std::uint32_t level_colour(int i) { return rgb(i % 6 * 51, i / 6 % 6 * 51, i / 36 % 6 * 51); }

// The picture with each pixel of the rectangle (corners included) turned to
// the next of the 216 colours, so that every one of them changes.
Image with_rectangle_changed(Image im, int left, int top, int right, int bottom) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            int i = 0;
            while (level_colour(i) != im.at(x, y)) ++i;
            im.at(x, y) = level_colour((i + 1) % 216);
        }
    return im;
}

// How far the channels of one picture lie from another's: on average, and at most.
struct Error {
    double mean = 0;
    int largest = 0;
};
Error channel_error(const Image& a, const Image& b) {
    Error error;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int e = std::abs(int(a.pixels[i] >> shift & 0xFF) - int(b.pixels[i] >> shift & 0xFF));
            error.mean += e;
            error.largest = std::max(error.largest, e);
        }
    error.mean /= double(a.pixels.size() * 3);
    return error;
}

// Frames of 216 colours, all in the first: each is shown exactly, the later
// ones as the rectangles where they change, and a frame that changes nothing
// lengthens the one before.
TEST(GifAnimation, ShowsEachFrameInTurnLoopingForever) {
    Image first(40, 30);
    for (int i = 0; i < 40 * 30; ++i) first.pixels[std::size_t(i)] = level_colour(i % 216);
    const Image second = with_rectangle_changed(first, 5, 7, 14, 11);
    const Image fourth = with_rectangle_changed(second, 30, 0, 39, 29);
    GifAnimation animation;
    animation.add(first, 2);
    animation.add(second, 3);
    animation.add(second, 4);
    animation.add(fourth, 5);
    const Shown shown = play(animation.encode());

    ASSERT_EQ(shown.screens.size(), 3u);
    EXPECT_TRUE(support::same_pixels(first, shown.screens[0], "gif_animation_first"));
    EXPECT_TRUE(support::same_pixels(second, shown.screens[1], "gif_animation_second"));
    EXPECT_TRUE(support::same_pixels(fourth, shown.screens[2], "gif_animation_fourth"));
    EXPECT_EQ(shown.delays, (std::vector<int>{2, 7, 5}));
    EXPECT_EQ(shown.disposals, (std::vector<int>{DISPOSE_DO_NOT, DISPOSE_DO_NOT, DISPOSE_DO_NOT}));
    EXPECT_TRUE(shown.loops_forever);
}

// Thousands of colours in 256 entries: every pixel near its own colour, also
// in a later frame of colours the first does not hold.
TEST(GifAnimation, ManyColoursStayNearTheirOwn) {
    Image first(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) first.at(x, y) = rgb(x * 4, y * 5, 255 - x * 2);
    Image later = first;
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 50; ++x) later.at(x, y) = rgb(x * 4 + 2, y * 5 + 2, 254 - x * 2);
    GifAnimation animation;
    animation.add(first, 2);
    animation.add(later, 2);
    const Shown shown = play(animation.encode());
    ASSERT_EQ(shown.screens.size(), 2u);
    // giflib's median cut leaves some entries wide: a channel is 4 off on
    // average here, up to 28 along the picture's edges.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "the first frame" : "the later frame");
        const Error error = channel_error(i == 0 ? first : later, shown.screens[std::size_t(i)]);
        EXPECT_LE(error.mean, 6.0);
        EXPECT_LE(error.largest, 32);
    }
}

TEST(GifAnimation, RefusesFramesOfAnotherSizeAndNoFrames) {
    GifAnimation animation;
    EXPECT_THROW(animation.encode(), std::logic_error);
    EXPECT_THROW(animation.add(Image(), 2), std::invalid_argument);
    animation.add(Image(8, 8), 2);
    EXPECT_THROW(animation.add(Image(8, 9), 2), std::invalid_argument);
    EXPECT_EQ(play(animation.encode()).screens.size(), 1u);
}

}  // namespace
