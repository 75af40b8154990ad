#include "compression_choice.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <cstdlib>

#include "capture/media_type_description.h"
#include "capture/sys_dev_enum.h"

void CompressionChoice::Pick(Kind kind, InstalledCompressor installed) {
    kind_ = kind;
    installed_ = kind == Kind::Installed ? std::move(installed) : InstalledCompressor{};
}

bool CompressionChoice::IsInstalled(const InstalledCompressor& compressor) const {
    return kind_ == Kind::Installed && installed_.DisplayName == compressor.DisplayName;
}

std::vector<InstalledCompressor> CompressionChoice::ListInstalled() {
    capture::TSysDevEnum compressors(CLSID_VideoCompressorCategory);
    std::vector<InstalledCompressor> list;
    for (int i = 0; i < compressors.CountFilters(); ++i)
        list.push_back({compressors.Filters(i).FriendlyName, compressors.Filters(i).DisplayName});
    return list;
}

Microsoft::WRL::ComPtr<IBaseFilter> CompressionChoice::Bind(const InstalledCompressor& compressor) {
    capture::TSysDevEnum compressors(CLSID_VideoCompressorCategory);
    for (int i = 0; i < compressors.CountFilters(); ++i)
        if (compressors.Filters(i).DisplayName == compressor.DisplayName) return compressors.GetBaseFilter(i);
    return nullptr;
}

bool CompressionChoice::Accepts(IBaseFilter* compressor, const AM_MEDIA_TYPE& format) {
    Microsoft::WRL::ComPtr<IEnumPins> pins;
    if (!compressor || FAILED(compressor->EnumPins(&pins))) return false;
    Microsoft::WRL::ComPtr<IPin> pin;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction = PINDIR_OUTPUT;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT)
            return pin->QueryAccept(&format) == S_OK;
    }
    return false;
}

bool ComesCompressed(const AM_MEDIA_TYPE& format) {
    if (format.majortype != MEDIATYPE_Video) return false;
    if (format.subtype == MEDIASUBTYPE_MJPG) return true;
    if (format.formattype != FORMAT_VideoInfo || !format.pbFormat || format.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    const DWORD coding = reinterpret_cast<const VIDEOINFOHEADER*>(format.pbFormat)->bmiHeader.biCompression;
    // Uncompressed pictures: RGB, and the packed and planar YUV layouts cameras deliver.
    const DWORD uncompressed[] = {BI_RGB,
                                  BI_BITFIELDS,
                                  MAKEFOURCC('Y', 'U', 'Y', '2'),
                                  MAKEFOURCC('Y', 'U', 'Y', 'V'),
                                  MAKEFOURCC('U', 'Y', 'V', 'Y'),
                                  MAKEFOURCC('Y', 'V', 'Y', 'U'),
                                  MAKEFOURCC('Y', 'V', '1', '2'),
                                  MAKEFOURCC('I', '4', '2', '0'),
                                  MAKEFOURCC('I', 'Y', 'U', 'V'),
                                  MAKEFOURCC('N', 'V', '1', '2'),
                                  MAKEFOURCC('Y', '8', '0', '0'),
                                  MAKEFOURCC('G', 'R', 'E', 'Y')};
    for (DWORD value : uncompressed)
        if (coding == value) return false;
    return true;
}

std::wstring ShortFormatText(const AM_MEDIA_TYPE& format) {
    const wchar_t* name = capture::SubTypeName(format.subtype);
    std::wstring text = name ? name : L"UnKnown";
    const BITMAPINFOHEADER* header = nullptr;
    if (format.formattype == FORMAT_VideoInfo && format.pbFormat && format.cbFormat >= sizeof(VIDEOINFOHEADER))
        header = &reinterpret_cast<const VIDEOINFOHEADER*>(format.pbFormat)->bmiHeader;
    if (format.formattype == FORMAT_VideoInfo2 && format.pbFormat && format.cbFormat >= sizeof(VIDEOINFOHEADER2))
        header = &reinterpret_cast<const VIDEOINFOHEADER2*>(format.pbFormat)->bmiHeader;
    if (header) text += L" " + std::to_wstring(header->biWidth) + L"X" + std::to_wstring(std::abs(header->biHeight));
    return text;
}
