#include "compression_choice.h"

#include <uuids.h>

#include "capture/sys_dev_enum.h"

namespace app {

void CompressionChoice::Pick(Kind kind, InstalledCompressor installed) {
    if (kind != Kind::Installed) installed = {};
    chosen_ = {kind, std::move(installed.FriendlyName), std::move(installed.DisplayName)};
}

bool CompressionChoice::IsInstalled(const InstalledCompressor& compressor) const {
    return chosen_.Choice == Kind::Installed && chosen_.DisplayName == compressor.DisplayName;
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

}  // namespace app
