// A test renderer for MEDIATYPE_Stream whose pin takes samples (IMemInputPin) but has no
// IStream, unlike a file writer's.
#pragma once
#include "filterkit/filter.h"
#include "filterkit/pin.h"

class StreamlessSink : public filterkit::Filter {
public:
    StreamlessSink();
    IPin* Input() const { return PinAt(0); }
};
