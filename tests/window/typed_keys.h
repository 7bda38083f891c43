// Keys typed into a real window as a user types accented letters, on a layout
// with dead keys and a Compose key (Right Alt: setxkbmap -layout us -variant
// intl -option compose:ralt), and the codes the kit must give for them, the
// same on every window system the tests type on (X11, and Wayland through
// weston on X11); and the kit's key log (GRAPHICS_KEY_LOG) read back.
#pragma once

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace typed_keys {

// A dead key then a letter, and Compose then two keys, each give the one
// character they make and no code of their own, also for a dead key on a
// shifted digit key; ordinary keys on that layout keep their codes, Ctrl+A
// gives 1; the keypad's navigation keys, with NumLock off, give the codes of
// the arrow block, and its digit keys with NumLock on (xdotool turns it on to
// type them) their digits; an Esc right after a dead key, which ends the dead
// key's sequence, gives 27, which ends the program.
struct Typed {
    std::vector<std::string> keys;  // typed with one xdotool, in this order
    std::vector<int> codes;
    bool window_manager_key = false;  // on X a window manager may take them
};

inline const std::vector<Typed>& on_a_layout_with_dead_keys() {
    static const std::vector<Typed> typed = {
        {{"dead_acute", "e"}, {233}},
        {{"Multi_key", "o", "slash"}, {248}},
        {{"dead_circumflex", "o"}, {244}},
        {{"a", "ctrl+a", "Return"}, {97, 1, 13}},
        {{"KP_Up", "KP_Down", "KP_Left", "KP_Right", "KP_Home", "KP_End", "KP_Prior", "KP_Next", "KP_Insert",
          "KP_Delete"},
         {72, 80, 75, 77, 71, 79, 73, 81, 82, 83}},
        {{"KP_8", "KP_Decimal"}, {56, 46}},
        {{"dead_acute", "Escape"}, {27}},
    };
    return typed;
}

// Types every row of on_a_layout_with_dead_keys, each by one run of `run`
// with the arguments of an xdotool command; answers the codes the kit must
// give, in order, and puts the keys typed into `keys`.
inline std::vector<int> type_all(const std::function<void(const std::vector<std::string>&)>& run, std::string& keys) {
    std::vector<int> expected;
    for (const Typed& t : on_a_layout_with_dead_keys()) {
        std::vector<std::string> argv{"xdotool", "key"};
        argv.insert(argv.end(), t.keys.begin(), t.keys.end());
        run(argv);
        expected.insert(expected.end(), t.codes.begin(), t.codes.end());
        for (const std::string& key : t.keys) keys += " " + key;
    }
    return expected;
}

// The lines of the kit's key log: for each code handed out, the poll it was
// read in and the code.
inline std::vector<std::pair<long, int>> read_key_log(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::pair<long, int>> lines;
    long poll = 0;
    for (int code = 0; in >> poll >> code;) lines.emplace_back(poll, code);
    return lines;
}

// The codes of the key log alone.
inline std::vector<int> codes_in_key_log(const std::string& path) {
    std::vector<int> codes;
    for (const auto& [poll, code] : read_key_log(path)) codes.push_back(code);
    return codes;
}

}  // namespace typed_keys
