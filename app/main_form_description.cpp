// The form description of TMainForm: its window, its components and their settings, and both
// menu trees with each item's caption, initial state, tag, command and handler, in menu order.
// A feature object's items run the feature's own commands and handlers, and the form keeps no
// field for them.
#include "main_form_description.h"

#include "desktop_window.h"
#include "error_texts.h"
#include "startup.h"

#include <memory>
#include <type_traits>
#include <utility>

#include "forms/application.h"
#include "forms/guard.h"
#include "web_links.h"

namespace app {

TMainForm* MainForm = nullptr;

namespace {

using F = TMainForm;
using ClickHandler = TMainForm::ClickHandler;
constexpr ItemState Plain = ItemState::Plain, Disabled = ItemState::Disabled, Checked = ItemState::Checked,
                    DisabledInMenuBar = ItemState::DisabledInMenuBar;

// The File submenu of both menus, each row the item in the menu bar and in the context menu.
const FileMenuRow kFileMenu[] = {
    {L"Start1", L"Start2", nullptr, nullptr, L"Start", DisabledInMenuBar, 0, &F::Start1, &F::Start2,
     &MainCommands::Start, &F::Start1Click},
    {L"Stop1", L"Stop2", nullptr, nullptr, L"Stop", DisabledInMenuBar, 0, &F::Stop1, &F::Stop2, &MainCommands::Stop,
     &F::Stop1Click},
    {L"N7", L"N17", nullptr, nullptr, L"-", Plain, 0, &F::N7, &F::N17, nullptr, nullptr},
    {L"StartCapture1", L"StartCaptureAvi1", nullptr, nullptr, L"Start Capture Avi", Plain, 0, &F::StartCapture1,
     &F::StartCaptureAvi1, &MainCommands::StartCaptureAvi, &F::StartCapture1Click},
    {L"CaptureStop1", L"StopCaptureAvi1", nullptr, nullptr, L"Stop Capture Avi", Plain, 0, &F::CaptureStop1,
     &F::StopCaptureAvi1, &MainCommands::StopCaptureAvi, &F::StopCapture1Click},
    // Offered while a recording runs; it reads "Resume Capture Avi" while the recording is paused.
    {L"PauseCapture1", L"PauseCaptureAvi1", nullptr, nullptr, L"Pause Capture Avi", Disabled, 0, &F::PauseCapture1,
     &F::PauseCaptureAvi1, &MainCommands::PauseCaptureAvi, &F::PauseCapture1Click},
    {L"SavePicture1", L"SavePicture2", nullptr, nullptr, L"Save Picture...", Disabled, 0, &F::SavePicture1,
     &F::SavePicture2, &MainCommands::SavePicture, &F::SavePicture1Click},
    {L"RepairAvi1", L"RepairAvi2", nullptr, nullptr, L"Repair Avi...", Plain, 0, &F::RepairAvi1, &F::RepairAvi2,
     &MainCommands::RepairAvi, &F::RepairAvi1Click},
    // Checked at the start when a settings file was found (remember_settings.h).
    {L"RememberSettings1", L"RememberSettings2", nullptr, nullptr, L"Remember Settings", Plain, 0,
     &F::RememberSettings1, &F::RememberSettings2, &MainCommands::RememberSettings, &F::RememberSettings1Click},
    {L"N20", L"N21", nullptr, nullptr, L"-", Plain, 0, &F::N20, &F::N21, nullptr, nullptr},
    // Opened, either menu lists MP4 (H.264) where it is offered and the installed compressors
    // after MJPEG in both.
    {L"Compression1", L"Compression2", nullptr, nullptr, L"Compression", Plain, 0, &F::Compression1, &F::Compression2,
     nullptr, &F::Compression1Click},
    {L"CompressionNone1", L"CompressionNone2", L"Compression1", L"Compression2", L"None", Checked, 0,
     &F::CompressionNone1, &F::CompressionNone2, &MainCommands::Compression, &F::CompressionSubClick},
    {L"CompressionMjpeg1", L"CompressionMjpeg2", L"Compression1", L"Compression2", L"MJPEG", Plain, 1,
     &F::CompressionMjpeg1, &F::CompressionMjpeg2, &MainCommands::Compression, &F::CompressionSubClick},
};

// What a feature object's row binds its item to: the feature's command and its handler.
struct FeatureAction {
    forms::Command& Command;
    forms::Command::Handler OnExecute;
};
using FeatureBinding = FeatureAction (*)(TMainForm& form);

// The binding of a feature's rows: Feature the form's member, Command the feature's method that
// gives the command, Handler the feature's method that the command runs.
template <auto Feature, auto Command, auto Handler>
FeatureAction BindToFeature(TMainForm& form) {
    auto& feature = form.*Feature;
    return {(feature.*Command)(), FeatureClick<std::remove_reference_t<decltype(feature)>>{&feature, Handler}};
}

// The features' commands, each with the handler it runs.
constexpr FeatureBinding Rotation =
    BindToFeature<&F::Orientation, &PictureOrientation::Rotation, &PictureOrientation::RotationClick>;
constexpr FeatureBinding FlipVertical =
    BindToFeature<&F::Orientation, &PictureOrientation::Flip, &PictureOrientation::FlipVertical1Click>;

struct MenuRow {
    const wchar_t* Name;
    const wchar_t* Parent;  // null: an item of the menu itself
    const wchar_t* Caption;
    ItemState InitialState;
    int Tag;
    forms::MenuItem* TMainForm::*Field;     // null: an item the form keeps no field for
    forms::Command MainCommands::*Command;  // null: the item runs OnClick itself
    ClickHandler OnClick;
    // A feature's item: bound to the feature's command and handler in place of the form's.
    FeatureBinding Feature = nullptr;
};

// Menu bar; File1's items are kFileMenu's.
const MenuRow kMainMenu1[] = {
    {L"File1", nullptr, L"File", Plain, 0, &F::File1, nullptr, nullptr},
    {L"Video1", nullptr, L"Video", Plain, 0, &F::Video1, nullptr, nullptr},
    // The cameras are put before the separator by discovery.
    {L"N18", L"Video1", L"-", Plain, 0, &F::N18, nullptr, nullptr},
    {L"VideoProperties1", L"Video1", L"Properties...", Disabled, 0, &F::VideoProperties1, nullptr,
     &F::VideoProperties1Click},
    {L"VideoFormats1", nullptr, L"Video Formats", Plain, 0, &F::VideoFormats1, nullptr, nullptr},
    {L"Audio1", nullptr, L"Audio", Plain, 0, &F::Audio1, nullptr, &F::Audio1Click},
    // "<none>" and the microphones are put before the separator by discovery.
    {L"N19", L"Audio1", L"-", Plain, 0, &F::N19, nullptr, nullptr},
    {L"AudioProperties1", L"Audio1", L"Properties...", Disabled, 0, &F::AudioProperties1, nullptr,
     &F::AudioProperties1Click},
    {L"AudioFormats1", nullptr, L"Audio Formats", Plain, 0, &F::AudioFormats1, nullptr, nullptr},
    {L"AudioInputLines1", nullptr, L"Audio InputLines", Plain, 0, &F::AudioInputLines1, nullptr, nullptr},
    {L"About1", nullptr, L"About", Plain, 0, &F::About1, nullptr, nullptr},
    {L"LinkItem1", L"About1", kLinkItem1Address, Plain, 0, &F::LinkItem1, nullptr, &F::LinkItem1Click},
    {L"LinkItem2", L"About1", kLinkItem2Address, Plain, 0, &F::LinkItem2, nullptr, &F::LinkItem2Click},
    {L"LinkItem3", L"About1", kLinkItem3Address, Plain, 0, &F::LinkItem3, nullptr, &F::LinkItem3Click},
};

// Context menu of the picture and of the tray icon; File2's items are kFileMenu's.
const MenuRow kPopupMenu1[] = {
    {L"File2", nullptr, L"File", Plain, 0, &F::File2, nullptr, nullptr},
    {L"N16", nullptr, L"-", Plain, 0, &F::N16, nullptr, nullptr},
    {L"N3", nullptr, L"隐藏/显示", Plain, 0, &F::N3, &MainCommands::HideShow, &F::N3Click},
    {L"N15", nullptr, L"简单/标准界面", Plain, 0, &F::N15, &MainCommands::CompactView, &F::N15Click},
    {L"N4", nullptr, L"还原大小", Plain, 0, &F::N4, &MainCommands::RestoreSize, &F::N4Click},
    {L"N5", nullptr, L"-", Plain, 0, &F::N5, nullptr, nullptr},
    {L"N8", nullptr, L"鼠标穿透", Plain, 0, &F::N8, &MainCommands::ClickThrough, &F::N8Click},
    {L"N9", nullptr, L"窗口位置", Plain, 0, &F::N9, nullptr, nullptr},
    {L"N11", L"N9", L"桌面", Plain, 0, &F::N11, &MainCommands::DesktopLevel, &F::N11Click},
    {L"N12", L"N9", L"标准", Checked, 0, &F::N12, &MainCommands::StandardLevel, &F::N12Click},
    {L"N13", L"N9", L"前端", Plain, 0, &F::N13, &MainCommands::FrontLevel, &F::N13Click},
    {L"N10", nullptr, L"-", Plain, 0, &F::N10, nullptr, nullptr},
    {L"N2", nullptr, L"透明度", Plain, 0, &F::N2, nullptr, nullptr},
    {L"N1001", L"N2", L"95%", Plain, 95, &F::N1001, &MainCommands::Transparency, &F::TransparentClick},
    {L"N901", L"N2", L"90%", Plain, 90, &F::N901, &MainCommands::Transparency, &F::TransparentClick},
    {L"N801", L"N2", L"80%", Plain, 80, &F::N801, &MainCommands::Transparency, &F::TransparentClick},
    {L"N601", L"N2", L"60%", Plain, 60, &F::N601, &MainCommands::Transparency, &F::TransparentClick},
    {L"N401", L"N2", L"40%", Plain, 40, &F::N401, &MainCommands::Transparency, &F::TransparentClick},
    {L"N14", L"N2", L"20%", Plain, 20, &F::N14, &MainCommands::Transparency, &F::TransparentClick},
    {L"N01", L"N2", L"0%", Checked, 0, &F::N01, &MainCommands::Transparency, &F::TransparentClick},
    {L"Mirror1", nullptr, L"镜像", Plain, 0, &F::Mirror1, &MainCommands::Mirror, &F::Mirror1Click},
    // Orientation's (picture_orientation.h).
    {L"Rotation1", nullptr, L"旋转", Plain, 0, nullptr, nullptr, nullptr},
    {L"Rotation0", L"Rotation1", L"0°", Checked, 0, nullptr, nullptr, nullptr, Rotation},
    {L"Rotation90", L"Rotation1", L"90°", Plain, 90, nullptr, nullptr, nullptr, Rotation},
    {L"Rotation180", L"Rotation1", L"180°", Plain, 180, nullptr, nullptr, nullptr, Rotation},
    {L"Rotation270", L"Rotation1", L"270°", Plain, 270, nullptr, nullptr, nullptr, Rotation},
    {L"FlipVertical1", nullptr, L"上下翻转", Plain, 0, nullptr, nullptr, nullptr, FlipVertical},
    {L"Shape1", nullptr, L"形状", Plain, 0, &F::Shape1, nullptr, nullptr},
    {L"ShapeRectangle1", L"Shape1", L"矩形", Checked, 0, &F::ShapeRectangle1, &MainCommands::Shape, &F::ShapeClick},
    {L"ShapeRounded1", L"Shape1", L"圆角", Plain, 0, &F::ShapeRounded1, &MainCommands::Shape, &F::ShapeClick},
    {L"ShapeCircle1", L"Shape1", L"圆形", Plain, 0, &F::ShapeCircle1, &MainCommands::Shape, &F::ShapeClick},
    {L"N1", nullptr, L"-", Plain, 0, &F::N1, nullptr, nullptr},
    {L"N6", nullptr, L"关闭", Plain, 0, &F::N6, nullptr, &F::N6Click},
};

// Adds an item as the last child of parent: it runs its command, or else its handler, and
// takes its initial state (a command's state is the command's, for all its items).
forms::MenuItem& AddItem(forms::MenuItem& parent, const wchar_t* name, const wchar_t* caption, ItemState state, int tag,
                         forms::Command* command, forms::Command::Handler onClick) {
    forms::MenuItem& item = parent.Add(std::make_unique<forms::MenuItem>(name, caption));
    item.SetTag(tag);
    if (command) {
        command->OnExecute = std::move(onClick);
        command->Bind(item);
        if (state == ItemState::Disabled || state == ItemState::DisabledInMenuBar) command->SetEnabled(false);
        if (state == ItemState::Checked) command->CheckChoice(item);
        return item;
    }
    item.OnClick = std::move(onClick);
    item.SetEnabled(state != ItemState::Disabled && state != ItemState::DisabledInMenuBar);
    item.SetChecked(state == ItemState::Checked);
    return item;
}

// An item of the form's own: its command and handler are the form's.
forms::MenuItem& AddFormItem(TMainForm& form, forms::MenuItem& parent, const wchar_t* name, const wchar_t* caption,
                             ItemState state, int tag, forms::Command MainCommands::*command, ClickHandler onClick) {
    forms::Command::Handler handler;
    if (onClick) handler = TMainForm::BoundClick{&form, onClick};
    return AddItem(parent, name, caption, state, tag, command ? &(form.Commands.*command) : nullptr,
                   std::move(handler));
}

template <size_t Rows>
void BuildMenu(TMainForm& form, forms::Menu& menu, const MenuRow (&rows)[Rows]) {
    for (const MenuRow& row : rows) {
        forms::MenuItem* parent = row.Parent ? menu.Items().Find(row.Parent) : &menu.Items();
        if (row.Feature) {
            FeatureAction action = row.Feature(form);
            AddItem(*parent, row.Name, row.Caption, row.InitialState, row.Tag, &action.Command,
                    std::move(action.OnExecute));
            continue;
        }
        forms::MenuItem& item =
            AddFormItem(form, *parent, row.Name, row.Caption, row.InitialState, row.Tag, row.Command, row.OnClick);
        if (row.Field) form.*(row.Field) = &item;
    }
}

// The File submenu into both menus' File items, the menu bar's item first.
void BuildFileMenus(TMainForm& form) {
    forms::Menu* menus[2] = {&form.MainMenu1, &form.PopupMenu1};
    for (const FileMenuRow& row : kFileMenu) {
        for (int m = 0; m < 2; ++m) {
            forms::MenuItem& item = AddFormItem(form, *menus[m]->Items().Find(row.Parent(m)), row.Name(m), row.Caption,
                                                row.InitialState, row.Tag, row.Command, row.OnClick);
            form.*(row.Field(m)) = &item;
            // The context menu's item is offered until the command's state is first set.
            if (m == 1 && row.InitialState == ItemState::DisabledInMenuBar) item.SetEnabled(true);
        }
    }
}

// XPMenu1's settings: flat owner-drawn menus in the system's colours, SimSun for the Chinese
// captions.
forms::MenuLook MenuLookOfTheForm() {
    forms::MenuLook look;
    look.IconWidth = 24;
    look.FontFace = L"SimSun";  // "宋体"; Windows knows both names, Wine's font replacement the English one
    look.FontHeight = -12;
    look.FontColor = COLOR_MENUTEXT;
    look.Color = COLOR_BTNFACE;
    look.IconBackColor = COLOR_BTNFACE;
    look.SeparatorColor = COLOR_BTNFACE;
    look.SelectColor = COLOR_HIGHLIGHT;
    look.SelectBorderColor = COLOR_HIGHLIGHT;
    look.CheckedColor = COLOR_HIGHLIGHT;
    look.SelectFontColor = COLOR_MENUTEXT;
    look.DisabledColor = COLOR_INACTIVECAPTION;
    return look;
}

}  // namespace

std::span<const FileMenuRow> FileMenuRows() { return kFileMenu; }

TMainForm::TMainForm()
    : forms::Form(L"Tolvi1.0", 640, 500),
      XPMenu1(MenuLookOfTheForm()),
      MainMenu1(L"MainMenu1", forms::Menu::Kind::Bar, Names()),
      PopupMenu1(L"PopupMenu1", forms::Menu::Kind::Popup, Names()),
      VideoWindow(*this, L"VideoWindow"),
      StatusBar(*this, L"StatusBar") {
    MainForm = this;  // before the creation handler, which CreateMainForm runs once this returns
    BuildMenu(*this, MainMenu1, kMainMenu1);
    BuildMenu(*this, PopupMenu1, kPopupMenu1);
    BuildFileMenus(*this);
    CompressorList.SetMenus(*Compression1, *Compression2);
    SetMenuPainter(&XPMenu1);
    MainMenu1.SetOwnerDraw(true);
    PopupMenu1.SetOwnerDraw(true);
    AttachMenu(PopupMenu1);
    SetMainMenu(MainMenu1);
    SetCenterOnFirstShow(true);

    VideoWindow.SetColor(RGB(0, 0, 0));
    VideoWindow.SetBounds(8, 72, 121, 65);
    VideoWindow.PopupMenu = &PopupMenu1;
    // Shift+F10 and the Menu key open the context menu at the picture, whichever of the
    // window and the picture has the focus.
    SetKeyboardMenuControl(&VideoWindow);
    VideoWindow.OnMouseDown = [this](forms::MouseButton button, int x, int y) { VideoWindowMouseDown(button, x, y); };

    // The graph's renderer shows its picture inside the picture control and follows its size.
    Pipeline.SetPictureOwner(VideoWindow.Handle());
    VideoWindow.OnResize = [this](int, int) { Pipeline.FitPicture(); };
    CaptureGraph.OnGraphEvent = [this](long code, LONG_PTR param1, LONG_PTR param2) {
        forms::Guarded([&] { CaptureGraphEvent(code, param1, param2); });
    };

    SaveDialog.DefaultExt = L"avi";
    SaveDialog.Filter = L"avi|*.avi";
    Timer.SetEnabled(false);
    Timer.OnTimer = [this] { TimerTimer(); };

    AddMessageHandler(ActivateMessage(), [this](const forms::Message&) -> forms::MessageResult {
        ShowOnActivateRequest(*this);
        return 0;
    });
    AllowMessageFromLowerIntegrity(Handle(), ActivateMessage());
    AddMessageHandler(WM_SYSCOMMAND, [this](const forms::Message& message) {
        return SysCommandMessage(message.wParam, message.lParam);
    });
    hotKey_.Register(Commands.ClickThrough);
    RecordingKeys.Register(
        Commands.StartCaptureAvi, Commands.StopCaptureAvi, Commands.SavePicture,
        {.Recording = [this] { return Pipeline.Session().Current() == pipeline::RecordingSession::State::Recording; },
         .LastRecording =
             [this] {
                 const pipeline::RecordingSession& session = Pipeline.Session();
                 return session.RecordingFile().empty() ? session.FinishedFile() : session.RecordingFile();
             },
         .Extension = [this] { return std::wstring(CompressorList.Choice().FileExtension()); },
         .StartRecording = [this](const std::wstring& file) { Capture.Record(file); },
         .StopRecording = [this] { Capture.EndRecording(); },
         .SavePicture = [this](const std::wstring& file) { SavePictureTo(file); }});
    // The capture components' and the own filters' errors are shown with their own texts.
    forms::SetErrorTextReader(&LayerErrorText);
    // The session's end reaches the application window, also when this window is the child of
    // another program's window (the desktop level).
    forms::Application::Instance().OnSessionEnd = [this] { Capture.EndSession(); };
    OnCreate = [this] { FormCreate(); };
    OnDestroy = [this] { FormDestroy(); };
}

TMainForm::~TMainForm() {
    forms::Application::Instance().OnSessionEnd = nullptr;
    if (MainForm == this) MainForm = nullptr;
}

}  // namespace app
