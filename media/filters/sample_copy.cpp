#include "sample_copy.h"

#include <vfwmsgs.h>

namespace tolvi::media {

void CopyTimesAndFlags(IMediaSample* from, IMediaSample* to) {
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT hr = from->GetTime(&start, &stop);
    if (hr == S_OK || hr == VFW_S_NO_STOP_TIME)
        to->SetTime(&start, hr == S_OK ? &stop : nullptr);
    else
        to->SetTime(nullptr, nullptr);
    to->SetSyncPoint(from->IsSyncPoint() == S_OK);
    to->SetDiscontinuity(from->IsDiscontinuity() == S_OK);
    to->SetPreroll(from->IsPreroll() == S_OK);
}

ALLOCATOR_PROPERTIES PropertiesOf(IMemAllocator* allocator) {
    ALLOCATOR_PROPERTIES properties{};
    if (!allocator || FAILED(allocator->GetProperties(&properties))) properties = {};
    return properties;
}

}  // namespace tolvi::media
