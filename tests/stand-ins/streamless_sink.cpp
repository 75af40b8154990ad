#include "streamless_sink.h"

#include "filterkit/input_pin.h"

namespace {

// {0B6F3C52-8E1D-4C3A-B0F2-5A7D9E4C1B63}
const CLSID kStreamlessSinkClass = {0x0b6f3c52, 0x8e1d, 0x4c3a, {0xb0, 0xf2, 0x5a, 0x7d, 0x9e, 0x4c, 0x1b, 0x63}};

class SampleInput : public filterkit::InputPin {
public:
    explicit SampleInput(StreamlessSink& sink) : InputPin(sink, L"In") {}

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
        return mt.majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
};

}  // namespace

StreamlessSink::StreamlessSink() : Filter(kStreamlessSinkClass) { AddPin(std::make_unique<SampleInput>(*this)); }
