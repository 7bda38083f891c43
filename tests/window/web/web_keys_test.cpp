// Key codes from a browser's keyboard events: the `key` values of keydowns,
// with their modifiers, as the kit's keys, one code per press; nothing of a
// dead key's own or of a key an input method takes, and one code for each
// character of composed text. The values are the browser's strings, so this
// runs on any system. The codes of the kit's keys, and how a held-back
// key-down meets its character, are tests/keys_test.cpp's.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "window/web/web_keys.h"

namespace {

using graphics::KeyQueue;
using graphics::web::KeyEvent;
using graphics::web::KeyReader;

// One event of a batch: a keydown as web_window.js reports it, or text an
// input method committed.
struct Event {
    bool is_text = false;
    KeyEvent key{};
    std::string text;
};
Event down(const char* key) { return {false, {key}, {}}; }
Event ctrl(const char* key) { return {false, {key, true}, {}}; }
// AltGr, as some systems report it: Ctrl and Alt together.
Event alt_gr(const char* key) { return {false, {key, true, true}, {}}; }
Event keypad(const char* key) { return {false, {key, false, false, true}, {}}; }
// A keydown while a composition is on (isComposing, or key code 229).
Event composing(const char* key) { return {false, {key, false, false, false, true}, {}}; }
Event text(const char* t) { return {true, {}, t}; }

struct Case {
    std::string name;
    std::vector<Event> events;
    std::vector<int> codes;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class WebKeys : public testing::TestWithParam<Case> {};

// Each event a batch of its own, as the page may hand them one at a time;
// then all in one batch: the codes are the same.
TEST_P(WebKeys, GiveOneCodePerPress) {
    for (const bool one_batch : {false, true}) {
        KeyReader reader;
        KeyQueue keys;
        for (const Event& e : GetParam().events) {
            if (e.is_text)
                reader.composed(e.text, keys);
            else
                reader.key_down(e.key, keys);
            if (!one_batch) reader.flush(keys);
        }
        reader.flush(keys);
        std::vector<int> got;
        while (!keys.empty()) got.push_back(keys.pop());
        EXPECT_EQ(got, GetParam().codes) << (one_batch ? "in one batch" : "a batch each");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, WebKeys,
    testing::Values(
        Case{"Letters", {down("a"), down("Z"), down("5"), down(" ")}, {'a', 'Z', '5', ' '}},
        Case{"CtrlLetter", {down("Control"), ctrl("a"), ctrl("Z")}, {1, 26}},
        Case{"CtrlPunctuation", {ctrl("["), ctrl("-")}, {'[', '-'}},
        Case{"AltGrTypes", {alt_gr("@"), alt_gr("€")}, {'@', 0}},
        Case{"EnterEscBackspaceTab", {down("Enter"), down("Escape"), down("Esc"), down("Backspace"), down("Tab")},
             {13, 27, 27, 8, 9}},
        Case{"CtrlEnter", {ctrl("Enter")}, {13}},
        Case{"Arrows", {down("ArrowUp"), down("ArrowDown"), down("ArrowLeft"), down("ArrowRight")}, {72, 80, 75, 77}},
        Case{"ArrowBlock",
             {down("Home"), down("End"), down("PageUp"), down("PageDown"), down("Insert"), down("Delete")},
             {71, 79, 73, 81, 82, 83}},
        Case{"FunctionKeys",
             {down("F1"), down("F2"), down("F3"), down("F4"), down("F5"), down("F6"), down("F7"), down("F8"),
              down("F9"), down("F10"), down("F11"), down("F12")},
             {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134}},
        // The keypad with NumLock on types its digits and point; with it off
        // its keys are the arrow block's, and its 5 ("Clear") stands for none.
        Case{"KeypadWithNumLockOn", {keypad("8"), keypad("0"), keypad("."), keypad(","), keypad("Enter")},
             {'8', '0', '.', ',', 13}},
        Case{"KeypadWithNumLockOff",
             {keypad("ArrowUp"), keypad("Home"), keypad("Insert"), keypad("Delete"), keypad("Clear")},
             {72, 71, 82, 83, 0}},
        Case{"LatinOneCharacter", {down("é"), down("ÿ")}, {233, 255}},
        Case{"CharacterBeyondLatinOne", {down("€"), down("\xF0\x9F\x98\x80")}, {0, 0}},
        Case{"ModifiersAlone",
             {down("Shift"), down("Control"), down("Alt"), down("AltGraph"), down("Meta"), down("CapsLock"),
              down("NumLock")},
             {}},
        Case{"ShiftedLetter", {down("Shift"), down("A")}, {'A'}},
        // A key of no character the kit names types nothing: 0.
        Case{"KeyOfNoCharacter", {down("ContextMenu"), down("Unidentified")}, {0, 0}},
        // A dead key gives nothing; the character it composes comes as the
        // next keydown's key, or as a composition's text.
        Case{"DeadKeyThenComposedKey", {down("Dead"), down("é")}, {233}},
        Case{"DeadKeyThenComposition", {down("Dead"), composing("é"), text("é")}, {233}},
        Case{"DeadKeyAlone", {down("Dead")}, {}},
        Case{"InputMethodKeys", {down("Process"), composing("n"), composing("Enter"), text("ñ")}, {241}},
        Case{"ComposeKey", {down("Compose"), composing("o"), composing("c"), text("©")}, {169}},
        // Text committed at once: each character its code, one past Latin-1 0
        // (a character of four bytes too), and text not UTF-8 0.
        Case{"TextOfSeveralCharacters", {text("añ€\xF0\x9F\x98\x80z")}, {'a', 241, 0, 0, 'z'}},
        Case{"TextNotUtf8", {text("a\xC3"), text("\xFF")}, {'a', 0, 0}},
        Case{"Batch", {down("a"), down("Enter"), down("Dead"), composing("e"), text("ê"), down("Escape")},
             {'a', 13, 234, 27}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
