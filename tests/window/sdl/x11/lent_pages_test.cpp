// The pages lent to the X server: each reclaim answers the read to wait for,
// once, and only for the page it was lent; and a page is whole in its memory
// before the server is asked to read it.
#include "window/sdl/x11/lent_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using graphics::raster::Page;
using graphics::raster::Pixel;

constexpr int A = 0, B = 1;

// The rule of pages the window system may still be reading: each reclaim
// answers the read to wait for, once.
struct LendCase {
    const char* name;
    struct Step {
        bool lend;  // or reclaim
        int page;
        std::uint64_t read;                   // of a lend
        std::optional<std::uint64_t> answer;  // of a reclaim
    };
    std::vector<Step> steps;
};
void PrintTo(const LendCase& c, std::ostream* out) { *out << c.name; }
LendCase::Step lend(int page, std::uint64_t read) { return {true, page, read, std::nullopt}; }
LendCase::Step reclaim(int page, std::optional<std::uint64_t> answer) { return {false, page, 0, answer}; }

class LentPages : public ::testing::TestWithParam<LendCase> {};

TEST_P(LentPages, AreReclaimedAfterTheLastReadOfThem) {
    std::vector<Page> pages;
    pages.reserve(2);
    for (int i = 0; i < 2; ++i) pages.emplace_back(8, 6);
    graphics::LentPages lent;
    int n = 0;
    for (const auto& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        const Page& page = pages[std::size_t(step.page)];
        if (step.lend) lent.lend(page, [&step] { return step.read; });
        else EXPECT_EQ(lent.reclaim(page), step.answer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LentPages,
    ::testing::Values(LendCase{"APageNeverLentHasNoReadToWaitFor", {reclaim(A, std::nullopt)}},
                      LendCase{"OneReclaimWaitsForTheRead", {lend(A, 7), reclaim(A, 7), reclaim(A, std::nullopt)}},
                      LendCase{"TheLastReadIsTheOneToWaitFor", {lend(A, 7), lend(A, 9), reclaim(A, 9)}},
                      LendCase{"EachPageOnItsOwn",
                               {lend(A, 7), reclaim(B, std::nullopt), lend(B, 3), reclaim(A, 7), reclaim(B, 3),
                                reclaim(A, std::nullopt)}},
                      LendCase{"LentAgainAfterAReclaim", {lend(A, 7), reclaim(A, 7), lend(A, 8), reclaim(A, 8)}}),
    [](const auto& info) { return std::string(info.param.name); });

// Memory of the window system's, which it reads directly.
class SharedMemory final : public graphics::raster::PageMemory {
public:
    explicit SharedMemory(std::size_t pixels)
        : pixels_(static_cast<Pixel*>(::operator new(pixels * sizeof(Pixel), std::align_val_t{64}))), count_(pixels) {
        for (std::size_t i = 0; i < count_; ++i) pixels_[i] = 0;
    }
    ~SharedMemory() override { ::operator delete(pixels_, std::align_val_t{64}); }
    Pixel* pixels() override { return pixels_; }
    // Whether every pixel in the memory itself is `colour`.
    bool all(Pixel colour) const {
        for (std::size_t i = 0; i < count_; ++i)
            if (pixels_[i] != colour) return false;
        return true;
    }

private:
    Pixel* pixels_;
    std::size_t count_;
};

TEST(LentPage, HoldsAPendingFillInItsMemoryBeforeTheWindowSystemIsAskedToReadIt) {
    auto memory = std::make_unique<SharedMemory>(std::size_t(8) * 6);
    const SharedMemory& seen = *memory;
    Page page(8, 6, std::move(memory));
    page.fill(0xFF0000);
    ASSERT_TRUE(seen.all(0)) << "the fill was written at once: the case this test is about does not arise";
    graphics::LentPages lent;
    bool asked = false;
    lent.lend(page, [&] {
        asked = true;
        EXPECT_TRUE(seen.all(0xFF0000)) << "the window system would read the page before its fill";
        return std::uint64_t(1);
    });
    EXPECT_TRUE(asked);
}

}  // namespace
