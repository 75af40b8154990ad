#include "recording_hot_keys.h"

#include "forms/command.h"
#include "forms/error.h"
#include "forms/form.h"
#include "forms/free_file_name.h"
#include "forms/shell_api.h"
#include "recording_text.h"

namespace app {

namespace {

// The form's other key, Ctrl+Alt+F12, is 1 (click_through_hot_key.cpp).
constexpr int kRecordKeyId = 2;
constexpr int kPictureKeyId = 3;

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

SYSTEMTIME LocalTime() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
}

}  // namespace

std::optional<std::wstring> LastRecordingFolder(const std::wstring& lastRecording,
                                                const std::function<bool(const std::wstring&)>& isFolder) {
    const std::size_t slash = lastRecording.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash == 0) return std::nullopt;
    // A drive's root keeps its backslash ("C:\").
    std::wstring folder = lastRecording.substr(0, lastRecording[slash - 1] == L':' ? slash + 1 : slash);
    if (!isFolder(folder)) return std::nullopt;
    return folder;
}

RecordingHotKeys::RecordingHotKeys(forms::Form& form)
    : Clock(LocalTime),
      record_(form, kRecordKeyId, MOD_CONTROL | MOD_ALT, VK_F9, L"Ctrl+Alt+F9"),
      picture_(form, kPictureKeyId, MOD_CONTROL | MOD_ALT, VK_F11, L"Ctrl+Alt+F11") {}

void RecordingHotKeys::Register(forms::Command& startRecording, forms::Command& stopRecording,
                                forms::Command& savePicture, Steps steps) {
    steps_ = std::move(steps);
    savePicture_ = &savePicture;
    record_.Register({&startRecording, &stopRecording}, [this] { RecordPressed(); });
    picture_.Register({&savePicture}, [this] { PicturePressed(); });
}

void RecordingHotKeys::Unregister() {
    record_.Unregister();
    picture_.Unregister();
}

void RecordingHotKeys::RecordPressed() {
    if (steps_.Recording()) {
        steps_.StopRecording();
        return;
    }
    const std::wstring extension = steps_.Extension ? steps_.Extension() : L"avi";
    steps_.StartRecording(FreePath(extension.c_str()));
}

void RecordingHotKeys::PicturePressed() {
    if (!savePicture_->Enabled()) return;  // no picture shown: nothing to save, as the item
    steps_.SavePicture(FreePath(L"png"));
}

// "<folder>\<date and time>.<extension>", or with " (2)" and on where that is taken.
std::wstring RecordingHotKeys::FreePath(const wchar_t* extension) const {
    // The Videos folder is asked for (and made when missing) only when no recording's is there.
    std::wstring folder = LastRecordingFolder(steps_.LastRecording(), IsFolder).value_or(L"");
    if (folder.empty()) folder = forms::KnownFolderPath(FOLDERID_Videos);
    if (folder.empty()) throw forms::Error(L"There is no folder to save into: the Videos folder cannot be found");
    const std::wstring name = ProposedFileName(Clock());
    const std::optional<std::wstring> path = forms::FreeFilePath(folder, name, extension);
    if (!path)
        throw forms::Error(
            forms::Format(L"Cannot save into %s: every name for %s.%s is taken", folder, name, extension));
    return *path;
}

}  // namespace app
