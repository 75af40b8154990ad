#pragma once
// The pipeline given the first virtual camera and microphone, as the program's menus give them:
// each chosen, then bound once to list the formats of its first output pin.
#include <windows.h>
#include <dshow.h>

#include "capture/enum_media_type.h"
#include "capture/pin_list.h"
#include "com_helpers.h"
#include "pipeline/capture_pipeline.h"

namespace tolvi::test {

inline void ListFirstPinFormats(pipeline::CapturePipeline& pipeline, capture::TFilter& device,
                                capture::TEnumMediaType& formats) {
    pipeline.Graph().SetActive(true);
    {
        capture::TPinList pins(device.QueryBaseFilter());
        formats.LoadFromPin(pins.FirstWithDirection(PINDIR_OUTPUT));
    }
    pipeline.Graph().SetActive(false);
}

inline void ChooseFirstDevices(pipeline::CapturePipeline& pipeline, capture::TEnumMediaType& cameraFormats,
                               capture::TEnumMediaType& soundFormats) {
    pipeline.ChooseCamera(DevicesIn(CLSID_VideoInputDeviceCategory).at(0).moniker.Get());
    ListFirstPinFormats(pipeline, pipeline.Camera(), cameraFormats);
    pipeline.ChooseSound(DevicesIn(CLSID_AudioInputDeviceCategory).at(0).moniker.Get());
    ListFirstPinFormats(pipeline, pipeline.Microphone(), soundFormats);
}

}  // namespace tolvi::test
