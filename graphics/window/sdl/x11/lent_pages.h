// The bookkeeping of pages lent to the X server: the shared pages
// (shared_pages.cpp) are read by the server where they lie. Standard library
// only, so that its rule is tested without a server.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "raster.h"

namespace graphics {

// Pages that the window system reads where they lie: memory shared with it,
// which it reads a moment after it is asked to. One rule keeps what it shows
// whole: a page the window system may still be reading is not written. The
// protocol that keeps the rule:
// - Before the kit reaches a page's pixels, to draw on them or to read them,
//   it tells the window (Window::touching); a presenter that lends pages
//   reclaims the page there, and waits for the read that reclaim answers.
//   Reading counts too: the first read of a page with a pending fill writes
//   the fill (raster::Page::settle).
// - A presenter that reads a page's rows itself (a prepare) reclaims it first,
//   in the same way.
// - A page is lent to the window system only once reclaimed: lend settles it
//   before the window system is asked to read it, so that its memory holds
//   every pixel and nothing writes it while the window system reads it.
// A window system's reads are numbered in the order they were asked for, and
// one is done only once those before it are; the numbers are the window
// system's own (an X server's request numbers, say).
class LentPages {
public:
    // Lends the page, reclaimed, to the window system: settles it, then `ask`
    // asks the window system to read it where it lies and answers the number
    // of that read. From then on the page is the window system's.
    void lend(const raster::Page& page, const std::function<std::uint64_t()>& ask) {
        page.settle();
        last_read_[&page] = ask();
    }
    // The page is about to be reached: the read to wait for before it is, or
    // nothing where the window system was given none of it to read since it
    // was last reclaimed. From then on the page is the kit's again.
    std::optional<std::uint64_t> reclaim(const raster::Page& page) {
        const auto lent = last_read_.find(&page);
        if (lent == last_read_.end()) return std::nullopt;
        const std::uint64_t read = lent->second;
        last_read_.erase(lent);
        return read;
    }

private:
    std::map<const raster::Page*, std::uint64_t> last_read_;
};

}  // namespace graphics
