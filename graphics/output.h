// A file the kit writes into because a setting names it: the logs and the
// headless window's frames (the table of graphics/settings.cpp). The
// settings check it when they are read; it is opened (and emptied) only once
// the window is open, so that a window that does not open leaves every file
// as it was. A write that fails is said on standard error, once, in one line
// naming the setting, its value and the system's reason; nothing more is
// written there, and the program runs on. A pipe whose reader has gone is
// not a failure to name: the reader has stopped reading. Standard library
// only, so that every part of the kit can write through it.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "printable.h"

namespace graphics {

// Says on standard error that a write for the setting failed: `what` tells
// what was not written and why.
inline void say_write_failed(std::string_view setting, std::string_view value, const std::string& what) {
    std::fprintf(stderr, "graphics: %s: %s; nothing more is written there\n",
                 setting_and_value(setting, value).c_str(), printable(what).c_str());
}

class Output {
public:
    Output(std::string setting, std::string path) : setting_(std::move(setting)), path_(std::move(path)) {}
    ~Output() {
        if (file_ != nullptr) std::fclose(file_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    const std::string& setting() const { return setting_; }
    const std::string& path() const { return path_; }

    // Opens the file for writing, emptied; false, with the system's reason
    // in `why`, where it cannot be.
    bool open(std::string& why) {
        file_ = std::fopen(path_.c_str(), "wb");
        if (file_ == nullptr) why = std::strerror(errno);
        return file_ != nullptr;
    }

    // The stream to write into: nothing before the file is open, or once a
    // write to it has failed.
    std::FILE* stream() const { return file_; }

    // Flushes what was written into the stream: false where it did not all
    // reach the file, which is then said and closed. The reason is the last
    // failure's (errno): the writer flushes right after it writes.
    bool flush() {
        if (file_ == nullptr) return false;
        if (std::fflush(file_) == 0 && !std::ferror(file_)) return true;
        const int error = errno;
        std::fclose(file_);
        file_ = nullptr;
        if (error != EPIPE)
            say_write_failed(setting_, path_,
                             std::string("a write failed (") + (error != 0 ? std::strerror(error) : "an error") + ")");
        return false;
    }

private:
    std::string setting_;
    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace graphics
