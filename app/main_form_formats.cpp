// The Video Formats menu: the formats of the camera's first output pin, one item each. A
// format whose frame is too large to be held is listed greyed, with the frame's size, and
// can never be picked nor set by Start. Where the list was cut (a pin lists more formats than
// the program takes), a greyed item at its end says so.
#include <string>

#include "forms/format.h"
#include "device_menus.h"
#include "main_form.h"
#include "media/picture/picture_layout.h"

namespace app {

namespace {

// A frame's size in gigabytes with one decimal ("16.0 GB"); only frames beyond 2 GB are shown.
std::wstring Gigabytes(std::uint64_t bytes) {
    const std::uint64_t tenths = (bytes * 10 + (1ull << 29)) >> 30;
    return forms::Format(L"%d.%d GB", tenths / 10, tenths % 10);
}

std::wstring TooLargeFrameCaption(const std::wstring& description, std::uint64_t frameBytes) {
    return description + L" (a frame of " + Gigabytes(frameBytes) + L" is too large)";
}

}  // namespace

// Fills VideoFormats1 from VideoMediaTypes (entry i is the item with Tag i) and checks the first
// format that can be held; the menu's Tag names it (0 when none can).
void TMainForm::ListVideoFormats() {
    VideoFormats1->SetTag(0);
    VideoFormats1->Clear();
    int first = -1;
    for (int i = 0; i < VideoMediaTypes->Count(); ++i) {
        const std::wstring description = VideoMediaTypes->MediaDescription(i);
        const auto tooLarge = tolvi::media::FrameTooLarge(*VideoMediaTypes->Items(i));
        forms::MenuItem& item = AddChoiceItem(*VideoFormats1, L"VideoFormats1_sub_" + std::to_wstring(i), i,
                                              tooLarge ? TooLargeFrameCaption(description, *tooLarge) : description,
                                              BoundClick{this, &TMainForm::VideoFormats1SubClick});
        item.SetEnabled(!tooLarge);
        if (!tooLarge && first < 0) first = i;
    }
    if (VideoMediaTypes->MoreNotListed())
        VideoFormats1->Add(NotListedItem(L"VideoFormats1_sub_more", L"more formats not listed"));
    if (first < 0) return;
    VideoFormats1->SetTag(first);
    VideoFormats1->Item(first).SetChecked(true);
}

}  // namespace app
