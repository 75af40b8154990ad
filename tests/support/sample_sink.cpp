#include "sample_sink.h"

#include <uuids.h>

#include <chrono>

#include "frame_reader.h"

namespace tolvi::test {

// {5B0C7E2A-8E51-4C7D-9B0D-3F1B5C6A7D10}
static const CLSID kSampleSinkClsid = {0x5b0c7e2a, 0x8e51, 0x4c7d, {0x9b, 0x0d, 0x3f, 0x1b, 0x5c, 0x6a, 0x7d, 0x10}};

class SampleSink::Input final : public filterkit::InputPin {
public:
    Input(SampleSink& sink) : InputPin(sink, L"In"), sink_(sink) {}

    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mt) override {
        if (sink_.probe_upstream_) sink_.ProbeUpstream(Peer());
        return InputPin::QueryAccept(mt);
    }

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
        return mt.majortype == sink_.major_ && mt.formattype != GUID_NULL ? S_OK : S_FALSE;
    }
    HRESULT OnReceive(IMediaSample* sample) override {
        sink_.Record(sample);
        DWORD hold = 0;
        {
            std::lock_guard lock(sink_.mutex_);
            std::swap(hold, sink_.hold_next_ms_);
        }
        if (hold) Sleep(hold);
        return S_OK;
    }

private:
    SampleSink& sink_;
};

SampleSink::SampleSink(const GUID& majorType) : Filter(kSampleSinkClsid), major_(majorType) {
    auto input = std::make_unique<Input>(*this);
    input_ = input.get();
    AddPin(std::move(input));
}

filterkit::ComPtr<SampleSink> SampleSink::Make(const GUID& majorType) {
    return filterkit::MakeComObject<SampleSink>(majorType);
}

void SampleSink::Record(IMediaSample* sample) {
    ReceivedSample record;
    record.has_time = sample->GetTime(&record.start, &record.stop) == S_OK;
    record.length = sample->GetActualDataLength();
    record.discontinuity = sample->IsDiscontinuity() == S_OK;
    APTTYPE apartment{};
    APTTYPEQUALIFIER qualifier{};
    record.delivered_in_mta = CoGetApartmentType(&apartment, &qualifier) == S_OK && apartment == APTTYPE_MTA &&
                              qualifier == APTTYPEQUALIFIER_NONE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const auto& mt = input_->ConnectedType().Get();
    if (major_ == MEDIATYPE_Video) record.frame_number = FrameNumberOf(mt, data, record.length);
    std::lock_guard lock(mutex_);
    if (major_ == MEDIATYPE_Audio) audio_.insert(audio_.end(), data, data + record.length);
    if (major_ == MEDIATYPE_Video) last_frame_.assign(data, data + record.length);
    samples_.push_back(record);
}

void SampleSink::HoldNextSample(DWORD ms) {
    std::lock_guard lock(mutex_);
    hold_next_ms_ = ms;
}

std::vector<ReceivedSample> SampleSink::Samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

std::vector<BYTE> SampleSink::AudioBytes() const {
    std::lock_guard lock(mutex_);
    return audio_;
}

std::vector<BYTE> SampleSink::LastVideoFrame() const {
    std::lock_guard lock(mutex_);
    return last_frame_;
}

filterkit::MediaType SampleSink::Connected() const { return input_->ConnectedType(); }

bool SampleSink::GotEndOfStream() const { return input_->AtEndOfStream(); }

void SampleSink::ProbeUpstreamOnQueryAccept() { probe_upstream_ = true; }

std::optional<bool> SampleSink::UpstreamAnsweredInTime() const {
    std::lock_guard lock(mutex_);
    return upstream_answered_;
}

void SampleSink::ProbeUpstream(IPin* upstream) {
    if (!upstream) return;
    filterkit::ComPtr<IPin> pin = upstream;
    if (probe_.valid()) probe_.wait();
    probe_ = std::async(std::launch::async, [pin] {
        filterkit::ComPtr<IEnumMediaTypes> types;
        pin->EnumMediaTypes(&types);
    });
    const bool answered = probe_.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    std::lock_guard lock(mutex_);
    upstream_answered_ = answered;
}

void SampleSink::Clear() {
    std::lock_guard lock(mutex_);
    samples_.clear();
    audio_.clear();
}

}  // namespace tolvi::test
