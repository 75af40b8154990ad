// "Compression" (both File menus): how the next recording's picture is stored, which Start hands
// to the pipeline (it puts the compressor between the capture stream and the multiplexer). The
// preview branch is never touched: the choice applies to the recorded picture only, from the
// next Start Capture Avi on.
#include <cstdio>
#include <string>

#include "main_form.h"

namespace {

// The fixed items of both Compression menus, by their Tag; installed compressors follow.
constexpr int kNoneTag = 0;
constexpr int kMjpegTag = 1;
constexpr int kFirstInstalledTag = 2;

}  // namespace

const AM_MEDIA_TYPE* TMainForm::PickedPictureFormat() const {
    if (!VideoMediaTypes || VideoFormats1->Count() == 0) return nullptr;
    return VideoMediaTypes->Items(VideoFormats1->Tag());
}

// Lists the installed compressors when the menu opens.
void TMainForm::Compression1Click(forms::MenuItem& sender) { ListCompressors(sender); }

// The installed compressors that take the picked picture format (all of them while none is
// known), and the chosen one whatever the format, so that the check mark always names what the
// next recording uses.
void TMainForm::ListCompressors(forms::MenuItem& menu) {
    while (menu.Count() > kFirstInstalledTag) menu.Delete(menu.Count() - 1);
    const AM_MEDIA_TYPE* format = PickedPictureFormat();
    std::vector<InstalledCompressor> offered;
    for (const auto& compressor : CompressionChoice::ListInstalled()) {
        const bool chosen = Compression.IsInstalled(compressor);
        if (!chosen && format && !CompressionChoice::Accepts(CompressionChoice::Bind(compressor).Get(), *format))
            continue;
        const std::wstring prefix = &menu == Compression1 ? L"Compression1_sub_" : L"Compression2_sub_";
        const int index = static_cast<int>(offered.size());
        AddChoiceItem(menu, prefix + std::to_wstring(index), kFirstInstalledTag + index, compressor.FriendlyName,
                      &TMainForm::CompressionSubClick);
        offered.push_back(compressor);
    }
    installedShown_ = std::move(offered);
    ShowCompressionChoice(menu);
}

// Records the choice for the next recording; a recording under way keeps its own.
void TMainForm::CompressionSubClick(forms::MenuItem& sender) {
    const int tag = sender.Tag();
    if (tag == kNoneTag) {
        Compression.Pick(CompressionChoice::Kind::None);
    } else if (tag == kMjpegTag) {
        Compression.Pick(CompressionChoice::Kind::Mjpeg);
    } else {
        const size_t index = static_cast<size_t>(tag - kFirstInstalledTag);
        if (index >= installedShown_.size()) return;
        Compression.Pick(CompressionChoice::Kind::Installed, installedShown_[index]);
    }
    // The other menu is listed again so that both show the choice (this one keeps the item
    // that was picked).
    forms::MenuItem& other = sender.Parent() == Compression1 ? *Compression2 : *Compression1;
    if (Compression.Current() == CompressionChoice::Kind::Installed)
        ListCompressors(other);
    else
        ShowCompressionChoice(other);
    ShowCompressionChoice(*sender.Parent());
}

// Checks the item that stands for the choice (its Tag becomes the menu's) and no other.
void TMainForm::ShowCompressionChoice(forms::MenuItem& menu) {
    int checked = kNoneTag;
    if (Compression.Current() == CompressionChoice::Kind::Mjpeg) checked = kMjpegTag;
    for (int i = kFirstInstalledTag; i < menu.Count(); ++i)
        if (Compression.Current() == CompressionChoice::Kind::Installed &&
            menu.Item(i).Caption() == Compression.Installed().FriendlyName)
            checked = i;
    for (int i = 0; i < menu.Count(); ++i) menu.Item(i).SetChecked(i == checked);
    menu.SetTag(checked);
}
