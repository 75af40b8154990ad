#pragma once
// "Remember Settings" (both File menus): while it is checked the program keeps its settings file
// (remembered_settings.h) current and every start restores what it holds; unchecked, the file is
// deleted and the next start is the plain one. The item is checked at the start exactly when a
// usable settings file was found.
//
// The state is read where it lives: the choice menus' Tags and check marks, the commands' checks,
// the sources' device paths, the window's rectangle. It is written, whole or not at all, after
// each change: after every menu command, and after the window was moved or sized, once the
// message that changed it is done (a posted message, so one write follows a burst of changes,
// and only when the text differs from the file's). A start restores through the steps the menus'
// handlers take. A file that cannot be read or holds a value out of range is set aside as
// Tolvi.ini.bad and the start goes on without it.
#include <windows.h>

#include <optional>
#include <string>

#include "forms/settings_file.h"
#include "remembered_settings.h"

namespace app {

class TMainForm;

class RememberSettings {
public:
    // The settings file's folder under %APPDATA%, and its name there and beside the program.
    static constexpr wchar_t kFolderName[] = L"Tolvi";
    static constexpr wchar_t kFileName[] = L"Tolvi.ini";

    explicit RememberSettings(TMainForm& form);
    RememberSettings(const RememberSettings&) = delete;
    RememberSettings& operator=(const RememberSettings&) = delete;

    // At the start, once the devices are discovered and the first camera previews: the file is
    // read and its settings restored, or set aside when it cannot be used.
    void RestoreAtStart();
    // "Remember Settings" picked: checked, the file is written; unchecked, it is deleted.
    void Toggle();

    // What the program shows now, as the file keeps it.
    RememberedSettings Gather() const;

private:
    // Writes the file when the item is checked and the settings differ from what it holds. A
    // failure is reported once, until a write succeeds again.
    void Save();
    void SaveSoon();

    // The restore's steps, each through the handlers of its menu items.
    void RestoreDevices(const RememberedSettings& settings);
    void RestoreCompression(const RememberedSettings& settings);
    void RestoreWindow(const RememberedSettings& settings);
    // Rotation and vertical flip ("旋转", "上下翻转"): read from their commands' checks, restored
    // through their handlers.
    void GatherOrientation(RememberedSettings& settings) const;
    void RestoreOrientation(const RememberedSettings& settings);

    TMainForm& form_;
    std::optional<forms::SettingsFile> file_;
    std::string written_;  // the file's text as last written or read
    bool savePosted_ = false;
    bool restoring_ = false;
    bool inSizeMove_ = false;
    bool failureShown_ = false;
};

}  // namespace app
