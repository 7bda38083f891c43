// Key codes from SDL keyboard events: SDL's key symbols as the kit's keys, one
// code per key press whether SDL reports the press as a key-down alone or as a
// key-down followed by text, and one code for each character a dead key or
// Compose sequence makes. The codes of the kit's keys, and how a held-back
// key-down meets its text, are tests/keys_test.cpp's.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "window/sdl/sdl_keys.h"

// Last: Xlib's macros (None, Bool, Status, ...) would break the headers above.
#include <SDL_syswm.h>

namespace {

using graphics::KeyQueue;
using graphics::SdlKeyReader;

// One event of a batch: a key-down (with modifiers), a piece of text, or on
// X11 the X server's event of a key press, which SDL passes on right before
// the key-down of a press that reached the window.
struct Event {
    enum Kind { Down, Text, XPress } kind;
    SDL_Keycode key = SDLK_UNKNOWN;
    Uint16 mod = KMOD_NONE;
    const char* text = nullptr;
    unsigned keycode = 0;  // of an X press
};
Event down(SDL_Keycode key, Uint16 mod = KMOD_NONE) { return {Event::Down, key, mod}; }
Event text(const char* t) { return {Event::Text, SDLK_UNKNOWN, KMOD_NONE, t}; }
// An X press of a key of the keyboard, or (keycode 0) the press libX11's input
// method puts back to carry the text a sequence made.
Event x_press(unsigned keycode) { return {Event::XPress, SDLK_UNKNOWN, KMOD_NONE, nullptr, keycode}; }

// What SDL 2 reports on X11 for a press of a dead key, or of the Compose
// key: the key has no keysym SDL can name.
constexpr SDL_Keycode kDeadKey = SDLK_SCANCODE_MASK;

// Feeds the batches of events to a reader, flushing after each batch as the
// window does, and answers the codes in the queue.
std::vector<int> codes(const std::vector<std::vector<Event>>& batches, bool x11) {
    SdlKeyReader reader(x11);
    KeyQueue keys;
    std::deque<SDL_SysWMmsg> messages;  // the X events stay where the SDL events point
    for (const auto& batch : batches) {
        for (const Event& e : batch) {
            SDL_Event event{};
            switch (e.kind) {
                case Event::Down:
                    event.type = SDL_KEYDOWN;
                    event.key.keysym.sym = e.key;
                    event.key.keysym.mod = e.mod;
                    break;
                case Event::Text:
                    event.type = SDL_TEXTINPUT;
                    SDL_strlcpy(event.text.text, e.text, sizeof event.text.text);
                    break;
                case Event::XPress: {
                    SDL_SysWMmsg& msg = messages.emplace_back();
                    msg.subsystem = SDL_SYSWM_X11;
                    msg.msg.x11.event.xkey.type = KeyPress;
                    msg.msg.x11.event.xkey.keycode = e.keycode;
                    event.type = SDL_SYSWMEVENT;
                    event.syswm.msg = &msg;
                    break;
                }
            }
            reader.event(event, keys);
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

// The batches as on X11 when every press reaches the window: the X server's
// event of the press before each key-down.
std::vector<std::vector<Event>> reaching_the_window(const std::vector<std::vector<Event>>& batches) {
    std::vector<std::vector<Event>> out;
    for (const auto& batch : batches) {
        auto& with = out.emplace_back();
        for (const Event& e : batch) {
            if (e.kind == Event::Down) with.push_back(x_press(38));
            with.push_back(e);
        }
    }
    return out;
}

// Without X server events (another video driver) every key-down is a press
// of its own.
TEST_P(SdlKeys, GiveOneCodePerPress) { EXPECT_EQ(codes(GetParam().batches, false), GetParam().codes); }

// On X11, keys that no input method takes give the same codes.
TEST_P(SdlKeys, GiveTheSameCodesOnX11) {
    EXPECT_EQ(codes(reaching_the_window(GetParam().batches), true), GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SdlKeys,
    ::testing::Values(
        // A character key comes as key-down and text: the text decides, once.
        Case{"LetterWithText", {{down('a'), text("a")}}, {'a'}},
        Case{"ShiftedLetterTakesTheTypedCharacter", {{down(SDLK_LSHIFT)}, {down('a', KMOD_LSHIFT), text("A")}}, {'A'}},
        // The layout decides: the key SDL calls 'q' types 'a' on another layout.
        Case{"TheLayoutsCharacterWins", {{down('q'), text("a")}}, {'a'}},
        Case{"Enter", {{down(SDLK_RETURN)}}, {13}},
        Case{"KeypadEnter", {{down(SDLK_KP_ENTER)}}, {13}},
        Case{"Backspace", {{down(SDLK_BACKSPACE)}}, {8}},
        Case{"Tab", {{down(SDLK_TAB)}}, {9}},
        Case{"Esc", {{down(SDLK_ESCAPE)}}, {27}},
        Case{"Arrows", {{down(SDLK_UP), down(SDLK_DOWN), down(SDLK_LEFT), down(SDLK_RIGHT)}}, {72, 80, 75, 77}},
        Case{"NavigationKeys",
             {{down(SDLK_HOME), down(SDLK_END), down(SDLK_PAGEUP), down(SDLK_PAGEDOWN), down(SDLK_INSERT),
               down(SDLK_DELETE)}},
             {71, 79, 73, 81, 82, 83}},
        Case{"FunctionKeys",
             {{down(SDLK_F1), down(SDLK_F2), down(SDLK_F3), down(SDLK_F4), down(SDLK_F5), down(SDLK_F6), down(SDLK_F7),
               down(SDLK_F8), down(SDLK_F9), down(SDLK_F10), down(SDLK_F11), down(SDLK_F12)}},
             {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134}},
        // The text is UTF-8: its first character's code, a Latin-1 one its own.
        Case{"Latin1Letter", {{down('e'), text("\xC3\xA9")}}, {0xE9}},
        // Text of no character is none: the key-down gives its own code.
        Case{"EmptyTextIsNoCharacter", {{down('a'), text("")}}, {'a'}},
        Case{"ModifiersAloneGiveNothing",
             {{down(SDLK_LSHIFT), down(SDLK_RCTRL), down(SDLK_LALT), down(SDLK_LGUI), down(SDLK_CAPSLOCK)}},
             {}},
        // No text follows Ctrl with a letter; the press still gives its control code.
        Case{"CtrlLetterGivesItsControlCode", {{down(SDLK_LCTRL)}, {down('a', KMOD_LCTRL)}}, {1}},
        // A key SDL has no character for, and no text comes: one code of the kit's own.
        Case{"UnknownKeyGivesZero", {{down(SDLK_AUDIOPLAY)}}, {0}},
        // The keypad's digit keys type no digit with NumLock off: they stand
        // for the arrow block's keys; its 5 stands for none.
        Case{"KeypadWithoutDigitsIsTheArrowBlock",
             {{down(SDLK_KP_8), down(SDLK_KP_2), down(SDLK_KP_4), down(SDLK_KP_6), down(SDLK_KP_7), down(SDLK_KP_1),
               down(SDLK_KP_9), down(SDLK_KP_3), down(SDLK_KP_0), down(SDLK_KP_PERIOD), down(SDLK_KP_5)}},
             {72, 80, 75, 77, 71, 79, 73, 81, 82, 83, 0}},
        // With NumLock on they type, and the text decides.
        Case{"KeypadWithDigitsTypesThem",
             {{down(SDLK_KP_8, KMOD_NUM), text("8"), down(SDLK_KP_PERIOD, KMOD_NUM), text(".")}},
             {'8', '.'}}),
    [](const auto& info) { return std::string(info.param.name); });

// On X11: presses the input method takes (no X server event of theirs reaches
// the window) as SDL 2 reports them, typed on a layout with dead keys
// (`setxkbmap -layout us -variant intl -option compose:ralt`). What a
// sequence makes comes as text after the X press libX11 puts back for it.
class SdlKeysOnX11 : public ::testing::TestWithParam<Case> {};

TEST_P(SdlKeysOnX11, GiveOneCodePerTypedCharacter) { EXPECT_EQ(codes(GetParam().batches, true), GetParam().codes); }

INSTANTIATE_TEST_SUITE_P(
    Table, SdlKeysOnX11,
    ::testing::Values(
        Case{"DeadKeyThenLetter", {{down(kDeadKey)}, {down('e'), x_press(0), text("\xC3\xA9")}}, {0xE9}},
        Case{"DeadKeyThenLetterInOneBatch", {{down(kDeadKey), down('e'), x_press(0), text("\xC3\xA9")}}, {0xE9}},
        Case{"ComposeThenTwoKeys",
             {{down(kDeadKey)}, {down('o')}, {down('/'), x_press(0), text("\xC3\xB8")}},
             {0xF8}},
        // The dead circumflex is Shift with 6: SDL names the key by its 6.
        Case{"DeadKeyOnAShiftedDigit",
             {{x_press(50), down(SDLK_LSHIFT, KMOD_LSHIFT), down('6', KMOD_LSHIFT)},
              {down('o'), x_press(0), text("\xC3\xB4")}},
             {0xF4}},
        // A sequence that makes nothing types nothing, as in any text field.
        Case{"SequenceThatMakesNothing", {{down(kDeadKey)}, {down('x')}}, {}},
        // A key that never types ends the sequence and still gives its code.
        Case{"EscAfterADeadKey", {{down(kDeadKey)}, {down(SDLK_ESCAPE)}}, {27}},
        // The X press that carried the text vouches for no key-down after it.
        Case{"SequenceRightAfterAComposedCharacter",
             {{down(kDeadKey), down('e'), x_press(0), text("\xC3\xA9"), down(kDeadKey), down('o')}},
             {0xE9}},
        // A held-back key whose text never came keeps its code.
        Case{"HeldBackKeyBeforeASequence",
             {{x_press(37), down(SDLK_LCTRL, KMOD_LCTRL), x_press(38), down('a', KMOD_LCTRL), down(kDeadKey),
               down('e'), x_press(0), text("\xC3\xA9")}},
             {1, 0xE9}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
