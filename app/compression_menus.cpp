#include "compression_menus.h"

#include <memory>
#include <string>

namespace app {

void CompressionMenus::List(const AM_MEDIA_TYPE* format) {
    for (forms::MenuItem* menu : menus_) {
        while (menu->Count() > kFirstInstalledTag) {
            command_.Unbind(menu->Item(menu->Count() - 1));
            menu->Delete(menu->Count() - 1);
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
    for (size_t i = 0; i < shown_.size(); ++i)
        if (choice_.IsInstalled(shown_[i])) checked = kFirstInstalledTag + static_cast<int>(i);
    command_.CheckChoice(checked);
    for (forms::MenuItem* menu : menus_) menu->SetTag(checked);
}

}  // namespace app
