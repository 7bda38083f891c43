// Key codes from SDL keyboard events: one code per key press, whether SDL
// reports the press as a key-down alone or as a key-down followed by text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_sdl_keys.h"

namespace {

using graphics::KeyQueue;
using graphics::SdlKeyReader;

// One event of a batch: a key-down (with modifiers) or a piece of text.
struct Event {
    SDL_Keycode key = SDLK_UNKNOWN;
    Uint16 mod = KMOD_NONE;
    const char* text = nullptr;
};
Event down(SDL_Keycode key, Uint16 mod = KMOD_NONE) { return {key, mod, nullptr}; }
Event text(const char* t) { return {SDLK_UNKNOWN, KMOD_NONE, t}; }

// Feeds the batches of events to a reader, flushing after each batch as the
// window does, and answers the codes in the queue.
std::vector<int> codes(const std::vector<std::vector<Event>>& batches) {
    SdlKeyReader reader;
    KeyQueue keys;
    for (const auto& batch : batches) {
        for (const Event& e : batch) {
            if (e.text) {
                reader.text(e.text, keys);
            } else {
                SDL_Keysym sym{};
                sym.sym = e.key;
                sym.mod = e.mod;
                reader.key_down(sym, keys);
            }
        }
        reader.flush(keys);
    }
    std::vector<int> out;
    while (!keys.empty()) out.push_back(keys.pop());
    return out;
}

struct Case {
    const char* name;
    std::vector<std::vector<Event>> batches;
    std::vector<int> codes;
};
// Test listings name a case by its name, not its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SdlKeys : public ::testing::TestWithParam<Case> {};

TEST_P(SdlKeys, GiveOneCodePerPress) { EXPECT_EQ(codes(GetParam().batches), GetParam().codes); }

INSTANTIATE_TEST_SUITE_P(
    Table, SdlKeys,
    ::testing::Values(
        // A character key comes as key-down and text: the text decides, once.
        Case{"LetterWithText", {{down('a'), text("a")}}, {'a'}},
        Case{"ShiftedLetterTakesTheTypedCharacter", {{down(SDLK_LSHIFT)}, {down('a', KMOD_LSHIFT), text("A")}}, {'A'}},
        // The layout decides: the key SDL calls 'q' types 'a' on another layout.
        Case{"TheLayoutsCharacterWins", {{down('q'), text("a")}}, {'a'}},
        Case{"Latin1Letter", {{down('e'), text("\xC3\xA9")}}, {0xE9}},
        Case{"CharacterBeyondLatin1", {{down('e'), text("\xE2\x82\xAC")}}, {0}},
        Case{"Enter", {{down(SDLK_RETURN)}}, {13}},
        Case{"KeypadEnter", {{down(SDLK_KP_ENTER)}}, {13}},
        Case{"Backspace", {{down(SDLK_BACKSPACE)}}, {8}},
        Case{"Tab", {{down(SDLK_TAB)}}, {9}},
        Case{"Esc", {{down(SDLK_ESCAPE)}}, {27}},
        Case{"Arrows", {{down(SDLK_UP), down(SDLK_DOWN), down(SDLK_LEFT), down(SDLK_RIGHT)}}, {72, 80, 75, 77}},
        Case{"FunctionKeys", {{down(SDLK_F1), down(SDLK_F10), down(SDLK_F11), down(SDLK_F12)}}, {59, 68, 133, 134}},
        Case{"ModifiersAloneGiveNothing",
             {{down(SDLK_LSHIFT), down(SDLK_RCTRL), down(SDLK_LALT), down(SDLK_LGUI), down(SDLK_CAPSLOCK)}},
             {}},
        // No text follows Ctrl with a letter; the press still gives its control code.
        Case{"CtrlLetterGivesItsControlCode", {{down(SDLK_LCTRL)}, {down('a', KMOD_LCTRL)}}, {1}},
        // A key SDL has no character for, and no text comes: one code of the kit's own.
        Case{"UnknownKeyGivesZero", {{down(SDLK_AUDIOPLAY)}}, {0}},
        // Two character keys in one batch: each text belongs to its own key-down.
        Case{"TwoPressesInOneBatch", {{down('a'), text("a"), down('b'), text("b")}}, {'a', 'b'}},
        // A key-down whose text never comes, followed by one whose text does.
        Case{"HeldBackKeyIsNotLostByTheNextPress", {{down('a', KMOD_LCTRL), down('b'), text("b")}}, {1, 'b'}},
        // Text with no key-down (an input method committing) still counts once.
        Case{"TextWithoutKeyDown", {{text("z")}}, {'z'}},
        // Auto-repeat sends the pair again: each repeat is a press.
        Case{"RepeatsArePresses", {{down('x'), text("x")}, {down('x'), text("x")}}, {'x', 'x'}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyQueue, KeepsOrderAndDropsCodesPastItsBound) {
    KeyQueue keys;
    for (std::size_t i = 0; i < KeyQueue::kCapacity + 10; ++i) keys.push(int(i % 200));
    EXPECT_EQ(keys.size(), KeyQueue::kCapacity);
    for (std::size_t i = 0; i < KeyQueue::kCapacity; ++i) ASSERT_EQ(keys.pop(), int(i % 200));
    EXPECT_TRUE(keys.empty());
}

}  // namespace
