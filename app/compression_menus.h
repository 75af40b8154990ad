#pragma once
// The Compression menus of both File menus: "None", "MJPEG", "MP4 (H.264)" where the system
// has an H.264 encoder the recording can use, then the installed compressors that take the
// picked picture format, listed afresh in both menus whenever either opens, so
// that both always offer the same items. Every item stands for one choice of the Compression
// command (its Tag, its place in the menu), and the check names what the next recording uses,
// which the menus keep.
#include <array>
#include <optional>
#include <vector>

#include "compression_choice.h"
#include "forms/command.h"
#include "forms/menu_item.h"

namespace app {

class CompressionMenus {
public:
    // The items, by their Tag: the description's two, MP4 where it is offered, the installed
    // compressors.
    static constexpr int kNoneTag = 0;
    static constexpr int kMjpegTag = 1;
    static constexpr int kMp4Tag = 2;
    static constexpr int kFirstInstalledTag = 3;

    // The menus whose items run command; "None" is chosen at every start.
    explicit CompressionMenus(forms::Command& command) : command_(command) {}
    CompressionMenus(const CompressionMenus&) = delete;
    CompressionMenus& operator=(const CompressionMenus&) = delete;

    // The two "Compression" items, once the description has made them.
    void SetMenus(forms::MenuItem& menuBar, forms::MenuItem& contextMenu) { menus_ = {&menuBar, &contextMenu}; }

    // The installed compressors that take format (all of them while it is not known), and the
    // chosen one whatever the format, so that the check always names what the next recording
    // uses.
    void List(const AM_MEDIA_TYPE* format);
    // An item of either menu picked: the choice for the next recording (a recording under way
    // keeps its own).
    void Pick(const forms::MenuItem& picked);
    // What the next recording uses.
    const CompressionChoice& Choice() const { return choice_; }

private:
    // Checks the items that stand for the choice, and no other; each menu's Tag names them.
    void ShowChoice();

    // Asked of the system once, when the menus are first listed.
    bool Mp4Offered();

    CompressionChoice choice_;
    std::optional<bool> mp4Offered_;
    forms::Command& command_;
    std::array<forms::MenuItem*, 2> menus_{};
    // The installed compressors both menus show, in their order.
    std::vector<InstalledCompressor> shown_;
};

}  // namespace app
