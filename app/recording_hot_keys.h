#pragma once
// Ctrl+Alt+F9 and Ctrl+Alt+F11, the recording's keys, pressed in any program (also while the
// window is hidden or lets the mouse through): F9 starts a recording without the save dialog
// and the next press stops it; F11 saves the camera's next picture the same way, while Save
// Picture is offered. The file goes to the folder of the last recording (the one under way, or
// else the last one finished), or else the user's Videos folder, under the name the save
// dialog proposes (the date and time); where that is taken, " (2)" and on: a key never replaces
// a file, since nobody is asked. F9 is shown beside Start and Stop Capture Avi, F11 beside Save
// Picture..., while the window holds them; a key another program holds is shown nowhere and
// does nothing here.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "forms/hot_key.h"  // and forms::Command, forms::Form

namespace app {

class RecordingHotKeys {
public:
    // The steps the keys take: the recording commands' and Save Picture's own, with the file
    // given instead of asked for.
    struct Steps {
        std::function<bool()> Recording;              // a recording is under way
        std::function<std::wstring()> LastRecording;  // its file, or the last one's; may be empty
        std::function<std::wstring()> Extension;      // the next recording's ("avi", "mp4")
        std::function<void(const std::wstring& file)> StartRecording;
        std::function<void()> StopRecording;
        std::function<void(const std::wstring& file)> SavePicture;  // run only while Save Picture is offered
    };

    explicit RecordingHotKeys(forms::Form& form);
    RecordingHotKeys(const RecordingHotKeys&) = delete;
    RecordingHotKeys& operator=(const RecordingHotKeys&) = delete;

    // Asks for both keys; startRecording's and stopRecording's items show F9, savePicture's
    // F11, each while the window holds it.
    void Register(forms::Command& startRecording, forms::Command& stopRecording, forms::Command& savePicture,
                  Steps steps);
    // Gives back the keys the window holds.
    void Unregister();

    // Where the names' date and time come from: the local time (a test sets a time of its own).
    std::function<SYSTEMTIME()> Clock;

private:
    void RecordPressed();
    void PicturePressed();
    std::wstring FreePath(const wchar_t* extension) const;

    forms::HotKey record_;
    forms::HotKey picture_;
    forms::Command* savePicture_ = nullptr;
    Steps steps_;
};

// The folder of lastRecording when isFolder finds it there (a drive's root with its backslash);
// nothing for an empty path, a bare name or a folder that is gone.
std::optional<std::wstring> LastRecordingFolder(const std::wstring& lastRecording,
                                                const std::function<bool(const std::wstring&)>& isFolder);

}  // namespace app
