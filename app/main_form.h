#pragma once
// TMainForm: the program's one window. The live picture (VideoWindow) above the status line
// (StatusBar), the menu bar (MainMenu1), the context menu (PopupMenu1), and the handlers of
// every command. The form's description, its components and menus, is in
// main_form_description.cpp; the handlers are grouped by concern:
//   main_form_window.cpp     creation, destruction, "关闭" (close); a second copy's request is
//                            start-up's (startup.h)
//   main_form_discovery.cpp  the Video and Audio menus filled from the devices at start
//   main_form_capture.cpp    Start and Stop, the video device and format menus
//   main_form_formats.cpp    the Video Formats menu's items, from the camera's formats
//   main_form_camera.cpp     a camera that cannot be opened
//   main_form_audio.cpp      the audio device, format and input-line menus
//   main_form_properties.cpp the checked devices' own property pages ("Properties...")
//   main_form_graph_events.cpp  the running graph's error events
//   main_form_recording.cpp  Start/Stop/Pause Capture Avi, the status line, the session's end
// The capture graph itself is built, run, stopped and released by Pipeline (pipeline/), from the
// choices the handlers read from the menus; what it does for the user (preview, recording, failed
// start) and into which file is kept by its session (pipeline/recording_session.h).
//   main_form_tray.cpp       hide/show, restore size, minimising (the icon is Tray's)
//   main_form_overlay.cpp    transparency, click-through, window level, compact view, dragging,
//                            "形状" (shape)
//   main_form_links.cpp      the About menu's web links
//   main_form_picture.cpp    the mirrored preview ("镜像") and Save Picture
//   main_form_repair.cpp     "Repair Avi...": a complete copy of an AVI a recording left incomplete
//   main_form_compression.cpp  "Compression": the recorded picture's compressor, placed by Start
//   main_form_settings.cpp   "Remember Settings": the settings kept for the next start
// The menus' actions are commands (forms/command.h), each bound in the description to every
// item that offers it, in one menu or in both; a handler sets a command's enabled and checked
// state once for all its items, and runs another command through it, never through an item.
// The program's own features keep their state and wiring in objects of their own, one member
// each: Capture (capture_steps.h, the steps Start, Stop and the recording commands share), Tray
// (tray_icon.h, the notification-area icon), PictureToSave (picture_request.h, the frame Save
// Picture asked for), CompressorList (compression_menus.h, the Compression menus and the choice
// they show), DesktopWatch (desktop_level_watch.h, the desktop level's parent watched), Repair
// (avi_repair.h, "Repair Avi..." and the repair under way), Orientation (picture_orientation.h,
// "旋转" and "上下翻转": the camera's picture turned and flipped), RecordingKeys
// (recording_hot_keys.h, Ctrl+Alt+F9 and Ctrl+Alt+F11), Settings (remember_settings.h, the
// settings file kept and restored), and privately shape_ (window_shape.h, the window's outline),
// hotKey_ (click_through_hot_key.h, Ctrl+Alt+F12) and soundMeter_ (sound_level_display.h, the
// sound's level in the status bar while a sound device is chosen); the mirrored preview is the
// pipeline's (pipeline/preview_mirroring.h).
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "compression_choice.h"
#include "compression_menus.h"
#include "forms/control.h"
#include "forms/form.h"
#include "forms/menu.h"
#include "forms/menu_item.h"
#include "forms/menu_painter.h"
#include "forms/save_dialog.h"
#include "forms/status_bar.h"
#include "forms/timer.h"
#include "avi_repair.h"
#include "capture_steps.h"
#include "click_through_hot_key.h"
#include "main_commands.h"
#include "desktop_level_watch.h"
#include "picture_orientation.h"
#include "picture_request.h"
#include "recording_hot_keys.h"
#include "remember_settings.h"
#include "pipeline/capture_pipeline.h"
#include "sound_level_display.h"
#include "tray_icon.h"
#include "window_shape.h"

