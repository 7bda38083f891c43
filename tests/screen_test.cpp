// The bookkeeping of a window's screen: what a show puts given the page's
// damage and what the screen may differ from, what a prepare narrows that
// down to, a full repaint after an expose or a resize; the parts of a larger
// window outside the page; and the pixels that differ between a page and a
// screen.
#include "screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace graphics::raster {
// Failure messages name an area by its corner and size.
void PrintTo(const Area& a, std::ostream* out) {
    *out << "{" << a.x << ", " << a.y << ", " << a.width << " x " << a.height << "}";
}
}  // namespace graphics::raster

namespace {

using graphics::raster::Page;
using graphics::raster::Pixel;
using graphics::screen::Area;
using graphics::screen::Book;

constexpr int kWidth = 8;
constexpr int kHeight = 6;
constexpr Area kWhole{0, 0, kWidth, kHeight};
constexpr Pixel kRed = 0xFF0000;

// What happens to pages A, B and C (0, 1, 2), in order, as the kit and a
// presenter do it: a drawing fills an area and marks it changed; a show puts
// what the book says and clears the page's damage, as the kit does after each
// show; a repaint forgets and puts the whole page; a forget alone is a
// repaint that could not be done.
struct Step {
    enum What { Draw, Prepare, Show, Forget, Repaint } what;
    int page;
    Area area{};
};
Step draw(int page, Area area) { return {Step::Draw, page, area}; }
Step prepare(int page) { return {Step::Prepare, page}; }
Step show(int page) { return {Step::Show, page}; }
Step forget() { return {Step::Forget, 0}; }
Step repaint(int page) { return {Step::Repaint, page}; }
constexpr int A = 0, B = 1, C = 2;

struct ShowCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<Area> puts;  // what each show puts, in order
    int window_width = kWidth;
    int window_height = kHeight;
};
void PrintTo(const ShowCase& c, std::ostream* out) { *out << c.name; }

class BookShows : public ::testing::TestWithParam<ShowCase> {};

TEST_P(BookShows, PutWhatMayDifferFromTheScreen) {
    const ShowCase& c = GetParam();
    std::vector<Page> pages;
    pages.reserve(3);  // the book knows pages by their address
    for (int i = 0; i < 3; ++i) pages.emplace_back(kWidth, kHeight);
    Book book(c.window_width, c.window_height);
    std::vector<Area> puts;
    for (const Step& step : c.steps) {
        Page& page = pages[std::size_t(step.page)];
        switch (step.what) {
            case Step::Draw:
                for (int y = step.area.y; y < step.area.y + step.area.height; ++y)
                    for (int x = step.area.x; x < step.area.x + step.area.width; ++x) page.row_for_write(y)[x] = kRed;
                page.mark_changed(graphics::screen::corners(step.area));
                break;
            case Step::Prepare:
                book.prepare(page);
                break;
            case Step::Show: {
                const Area put = book.to_present(page);
                book.shown(page, put);
                page.clear_damage();
                puts.push_back(put);
                break;
            }
            case Step::Forget:  // and the repaint failed
                book.forget();
                break;
            case Step::Repaint:
                book.forget();
                book.shown(page, {});
                break;
        }
    }
    EXPECT_EQ(puts, c.puts);
}

constexpr Area r1{1, 1, 2, 2};
constexpr Area r2{5, 3, 1, 2};
constexpr Area r3{0, 5, 1, 1};

