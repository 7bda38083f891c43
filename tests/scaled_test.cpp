// The scaled show: the show's size at a scale; at a whole factor each page
// pixel an exact square, at a fractional one a filter that keeps flat colour
// flat and stays between neighbouring pixels; an area scaled alone giving
// the show's pixels that a whole page scaled gives; and the show's pixels
// equal to the whole shown page scaled after any sequence of drawings,
// prepares, shows and repaints.
#include "scaled.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using graphics::raster::Page;
using graphics::raster::Pixel;
using graphics::scaled::Area;
using graphics::scaled::Scale;
using graphics::scaled::ScaledShow;
using graphics::scaled::Scaler;

// A page of random pixels, drawn in small runs of one colour so that an area
// holds both edges and flat parts.
void scribble(Page& page, std::mt19937& random, const Area& area) {
    for (int y = int(area.y); y < int(area.y + area.height); ++y) {
        Pixel* row = page.row_for_write(y);
        for (int x = int(area.x); x < int(area.x + area.width); ++x)
            row[x] = random() % 3 == 0 ? Pixel(random() & 0xFFFFFF) : x > area.x ? row[x - 1] : 0;
    }
    page.mark_changed({int(area.x), int(area.y), int(area.x + area.width - 1), int(area.y + area.height - 1)});
}

// The page scaled whole into a show of its own.
std::vector<Pixel> scaled_whole(const Page& page, int show_width, int show_height) {
    std::vector<Pixel> show(std::size_t(show_width) * std::size_t(show_height));
    const Scaler scaler(page.width(), page.height(), show_width, show_height);
    scaler.scale(page, {0, 0, page.width(), page.height()}, show.data(), std::size_t(show_width) * sizeof(Pixel));
    return show;
}

std::vector<Pixel> pixels_of(const Page& page) {
    std::vector<Pixel> pixels;
    for (int y = 0; y < page.height(); ++y) pixels.insert(pixels.end(), page.row(y), page.row(y) + page.width());
    return pixels;
}

TEST(ShowSize, IsThePagesAtTheScaleUnlessThatLeavesItsSizeOrIsTooLarge) {
    struct Case {
        Scale scale;
        std::optional<std::pair<int, int>> size;  // for a page of 400 x 300
    };
    const Case cases[] = {
        {{2, 1}, std::pair(800, 600)},  {{3, 1}, std::pair(1200, 900)}, {{144, 96}, std::pair(600, 450)},
        {{120, 96}, std::pair(500, 375)}, {{125, 100}, std::pair(500, 375)}, {{1, 1}, std::nullopt},
        {{96, 96}, std::nullopt},        {{101, 100}, std::pair(404, 303)}, {{1, 2}, std::nullopt},
        {{21, 1}, std::nullopt},          {{0, 1}, std::nullopt},           {{1, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale.numerator) + "/" + std::to_string(c.scale.denominator));
        const auto size = graphics::scaled::show_size(400, 300, c.scale, 8192);
        ASSERT_EQ(size.has_value(), c.size.has_value());
        if (size) {
            EXPECT_EQ(std::pair(size->width, size->height), *c.size);
        }
    }
}

TEST(Scaler, AtAWholeFactorEachPagePixelIsAnExactSquare) {
    std::mt19937 random(7);
    for (const int k : {2, 3, 5}) {
        SCOPED_TRACE("factor " + std::to_string(k));
        Page page(37, 23);
        scribble(page, random, {0, 0, 37, 23});
        const auto show = scaled_whole(page, 37 * k, 23 * k);
        ASSERT_TRUE(Scaler(37, 23, 37 * k, 23 * k).whole());
        for (int y = 0; y < 23 * k; ++y)
            for (int x = 0; x < 37 * k; ++x)
                ASSERT_EQ(show[std::size_t(y) * std::size_t(37 * k) + std::size_t(x)], page.row(y / k)[x / k])
                    << "show pixel " << x << ", " << y;
    }
}

