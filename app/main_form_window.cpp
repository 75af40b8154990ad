// The window's own handlers: creation, destruction, "关闭" (close), and a second copy's request
// to see the running one.
#include "filterkit/timeline.h"
#include "forms/application.h"
#include "forms/guard.h"
#include "main_form.h"

namespace app {

void TMainForm::FormCreate() {
    // Window section.
    VideoWindow.SetAlign(forms::Align::Client);
    Show();
    timeline::Mark("window shown");
    SetWindowLongW(Handle(), GWL_EXSTYLE, GetWindowLongW(Handle(), GWL_EXSTYLE) | WS_EX_LAYERED);
    if (auto setLayeredWindowAttributes = forms::Application::Instance().LayeredWindowAttributes())
        setLayeredWindowAttributes(Handle(), 0, 255, LWA_ALPHA);

    // Device discovery. An error on the way (a first camera that cannot be bound) is shown and
    // ends discovery; the sections after it still run.
    forms::Guarded([this] { DiscoverDevices(); });

    // The notification-area icon, last.
    Tray.Add();
}

// The capture objects are freed in the order they were made, then the icon goes; the graph is
// released while the picture control that shows its renderer still exists.
void TMainForm::FormDestroy() {
    SysDevEnum.reset();
    VideoMediaTypes.reset();
    AudioMediaTypes.reset();
    Tray.Remove();
    hotKey_.Unregister();
    PictureToSave.End();
    Capture.Release(pipeline::RecordingSession::Ending::Closed);
}

// "关闭": closing the main window ends the program; the close box, Alt+F4 and the system menu's
// Close take the same path (forms::Form handles WM_CLOSE with Close()).
void TMainForm::N6Click(forms::MenuItem&) { Close(); }

}  // namespace app
