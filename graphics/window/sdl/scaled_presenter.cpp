// The scaled presenter: each page scaled into the show, a page of the
// window's size that the wrapped presenter shows as it would a page of the
// program's (in memory shared with the X server where it hands such memory
// out). What the screen may differ from the pages is kept at the pages' size
// (graphics/scaled.h's ScaledShow), so only what may differ is scaled; the
// wrapped presenter then puts on screen only the part of the show that
// changed, the show's damage.
//
// Implements: prepare (the part that differs scaled into the show while the
// pause lasts), present, repaint. Does not: hand out memory for the
// program's pages (the window system reads only the show). Reads no
// settings.
#include "scaled_presenter.h"

#include "scaled.h"

namespace graphics {

namespace {

class ScaledPresenter final : public Presenter {
public:
    ScaledPresenter(std::unique_ptr<Presenter> shows, int page_width, int page_height, int show_width,
                    int show_height)
        : shows_(std::move(shows)),
          show_(show_width, show_height, shows_->page_memory(show_width, show_height)),
          scaled_(page_width, page_height, show_) {}

    // The program's pages are read here alone, never by the window system.
    void touching(const raster::Page&) override {}

    void prepare(const raster::Page& page) override {
        shows_->touching(show_);
        scaled_.prepare(page);
        shows_->prepare(show_);
    }

    void present(const raster::Page& page) override {
        shows_->touching(show_);
        scaled_.present(page);
        shows_->present(show_);
        show_.clear_damage();
    }

    void repaint(const raster::Page& page, int window_width, int window_height) override {
        shows_->touching(show_);
        scaled_.repaint(page);
        shows_->repaint(show_, window_width, window_height);
        show_.clear_damage();
    }

private:
    std::unique_ptr<Presenter> shows_;
    raster::Page show_;
    scaled::ScaledShow scaled_;
};

}  // namespace

std::unique_ptr<Presenter> scaled_presenter(std::unique_ptr<Presenter> shows, int page_width, int page_height,
                                            int show_width, int show_height) {
    return std::make_unique<ScaledPresenter>(std::move(shows), page_width, page_height, show_width, show_height);
}

}  // namespace graphics
