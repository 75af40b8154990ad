#pragma once
// TMainForm: the program's one window. The live picture (VideoWindow) above the status line
// (StatusBar), the menu bar (MainMenu1), the context menu (PopupMenu1), and the handlers of
// every command. The form's description, its components and menus, is in
// main_form_description.cpp; the handlers are grouped by concern:
//   main_form_window.cpp     creation, destruction, "关闭" (close), a second copy's request
//   main_form_capture.cpp    Start, Stop and the device, format and input-line menus
//   main_form_recording.cpp  Start/Stop Capture Avi and the status line
//   main_form_tray.cpp       the notification-area icon, hide/show, restore size, minimising
//   main_form_overlay.cpp    transparency, click-through, window level, compact view, dragging
//   main_form_links.cpp      the About menu's web links
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "forms/control.h"
#include "forms/form.h"
#include "forms/menu.h"
#include "forms/menu_item.h"
#include "forms/menu_painter.h"
#include "forms/save_dialog.h"
#include "forms/status_bar.h"
#include "forms/timer.h"

class TMainForm : public forms::Form {
public:
    // Made with forms::CreateMainForm, which runs FormCreate and FormDestroy.
    TMainForm();
    ~TMainForm() override;

    // A menu item's click bound to one of the handlers below (the form description's binding,
    // which the item's OnClick holds and tests read back).
    using ClickHandler = void (TMainForm::*)(forms::MenuItem& sender);
    struct BoundClick {
        TMainForm* Target;
        ClickHandler Method;
        void operator()(forms::MenuItem& sender) const { (Target->*Method)(sender); }
    };

    // Components, as the form description names them.
    forms::MenuPainter XPMenu1;
    forms::Menu MainMenu1;
    forms::Menu PopupMenu1;
    forms::Control VideoWindow;
    forms::StatusBar StatusBar;
    forms::SaveDialog SaveDialog;
    forms::Timer Timer;

    // Menu items of the form description (made from the tables in main_form_description.cpp).
    forms::MenuItem *File1{}, *Start1{}, *Stop1{}, *N7{}, *StartCapture1{}, *CaptureStop1{};
    forms::MenuItem *Video1{}, *VideoFormats1{}, *Audio1{}, *AudioFormats1{}, *AudioInputLines1{};
    forms::MenuItem *About1{}, *LinkItem1{}, *LinkItem2{}, *LinkItem3{};
    forms::MenuItem *File2{}, *Start2{}, *Stop2{}, *N17{}, *StartCaptureAvi1{}, *StopCaptureAvi1{};
    forms::MenuItem *N16{}, *N3{}, *N15{}, *N4{}, *N5{}, *N8{}, *N9{}, *N11{}, *N12{}, *N13{};
    forms::MenuItem *N10{}, *N2{}, *N1001{}, *N901{}, *N801{}, *N601{}, *N401{}, *N14{}, *N01{};
    forms::MenuItem *N1{}, *N6{};

    // Handlers.
    void FormCreate();
    void FormDestroy();
    void N6Click(forms::MenuItem& sender);
    void Start1Click(forms::MenuItem& sender);
    void Stop1Click(forms::MenuItem& sender);
    void StartCapture1Click(forms::MenuItem& sender);
    void StopCapture1Click(forms::MenuItem& sender);
    void TimerTimer();
    void Video1SubClick(forms::MenuItem& sender);
    void VideoFormats1SubClick(forms::MenuItem& sender);
    void Audio1SubClick(forms::MenuItem& sender);
    void AudioFormats1SubClick(forms::MenuItem& sender);
    void AudioInputLines1SubClick(forms::MenuItem& sender);
    void N3Click(forms::MenuItem& sender);
    void N4Click(forms::MenuItem& sender);
    void TransparentClick(forms::MenuItem& sender);
    void N8Click(forms::MenuItem& sender);
    void N11Click(forms::MenuItem& sender);
    void N12Click(forms::MenuItem& sender);
    void N13Click(forms::MenuItem& sender);
    void N15Click(forms::MenuItem& sender);
    void VideoWindowMouseDown(forms::MouseButton button, int x, int y);
    void LinkItem1Click(forms::MenuItem& sender);
    void LinkItem2Click(forms::MenuItem& sender);
    void LinkItem3Click(forms::MenuItem& sender);

    // Message handlers: the notification-area icon's callback message and WM_SYSCOMMAND. An
    // empty result passes the message on to the default handling.
    forms::MessageResult TrayIconMessage(WPARAM wParam, LPARAM lParam);
    forms::MessageResult SysCommandMessage(WPARAM wParam, LPARAM lParam);

    // The notification-area icon's record: filled when the icon is added at creation, and used
    // again to remove it (and to add it again when the shell's notification area is recreated).
    NOTIFYICONDATAW TrayIconData{};
    static constexpr UINT kTrayIconId = 100;
    static constexpr UINT kTrayIconMessage = WM_USER + 1;

    // A second copy of the program asked to see the running one ("UM_ACTIVEATE"): show the
    // window and bring it to the front, as a double-click on the tray icon does.
    void ActivateRequest();
    // The number of "UM_ACTIVEATE", registered on the first call (start-up makes it before any
    // window exists); 0 when the system refused it.
    static UINT ActivateMessage();

private:
    // The notification-area icon (main_form_tray.cpp).
    void AddTrayIcon();
    void RemoveTrayIcon();
    // Wires the icon's callback, system commands and the shell's "TaskbarCreated" message.
    void WireTrayMessages();
};

// The one instance of TMainForm, assigned before its creation handler runs.
extern TMainForm* MainForm;
