// Windows' virtual keys in the kit's terms. The numbers are Windows' VK_*
// codes, written out so that the mapping builds and is tested everywhere.
#include "win32_keys.h"

#include <utility>

namespace graphics::win32 {

namespace {

enum : unsigned {
    kBack = 0x08, kTab = 0x09, kClear = 0x0C, kReturn = 0x0D,
    kShift = 0x10, kControl = 0x11, kMenu = 0x12, kCapital = 0x14, kEscape = 0x1B,
    kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24,
    kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28, kInsert = 0x2D, kDelete = 0x2E,
    kLeftWindows = 0x5B, kRightWindows = 0x5C,
    kNumpad0 = 0x60, kNumpad9 = 0x69, kDecimal = 0x6E,
    kF1 = 0x70, kF4 = 0x73, kF12 = 0x7B,
    kNumLock = 0x90, kScroll = 0x91,
    kLeftShift = 0xA0, kRightMenu = 0xA5,
};

constexpr std::uint32_t kDeadKey = 0x80000000u;

}  // namespace

KeyDown key_down_of(const KeyMessage& message) {
    const unsigned vk = message.virtual_key;
    // The arrow block's keys come without the extended flag from the keypad
    // with NumLock off, where they stand for the same keys and give the same
    // codes.
    switch (vk) {
        case kReturn: return KeyDown::named(Key::Enter);  // the keypad's Enter too
        case kBack: return KeyDown::named(Key::Backspace);
        case kTab: return KeyDown::named(Key::Tab);
        case kEscape: return KeyDown::named(Key::Escape);
        case kUp: return KeyDown::named(Key::Up);
        case kDown: return KeyDown::named(Key::Down);
        case kLeft: return KeyDown::named(Key::Left);
        case kRight: return KeyDown::named(Key::Right);
        case kHome: return KeyDown::named(Key::Home);
        case kEnd: return KeyDown::named(Key::End);
        case kPrior: return KeyDown::named(Key::PageUp);
        case kNext: return KeyDown::named(Key::PageDown);
        case kInsert: return KeyDown::named(Key::Insert);
        case kDelete: return KeyDown::named(Key::Delete);
        case kClear: return KeyDown::named(Key::Keypad5);  // the keypad's 5 with NumLock off
        case kDecimal: return KeyDown::named(Key::KeypadPoint);
        case kShift: case kControl: case kMenu: case kCapital: case kNumLock: case kScroll:
        case kLeftWindows: case kRightWindows:
            return KeyDown::modifier();
        default:
            break;
    }
    if (vk >= kF1 && vk <= kF12) return KeyDown::named(Key(int(Key::F1) + int(vk - kF1)));
    if (vk >= kNumpad0 && vk <= kNumpad9) return KeyDown::named(Key(int(Key::Keypad0) + int(vk - kNumpad0)));
    if (vk >= kLeftShift && vk <= kRightMenu) return KeyDown::modifier();
    char32_t character = message.character & 0xFFFFu;
    if (character >= 'A' && character <= 'Z') character += 'a' - 'A';  // Windows names letter keys in capitals
    KeyDown down = KeyDown::other(character, message.ctrl);
    // A dead key types nothing itself: what it makes with the next key comes
    // as that key's character.
    down.taken_by_input_method = (message.character & kDeadKey) != 0;
    return down;
}

bool is_windows_own(const KeyMessage& message) {
    return message.alt && message.virtual_key == kF4;
}

bool KeyReader::key_down(const KeyMessage& message, KeyQueue& keys) {
    const KeyDown down = key_down_of(message);
    presses_.down(down, keys);
    switch (down.kind) {
        case KeyDown::Kind::Named: return may_type(down.key);
        case KeyDown::Kind::Modifier: return false;
        case KeyDown::Kind::Other: return true;
    }
    return true;
}

void KeyReader::character(std::uint16_t unit, KeyQueue& keys) {
    if (unit >= 0xD800 && unit < 0xDC00) {
        high_half_ = true;
        return;
    }
    if (unit >= 0xDC00 && unit < 0xE000) {
        // The second unit of a pair completes a character beyond Latin-1; a
        // lone second unit stands for none.
        if (std::exchange(high_half_, false)) presses_.typed(code_of_character(0x10000), keys);
        return;
    }
    high_half_ = false;
    if (unit < 0x20 || unit == 0x7F) return;  // the held-back key-down gives its own code
    presses_.typed(code_of_character(unit), keys);
}

}  // namespace graphics::win32