namespace app {

class TMainForm : public forms::Form {
public:
    // Made with forms::CreateMainForm, which runs FormCreate and FormDestroy.
    TMainForm();
    ~TMainForm() override;

    // A click bound to one of the handlers below (the form description's binding, which a
    // command's OnExecute or else the item's OnClick holds, and tests read back).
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

    // The capture pipeline: the graph with its renderer (named "VideoWindow" in the graph, shown
    // inside the picture control VideoWindow and following its size) and the two sources, the
    // preview's mirror ("镜像") and the recording session. The capture components keep their
    // described names here, for the device picks that read a device's pins, formats and pages.
    pipeline::CapturePipeline Pipeline;
    capture::TFilterGraph& CaptureGraph{Pipeline.Graph()};
    capture::TFilter& VideoSourceFilter{Pipeline.Camera()};
    capture::TFilter& AudioSourceFilter{Pipeline.Microphone()};

    // What the capture commands share: the device enumerator (one category selected at a
    // time) and the chosen devices' formats (entry i stands for the format item with Tag i),
    // all three made by discovery and freed by FormDestroy.
    std::unique_ptr<capture::TSysDevEnum> SysDevEnum;
    std::unique_ptr<capture::TEnumMediaType> VideoMediaTypes;
    std::unique_ptr<capture::TEnumMediaType> AudioMediaTypes;

    // Menu items of the form description (made from the tables in main_form_description.cpp);
    // a feature object's own items have no field here: it finds them by name in their menu.
    forms::MenuItem *File1{}, *Start1{}, *Stop1{}, *N7{}, *StartCapture1{}, *CaptureStop1{};
    forms::MenuItem *Video1{}, *VideoFormats1{}, *Audio1{}, *AudioFormats1{}, *AudioInputLines1{};
    forms::MenuItem *N18{}, *VideoProperties1{}, *N19{}, *AudioProperties1{};
    forms::MenuItem *About1{}, *LinkItem1{}, *LinkItem2{}, *LinkItem3{};
    forms::MenuItem *File2{}, *Start2{}, *Stop2{}, *N17{}, *StartCaptureAvi1{}, *StopCaptureAvi1{};
    forms::MenuItem *N16{}, *N3{}, *N15{}, *N4{}, *N5{}, *N8{}, *N9{}, *N11{}, *N12{}, *N13{};
    forms::MenuItem *N10{}, *N2{}, *N1001{}, *N901{}, *N801{}, *N601{}, *N401{}, *N14{}, *N01{};
    forms::MenuItem *Shape1{}, *ShapeRectangle1{}, *ShapeRounded1{}, *ShapeCircle1{};
    forms::MenuItem *N1{}, *N6{};
    forms::MenuItem *Mirror1{}, *SavePicture1{}, *SavePicture2{};
    forms::MenuItem *N20{}, *Compression1{}, *CompressionNone1{}, *CompressionMjpeg1{};
    forms::MenuItem *N21{}, *Compression2{}, *CompressionNone2{}, *CompressionMjpeg2{};
    forms::MenuItem *RepairAvi1{}, *RepairAvi2{};
    forms::MenuItem *PauseCapture1{}, *PauseCaptureAvi1{};
    forms::MenuItem *RememberSettings1{}, *RememberSettings2{};

    // Commands of the form description, one per action (main_commands.h).
    MainCommands Commands;

