// The named keys and their codes (the table in graphics.h), the codes of
// typed characters, one code per key press from key-downs and the characters
// they type, and the queue the codes wait in.
#include "keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_queue.h"

namespace {

using graphics::Key;
using graphics::KeyDown;
using graphics::KeyPresses;
using graphics::KeyQueue;

struct NamedCase {
    Key key;
    int code;
    const char* name;
};
void PrintTo(const NamedCase& c, std::ostream* out) { *out << c.name; }

class NamedKeys : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedKeys, GiveTheirCodes) { EXPECT_EQ(graphics::code_of(GetParam().key), GetParam().code); }

// Only the keypad's keys type, with NumLock on.
TEST_P(NamedKeys, TypeOnlyOnTheKeypad) {
    const std::string name = GetParam().name;
    EXPECT_EQ(graphics::may_type(GetParam().key), name.rfind("Keypad", 0) == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamedKeys,
    ::testing::Values(
        NamedCase{Key::Enter, 13, "Enter"}, NamedCase{Key::Backspace, 8, "Backspace"}, NamedCase{Key::Tab, 9, "Tab"},
        NamedCase{Key::Escape, 27, "Escape"}, NamedCase{Key::Up, 72, "Up"}, NamedCase{Key::Down, 80, "Down"},
        NamedCase{Key::Left, 75, "Left"}, NamedCase{Key::Right, 77, "Right"}, NamedCase{Key::Home, 71, "Home"},
        NamedCase{Key::End, 79, "End"}, NamedCase{Key::PageUp, 73, "PageUp"}, NamedCase{Key::PageDown, 81, "PageDown"},
        NamedCase{Key::Insert, 82, "Insert"}, NamedCase{Key::Delete, 83, "Delete"}, NamedCase{Key::F1, 59, "F1"},
        NamedCase{Key::F2, 60, "F2"}, NamedCase{Key::F3, 61, "F3"}, NamedCase{Key::F4, 62, "F4"},
        NamedCase{Key::F5, 63, "F5"}, NamedCase{Key::F6, 64, "F6"}, NamedCase{Key::F7, 65, "F7"},
        NamedCase{Key::F8, 66, "F8"}, NamedCase{Key::F9, 67, "F9"}, NamedCase{Key::F10, 68, "F10"},
        NamedCase{Key::F11, 133, "F11"}, NamedCase{Key::F12, 134, "F12"},
        // With NumLock off the keypad stands for the arrow block; its 5 for none.
        NamedCase{Key::Keypad8, 72, "Keypad8"}, NamedCase{Key::Keypad2, 80, "Keypad2"},
        NamedCase{Key::Keypad4, 75, "Keypad4"}, NamedCase{Key::Keypad6, 77, "Keypad6"},
        NamedCase{Key::Keypad7, 71, "Keypad7"}, NamedCase{Key::Keypad1, 79, "Keypad1"},
        NamedCase{Key::Keypad9, 73, "Keypad9"}, NamedCase{Key::Keypad3, 81, "Keypad3"},
        NamedCase{Key::Keypad0, 82, "Keypad0"}, NamedCase{Key::KeypadPoint, 83, "KeypadPoint"},
        NamedCase{Key::Keypad5, 0, "Keypad5"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
    const char* name;
    const char* text;
    int code;
};
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class TypedText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TypedText, GivesTheCodeOfItsFirstCharacter) {
    EXPECT_EQ(graphics::code_of_utf8(GetParam().text), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Table, TypedText,
                         ::testing::Values(TextCase{"Ascii", "a", 'a'}, TextCase{"OnlyTheFirstCharacter", "ab", 'a'},
                                           TextCase{"Latin1Letter", "\xC3\xA9", 0xE9},
                                           TextCase{"TheLastOfLatin1", "\xC3\xBF", 0xFF},
                                           TextCase{"JustBeyondLatin1", "\xC4\x80", 0},
                                           TextCase{"CharacterBeyondLatin1", "\xE2\x82\xAC", 0},
                                           TextCase{"ACutSequence", "\xC3", 0},
                                           TextCase{"ALoneContinuationByte", "\xA9", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TypedCharacter, IsItsOwnCodeInLatin1Only) {
    EXPECT_EQ(graphics::code_of_character(U'a'), 'a');
    EXPECT_EQ(graphics::code_of_character(U'\u00FF'), 0xFF);
    EXPECT_EQ(graphics::code_of_character(U'\u0100'), 0);
    EXPECT_EQ(graphics::code_of_character(U'\U0001F600'), 0);
}

// One event of a batch: a key-down, or a character typed.
struct Event {
    bool is_down;
    KeyDown down;
    int code = 0;  // of a typed character
};
Event down(const KeyDown& key) { return {true, key}; }
Event taken(KeyDown key) {
    key.taken_by_input_method = true;
    return {true, key};
}
Event typed(int code) { return {false, {}, code}; }
KeyDown named(Key key) { return KeyDown::named(key); }
KeyDown other(char32_t c, bool ctrl = false) { return KeyDown::other(c, ctrl); }
KeyDown modifier() { return KeyDown::modifier(); }

struct PressCase {
    const char* name;
    std::vector<std::vector<Event>> batches;
    std::vector<int> codes;
};
void PrintTo(const PressCase& c, std::ostream* out) { *out << c.name; }

class KeyPressesGive : public ::testing::TestWithParam<PressCase> {};

// The batches in order, each ended as a window ends a batch of events.
TEST_P(KeyPressesGive, OneCodePerPress) {
    KeyPresses presses;
    KeyQueue keys;
    for (const auto& batch : GetParam().batches) {
        for (const Event& e : batch) {
            if (e.is_down) presses.down(e.down, keys);
            else presses.typed(e.code, keys);
        }
        presses.flush(keys);
    }
    std::vector<int> codes;
    while (!keys.empty()) codes.push_back(keys.pop());
    EXPECT_EQ(codes, GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyPressesGive,
    ::testing::Values(
        PressCase{"ACharacterKeyGivesWhatItTyped", {{down(other('q')), typed('a')}}, {'a'}},
        PressCase{"ACharacterKeyWithoutTextGivesItsCharacter", {{down(other('q'))}}, {'q'}},
        PressCase{"CtrlWithALetterGivesItsControlCode", {{down(other('a', true))}, {down(other('z', true))}}, {1, 26}},
        PressCase{"CtrlWithAnotherKeyGivesItsCharacter", {{down(other('5', true))}}, {'5'}},
        PressCase{"AKeyStandingForNoCharacterGivesZero", {{down(other(0))}}, {0}},
        PressCase{"AKeyStandingForACharacterBeyondAsciiGivesZeroWithoutText", {{down(other(0xE9))}}, {0}},
        PressCase{"ANamedKeyGivesItsCodeAtOnce", {{down(named(Key::Up)), typed('x')}}, {72, 'x'}},
        PressCase{"AModifierAloneGivesNothing", {{down(modifier())}}, {}},
        // Two character keys in one batch: each text belongs to its own key-down.
        PressCase{"TwoPressesInOneBatch", {{down(other('a')), typed('a'), down(other('b')), typed('b')}}, {'a', 'b'}},
        // A key-down whose text never comes, followed by one whose text does.
        PressCase{"AHeldBackKeyIsNotLostByTheNextPress",
                  {{down(other('a', true)), down(other('b')), typed('b')}},
                  {1, 'b'}},
        PressCase{"AHeldBackKeyGivesItsCodeBeforeAModifiersDown",
                  {{down(other('a', true)), down(modifier()), typed('B')}},
                  {1, 'B'}},
        // Text with no key-down (an input method committing) still counts once.
        PressCase{"TextWithoutAKeyDown", {{typed('z')}}, {'z'}},
        // Auto-repeat sends the pair again: each repeat is a press.
        PressCase{"RepeatsArePresses", {{down(other('x')), typed('x')}, {down(other('x')), typed('x')}}, {'x', 'x'}},
        // The keypad with NumLock off types nothing: the arrow block's codes.
        PressCase{"TheKeypadWithoutTextIsTheArrowBlock",
                  {{down(named(Key::Keypad8)), down(named(Key::KeypadPoint)), down(named(Key::Keypad5))}},
                  {72, 83, 0}},
        PressCase{"TheKeypadWithTextTypesIt",
                  {{down(named(Key::Keypad8)), typed('8'), down(named(Key::KeypadPoint)), typed('.')}},
                  {'8', '.'}},
        // An input method takes the press: what its sequence makes comes as text.
        PressCase{"APressTheInputMethodTakesGivesNothingOfItsOwn",
                  {{taken(other(0))}, {taken(other('e')), typed(0xE9)}},
                  {0xE9}},
        PressCase{"AKeyThatNeverTypesGivesItsCodeWhenTaken", {{taken(other(0))}, {taken(named(Key::Escape))}}, {27}},
        PressCase{"ATakenPressStillEndsAHeldBackOne",
                  {{down(other('a', true)), taken(other(0)), taken(other('e')), typed(0xE9)}},
                  {1, 0xE9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyQueue, KeepsOrderAndDropsCodesPastItsBound) {
    KeyQueue keys;
    for (std::size_t i = 0; i < KeyQueue::kCapacity + 10; ++i) keys.push(int(i % 200));
    EXPECT_EQ(keys.size(), KeyQueue::kCapacity);
    for (std::size_t i = 0; i < KeyQueue::kCapacity; ++i) ASSERT_EQ(keys.pop(), int(i % 200));
    EXPECT_TRUE(keys.empty());
}

}  // namespace
