// Device discovery at start: the Video menu filled from the cameras present, the enumerator and
// the two media type lists made, the first camera picked and previewed, then the Audio menu
// filled from the sound devices.
#include <string>

#include "filterkit/timeline.h"
#include "device_menus.h"
#include "main_form.h"

namespace app {

void TMainForm::DiscoverDevices() {
    SysDevEnum = std::make_unique<capture::TSysDevEnum>(CLSID_VideoInputDeviceCategory);
    ClearDeviceItems(*Video1, *N18);
    Video1->SetTag(0);
    for (int i = 0; i < SysDevEnum->CountFilters(); ++i)
        AddDeviceItem(*Video1, *N18, L"Video_sub_" + std::to_wstring(i), i, SysDevEnum->Filters(i).FriendlyName,
                      BoundClick{this, &TMainForm::Video1SubClick});
    if (SysDevEnum->MoreNotListed())
        Video1->Insert(DeviceItemCount(*Video1, *N18), NotListedItem(L"Video_sub_more", L"more devices not listed"));

    // The Audio menu holds "<none>", checked, until it is first opened: listing the sound
    // devices starts the system's sound services, which a preview does not need.
    ClearDeviceItems(*Audio1, *N19);
    Audio1->SetTag(0);
    AddDeviceItem(*Audio1, *N19, L"Audio_sub_none", 0, L"<none>", BoundClick{this, &TMainForm::Audio1SubClick})
        .SetChecked(true);

    timeline::Mark("devices enumerated");

    VideoMediaTypes = std::make_unique<capture::TEnumMediaType>();
    AudioMediaTypes = std::make_unique<capture::TEnumMediaType>();

    PreviewFirstCamera();
}

// Picked as its item's click does, keeping the graph the pick built for the Start that follows.
// Start runs as its command does: only while it is offered.
void TMainForm::PreviewFirstCamera() {
    if (DeviceItemCount(*Video1, *N18) == 0) return;
    Video1->SetTag(0);
    forms::MenuItem& first = Video1->Item(0);
    PickVideoDevice(first, GraphAfterPick::Kept);
    first.SetChecked(true);
    timeline::Mark("camera picked");
    Capture.StartIfOffered();
}

// The Audio menu opens: the first time, the sound devices are listed after "<none>" (which
// stays checked; nothing can have been picked from a menu not yet opened). A listing that fails
// is reported once and not tried again at every opening.
void TMainForm::Audio1Click(forms::MenuItem&) {
    if (soundDevicesListed_) return;
    soundDevicesListed_ = true;
    ListSoundDevices();
}

void TMainForm::ListSoundDevices() {
    SysDevEnum->SelectCategory(CLSID_AudioInputDeviceCategory);
    ClearDeviceItems(*Audio1, *N19);
    Audio1->SetTag(0);
    AddDeviceItem(*Audio1, *N19, L"Audio_sub_none", 0, L"<none>", BoundClick{this, &TMainForm::Audio1SubClick})
        .SetChecked(true);
    for (int i = 0; i < SysDevEnum->CountFilters(); ++i)
        AddDeviceItem(*Audio1, *N19, L"Audio_sub_" + std::to_wstring(i), i + 1, SysDevEnum->Filters(i).FriendlyName,
                      BoundClick{this, &TMainForm::Audio1SubClick});
    if (SysDevEnum->MoreNotListed())
        Audio1->Insert(DeviceItemCount(*Audio1, *N19), NotListedItem(L"Audio_sub_more", L"more devices not listed"));
    timeline::Mark("sound devices enumerated");
}

}  // namespace app
