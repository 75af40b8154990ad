#pragma once
// What "Compression" chose for the next recording: nothing (the picture recorded as the camera
// gives it), the program's MJPEG compressor, an MP4 file (H.264 and AAC through the system's
// encoders), or a video compressor the user installed (one of those the system lists in its
// Video Compressors category). Each start begins at nothing, unless "Remember Settings" restores
// a choice (remember_settings.h). A picture that comes compressed from the camera is recorded
// as it comes, whatever the choice.
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "pipeline/choices.h"

namespace app {

struct InstalledCompressor {
    std::wstring FriendlyName;  // what the menu shows and an error names
    std::wstring DisplayName;   // the moniker's: how it is found again at Start
};

class CompressionChoice {
public:
    using Kind = pipeline::Compression::Kind;

    Kind Current() const { return chosen_.Choice; }
    InstalledCompressor Installed() const { return {chosen_.Name, chosen_.DisplayName}; }
    void Pick(Kind kind, InstalledCompressor installed = {});
    // The extension of the file the recording writes: "mp4" for MP4 (H.264), else "avi".
    const wchar_t* FileExtension() const { return chosen_.Choice == Kind::Mp4 ? L"mp4" : L"avi"; }
    // The choice as the pipeline's Start takes it.
    const pipeline::Compression& ForRecording() const { return chosen_; }
    // True when the choice is this installed compressor.
    bool IsInstalled(const InstalledCompressor& compressor) const;

    // The compressors the system lists, in its order.
    static std::vector<InstalledCompressor> ListInstalled();
    // The filter of an installed compressor, bound now; null when it is no longer listed or
    // cannot be made.
    static Microsoft::WRL::ComPtr<IBaseFilter> Bind(const InstalledCompressor& compressor);
    // True when the compressor's input takes pictures of that format.
    static bool Accepts(IBaseFilter* compressor, const AM_MEDIA_TYPE& format);

private:
    pipeline::Compression chosen_;
};

}  // namespace app
