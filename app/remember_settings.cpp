#include "remember_settings.h"

#include "desktop_window.h"
#include "device_menus.h"
#include "forms/error.h"
#include "forms/guard.h"
#include "main_form.h"

namespace app {

namespace {

// Posted after a change, so the file is written once the change is done.
UINT SaveMessage() {
    static const UINT message = RegisterWindowMessageW(L"Tolvi.SettingsChanged");
    return message;
}

// The checked child of a choice menu (its Tag names it); null when none is.
const forms::MenuItem* CheckedChoice(const forms::MenuItem& menu, int count) {
    const int tag = menu.Tag();
    if (tag < 0 || tag >= count || !menu.Item(tag).Checked()) return nullptr;
    return &menu.Item(tag);
}

std::optional<std::wstring> CheckedCaption(const forms::MenuItem& menu) {
    if (const auto* item = CheckedChoice(menu, menu.Count())) return item->Caption();
    return std::nullopt;
}

// The first enabled child of menu with that caption, among its first count children.
forms::MenuItem* ItemCaptioned(forms::MenuItem& menu, int count, const std::wstring& caption) {
    for (int i = 0; i < count; ++i)
        if (menu.Item(i).Caption() == caption && menu.Item(i).Enabled()) return &menu.Item(i);
    return nullptr;
}

// The device item whose device has that moniker display name, among the category's devices
// listed now (a device item's Tag is its place in the category, plus first for the Audio menu's
// "<none>").
forms::MenuItem* DeviceItem(forms::MenuItem& menu, const forms::MenuItem& separator, capture::TSysDevEnum& devices,
                            const GUID& category, const std::wstring& displayName, int first) {
    devices.SelectCategory(category);
    for (int i = 0; i < DeviceItemCount(menu, separator); ++i) {
        forms::MenuItem& item = menu.Item(i);
        const int place = item.Tag() - first;
        if (place >= 0 && place < devices.CountFilters() && devices.Filters(place).DisplayName == displayName)
            return &item;
    }
    return nullptr;
}

WindowLevel LevelOf(const MainCommands& commands) {
    if (commands.DesktopLevel.Checked()) return WindowLevel::Desktop;
    if (commands.FrontLevel.Checked()) return WindowLevel::Front;
    return WindowLevel::Standard;
}

}  // namespace

RememberSettings::RememberSettings(TMainForm& form) : form_(form) {
    if (auto path = forms::ThisProgramsSettingsFilePath(kFolderName, kFileName)) file_.emplace(std::move(*path));
    // Every menu command may change a setting: the file is looked at once it is done.
    form_.AddMessageHandler(WM_COMMAND, [this](const forms::Message&) -> forms::MessageResult {
        SaveSoon();
        return std::nullopt;
    });
    // A move or resize by the user is written when it ends, any other at once.
    form_.AddMessageHandler(WM_ENTERSIZEMOVE, [this](const forms::Message&) -> forms::MessageResult {
        inSizeMove_ = true;
        return std::nullopt;
    });
    form_.AddMessageHandler(WM_EXITSIZEMOVE, [this](const forms::Message&) -> forms::MessageResult {
        inSizeMove_ = false;
        SaveSoon();
        return std::nullopt;
    });
    form_.AddMessageHandler(WM_WINDOWPOSCHANGED, [this](const forms::Message&) -> forms::MessageResult {
        if (!inSizeMove_) SaveSoon();
        return std::nullopt;
    });
    form_.AddMessageHandler(SaveMessage(), [this](const forms::Message&) -> forms::MessageResult {
        savePosted_ = false;
        Save();
        return 0;
    });
}

void RememberSettings::SaveSoon() {
    if (savePosted_ || restoring_ || !form_.Commands.RememberSettings.Checked() || !form_.Handle()) return;
    savePosted_ = PostMessageW(form_.Handle(), SaveMessage(), 0, 0) != FALSE;
}

void RememberSettings::Save() {
    if (restoring_ || !file_ || !form_.Commands.RememberSettings.Checked()) return;
    const forms::SettingValues values = ToSettingValues(Gather());
    const std::string text = values.Text();
    if (text == written_) return;
    try {
        file_->Write(values);
    } catch (const forms::Error&) {
        if (failureShown_) return;
        failureShown_ = true;
        throw;
    }
    written_ = text;
    failureShown_ = false;
}

void RememberSettings::Toggle() {
    if (!file_) throw forms::Error(L"There is no folder for the settings file (%APPDATA% is not set)");
    if (form_.Commands.RememberSettings.Checked()) {
        // Left checked while the file stays: the next start would restore it.
        if (!file_->Remove()) throw forms::Error(L"The settings file could not be deleted: " + file_->Path());
        form_.Commands.RememberSettings.SetChecked(false);
        written_.clear();
        return;
    }
    const forms::SettingValues values = ToSettingValues(Gather());
    file_->Write(values);
    written_ = values.Text();
    failureShown_ = false;
    form_.Commands.RememberSettings.SetChecked(true);
}

RememberedSettings RememberSettings::Gather() const {
    TMainForm& f = form_;
    RememberedSettings settings;
    if (CheckedChoice(*f.Video1, DeviceItemCount(*f.Video1, *f.N18)) && f.VideoSourceFilter.BaseFilter.HasData())
        settings.Camera = f.VideoSourceFilter.BaseFilter.DisplayName();
    settings.PictureFormat = CheckedCaption(*f.VideoFormats1);
    if (const auto* microphone = CheckedChoice(*f.Audio1, DeviceItemCount(*f.Audio1, *f.N19))) {
        if (microphone->Tag() == 0)
            settings.Microphone = L"";
        else if (f.AudioSourceFilter.BaseFilter.HasData())
            settings.Microphone = f.AudioSourceFilter.BaseFilter.DisplayName();
    }
    if (settings.Microphone && !settings.Microphone->empty()) {
        settings.SoundFormat = CheckedCaption(*f.AudioFormats1);
        settings.InputLine = CheckedCaption(*f.AudioInputLines1);
    }
    switch (f.CompressorList.Choice().Current()) {
        case CompressionChoice::Kind::None:
            settings.Compression = kNoCompression;
            break;
        case CompressionChoice::Kind::Mjpeg:
            settings.Compression = kMjpegCompression;
            break;
        default:
            settings.Compression = f.CompressorList.Choice().Installed().DisplayName;
            break;
    }
    const RECT place = PlaceOnScreen(f.Handle());
    settings.Place = WindowPlace{place.left, place.top, place.right - place.left, place.bottom - place.top};
    settings.Level = LevelOf(f.Commands);
    if (const int choice = f.Commands.Transparency.Choice(); choice >= 0)
        settings.Transparency = f.Commands.Transparency.Items()[choice]->Tag();
    settings.CompactView = f.N5->Tag() != 0;
    settings.Shape = static_cast<ShapeSetting>(std::max(f.Commands.Shape.Choice(), 0));
    settings.Mirror = f.Commands.Mirror.Checked();
    GatherOrientation(settings);
    return settings;
}

void RememberSettings::RestoreAtStart() {
    if (!file_) return;
    const forms::SettingsFile::Reading reading = file_->Read();
    if (reading.Result == forms::SettingsFile::Outcome::Missing) return;
    const auto settings =
        reading.Result == forms::SettingsFile::Outcome::Read ? FromSettingValues(reading.Values) : std::nullopt;
    if (!settings) {
        file_->SetAside();
        return;
    }
    form_.Commands.RememberSettings.SetChecked(true);
    written_ = reading.Values.Text();
    restoring_ = true;
    struct Restored {
        bool& restoring;
        ~Restored() { restoring = false; }
    } restored{restoring_};
    // Each step on its own: a camera that cannot be opened is reported as its pick reports it,
    // and the window is still restored.
    forms::Guarded([&] { RestoreDevices(*settings); });
    forms::Guarded([&] { RestoreCompression(*settings); });
    forms::Guarded([&] { RestoreWindow(*settings); });
    forms::Guarded([&] { RestoreOrientation(*settings); });
}

// The devices and formats are picked as their menus' handlers pick them, with the preview the
// start began stopped first and started again once they are all chosen. A camera or microphone
// no longer present leaves the start's choice, as does a format no longer offered.
void RememberSettings::RestoreDevices(const RememberedSettings& settings) {
    TMainForm& f = form_;
    if (!f.SysDevEnum) return;
    forms::MenuItem* camera = nullptr;
    bool cameraRemembered = settings.Camera && *settings.Camera == f.VideoSourceFilter.BaseFilter.DisplayName();
    if (settings.Camera && !cameraRemembered) {
        camera = DeviceItem(*f.Video1, *f.N18, *f.SysDevEnum, CLSID_VideoInputDeviceCategory, *settings.Camera, 0);
        cameraRemembered = camera != nullptr;
    }
    // A format is the remembered camera's: another camera keeps its first.
    const bool formatWanted =
        cameraRemembered && settings.PictureFormat && settings.PictureFormat != CheckedCaption(*f.VideoFormats1);
    const bool microphoneWanted = settings.Microphone && !settings.Microphone->empty();
    if (!camera && !formatWanted && !microphoneWanted) return;

    f.Capture.StopIfOffered();
    if (camera) f.Video1SubClick(*camera);
    if (formatWanted) {
        if (auto* format = ItemCaptioned(*f.VideoFormats1, f.VideoFormats1->Count(), *settings.PictureFormat))
            f.VideoFormats1SubClick(*format);
    }
    if (microphoneWanted) {
        f.Audio1Click(*f.Audio1);  // the sound devices listed, as the menu's opening lists them
        if (auto* microphone =
                DeviceItem(*f.Audio1, *f.N19, *f.SysDevEnum, CLSID_AudioInputDeviceCategory, *settings.Microphone, 1)) {
            f.Audio1SubClick(*microphone);
            if (settings.SoundFormat) {
                if (auto* format = ItemCaptioned(*f.AudioFormats1, f.AudioFormats1->Count(), *settings.SoundFormat))
                    f.AudioFormats1SubClick(*format);
            }
            if (settings.InputLine) {
                if (auto* line = ItemCaptioned(*f.AudioInputLines1, f.AudioInputLines1->Count(), *settings.InputLine))
                    f.AudioInputLines1SubClick(*line);
            }
        }
    }
    f.Capture.StartIfOffered();
}

// The compression as the Compression menu's handlers choose it: an installed compressor no
// longer listed leaves "None".
void RememberSettings::RestoreCompression(const RememberedSettings& settings) {
    TMainForm& f = form_;
    if (!settings.Compression || *settings.Compression == kNoCompression) return;
    if (*settings.Compression == kMjpegCompression) return f.CompressionSubClick(*f.CompressionMjpeg1);
    f.Compression1Click(*f.Compression1);  // the installed compressors listed, as the menu's opening does
    for (const auto& installed : CompressionChoice::ListInstalled()) {
        if (installed.DisplayName != *settings.Compression) continue;
        for (int i = 0; i < f.Compression1->Count(); ++i) {
            forms::MenuItem& item = f.Compression1->Item(i);
            if (item.Tag() >= CompressionMenus::kFirstInstalledTag && item.Caption() == installed.FriendlyName)
                return f.CompressionSubClick(item);
        }
    }
}

// The view first (it moves and sizes the window), then the place, where a monitor shows it; the
// level after it keeps the window where it is; then transparency, shape and mirror.
void RememberSettings::RestoreWindow(const RememberedSettings& settings) {
    TMainForm& f = form_;
    if (settings.CompactView.value_or(false) && f.N5->Tag() == 0) f.N15Click(*f.N15);
    if (settings.Place) {
        const RECT place{settings.Place->Left, settings.Place->Top, settings.Place->Left + settings.Place->Width,
                         settings.Place->Top + settings.Place->Height};
        if (MonitorFromRect(&place, MONITOR_DEFAULTTONULL))
            SetWindowPos(f.Handle(), nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }
    switch (settings.Level.value_or(WindowLevel::Standard)) {
        case WindowLevel::Desktop:
            f.N11Click(*f.N11);
            break;
        case WindowLevel::Front:
            f.N13Click(*f.N13);
            break;
        case WindowLevel::Standard:
            break;
    }
    if (settings.Transparency) {
        for (forms::MenuItem* level : f.Commands.Transparency.Items())
            if (level->Tag() == *settings.Transparency) f.TransparentClick(*level);
    }
    if (settings.Shape) {
        forms::MenuItem* shapes[] = {f.ShapeRectangle1, f.ShapeRounded1, f.ShapeCircle1};
        f.ShapeClick(*shapes[static_cast<int>(*settings.Shape)]);
    }
    if (settings.Mirror && *settings.Mirror != f.Commands.Mirror.Checked()) f.Mirror1Click(*f.Mirror1);
}

// The rotation as the angle of the "旋转" choice, the flip as "上下翻转"'s check; restored through
// the rotation choice's handler with the item of the remembered angle, and the flip's handler
// when it differs.
void RememberSettings::GatherOrientation(RememberedSettings& settings) const {
    const tolvi::media::Orientation orientation = form_.Orientation.Choice();
    settings.Rotation = static_cast<int>(orientation.Clockwise);
    settings.VerticalFlip = orientation.UpsideDown;
}

void RememberSettings::RestoreOrientation(const RememberedSettings& settings) {
    TMainForm& f = form_;
    if (settings.Rotation) {
        for (forms::MenuItem* angle : f.Orientation.Rotation().Items())
            if (angle->Tag() == *settings.Rotation) f.Orientation.RotationClick(*angle);
    }
    if (settings.VerticalFlip && *settings.VerticalFlip != f.Orientation.Choice().UpsideDown)
        f.Orientation.FlipVertical1Click(*f.PopupMenu1.Items().Find(L"FlipVertical1"));
}

}  // namespace app
