// IEnumPins and IEnumMediaTypes over a snapshot taken when the enumerator is made.
#pragma once

#include <vector>

#include "filterkit/com_object.h"
#include "filterkit/media_type.h"

namespace filterkit {

HRESULT CreatePinEnumerator(std::vector<ComPtr<IPin>> pins, IEnumPins** out);
HRESULT CreateMediaTypeEnumerator(std::vector<MediaType> types, IEnumMediaTypes** out);

}  // namespace filterkit