// A fractional factor filters: a flat page stays flat, white all bits set
// and black all clear, and each show pixel's channels lie between those of
// the page pixels around it.
TEST(Scaler, AtAFractionalFactorTheFilterKeepsFlatColourAndStaysBetweenNeighbours) {
    for (const Pixel colour : {Pixel(0xFFFFFF), Pixel(0), Pixel(0x12AB7F)}) {
        Page page(40, 30);
        page.fill(colour);
        const auto show = scaled_whole(page, 60, 45);
        EXPECT_TRUE(std::all_of(show.begin(), show.end(), [&](Pixel p) { return p == colour; })) << std::hex << colour;
    }
    std::mt19937 random(11);
    Page page(40, 30);
    scribble(page, random, {0, 0, 40, 30});
    for (const auto& [w, h] : {std::pair(50, 37), std::pair(60, 45), std::pair(70, 52)}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        ASSERT_FALSE(Scaler(40, 30, w, h).whole());
        const auto show = scaled_whole(page, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The page pixels within one of the show pixel's centre.
                const double px = (x + 0.5) * 40 / w - 0.5, py = (y + 0.5) * 30 / h - 0.5;
                for (int shift : {0, 8, 16}) {
                    int lo = 255, hi = 0;
                    for (int j = std::max(0, int(py)); j <= std::min(29, int(py) + 1); ++j)
                        for (int i = std::max(0, int(px)); i <= std::min(39, int(px) + 1); ++i) {
                            const int c = int(page.row(j)[i] >> shift & 0xFF);
                            lo = std::min(lo, c), hi = std::max(hi, c);
                        }
                    const int c = int(show[std::size_t(y) * std::size_t(w) + std::size_t(x)] >> shift & 0xFF);
                    ASSERT_TRUE(c >= lo && c <= hi) << "show pixel " << x << ", " << y << " channel " << c
                                                    << " outside " << lo << " to " << hi;
                }
            }
    }
}

// Scaling an area of a changed page into a show of the page before the
// change gives the show of the changed page scaled whole: the area the
// scaler writes holds every show pixel that depends on the area.
TEST(Scaler, AnAreaScaledAloneGivesWhatTheWholePageScaledGives) {
    std::mt19937 random(3);
    for (const auto& [w, h] : {std::pair(78, 46), std::pair(117, 69), std::pair(49, 29), std::pair(58, 34)}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        Page page(39, 23);
        scribble(page, random, {0, 0, 39, 23});
        std::vector<Pixel> show = scaled_whole(page, w, h);
        const Scaler scaler(39, 23, w, h);
        for (int i = 0; i < 40; ++i) {
            const int x = int(random() % 39), y = int(random() % 23);
            const Area area{x, y, 1 + int(random() % std::uint32_t(39 - x)), 1 + int(random() % std::uint32_t(23 - y))};
            scribble(page, random, area);
            const Area written = scaler.scale(page, area, show.data(), std::size_t(w) * sizeof(Pixel));
            EXPECT_EQ(written, scaler.show_area(area));
            ASSERT_EQ(show, scaled_whole(page, w, h)) << "after area " << area.x << ", " << area.y << ", "
                                                      << area.width << " x " << area.height;
        }
    }
}

// What the kit and a window do with a scaled show, in a random order: draw on
// one of two pages, prepare one, show one, repaint the shown one. After each
// show and repaint the screen holds the shown page scaled whole, whether the
// window puts the area that present answers (the Win32 window) or the
// show's damage (the SDL window's presenters).
TEST(ScaledShow, HoldsTheShownPageScaledAfterAnyOrderOfPreparesShowsAndRepaints) {
    struct Case {
        int w, h;
        bool by_damage;
    };
    for (const Case c : {Case{64, 48, false}, Case{48, 36, false}, Case{64, 48, true}, Case{48, 36, true}}) {
        // Plain names, which the lambda below may take (clang 14 lets a
        // lambda take no structured binding).
        const int w = c.w, h = c.h;
        const bool by_damage = c.by_damage;
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + (by_damage ? ", the damage put" : ""));
        std::mt19937 random(5);
        Page pages[2] = {Page(32, 24), Page(32, 24)};
        Page show(w, h);
        ScaledShow scaled(32, 24, show);
        std::vector<Pixel> screen(std::size_t(w) * std::size_t(h));  // what the window put so far
        const auto put = [&](const Area& answered) {
            const Area area = by_damage ? graphics::screen::area_of(show.damage()) : answered;
            show.clear_damage();
            for (int y = int(area.y); y < int(area.y + area.height); ++y)
                for (int x = int(area.x); x < int(area.x + area.width); ++x)
                    screen[std::size_t(y) * std::size_t(w) + std::size_t(x)] = show.row(y)[x];
        };
        put(scaled.repaint(pages[0]));
        int shown = 0;
        for (int step = 0; step < 400; ++step) {
            Page& page = pages[random() % 2];
            switch (random() % 4) {
                case 0: {
                    const int x = int(random() % 32), y = int(random() % 24);
                    scribble(page, random, {x, y, 1 + int(random() % std::uint32_t(32 - x)), 1 + int(random() % std::uint32_t(std::min(4, 24 - y)))});
                    break;
                }
                case 1:
                    scaled.prepare(page);
                    break;
                case 2:
                    put(scaled.present(page));
                    page.clear_damage();
                    shown = &page == &pages[0] ? 0 : 1;
                    ASSERT_EQ(screen, scaled_whole(pages[shown], w, h)) << "after the show of step " << step;
                    break;
                default:
                    put(scaled.repaint(pages[shown]));
                    ASSERT_EQ(pixels_of(show), scaled_whole(pages[shown], w, h)) << "after the repaint of step " << step;
                    ASSERT_EQ(screen, pixels_of(show));
                    break;
            }
        }
    }
}

}  // namespace
