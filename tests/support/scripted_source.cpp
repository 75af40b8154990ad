#include "scripted_source.h"

#include <algorithm>
#include <cstring>

namespace {
// {6E4C7E1A-3B0C-4D52-9A43-0F1D2C3B4A51}
const CLSID kScriptedSourceClass = {0x6e4c7e1a, 0x3b0c, 0x4d52, {0x9a, 0x43, 0x0f, 0x1d, 0x2c, 0x3b, 0x4a, 0x51}};
}  // namespace

ScriptedOutput::ScriptedOutput(ScriptedSource& source, const filterkit::MediaType& type, long bufferSize)
    : OutputPin(source, L"Out"), type_(type), buffer_size_(bufferSize) {}

HRESULT ScriptedOutput::CheckMediaType(const AM_MEDIA_TYPE& mt) {
    return type_.SameAs(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT ScriptedOutput::GetMediaType(size_t index, filterkit::MediaType& mt) {
    if (index > 0) return VFW_S_NO_MORE_ITEMS;
    mt = type_;
    return S_OK;
}

HRESULT ScriptedOutput::DecideBufferSize(ALLOCATOR_PROPERTIES& request) {
    request.cBuffers = std::max(request.cBuffers, 4L);
    request.cbBuffer = std::max(request.cbBuffer, buffer_size_);
    request.cbAlign = std::max(request.cbAlign, 1L);
    return S_OK;
}

ScriptedSource::ScriptedSource(const filterkit::MediaType& type, std::vector<ScriptedSample> samples)
    : Filter(kScriptedSourceClass), samples_(std::move(samples)), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    long largest = 1;
    for (const auto& s : samples_) largest = std::max(largest, long(s.data.size()));
    AddPin(std::make_unique<ScriptedOutput>(*this, type, largest));
}

ScriptedSource::~ScriptedSource() {
    if (thread_.joinable()) thread_.join();
    CloseHandle(done_);
}

HRESULT ScriptedSource::OnRun(REFERENCE_TIME) {
    if (!thread_.joinable()) thread_ = std::thread([this] { Deliver(); });
    return S_OK;
}

HRESULT ScriptedSource::OnStop() {
    if (thread_.joinable()) thread_.join();
    return S_OK;
}

void ScriptedSource::Deliver() {
    auto& pin = static_cast<ScriptedOutput&>(*PinAt(0));
    if (gate_) WaitForSingleObject(gate_, 20'000);
    for (auto& s : samples_) {
        filterkit::ComPtr<IMediaSample> sample;
        HRESULT hr = pin.GetDeliveryBuffer(sample);
        BYTE* buffer = nullptr;
        if (SUCCEEDED(hr)) hr = sample->GetPointer(&buffer);
        if (SUCCEEDED(hr)) {
            std::memcpy(buffer, s.data.data(), s.data.size());
            sample->SetActualDataLength(long(s.data.size()));
            sample->SetTime(&s.start, &s.stop);
            sample->SetSyncPoint(TRUE);
            hr = pin.Deliver(sample.Get());
        }
        if (hr != S_OK) {
            result_ = FAILED(hr) ? hr : E_FAIL;
            break;
        }
    }
    for (int n = 0; n < ends_of_stream_; ++n) pin.DeliverEndOfStream();
    SetEvent(done_);
}

filterkit::ComPtr<ScriptedSource> MakeScriptedSource(const filterkit::MediaType& type,
                                                     std::vector<ScriptedSample> samples) {
    return filterkit::MakeComObject<ScriptedSource>(type, std::move(samples));
}
