#pragma once
// What a filter that delivers samples of its own in place of upstream's takes from upstream:
// its allocator's buffer count and size, and each sample's times (start and stop, a start
// alone, or none) and flags.
#include <windows.h>
#include <strmif.h>

namespace tolvi::media {

void CopyTimesAndFlags(IMediaSample* from, IMediaSample* to);
// The allocator's properties; all zero without one or when it does not say.
ALLOCATOR_PROPERTIES PropertiesOf(IMemAllocator* allocator);

}  // namespace tolvi::media
