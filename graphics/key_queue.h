// The queue of key codes between the window and the program: first in, first
// out, bounded so that a flood of keys cannot take unbounded memory.
#pragma once

#include <cstddef>
#include <deque>

namespace graphics {

class KeyQueue {
public:
    static constexpr std::size_t kCapacity = 65536;

    // Adds a code at the back; a code that finds the queue full is dropped.
    void push(int code) {
        if (codes_.size() < kCapacity) codes_.push_back(static_cast<unsigned char>(code));
    }
    bool empty() const { return codes_.empty(); }
    std::size_t size() const { return codes_.size(); }
    // The oldest code; the queue must not be empty.
    int pop() {
        const int code = codes_.front();
        codes_.pop_front();
        return code;
    }

private:
    std::deque<unsigned char> codes_;
};

}  // namespace graphics