    // Handlers.
    void FormCreate();
    void Audio1Click(forms::MenuItem& sender);
    void FormDestroy();
    void N6Click(forms::MenuItem& sender);
    void Start1Click(forms::MenuItem& sender);
    void Stop1Click(forms::MenuItem& sender);
    void StartCapture1Click(forms::MenuItem& sender);
    void StopCapture1Click(forms::MenuItem& sender);
    void PauseCapture1Click(forms::MenuItem& sender);
    void TimerTimer();
    void Video1SubClick(forms::MenuItem& sender);
    void VideoFormats1SubClick(forms::MenuItem& sender);
    // The picked camera could not be opened (main_form_camera.cpp): none is left attached nor
    // checked, and the error names the camera and the reason.
    [[noreturn]] void CameraNotOpened(const forms::MenuItem& picked);
    // Video Formats filled from VideoMediaTypes (main_form_formats.cpp): a format whose frame
    // is too large to be held is greyed, and the first that can be held is checked.
    void ListVideoFormats();
    void Audio1SubClick(forms::MenuItem& sender);
    void AudioFormats1SubClick(forms::MenuItem& sender);
    void AudioInputLines1SubClick(forms::MenuItem& sender);
    void VideoProperties1Click(forms::MenuItem& sender);
    void AudioProperties1Click(forms::MenuItem& sender);
    void N3Click(forms::MenuItem& sender);
    void N4Click(forms::MenuItem& sender);
    void TransparentClick(forms::MenuItem& sender);
    void N8Click(forms::MenuItem& sender);
    void N11Click(forms::MenuItem& sender);
    void N12Click(forms::MenuItem& sender);
    void N13Click(forms::MenuItem& sender);
    void N15Click(forms::MenuItem& sender);
    void Mirror1Click(forms::MenuItem& sender);
    void SavePicture1Click(forms::MenuItem& sender);
    // "Compression" opened (either File menu): the installed compressors listed afresh.
    void Compression1Click(forms::MenuItem& sender);
    void CompressionSubClick(forms::MenuItem& sender);
    void RepairAvi1Click(forms::MenuItem& sender);
    void ShapeClick(forms::MenuItem& sender);
    void VideoWindowMouseDown(forms::MouseButton button, int x, int y);
    void LinkItem1Click(forms::MenuItem& sender);
    void LinkItem2Click(forms::MenuItem& sender);
    void LinkItem3Click(forms::MenuItem& sender);
    void RememberSettings1Click(forms::MenuItem& sender);

    // WM_SYSCOMMAND: the minimise command hides the window. An empty result passes the message
    // on to the default handling.
    forms::MessageResult SysCommandMessage(WPARAM wParam, LPARAM lParam);

    // The program's own features. The desktop level's parent watched: the window comes back
    // when the shell takes it along (start-up makes it anew where it was).
    TrayIcon Tray{*this, PopupMenu1};
    PictureRequest PictureToSave{*this};
    CompressionMenus CompressorList{Commands.Compression};
    CaptureSteps Capture{*this};
    DesktopLevelWatch DesktopWatch{*this};
    AviRepair Repair{*this};
    PictureOrientation Orientation{*this};
    RecordingHotKeys RecordingKeys{*this};
    RememberSettings Settings{*this};

private:
    // The program's own features: the window's outline ("形状"), the way back from
    // click-through (Ctrl+Alt+F12) and the status bar's sound level meter.
    WindowShape shape_{*this, VideoWindow};
    ClickThroughHotKey hotKey_{*this};
    SoundLevelDisplay soundMeter_{StatusBar, Pipeline};

    // The steps the handlers share.

    // The middle section of FormCreate: fills the Video menu, puts "<none>" in the Audio menu,
    // makes the enumerator and the two media type lists, picks the first camera and starts its
    // preview. The sound devices are listed when the Audio menu is first opened (Audio1Click).
    void DiscoverDevices();
    void PreviewFirstCamera();
    void ListSoundDevices();
    // Video1SubClick's steps; Kept leaves the graph the pick built active (the first pick at the
    // start, which Start follows at once).
    enum class GraphAfterPick { Released, Kept };
    void PickVideoDevice(forms::MenuItem& sender, GraphAfterPick after);
    // The graph's error events (a device lost, a streaming abort): the graph is stopped as
    // Stop does, so the file is complete at once, then the error is reported in the box.
    void CaptureGraphEvent(long code, LONG_PTR param1, LONG_PTR param2);
    // Save Picture's steps once the file is known: the camera's next frame asked for, to be
    // written to file.
    void SavePictureTo(const std::wstring& file);

    bool soundDevicesListed_ = false;
};

// The one instance of TMainForm, assigned before its creation handler runs.
extern TMainForm* MainForm;

}  // namespace app
