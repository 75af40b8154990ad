// The form description of TMainForm: its window, its components and their settings, and both
// menu trees with each item's caption, initial state, tag and handler, in menu order.
#include "desktop_window.h"
#include "error_texts.h"
#include "main_form.h"

#include <memory>

#include "forms/application.h"
#include "forms/guard.h"
#include "web_links.h"

TMainForm* MainForm = nullptr;

namespace {

enum class State { Plain, Disabled, Checked };
using ClickHandler = TMainForm::ClickHandler;

struct MenuRow {
    const wchar_t* Name;
    const wchar_t* Parent;  // null: an item of the menu itself
    const wchar_t* Caption;
    State InitialState;
    int Tag;
    forms::MenuItem* TMainForm::*Field;
    ClickHandler OnClick;
};

constexpr State Plain = State::Plain, Disabled = State::Disabled, Checked = State::Checked;

// Menu bar.
const MenuRow kMainMenu1[] = {
    {L"File1", nullptr, L"File", Plain, 0, &TMainForm::File1, nullptr},
    {L"Start1", L"File1", L"Start", Disabled, 0, &TMainForm::Start1, &TMainForm::Start1Click},
    {L"Stop1", L"File1", L"Stop", Disabled, 0, &TMainForm::Stop1, &TMainForm::Stop1Click},
    {L"N7", L"File1", L"-", Plain, 0, &TMainForm::N7, nullptr},
    {L"StartCapture1", L"File1", L"Start Capture Avi", Plain, 0, &TMainForm::StartCapture1,
     &TMainForm::StartCapture1Click},
    {L"CaptureStop1", L"File1", L"Stop Capture Avi", Plain, 0, &TMainForm::CaptureStop1, &TMainForm::StopCapture1Click},
    {L"SavePicture1", L"File1", L"Save Picture...", Disabled, 0, &TMainForm::SavePicture1,
     &TMainForm::SavePicture1Click},
    {L"RepairAvi1", L"File1", L"Repair Avi...", Plain, 0, &TMainForm::RepairAvi1, &TMainForm::RepairAvi1Click},
    {L"N20", L"File1", L"-", Plain, 0, &TMainForm::N20, nullptr},
    // The installed compressors are listed after MJPEG when the menu opens.
    {L"Compression1", L"File1", L"Compression", Plain, 0, &TMainForm::Compression1, &TMainForm::Compression1Click},
    {L"CompressionNone1", L"Compression1", L"None", Checked, 0, &TMainForm::CompressionNone1,
     &TMainForm::CompressionSubClick},
    {L"CompressionMjpeg1", L"Compression1", L"MJPEG", Plain, 1, &TMainForm::CompressionMjpeg1,
     &TMainForm::CompressionSubClick},
    {L"Video1", nullptr, L"Video", Plain, 0, &TMainForm::Video1, nullptr},
    // The cameras are put before the separator by discovery.
    {L"N18", L"Video1", L"-", Plain, 0, &TMainForm::N18, nullptr},
    {L"VideoProperties1", L"Video1", L"Properties...", Disabled, 0, &TMainForm::VideoProperties1,
     &TMainForm::VideoProperties1Click},
    {L"VideoFormats1", nullptr, L"Video Formats", Plain, 0, &TMainForm::VideoFormats1, nullptr},
    {L"Audio1", nullptr, L"Audio", Plain, 0, &TMainForm::Audio1, &TMainForm::Audio1Click},
    // "<none>" and the microphones are put before the separator by discovery.
    {L"N19", L"Audio1", L"-", Plain, 0, &TMainForm::N19, nullptr},
    {L"AudioProperties1", L"Audio1", L"Properties...", Disabled, 0, &TMainForm::AudioProperties1,
     &TMainForm::AudioProperties1Click},
    {L"AudioFormats1", nullptr, L"Audio Formats", Plain, 0, &TMainForm::AudioFormats1, nullptr},
    {L"AudioInputLines1", nullptr, L"Audio InputLines", Plain, 0, &TMainForm::AudioInputLines1, nullptr},
    {L"About1", nullptr, L"About", Plain, 0, &TMainForm::About1, nullptr},
    {L"LinkItem1", L"About1", kLinkItem1Address, Plain, 0, &TMainForm::LinkItem1, &TMainForm::LinkItem1Click},
    {L"LinkItem2", L"About1", kLinkItem2Address, Plain, 0, &TMainForm::LinkItem2, &TMainForm::LinkItem2Click},
    {L"LinkItem3", L"About1", kLinkItem3Address, Plain, 0, &TMainForm::LinkItem3, &TMainForm::LinkItem3Click},
};

// Context menu of the picture and of the tray icon.
const MenuRow kPopupMenu1[] = {
    {L"File2", nullptr, L"File", Plain, 0, &TMainForm::File2, nullptr},
    {L"Start2", L"File2", L"Start", Plain, 0, &TMainForm::Start2, &TMainForm::Start1Click},
    {L"Stop2", L"File2", L"Stop", Plain, 0, &TMainForm::Stop2, &TMainForm::Stop1Click},
    {L"N17", L"File2", L"-", Plain, 0, &TMainForm::N17, nullptr},
    {L"StartCaptureAvi1", L"File2", L"Start Capture Avi", Plain, 0, &TMainForm::StartCaptureAvi1,
     &TMainForm::StartCapture1Click},
    {L"StopCaptureAvi1", L"File2", L"Stop Capture Avi", Plain, 0, &TMainForm::StopCaptureAvi1,
     &TMainForm::StopCapture1Click},
    {L"SavePicture2", L"File2", L"Save Picture...", Disabled, 0, &TMainForm::SavePicture2,
     &TMainForm::SavePicture1Click},
    {L"RepairAvi2", L"File2", L"Repair Avi...", Plain, 0, &TMainForm::RepairAvi2, &TMainForm::RepairAvi1Click},
    {L"N21", L"File2", L"-", Plain, 0, &TMainForm::N21, nullptr},
    {L"Compression2", L"File2", L"Compression", Plain, 0, &TMainForm::Compression2, &TMainForm::Compression1Click},
    {L"CompressionNone2", L"Compression2", L"None", Checked, 0, &TMainForm::CompressionNone2,
     &TMainForm::CompressionSubClick},
    {L"CompressionMjpeg2", L"Compression2", L"MJPEG", Plain, 1, &TMainForm::CompressionMjpeg2,
     &TMainForm::CompressionSubClick},
    {L"N16", nullptr, L"-", Plain, 0, &TMainForm::N16, nullptr},
    {L"N3", nullptr, L"隐藏/显示", Plain, 0, &TMainForm::N3, &TMainForm::N3Click},
    {L"N15", nullptr, L"简单/标准界面", Plain, 0, &TMainForm::N15, &TMainForm::N15Click},
    {L"N4", nullptr, L"还原大小", Plain, 0, &TMainForm::N4, &TMainForm::N4Click},
    {L"N5", nullptr, L"-", Plain, 0, &TMainForm::N5, nullptr},
    {L"N8", nullptr, L"鼠标穿透", Plain, 0, &TMainForm::N8, &TMainForm::N8Click},
    {L"N9", nullptr, L"窗口位置", Plain, 0, &TMainForm::N9, nullptr},
    {L"N11", L"N9", L"桌面", Plain, 0, &TMainForm::N11, &TMainForm::N11Click},
    {L"N12", L"N9", L"标准", Checked, 0, &TMainForm::N12, &TMainForm::N12Click},
    {L"N13", L"N9", L"前端", Plain, 0, &TMainForm::N13, &TMainForm::N13Click},
    {L"N10", nullptr, L"-", Plain, 0, &TMainForm::N10, nullptr},
    {L"N2", nullptr, L"透明度", Plain, 0, &TMainForm::N2, nullptr},
    {L"N1001", L"N2", L"95%", Plain, 95, &TMainForm::N1001, &TMainForm::TransparentClick},
    {L"N901", L"N2", L"90%", Plain, 90, &TMainForm::N901, &TMainForm::TransparentClick},
    {L"N801", L"N2", L"80%", Plain, 80, &TMainForm::N801, &TMainForm::TransparentClick},
    {L"N601", L"N2", L"60%", Plain, 60, &TMainForm::N601, &TMainForm::TransparentClick},
    {L"N401", L"N2", L"40%", Plain, 40, &TMainForm::N401, &TMainForm::TransparentClick},
    {L"N14", L"N2", L"20%", Plain, 20, &TMainForm::N14, &TMainForm::TransparentClick},
    {L"N01", L"N2", L"0%", Checked, 0, &TMainForm::N01, &TMainForm::TransparentClick},
    {L"Mirror1", nullptr, L"镜像", Plain, 0, &TMainForm::Mirror1, &TMainForm::Mirror1Click},
    {L"Shape1", nullptr, L"形状", Plain, 0, &TMainForm::Shape1, nullptr},
    {L"ShapeRectangle1", L"Shape1", L"矩形", Checked, 0, &TMainForm::ShapeRectangle1, &TMainForm::ShapeClick},
    {L"ShapeRounded1", L"Shape1", L"圆角", Plain, 0, &TMainForm::ShapeRounded1, &TMainForm::ShapeClick},
    {L"ShapeCircle1", L"Shape1", L"圆形", Plain, 0, &TMainForm::ShapeCircle1, &TMainForm::ShapeClick},
    {L"N1", nullptr, L"-", Plain, 0, &TMainForm::N1, nullptr},
    {L"N6", nullptr, L"关闭", Plain, 0, &TMainForm::N6, &TMainForm::N6Click},
};

template <size_t Rows>
void BuildMenu(TMainForm& form, forms::Menu& menu, const MenuRow (&rows)[Rows]) {
    for (const MenuRow& row : rows) {
        forms::MenuItem* parent = row.Parent ? menu.Items().Find(row.Parent) : &menu.Items();
        auto item = std::make_unique<forms::MenuItem>(row.Name, row.Caption);
        item->SetEnabled(row.InitialState != State::Disabled);
        item->SetChecked(row.InitialState == State::Checked);
        item->SetTag(row.Tag);
        if (row.OnClick) item->OnClick = TMainForm::BoundClick{&form, row.OnClick};
        form.*(row.Field) = &parent->Add(std::move(item));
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
        ActivateRequest();
        return 0;
    });
    AllowMessageFromLowerIntegrity(Handle(), ActivateMessage());
    WireTrayMessages();
    WireRepairMessages();
    WireSavePicture();
    HotKey.Register(*N8);
    // The capture components' and the own filters' errors are shown with their own texts.
    forms::SetErrorTextReader(&LayerErrorText);
    // The session's end reaches the application window, also when this window is the child of
    // another program's window (the desktop level).
    forms::Application::Instance().OnSessionEnd = [this] { SessionEnds(); };
    OnCreate = [this] { FormCreate(); };
    OnDestroy = [this] { FormDestroy(); };
}

TMainForm::~TMainForm() {
    forms::Application::Instance().OnSessionEnd = nullptr;
    if (MainForm == this) MainForm = nullptr;
}
