// The kit's settings: what each accepts, and that every value the kit cannot
// use, and every GRAPHICS_ name that is no setting, is refused alike, naming
// the setting and its value on one line, with no file opened; two settings
// naming one file are refused; files are opened only when asked.
#include "settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "os/os.h"
#include "support.h"
#include "system_files.h"
#include "window.h"

namespace {

namespace settings = graphics::settings;

// Every GRAPHICS_ name of the environment goes.
void unset_kit_names() {
    for (const std::string& name : graphics::os::environment_names())
        if (name.rfind("GRAPHICS_", 0) == 0) support::unset_env(name);
}

// Reads the settings, with the kit's check of the window's name, from an
// environment holding no GRAPHICS_ name but `values`; paths are made inside
// a fresh folder.
class Settings : public ::testing::Test {
protected:
    void TearDown() override { unset_kit_names(); }
    std::optional<settings::Settings> read(const std::map<std::string, std::string>& values) {
        unset_kit_names();
        for (const auto& [name, value] : values) support::set_env(name, value);
        error_.clear();
        return settings::read(graphics::known_window, error_);
    }
    support::TempDir dir_;
    std::string error_;
};

struct Refused {
    const char* name;
    std::map<std::string, std::string> values;
    std::string line;  // the whole refusal, or its start where it ends with the system's reason
};

TEST_F(Settings, AValueTheKitCannotUseIsRefusedWithItsNameAndValue) {
    const std::string missing = dir_.file("missing");
    const std::string file = dir_.write("file", {1});
    const std::string frame_number = ": not a frame number (decimal digits alone)";
    const std::string scale = ": not a scale from 1 to 8 with at most two decimals, such as 2 or 1.5";
    const std::string not_keys =
        ": not a list of frame:code or frame:code*times items (codes 0 to 255, at most 16777216 in all)";
    // A frame number is a long: 64 bits on Linux, 32 on Windows.
    const std::string past_largest = std::to_string(static_cast<unsigned long long>(LONG_MAX) + 1);
    const std::string windows = KIT_WINDOW_NAMES;
    const Refused cases[] = {
        {"an unknown window", {{"GRAPHICS_WINDOW", "sdl2"}}, "GRAPHICS_WINDOW=sdl2: no such window (" + windows + ")"},
        {"a window in capitals", {{"GRAPHICS_WINDOW", "HEADLESS"}}, "GRAPHICS_WINDOW=HEADLESS: no such window (" + windows + ")"},
        {"frames not a number", {{"GRAPHICS_MEASURE_FRAMES", "abc"}}, "GRAPHICS_MEASURE_FRAMES=abc" + frame_number},
        {"frames negative", {{"GRAPHICS_MEASURE_FRAMES", "-1"}}, "GRAPHICS_MEASURE_FRAMES=-1" + frame_number},
        {"frames with more after", {{"GRAPHICS_MEASURE_FRAMES", "5x"}}, "GRAPHICS_MEASURE_FRAMES=5x" + frame_number},
        {"frames with a sign", {{"GRAPHICS_MEASURE_FRAMES", "+5"}}, "GRAPHICS_MEASURE_FRAMES=+5" + frame_number},
        {"frames after a space", {{"GRAPHICS_MEASURE_FRAMES", " 5"}}, "GRAPHICS_MEASURE_FRAMES= 5" + frame_number},
        {"frames in hexadecimal", {{"GRAPHICS_MEASURE_FRAMES", "0x10"}}, "GRAPHICS_MEASURE_FRAMES=0x10" + frame_number},
        {"frames past the largest number", {{"GRAPHICS_MEASURE_FRAMES", past_largest}},
         "GRAPHICS_MEASURE_FRAMES=" + past_largest + frame_number},
        {"a scale below 1", {{"GRAPHICS_SCALE", "0.5"}}, "GRAPHICS_SCALE=0.5" + scale},
        {"a scale past 8", {{"GRAPHICS_SCALE", "8.01"}}, "GRAPHICS_SCALE=8.01" + scale},
        {"a scale of three decimals", {{"GRAPHICS_SCALE", "1.125"}}, "GRAPHICS_SCALE=1.125" + scale},
        {"a scale ending in a point", {{"GRAPHICS_SCALE", "2."}}, "GRAPHICS_SCALE=2." + scale},
        {"a scale starting with one", {{"GRAPHICS_SCALE", ".5"}}, "GRAPHICS_SCALE=.5" + scale},
        {"a scale with a comma", {{"GRAPHICS_SCALE", "1,5"}}, "GRAPHICS_SCALE=1,5" + scale},
        {"a scale in percent", {{"GRAPHICS_SCALE", "150%"}}, "GRAPHICS_SCALE=150%" + scale},
        {"a close not a number", {{"GRAPHICS_WINDOW", "headless"}, {"GRAPHICS_HEADLESS_CLOSE", "1.5"}},
         "GRAPHICS_HEADLESS_CLOSE=1.5" + frame_number},
        {"keys not a script", {{"GRAPHICS_WINDOW", "headless"}, {"GRAPHICS_HEADLESS_KEYS", "5:97,x"}},
         "GRAPHICS_HEADLESS_KEYS=5:97,x" + not_keys},
        // An empty item is no item, wherever the comma that leaves it is.
        {"keys after a comma", {{"GRAPHICS_WINDOW", "headless"}, {"GRAPHICS_HEADLESS_KEYS", ",1:65"}},
         "GRAPHICS_HEADLESS_KEYS=,1:65" + not_keys},
        {"keys before a comma", {{"GRAPHICS_WINDOW", "headless"}, {"GRAPHICS_HEADLESS_KEYS", "1:65,"}},
         "GRAPHICS_HEADLESS_KEYS=1:65," + not_keys},
        {"keys about two commas", {{"GRAPHICS_WINDOW", "headless"}, {"GRAPHICS_HEADLESS_KEYS", "1:65,,2:66"}},
         "GRAPHICS_HEADLESS_KEYS=1:65,,2:66" + not_keys},
        {"keys a comma alone", {{"GRAPHICS_WINDOW", "headless"}, {"GRAPHICS_HEADLESS_KEYS", ","}},
         "GRAPHICS_HEADLESS_KEYS=," + not_keys},
        {"a picture folder missing", {{"GRAPHICS_WINDOW", "headless"}, {"GRAPHICS_HEADLESS_PNG", missing}},
         "GRAPHICS_HEADLESS_PNG=" + missing + ": no such folder (" + support::system_reasons().no_such_file + ")"},
        {"a picture folder that is a file", {{"GRAPHICS_WINDOW", "headless"}, {"GRAPHICS_HEADLESS_PNG", file}},
         "GRAPHICS_HEADLESS_PNG=" + file + ": not a folder"},
        {"a measuring log in no folder", {{"GRAPHICS_MEASURE_LOG", missing + "/log"}},
         "GRAPHICS_MEASURE_LOG=" + missing + "/log: cannot be written (No such file or directory)"},
        {"a key log that is a folder", {{"GRAPHICS_KEY_LOG", dir_.path()}},
         "GRAPHICS_KEY_LOG=" + dir_.path() + ": cannot be written (" + support::system_reasons().folder_written + ")"},
        {"a picture log in no folder", {{"GRAPHICS_PICTURE_LOG", missing + "/pictures.log"}},
         "GRAPHICS_PICTURE_LOG=" + missing + "/pictures.log: cannot be written (No such file or directory)"},
        {"a frames file in no folder", {{"GRAPHICS_WINDOW", "headless"}, {"GRAPHICS_HEADLESS_FRAMES", missing + "/f"}},
         "GRAPHICS_HEADLESS_FRAMES=" + missing + "/f: cannot be written (No such file or directory)"},
        // The value stays on the one line whatever it holds, and short.
        {"a value of two lines", {{"GRAPHICS_WINDOW", "a\nb\x7F"}},
         "GRAPHICS_WINDOW=a\\x0Ab\\x7F: no such window (" + windows + ")"},
        {"a long value", {{"GRAPHICS_WINDOW", std::string(200, 'w')}},
         "GRAPHICS_WINDOW=" + std::string(80, 'w') + "...: no such window (" + windows + ")"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read(c.values).has_value());
        EXPECT_EQ(error_, c.line);
    }
}

// A GRAPHICS_ name that is none of the table's is refused like a bad value,
// with the setting nearest to it, before any setting is taken; a name far
// from every setting is refused without one.
TEST_F(Settings, ANameThatIsNoSettingIsRefusedWithTheNearestSetting) {
    const std::string log = dir_.file("measure.log");
    const Refused cases[] = {
        {"a letter too many", {{"GRAPHICS_HEADLESS_CLOSES", "1"}},
         "GRAPHICS_HEADLESS_CLOSES=1: no such setting (did you mean GRAPHICS_HEADLESS_CLOSE?)"},
        {"a letter missing", {{"GRAPHICS_WINDW", "headless"}},
         "GRAPHICS_WINDW=headless: no such setting (did you mean GRAPHICS_WINDOW?)"},
        {"two letters swapped", {{"GRAPHICS_KEY_LGO", "keys.log"}},
         "GRAPHICS_KEY_LGO=keys.log: no such setting (did you mean GRAPHICS_KEY_LOG?)"},
        {"a letter wrong", {{"GRAPHICS_HEADLESS_KEYZ", "1:97"}},
         "GRAPHICS_HEADLESS_KEYZ=1:97: no such setting (did you mean GRAPHICS_HEADLESS_KEYS?)"},
        {"nothing near", {{"GRAPHICS_COLOURS", "16"}}, "GRAPHICS_COLOURS=16: no such setting (not a setting of the kit)"},
        {"the start alone", {{"GRAPHICS_", "1"}}, "GRAPHICS_=1: no such setting (not a setting of the kit)"},
        // Refused before any value is taken, so before a bad one and before
        // a file is opened; the first name in alphabetical order of several.
        {"beside a bad value", {{"GRAPHICS_MEASURE_FRAMES", "x"}, {"GRAPHICS_HEADLESS_CLOSES", "1"}},
         "GRAPHICS_HEADLESS_CLOSES=1: no such setting (did you mean GRAPHICS_HEADLESS_CLOSE?)"},
        {"beside a file", {{"GRAPHICS_MEASURE_LOG", log}, {"GRAPHICS_MEASURE_FRAMS", "5"}},
         "GRAPHICS_MEASURE_FRAMS=5: no such setting (did you mean GRAPHICS_MEASURE_FRAMES?)"},
        {"of two", {{"GRAPHICS_WINDOWS", "headless"}, {"GRAPHICS_KEYLOG", "k"}},
         "GRAPHICS_KEYLOG=k: no such setting (did you mean GRAPHICS_KEY_LOG?)"},
        // The value stays on the one line, as in every refusal.
        {"a value of two lines", {{"GRAPHICS_HEADLESS_PNGS", "a\nb"}},
         "GRAPHICS_HEADLESS_PNGS=a\\x0Ab: no such setting (did you mean GRAPHICS_HEADLESS_PNG?)"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read(c.values).has_value());
        EXPECT_EQ(error_, c.line);
        EXPECT_FALSE(std::filesystem::exists(log));
    }
    // Empty is not set, whatever the name; names that only start alike are
    // someone else's.
    const std::map<std::string, std::string> others{
        {"GRAPHICS_HEADLESS_CLOSES", ""}, {"GRAPHICSX", "1"}, {"XGRAPHICS_WINDOW", "1"}, {"GRAPHICS", "1"}};
    EXPECT_TRUE(read(others).has_value()) << error_;
    for (const auto& [name, value] : others) support::unset_env(name);
#ifdef _WIN32
    // Windows' names are the same whatever their case: a setting in small
    // letters is the setting, and so is a misspelt one.
    EXPECT_FALSE(read({{"graphics_measure_frames", "x"}}).has_value());
    EXPECT_EQ(error_, "GRAPHICS_MEASURE_FRAMES=x: not a frame number (decimal digits alone)");
    EXPECT_FALSE(read({{"Graphics_Headless_Closes", "1"}}).has_value());
    EXPECT_EQ(error_, "GRAPHICS_HEADLESS_CLOSES=1: no such setting (did you mean GRAPHICS_HEADLESS_CLOSE?)");
#else
    // Elsewhere a name in small letters is not the kit's.
    EXPECT_TRUE(read({{"graphics_headless_closes", "1"}}).has_value()) << error_;
    support::unset_env("graphics_headless_closes");
#endif
}

// Reading the settings opens no file, whether a setting is refused after the
// files are checked or not; open_files opens (and empties) them, in the
// table's order.
TEST_F(Settings, FilesAreOpenedOnlyByOpenFiles) {
    const std::string log = dir_.file("measure.log"), keys = dir_.write("keys.log", {'k'});
    const std::string pictures = dir_.write("pictures.log", {'p'}), frames = dir_.file("frames");
    const std::map<std::string, std::string> files{{"GRAPHICS_MEASURE_LOG", log}, {"GRAPHICS_KEY_LOG", keys},
                                                   {"GRAPHICS_PICTURE_LOG", pictures},
                                                   {"GRAPHICS_WINDOW", "headless"},
                                                   {"GRAPHICS_HEADLESS_FRAMES", frames}};
    const std::map<std::string, std::string> refused[] = {
        {{"GRAPHICS_HEADLESS_CLOSE", "x"}},
        // Files checked before it have passed.
        {{"GRAPHICS_HEADLESS_FRAMES", dir_.file("missing/frames")}},
    };
    for (const auto& refusal : refused) {
        std::map<std::string, std::string> values = refusal;
        values.insert(files.begin(), files.end());
        EXPECT_FALSE(read(values).has_value());
        EXPECT_EQ(support::file_contents(keys), "k");
        EXPECT_EQ(support::file_contents(pictures), "p");
        EXPECT_FALSE(std::filesystem::exists(log));
        EXPECT_FALSE(std::filesystem::exists(frames));
    }
    auto s = read(files);
    ASSERT_TRUE(s.has_value()) << error_;
    EXPECT_TRUE(s->measuring.log && s->measuring.key_log && s->picture_log && s->headless_window.frames);
    EXPECT_EQ(support::file_contents(keys), "k");
    EXPECT_FALSE(std::filesystem::exists(log));
    ASSERT_TRUE(settings::open_files(*s, error_)) << error_;
    EXPECT_EQ(support::file_contents(keys), "");
    EXPECT_EQ(support::file_contents(pictures), "");
    EXPECT_EQ(support::file_contents(log), "");
    EXPECT_EQ(support::file_contents(frames), "");
    ASSERT_EQ(s->files.size(), 4u);
    std::vector<std::string> order;
    for (const settings::Named& named : s->files) order.push_back(named.file->setting());
    EXPECT_EQ(order, (std::vector<std::string>{"GRAPHICS_KEY_LOG", "GRAPHICS_MEASURE_LOG", "GRAPHICS_PICTURE_LOG",
                                               "GRAPHICS_HEADLESS_FRAMES"}));
    EXPECT_TRUE(s->measuring.key_log->stream() && s->headless_window.frames->stream());
}

// Two settings that name one file would overwrite each other: the second is
// refused, however the two names are written, whether the file is there or
// is still to be made. A device is written by each without harm.
TEST_F(Settings, TwoSettingsNamingOneFileAreRefused) {
    const std::string there = dir_.write("there.log", {'t'});
    const std::string made = dir_.file("made.log");
    const std::string folder_name = std::filesystem::path(dir_.path()).filename().string();
    const std::string again = dir_.path() + "/../" + folder_name + "/";
    struct Case {
        const char* name;
        std::string first;   // GRAPHICS_KEY_LOG
        std::string second;  // GRAPHICS_PICTURE_LOG
    };
    const Case cases[] = {
        {"a file there, by one name", there, there},
        {"a file there, by two names", there, again + "there.log"},
        {"a file to make, by one name", made, made},
        {"a file to make, by two names", made, again + "./made.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read({{"GRAPHICS_KEY_LOG", c.first}, {"GRAPHICS_PICTURE_LOG", c.second}}).has_value());
        // A long name is cut short in the line.
        EXPECT_EQ(error_.rfind("GRAPHICS_PICTURE_LOG=", 0), 0u) << error_;
        const std::string why = ": the file GRAPHICS_KEY_LOG names too";
        EXPECT_TRUE(error_.ends_with(why)) << error_;
        EXPECT_EQ(support::file_contents(there), "t");
        EXPECT_FALSE(std::filesystem::exists(made));
    }
    // The frames beside a log: the one read later is named.
    EXPECT_FALSE(read({{"GRAPHICS_WINDOW", "headless"}, {"GRAPHICS_MEASURE_LOG", made},
                       {"GRAPHICS_HEADLESS_FRAMES", made}})
                     .has_value());
    EXPECT_EQ(error_, "GRAPHICS_HEADLESS_FRAMES=" + made + ": the file GRAPHICS_MEASURE_LOG names too");
    // Names of different files, and a device named by every setting.
    EXPECT_TRUE(read({{"GRAPHICS_KEY_LOG", there}, {"GRAPHICS_PICTURE_LOG", made}}).has_value()) << error_;
    const std::string device = support::device_path();
    EXPECT_TRUE(read({{"GRAPHICS_WINDOW", "headless"}, {"GRAPHICS_KEY_LOG", device}, {"GRAPHICS_MEASURE_LOG", device},
                      {"GRAPHICS_PICTURE_LOG", device}, {"GRAPHICS_HEADLESS_FRAMES", device}})
                    .has_value())
        << error_;
}

// The table is the list of settings: each row documented, and each read and
// checked. A path in a folder that is not there is a value no setting can
// use, whatever it takes: a window, a number, a key script, a folder or a
// file to write.
TEST_F(Settings, EveryRowOfTheTableIsReadAndCheckedByTheOneRule) {
    const std::string unusable = dir_.file("missing/x");
    ASSERT_FALSE(settings::table().empty());
    for (const settings::Setting& setting : settings::table()) {
        SCOPED_TRACE(setting.name);
        EXPECT_EQ(std::string(setting.name).rfind("GRAPHICS_", 0), 0u);
        EXPECT_NE(std::string(setting.value), "");
        EXPECT_NE(std::string(setting.meaning), "");
        std::map<std::string, std::string> values{{setting.name, unusable}};
        if (setting.headless_only) values["GRAPHICS_WINDOW"] = "headless";
        EXPECT_FALSE(read(values).has_value());
        EXPECT_EQ(error_.rfind(std::string(setting.name) + "=" + unusable + ": ", 0), 0u) << error_;
        // The headless window's are not read for another window.
        if (setting.headless_only) {
            EXPECT_TRUE(read({{setting.name, unusable}}).has_value()) << error_;
        }
    }
}

TEST_F(Settings, UsableValuesAreTakenAsWritten) {
    const auto s = read({{"GRAPHICS_WINDOW", "headless"}, {"GRAPHICS_MEASURE_FRAMES", "007"},
                         {"GRAPHICS_HEADLESS_KEYS", "3:97*2,1:27"}, {"GRAPHICS_HEADLESS_CLOSE", "0"},
                         {"GRAPHICS_HEADLESS_PNG", dir_.path()}});
    ASSERT_TRUE(s.has_value()) << error_;
    EXPECT_TRUE(s->headless);
    EXPECT_EQ(s->measuring.frames, 7);
    ASSERT_EQ(s->headless_window.keys.size(), 2u);
    EXPECT_EQ(s->headless_window.keys[0].frame, 3);
    EXPECT_EQ(s->headless_window.keys[0].code, 97);
    EXPECT_EQ(s->headless_window.keys[0].times, 2);
    EXPECT_EQ(s->headless_window.keys[1].frame, 1);
    EXPECT_EQ(s->headless_window.keys[1].code, 27);
    EXPECT_EQ(s->headless_window.close_after, 0);
    EXPECT_EQ(s->headless_window.png_folder, dir_.path());
    // A scale, in hundredths.
    for (const auto& [value, hundredths] : {std::pair("1", 100), std::pair("2", 200), std::pair("1.5", 150),
                                           std::pair("1.25", 125), std::pair("8", 800), std::pair("02.50", 250)}) {
        const auto scaled = read({{"GRAPHICS_SCALE", value}});
        ASSERT_TRUE(scaled.has_value()) << value << ": " << error_;
        EXPECT_EQ(scaled->scale, hundredths) << value;
    }
    const auto largest = read({{"GRAPHICS_MEASURE_FRAMES", std::to_string(LONG_MAX)}});
    ASSERT_TRUE(largest.has_value()) << error_;
    EXPECT_EQ(largest->measuring.frames, LONG_MAX);

    // Empty is not set; sdl names the default window.
    const auto defaults = read({{"GRAPHICS_WINDOW", ""}, {"GRAPHICS_MEASURE_FRAMES", ""}, {"GRAPHICS_KEY_LOG", ""}});
    ASSERT_TRUE(defaults.has_value()) << error_;
    EXPECT_FALSE(defaults->headless);
    EXPECT_FALSE(defaults->measuring.frames);
    EXPECT_FALSE(defaults->measuring.key_log);
    EXPECT_EQ(read({{"GRAPHICS_WINDOW", "sdl"}}).has_value(), bool(KIT_HAS_SDL_WINDOW)) << error_;
}

// The headless window's settings belong to it: with the real window they are
// not read, and so neither refused nor opened.
TEST_F(Settings, TheHeadlessWindowsSettingsAreReadOnlyForIt) {
    const std::string frames = dir_.file("frames");
    const auto s = read({{"GRAPHICS_HEADLESS_CLOSE", "x"}, {"GRAPHICS_HEADLESS_KEYS", "5"},
                         {"GRAPHICS_HEADLESS_PNG", dir_.file("missing")}, {"GRAPHICS_HEADLESS_FRAMES", frames}});
    ASSERT_TRUE(s.has_value()) << error_;
    EXPECT_FALSE(s->headless);
    EXPECT_FALSE(s->headless_window.frames);
    EXPECT_FALSE(std::filesystem::exists(frames));
}

// graphics.h is the installed manual and lists every setting: each name of
// the table appears in its comments, and every GRAPHICS_ name they give is in
// the table. Names in code (the include guard, say) are not settings.
TEST(SettingsManual, GraphicsHListsEverySettingOfTheTable) {
    const std::string path = support::from_tests_folder(GRAPHICS_HEADER);
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    std::set<std::string> named;
    // Each GRAPHICS_ name in a comment: capitals, digits and underscores,
    // not ending in an underscore.
    const auto is_name_char = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    for (std::string line; std::getline(file, line);) {
        const std::size_t comment = line.find("//");
        if (comment == std::string::npos) continue;
        for (std::size_t at = line.find("GRAPHICS_", comment); at != std::string::npos;
             at = line.find("GRAPHICS_", at + 1)) {
            std::size_t end = at + std::strlen("GRAPHICS_");
            while (end < line.size() && is_name_char(line[end])) ++end;
            while (line[end - 1] == '_') --end;
            if (end > at + std::strlen("GRAPHICS")) named.insert(line.substr(at, end - at));
        }
    }
    std::set<std::string> table;
    for (const settings::Setting& setting : settings::table()) table.insert(setting.name);
    for (const std::string& setting : table) EXPECT_TRUE(named.count(setting)) << setting << " is not in " << path;
    for (const std::string& other : named) EXPECT_TRUE(table.count(other)) << path << " names " << other << ", no setting of the table";
}

}  // namespace
