// Key codes from Windows' keyboard messages: one code per press whether the
// key-down comes alone or is followed by the WM_CHAR that TranslateMessage
// makes of it, the keys without a character through the kit's named keys,
// Ctrl with a key the key's code rather than the control character Windows
// types for it, Alt with a key as without Alt, nothing of a dead key's own,
// which key-downs are handed to TranslateMessage, and which is the window's
// own (Alt+F4). The messages are Windows' numbers, so this runs on any
// system. The codes of the kit's keys, and how a held-back key-down meets its
// character, are tests/keys_test.cpp's.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "window/win32/win32_keys.h"

namespace {

using graphics::KeyQueue;
using graphics::win32::KeyMessage;
using graphics::win32::KeyReader;

// Windows' virtual key codes of the keys below.
enum : unsigned {
    VkBack = 0x08, VkTab = 0x09, VkClear = 0x0C, VkReturn = 0x0D, VkShift = 0x10, VkControl = 0x11,
    VkMenu = 0x12, VkEscape = 0x1B, VkSpace = 0x20, VkHome = 0x24, VkLeft = 0x25, VkUp = 0x26, VkDelete = 0x2E,
    Vk2 = 0x32, VkA = 0x41, VkE = 0x45, VkNumpad8 = 0x68, VkDecimal = 0x6E, VkF1 = 0x70, VkF4 = 0x73, VkF10 = 0x79,
    VkF11 = 0x7A, VkF12 = 0x7B, VkNumLock = 0x90, VkLeftShift = 0xA0, VkOemMinus = 0xBD, VkOem4 = 0xDB,
    VkOem5 = 0xDC, VkOem6 = 0xDD,
};
constexpr std::uint32_t kDead = 0x80000000u;

// One message of a batch: a key-down, as the backend reads it, or the WM_CHAR
// (WM_SYSCHAR with Alt) of one UTF-16 unit, which Windows sends only after a
// key-down handed to TranslateMessage (the test checks that such a key-down
// was).
struct Message {
    bool is_char = false;
    KeyMessage key{};
    std::uint16_t unit = 0;
};
Message down(unsigned vk, std::uint32_t character = 0, bool ctrl = false, bool extended = false) {
    return {false, {vk, extended, character, ctrl}, 0};
}
// The WM_SYSKEYDOWN of a key pressed with Alt held.
Message alt_down(unsigned vk, std::uint32_t character = 0) {
    return {false, {vk, false, character, false, true}, 0};
}
Message wm_char(std::uint16_t unit) { return {true, {}, unit}; }

struct Case {
    std::string name;
    std::vector<Message> messages;
    std::vector<int> codes;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Win32Keys : public testing::TestWithParam<Case> {};

TEST_P(Win32Keys, GiveOneCodePerPress) {
    KeyReader reader;
    KeyQueue keys;
    bool translated = false;
    for (const Message& m : GetParam().messages) {
        if (m.is_char) {
            ASSERT_TRUE(translated) << "a WM_CHAR with no key-down handed to TranslateMessage before it";
            reader.character(m.unit, keys);
        } else {
            translated = reader.key_down(m.key, keys);
        }
    }
    reader.flush(keys);
    std::vector<int> got;
    while (!keys.empty()) got.push_back(keys.pop());
    EXPECT_EQ(got, GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, Win32Keys,
    testing::Values(
        Case{"Letter", {down(VkA, 'A'), wm_char('a')}, {'a'}},
        Case{"ShiftedLetter", {down(VkLeftShift), down(VkShift), down(VkA, 'A'), wm_char('A')}, {'A'}},
        Case{"CtrlLetterTypesItsControlCharacter", {down(VkControl), down(VkA, 'A', true), wm_char(1)}, {1}},
        // Ctrl with punctuation: Windows types a control character (Ctrl+[
        // Esc's 27, which would end a program), the kit gives the code of
        // the key's unshifted character.
        Case{"CtrlOpenBracket", {down(VkControl), down(VkOem4, '[', true), wm_char(27)}, {'['}},
        Case{"CtrlAt", {down(VkControl), down(VkShift), down(Vk2, '2', true), wm_char(0)}, {'2'}},
        Case{"CtrlBackslash", {down(VkControl), down(VkOem5, '\\', true), wm_char(28)}, {'\\'}},
        Case{"CtrlCloseBracket", {down(VkControl), down(VkOem6, ']', true), wm_char(29)}, {']'}},
        Case{"CtrlShiftMinus", {down(VkControl), down(VkShift), down(VkOemMinus, '-', true), wm_char(31)}, {'-'}},
        Case{"CtrlEnterAndCtrlBackspace", {down(VkControl), down(VkReturn, '\r', true), down(VkBack, '\b', true)},
             {13, 8}},
        // Alt with a key: the WM_SYSKEYDOWN, then the WM_SYSCHAR of what the
        // key types.
        Case{"AltLetter", {alt_down(VkMenu), alt_down(VkA, 'A'), wm_char('a')}, {'a'}},
        Case{"AltShiftLetter", {alt_down(VkMenu), alt_down(VkShift), alt_down(VkA, 'A'), wm_char('A')}, {'A'}},
        Case{"AltSpace", {alt_down(VkMenu), alt_down(VkSpace, ' '), wm_char(' ')}, {' '}},
        Case{"AltNamedKeys", {alt_down(VkMenu), alt_down(VkF10), alt_down(VkUp, 0), alt_down(VkReturn, '\r')},
             {68, 72, 13}},
        Case{"LatinOneLetter", {down(0xBA, 0xE7), wm_char(0xE7)}, {0xE7}},
        Case{"LetterBeyondLatinOne", {down(VkE, 'E'), wm_char(0x20AC)}, {0}},
        Case{"CharacterOfTwoUnits", {down(VkA, 'A'), wm_char(0xD83D), wm_char(0xDE00)}, {0}},
        Case{"KeyThatTypesNothing", {down(0xFF)}, {0}},
        Case{"Enter", {down(VkReturn, '\r')}, {13}},
        Case{"KeypadEnter", {down(VkReturn, '\r', false, true)}, {13}},
        Case{"Backspace", {down(VkBack, '\b')}, {8}},
        Case{"Tab", {down(VkTab, '\t')}, {9}},
        Case{"Escape", {down(VkEscape, 0x1B)}, {27}},
        Case{"ArrowBlock", {down(VkUp, 0, false, true), down(VkLeft, 0, false, true), down(VkHome, 0, false, true)},
             {72, 75, 71}},
        // The keypad with NumLock off: the arrow block's keys without the
        // extended flag, and VK_CLEAR for its 5.
        Case{"KeypadWithNumLockOff", {down(VkUp), down(VkDelete), down(VkClear)}, {72, 83, 0}},
        Case{"KeypadWithNumLockOn", {down(VkNumpad8, 0), wm_char('8'), down(VkDecimal, '.'), wm_char('.')},
             {'8', '.'}},
        Case{"FunctionKeys", {down(VkF1), down(VkF10), down(VkF11), down(VkF12)}, {59, 68, 133, 134}},
        Case{"ModifiersAlone", {down(VkShift), down(VkControl), down(VkNumLock), down(VkLeftShift)}, {}},
        // A dead key, then a letter: the letter with its accent, and nothing
        // of the dead key's own; then a space: the accent itself.
        Case{"DeadKeyThenLetter", {down(VkOem6, kDead | '^'), down(VkE, 'E'), wm_char(0xEA)}, {0xEA}},
        Case{"DeadKeyThenSpace", {down(VkOem6, kDead | '^'), down(VkSpace, ' '), wm_char('^')}, {'^'}},
        Case{"DeadKeyAlone", {down(VkOem6, kDead | '^')}, {}},
        // Presses in one batch keep their order, each with one code.
        Case{"Batch", {down(VkA, 'A'), wm_char('a'), down(VkReturn), down(VkA, 'A'), wm_char('a'), down(VkEscape)},
             {'a', 13, 'a', 27}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Only a key-down that may type is handed to TranslateMessage: Enter,
// Backspace, Tab and Esc would each come back as a control character.
TEST(Win32KeysTranslate, OnlyKeysThatMayType) {
    const struct {
        Message message;
        bool translated;
    } cases[] = {
        {down(VkA, 'A'), true},        {down(VkA, 'A', true), true}, {down(VkOem6, kDead | '^'), true},
        {down(VkNumpad8), true},       {down(VkClear), true},         {down(VkReturn, '\r'), false},
        {down(VkBack, '\b'), false},   {down(VkTab, '\t'), false},    {down(VkEscape, 0x1B), false},
        {down(VkUp, 0, false, true), false}, {down(VkF10), false},     {down(VkShift), false},
        // Ctrl+Enter would type a line feed (10), Ctrl+Backspace 127.
        {down(VkReturn, '\r', true), false}, {down(VkBack, '\b', true), false},
        {alt_down(VkA, 'A'), true},    {alt_down(VkMenu), false},
    };
    for (const auto& c : cases) {
        KeyReader reader;
        KeyQueue keys;
        EXPECT_EQ(reader.key_down(c.message.key, keys), c.translated) << "virtual key " << c.message.key.virtual_key;
    }
}

// Of the key-downs, only Alt+F4 (the window's close) is Windows' to handle:
// F4 alone, Alt+Space (which would open the window menu), F10 and Alt with
// any other key are the program's.
TEST(Win32KeysWindowsOwn, AltF4Alone) {
    const struct {
        Message message;
        bool windows_own;
    } cases[] = {
        {alt_down(VkF4), true},  {alt_down(VkSpace, ' '), false}, {down(VkF4), false},     {down(VkSpace, ' '), false},
        {alt_down(VkA, 'A'), false}, {alt_down(VkF10), false},   {down(VkF10), false},    {alt_down(VkMenu), false},
        {alt_down(VkEscape, 0x1B), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphics::win32::is_windows_own(c.message.key), c.windows_own)
            << "virtual key " << c.message.key.virtual_key << (c.message.key.alt ? " with Alt" : "");
}

}  // namespace
