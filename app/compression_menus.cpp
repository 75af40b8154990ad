#include "compression_menus.h"

#include <memory>
#include <string>

#include "pipeline/mp4_recording.h"

namespace app {

namespace {

// The items of the description: None and MJPEG.
constexpr int kDescribedItems = 2;

}  // namespace

bool CompressionMenus::Mp4Offered() {
    if (!mp4Offered_) mp4Offered_ = pipeline::CanRecordMp4();
    return *mp4Offered_;
}

void CompressionMenus::List(const AM_MEDIA_TYPE* format) {
    for (forms::MenuItem* menu : menus_) {
        while (menu->Count() > kDescribedItems) {
            command_.Unbind(menu->Item(menu->Count() - 1));
            menu->Delete(menu->Count() - 1);
        }
    }
    if (Mp4Offered()) {
        for (forms::MenuItem* menu : menus_) {
            auto item = std::make_unique<forms::MenuItem>(menu->Name() + L"_mp4", L"MP4 (H.264)");
            item->SetTag(kMp4Tag);
            command_.Bind(menu->Add(std::move(item)));
        }
    }
    shown_.clear();
    for (const auto& compressor : CompressionChoice::ListInstalled()) {
        const bool chosen = choice_.IsInstalled(compressor);
        if (!chosen && format && !CompressionChoice::Accepts(CompressionChoice::Bind(compressor).Get(), *format))
            continue;
        const int index = static_cast<int>(shown_.size());
        for (forms::MenuItem* menu : menus_) {
            auto item = std::make_unique<forms::MenuItem>(menu->Name() + L"_sub_" + std::to_wstring(index),
                                                          compressor.FriendlyName);
            item->SetTag(kFirstInstalledTag + index);
            command_.Bind(menu->Add(std::move(item)));
        }
        shown_.push_back(compressor);
    }
    ShowChoice();
}

void CompressionMenus::Pick(const forms::MenuItem& picked) {
    const int tag = picked.Tag();
    if (tag == kNoneTag) {
        choice_.Pick(CompressionChoice::Kind::None);
    } else if (tag == kMjpegTag) {
        choice_.Pick(CompressionChoice::Kind::Mjpeg);
    } else if (tag == kMp4Tag) {
        choice_.Pick(CompressionChoice::Kind::Mp4);
    } else {
        const size_t index = static_cast<size_t>(tag - kFirstInstalledTag);
        if (index >= shown_.size()) return;
        choice_.Pick(CompressionChoice::Kind::Installed, shown_[index]);
    }
    ShowChoice();
}

void CompressionMenus::ShowChoice() {
    int checked = kNoneTag;
    if (choice_.Current() == CompressionChoice::Kind::Mjpeg) checked = kMjpegTag;
    if (choice_.Current() == CompressionChoice::Kind::Mp4) checked = kMp4Tag;
    for (size_t i = 0; i < shown_.size(); ++i)
        if (choice_.IsInstalled(shown_[i])) checked = kFirstInstalledTag + static_cast<int>(i);
    command_.CheckChoice(checked);
    for (forms::MenuItem* menu : menus_) menu->SetTag(checked);
}

}  // namespace app
