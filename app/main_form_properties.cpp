// "Properties..." in the Video and Audio menus: the checked device's own property pages, in the
// system's property frame over the main window. The frame is modal; the preview and the status
// line go on meanwhile (the renderer draws on the graph's threads, the timer's ticks are
// dispatched by the frame's message loop). A page that changes the camera's picture format
// moves the Video Formats check to that format, so that the menu names what Start will set.
#include <optional>

#include "check_marks.h"
#include "main_form.h"

namespace app {

namespace {

// The checked device's filter: the one in the graph while the graph holds it, otherwise a new
// one bound from the checked item's position in the category.
Microsoft::WRL::ComPtr<IBaseFilter> CheckedDeviceFilter(const capture::TFilter& source, capture::TSysDevEnum& devices,
                                                        const GUID& category, int position) {
    if (source.HasFilterInstance()) return source.QueryBaseFilter();
    devices.SelectCategory(category);
    Microsoft::WRL::ComPtr<IMoniker> moniker = devices.GetMoniker(position);
    Microsoft::WRL::ComPtr<IBaseFilter> filter;
    if (!moniker || FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                                 reinterpret_cast<void**>(filter.GetAddressOf()))))
        capture::ThrowInterfaceNotSupported();
    return filter;
}

// The format of the pin whose formats Video Formats lists: the camera's first output pin.
std::optional<capture::TMediaType> PictureFormat(IBaseFilter* camera) {
    capture::TPinList pins(camera);
    return capture::CurrentFormat(pins.FirstWithDirection(PINDIR_OUTPUT));
}

}  // namespace

void TMainForm::VideoProperties1Click(forms::MenuItem&) {
    forms::MenuItem& device = Video1->Item(Video1->Tag());
    auto camera = CheckedDeviceFilter(VideoSourceFilter, *SysDevEnum, CLSID_VideoInputDeviceCategory, Video1->Tag());
    const std::optional<capture::TMediaType> before = PictureFormat(camera.Get());
    capture::ShowPropertyPages(Handle(), camera.Get(), device.Caption());

    // A format the pages set is followed; a camera that tells none, or the same, leaves the
    // check where the user put it.
    const std::optional<capture::TMediaType> after = PictureFormat(camera.Get());
    if (!after || (before && capture::SamePicture(before->Get(), after->Get()))) return;
    for (int i = 0; i < VideoFormats1->Count() && i < VideoMediaTypes->Count(); ++i) {
        if (capture::SamePicture(*VideoMediaTypes->Items(i), after->Get())) {
            MoveCheck(*VideoFormats1, VideoFormats1->Item(i));
            return;
        }
    }
}

void TMainForm::AudioProperties1Click(forms::MenuItem&) {
    forms::MenuItem& device = Audio1->Item(Audio1->Tag());
    auto microphone =
        CheckedDeviceFilter(AudioSourceFilter, *SysDevEnum, CLSID_AudioInputDeviceCategory, Audio1->Tag() - 1);
    capture::ShowPropertyPages(Handle(), microphone.Get(), device.Caption());
}

}  // namespace app