INSTANTIATE_TEST_SUITE_P(
    Table, BookShows,
    ::testing::Values(
        ShowCase{"APageNeverOnScreenIsPutWhole", {show(A)}, {kWhole}},
        ShowCase{"APageShownAgainUnchangedPutsNothing", {show(A), show(A)}, {kWhole, {}}},
        ShowCase{"ItsDamageSinceItWasLastShown", {show(A), draw(A, r1), show(A)}, {kWhole, r1}},
        ShowCase{"ItsDamagesUnite", {show(A), draw(A, r1), draw(A, r2), show(A)}, {kWhole, {1, 1, 5, 4}}},
        // Without a prepare nothing is known of another page's pixels.
        ShowCase{"AnotherPageNeverShownIsPutWhole", {show(A), show(B)}, {kWhole, kWhole}},
        ShowCase{"APrepareFindsThePixelsThatDiffer", {show(A), draw(B, r1), prepare(B), show(B)}, {kWhole, r1}},
        ShowCase{"APrepareOfAPageAlikeFindsNothing", {show(A), prepare(B), show(B)}, {kWhole, {}}},
        ShowCase{"APageIsPutBackWhereAnotherChangedTheScreen",
                 {show(A), draw(B, r1), prepare(B), show(B), show(A)},
                 {kWhole, r1, r1}},
        ShowCase{"WhatOthersPutUnitesWithItsDamage",
                 {show(A), draw(B, r1), prepare(B), show(B), draw(B, r2), show(B), draw(A, r3), show(A)},
                 {kWhole, r1, r2, {0, 1, 6, 5}}},
        ShowCase{"APreparedPageChangedSinceIsPutAsStale",
                 {show(A), draw(B, r1), prepare(B), draw(B, r2), show(B)},
                 {kWhole, kWhole}},
        // A show of another page puts its own part; the prepare is gone.
        ShowCase{"APrepareServesOnlyThePagePrepared",
                 {show(A), draw(B, r1), prepare(B), draw(A, r2), show(A), show(B)},
                 {kWhole, r2, kWhole}},
        // The shown page changed since it went on screen: the screen does
        // not hold its pixels.
        ShowCase{"APrepareComparesOnlyWithAScreenHoldingTheShownPageAsItIs",
                 {show(A), draw(A, r1), draw(B, r2), prepare(B), show(B)},
                 {kWhole, kWhole}},
        ShowCase{"ThreePagesInTurn",
                 {show(A), draw(B, r1), prepare(B), show(B), draw(C, r2), prepare(C), show(C), show(A), show(B)},
                 {kWhole, r1, {1, 1, 5, 4}, {1, 1, 5, 4}, {1, 1, 5, 4}}},
        ShowCase{"ARepaintForgetsWhatOtherPagesShowed",
                 {show(A), draw(B, r1), prepare(B), show(B), repaint(B), show(A)},
                 {kWhole, r1, kWhole}},
        ShowCase{"ARepaintedPageIsPutWhereItChanged", {show(A), repaint(A), draw(A, r1), show(A)}, {kWhole, r1}},
        ShowCase{"APrepareBeforeARepaintIsForgotten",
                 {show(A), draw(B, r1), prepare(B), repaint(A), show(B)},
                 {kWhole, kWhole}},
        ShowCase{"AfterAFailedRepaintEveryPageIsPutWhole",
                 {show(A), draw(B, r1), prepare(B), forget(), show(B), show(B), forget(), show(A)},
                 {kWhole, kWhole, {}, kWhole}},
        ShowCase{"APrepareAfterAFailedRepaintComparesWithNothing",
                 {show(A), forget(), draw(B, r1), prepare(B), show(B)},
                 {kWhole, kWhole}},
        ShowCase{"APrepareAfterARepaintComparesWithTheRepaintedPage",
                 {show(A), repaint(A), draw(B, r1), prepare(B), show(B)},
                 {kWhole, r1}},
        // Only the drawing area is ever put: a window smaller than its pages,
        // and one larger.
        ShowCase{"InsideASmallerWindow",
                 {show(A), draw(A, {6, 4, 2, 2}), show(A), draw(A, {3, 2, 4, 3}), show(A)},
                 {{0, 0, 5, 4}, {}, {3, 2, 2, 2}},
                 5,
                 4},
        ShowCase{"InsideALargerWindow", {show(A), draw(A, {6, 4, 2, 2}), show(A)}, {kWhole, {6, 4, 2, 2}}, 12, 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BookStale, IsMeasuredInAnAreaOfItsOwnSizeWhenAsked) {
    Page a(kWidth, kHeight);
    Book book(kWidth, kHeight);
    EXPECT_EQ(book.stale(a, 3, 20), (Area{0, 0, 3, kHeight}));
    book.shown(a, kWhole);
    a.clear_damage();
    a.mark_changed({2, 2, 6, 4});
    EXPECT_EQ(book.stale(a, 4, 3), (Area{2, 2, 2, 1}));
    EXPECT_EQ(book.stale(a, 1, 1), Area{});
}

struct OutsideCase {
    const char* name;
    int width, height;  // of the window
    Area right, below;
};
void PrintTo(const OutsideCase& c, std::ostream* out) { *out << c.name; }

class Outside : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(Outside, IsRightOfThePageAndBelowIt) {
    const OutsideCase& c = GetParam();
    const Page page(kWidth, kHeight);
    const auto parts = graphics::screen::outside(page, c.width, c.height);
    EXPECT_EQ(parts[0], c.right);
    EXPECT_EQ(parts[1], c.below);
}

INSTANTIATE_TEST_SUITE_P(Table, Outside,
                         ::testing::Values(OutsideCase{"TheSameSize", kWidth, kHeight, {}, {}},
                                           OutsideCase{"Smaller", 3, 2, {}, {}},
                                           OutsideCase{"Wider", 11, kHeight, {8, 0, 3, 6}, {}},
                                           OutsideCase{"Taller", kWidth, 10, {}, {0, 6, 8, 4}},
                                           OutsideCase{"Both", 11, 10, {8, 0, 3, 10}, {0, 6, 8, 4}},
                                           OutsideCase{"WiderAndLower", 11, 4, {8, 0, 3, 4}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pixels of a page set apart from a copy of it, in rows wider than the
// page's; what is found to differ inside an area.
struct DifferCase {
    const char* name;
    std::vector<std::pair<int, int>> differ;  // x, y
    Area within;
    Area found;
};
void PrintTo(const DifferCase& c, std::ostream* out) { *out << c.name; }

constexpr int kRowWidth = 40;  // a cache line is 16 pixels
constexpr int kRows = 3;
constexpr int kPitch = 44;
constexpr Area kRowsWhole{0, 0, kRowWidth, kRows};

class Differing : public ::testing::TestWithParam<DifferCase> {
protected:
    void SetUp() override {
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kRowWidth; ++x) page_.row_for_write(y)[x] = Pixel(y * 1000 + x);
        page_.mark_changed();
        screen_.assign(std::size_t(kPitch) * kRows, 0xDEAD);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kRowWidth; ++x) screen_[std::size_t(y * kPitch + x)] = page_.row(y)[x];
        for (const auto& [x, y] : GetParam().differ) screen_[std::size_t(y * kPitch + x)] = 0x123456;
    }
    Pixel* screen() { return screen_.data(); }
    static constexpr std::size_t pitch() { return kPitch * sizeof(Pixel); }

    Page page_{kRowWidth, kRows};
    std::vector<Pixel> screen_;
};

TEST_P(Differing, IsTheAreaOfEveryPixelThatDiffers) {
    EXPECT_EQ(graphics::screen::differing(screen(), pitch(), page_, GetParam().within), GetParam().found);
}

TEST_P(Differing, CopiedLeavesTheScreenAsThePageInsideTheArea) {
    const DifferCase& c = GetParam();
    EXPECT_EQ(graphics::screen::copy_differing(screen(), pitch(), page_, c.within), c.found);
    const Area inside = graphics::screen::intersect(c.within, kRowsWhole);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kRowWidth; ++x) {
            const bool in = x >= inside.x && x < inside.x + inside.width && y >= inside.y && y < inside.y + inside.height;
            bool differs = false;
            for (const auto& [dx, dy] : c.differ) differs = differs || (dx == x && dy == y);
            const Pixel expected = differs && !in ? Pixel(0x123456) : page_.row(y)[x];
            ASSERT_EQ(screen_[std::size_t(y * kPitch + x)], expected) << "at " << x << ", " << y;
        }
    for (int y = 0; y < kRows; ++y)
        for (int x = kRowWidth; x < kPitch; ++x) ASSERT_EQ(screen_[std::size_t(y * kPitch + x)], Pixel(0xDEAD));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Differing,
    ::testing::Values(DifferCase{"NothingDiffers", {}, kRowsWhole, {}},
                      DifferCase{"TheFirstPixel", {{0, 1}}, kRowsWhole, {0, 1, 1, 1}},
                      DifferCase{"TheLastPixel", {{39, 2}}, kRowsWhole, {39, 2, 1, 1}},
                      DifferCase{"TheLastOfACacheLine", {{15, 0}}, kRowsWhole, {15, 0, 1, 1}},
                      DifferCase{"TheFirstOfACacheLine", {{16, 0}}, kRowsWhole, {16, 0, 1, 1}},
                      DifferCase{"EitherSideOfACacheLine", {{15, 0}, {16, 0}}, kRowsWhole, {15, 0, 2, 1}},
                      DifferCase{"TheEndsOfARow", {{0, 1}, {39, 1}}, kRowsWhole, {0, 1, 40, 1}},
                      DifferCase{"InRowsFarApart", {{31, 0}, {3, 2}}, kRowsWhole, {3, 0, 29, 3}},
                      DifferCase{"OutsideTheAreaIsNotLookedAt", {{2, 0}, {38, 2}}, {4, 0, 30, 2}, {}},
                      DifferCase{"InsideAnAreaStartingMidLine", {{20, 1}, {5, 1}, {2, 1}}, {4, 0, 30, 3},
                                 {5, 1, 16, 1}},
                      DifferCase{"AnEmptyAreaFindsNothing", {{0, 0}}, {0, 0, 0, 3}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
