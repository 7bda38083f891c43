// The motion rule on its own: positions frame by frame, the turns at 402 and
// -3, keys turning the car round, Esc stopping, the pages alternating.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "motion.h"

namespace {

// Runs the end-of-frame update from (x, d) for as many frames as `keys` has
// entries; keys[f] is the code read at the end of frame f, or 0 for none.
// Answers the anchor drawn in each frame.
std::vector<int> drive(int x, int d, const std::vector<char>& keys) {
    std::vector<int> drawn;
    for (char key : keys) {
        drawn.push_back(x);
        mover(x, d);
        if (key != 0) {
            EXPECT_TRUE(tecla(key, d));
        }
    }
    return drawn;
}

std::vector<char> no_keys(int frames) { return std::vector<char>(std::size_t(frames), 0); }

TEST(Motion, AWholeCycleTurnsAt402AndMinus3AndRepeatsEvery270Frames) {
    const std::vector<int> drawn = drive(0, 3, no_keys(540));
    ASSERT_EQ(drawn.size(), 540u);
    // Out: 0, 3, ..., 402 (frame 134); back: 399, ..., 0, -3 (frame 135 + 134).
    for (int f = 0; f <= 134; ++f) EXPECT_EQ(drawn[std::size_t(f)], 3 * f) << "frame " << f;
    for (int f = 135; f <= 269; ++f) EXPECT_EQ(drawn[std::size_t(f)], 402 - 3 * (f - 134)) << "frame " << f;
    EXPECT_EQ(drawn[134], 402);
    EXPECT_EQ(drawn[269], -3);
    for (int f = 0; f < 270; ++f) EXPECT_EQ(drawn[std::size_t(f + 270)], drawn[std::size_t(f)]) << "frame " << f;
    EXPECT_EQ(std::count(drawn.begin(), drawn.begin() + 270, 402), 1);
    EXPECT_EQ(std::count(drawn.begin(), drawn.begin() + 270, -3), 1);
}

TEST(Motion, TheEdgesThemselvesDoNotTurnTheCar) {
    EXPECT_EQ(drive(397, 3, no_keys(3)), (std::vector<int>{397, 400, 403}));
    EXPECT_EQ(drive(3, -3, no_keys(3)), (std::vector<int>{3, 0, -3}));
}

struct KeyCase {
    const char* name;
    int x, d;
    std::vector<char> keys;
    std::vector<int> drawn;
};
// Test listings name a case by its name, not its bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class MotionKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MotionKeys, DrawsTheExpectedAnchors) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(drive(c.x, c.d, c.keys), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MotionKeys,
    ::testing::Values(
        // Any code but Esc turns the car in mid-range.
        KeyCase{"KeyTurnsTheCar", 100, 3, {0, 'a', 0, 0}, {100, 103, 106, 103}},
        KeyCase{"EnterTurnsTheCarToo", 100, -3, {13, 0, 0}, {100, 97, 100}},
        // Codes that waited together are read one per frame, each turning the car.
        KeyCase{"TwoKeysTurnTwice", 100, 3, {'a', 'b', 0, 0}, {100, 103, 100, 103}},
        // A key in the frame whose step left the range cancels that frame's turn:
        // the car goes one step further out and jitters between 402 and 405.
        KeyCase{"KeyAtTheTurnStartsAJitter", 399, 3, {'a', 0, 0, 0, 0}, {399, 402, 405, 402, 405}},
        // From the innermost pair, a key read in a frame whose turn pointed the
        // car away from the range (the step from 405 to 402) points it back and
        // frees it: 402 is followed by 399.
        KeyCase{"WellTimedKeyFreesTheCar", 399, 3, {'a', 0, 'b', 0, 0}, {399, 402, 405, 402, 399}},
        // Read in the other kind of frame it moves the pair one step further out.
        KeyCase{"IllTimedKeyMovesThePairOut", 399, 3, {'a', 'b', 0, 0, 0, 0}, {399, 402, 405, 408, 405, 408}},
        // The same at the left end: -3 and -6, then free at 0.
        KeyCase{"KeyAtTheLeftTurn", 0, -3, {'a', 0, 'b', 0, 0}, {0, -3, -6, -3, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Motion, EscStopsAndLeavesTheDirectionAlone) {
    int d = 3;
    EXPECT_FALSE(tecla(27, d));
    EXPECT_EQ(d, 3);
    EXPECT_TRUE(tecla(26, d));
    EXPECT_EQ(d, -3);
}

TEST(Motion, PagesAlternateEveryFrame) {
    p = 0;
    int x = 0, d = 3;
    for (int frame = 0; frame < 6; ++frame) {
        EXPECT_EQ(p, frame % 2);
        mover(x, d);
    }
}

}  // namespace
