// A camera that cannot be opened (it fails to bind, or is gone since the menu was filled): the
// pick is reported with the camera's name and the reason, and the menus tell the truth: no
// camera is checked while none is attached, its formats are gone, and Start says that no camera
// is open rather than failing on the missing filter.
#include "capture/errors.h"
#include "forms/error.h"
#include "forms/format.h"
#include "device_menus.h"
#include "main_form.h"

namespace app {

namespace {

// The system's text for the failure; where it has none, the code alone.
std::wstring Reason(HRESULT hr) {
    if (hr == E_POINTER) return L"the device is no longer there";
    const std::wstring text = capture::ErrorText(FAILED(hr) ? hr : E_FAIL);
    return text.rfind(L" (", 0) == 0 ? L"the system gives no reason" + text : text;
}

}  // namespace

void TMainForm::CameraNotOpened(const forms::MenuItem& picked) {
    const std::wstring reason = Reason(VideoSourceFilter.BaseFilter.LastBindResult());
    CaptureGraph.SetActive(false);
    Pipeline.DropCamera();
    for (int i = 0; i < DeviceItemCount(*Video1, *N18); ++i) Video1->Item(i).SetChecked(false);
    VideoMediaTypes->Clear();
    VideoFormats1->Clear();
    VideoFormats1->SetTag(0);
    VideoProperties1->SetEnabled(false);
    Capture.ShowGraphStopped();
    throw forms::Error(forms::Format(L"Cannot open the camera %s: %s", picked.Caption(), reason));
}

}  // namespace app
