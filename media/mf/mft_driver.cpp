#include "mft_driver.h"

#include <mferror.h>

#include <string>

#include "media/error.h"

namespace tolvi::mf {

using Microsoft::WRL::ComPtr;

namespace {

void Check(HRESULT hr, const wchar_t* what) {
    if (FAILED(hr)) throw media::Error(std::wstring(L"The encoder failed: ") + what + L".", hr);
}

EncodedSample ReadSample(IMFSample* sample) {
    EncodedSample out;
    LONGLONG value = 0;
    if (SUCCEEDED(sample->GetSampleTime(&value))) out.Time = value;
    if (SUCCEEDED(sample->GetSampleDuration(&value))) out.Duration = value;
    out.CleanPoint = MFGetAttributeUINT32(sample, MFSampleExtension_CleanPoint, FALSE) != FALSE;
    ComPtr<IMFMediaBuffer> buffer;
    Check(sample->ConvertToContiguousBuffer(&buffer), L"ConvertToContiguousBuffer");
    BYTE* bytes = nullptr;
    DWORD length = 0;
    Check(buffer->Lock(&bytes, nullptr, &length), L"IMFMediaBuffer::Lock");
    out.Data.assign(bytes, bytes + length);
    buffer->Unlock();
    return out;
}

}  // namespace

MftDriver::MftDriver(const MediaFoundation& mf, ComPtr<IMFTransform> transform)
    : mf_(mf), transform_(std::move(transform)) {
    ComPtr<IMFAttributes> attributes;
    if (SUCCEEDED(transform_->GetAttributes(&attributes)) && attributes &&
        MFGetAttributeUINT32(attributes.Get(), MF_TRANSFORM_ASYNC, FALSE)) {
        Check(attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, TRUE), L"MF_TRANSFORM_ASYNC_UNLOCK");
        Check(transform_.As(&events_), L"IMFMediaEventGenerator");
    }
}

MftDriver::~MftDriver() {
    if (started_) {
        transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
        transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);
    }
    // An asynchronous transform's event queue holds references to it until shut down.
    ComPtr<IMFShutdown> shutdown;
    if (events_ && SUCCEEDED(transform_.As(&shutdown))) shutdown->Shutdown();
}

void MftDriver::ReadStreamInfo() { Check(transform_->GetOutputStreamInfo(0, &outputInfo_), L"GetOutputStreamInfo"); }

void MftDriver::Start() {
    ReadStreamInfo();
    Check(transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), L"MFT_MESSAGE_NOTIFY_BEGIN_STREAMING");
    Check(transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0), L"MFT_MESSAGE_NOTIFY_START_OF_STREAM");
    started_ = true;
}

MftDriver::OutputResult MftDriver::ProcessOneOutput(std::vector<EncodedSample>& out) {
    const bool provides =
        (outputInfo_.dwFlags & (MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES)) != 0;
    ComPtr<IMFSample> own;
    if (!provides) {
        ComPtr<IMFMediaBuffer> buffer;
        // A transform that gives no size for its samples gets room for a large picture.
        const DWORD size = outputInfo_.cbSize ? outputInfo_.cbSize : 4u << 20;
        Check(mf_.CreateMemoryBuffer(outputInfo_.cbAlignment > 1 ? size + outputInfo_.cbAlignment : size, &buffer),
              L"MFCreateMemoryBuffer");
        Check(mf_.CreateSample(&own), L"MFCreateSample");
        Check(own->AddBuffer(buffer.Get()), L"IMFSample::AddBuffer");
    }
    MFT_OUTPUT_DATA_BUFFER data{};
    data.pSample = own.Get();
    DWORD status = 0;
    const HRESULT hr = transform_->ProcessOutput(0, 1, &data, &status);
    if (data.pEvents) data.pEvents->Release();
    ComPtr<IMFSample> given;
    if (provides && data.pSample) given.Attach(data.pSample);  // the transform's reference, now ours
    if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return OutputResult::NeedMoreInput;
    if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
        // The output type is to be chosen again from what the transform now offers.
        ComPtr<IMFMediaType> type;
        Check(transform_->GetOutputAvailableType(0, 0, &type), L"GetOutputAvailableType after a stream change");
        Check(transform_->SetOutputType(0, type.Get(), 0), L"SetOutputType after a stream change");
        ReadStreamInfo();
        ++streamChanges_;
        return OutputResult::StreamChanged;
    }
    Check(hr, L"ProcessOutput");
    if (data.pSample && !(data.dwStatus & MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE)) out.push_back(ReadSample(data.pSample));
    return OutputResult::Taken;
}

void MftDriver::CollectOutput(std::vector<EncodedSample>& out, bool untilNeedMoreInput) {
    OutputResult result;
    do {
        result = ProcessOneOutput(out);
    } while (untilNeedMoreInput ? result != OutputResult::NeedMoreInput : result == OutputResult::StreamChanged);
}

bool MftDriver::HandleEvent(std::vector<EncodedSample>& out, bool wait, bool& drainComplete) {
    ComPtr<IMFMediaEvent> event;
    const HRESULT hr = events_->GetEvent(wait ? 0 : MF_EVENT_FLAG_NO_WAIT, &event);
    if (hr == MF_E_NO_EVENTS_AVAILABLE) return false;
    Check(hr, L"IMFMediaEventGenerator::GetEvent");
    MediaEventType type = MEUnknown;
    Check(event->GetType(&type), L"IMFMediaEvent::GetType");
    HRESULT status = S_OK;
    event->GetStatus(&status);
    Check(status, L"an event of the transform");
    if (type == METransformNeedInput) ++inputsWanted_;
    if (type == METransformHaveOutput) CollectOutput(out, false);
    if (type == METransformDrainComplete) drainComplete = true;
    return true;
}

std::vector<EncodedSample> MftDriver::Encode(IMFSample* sample) {
    std::vector<EncodedSample> out;
    bool drainComplete = false;
    if (events_) {
        while (inputsWanted_ == 0) HandleEvent(out, true, drainComplete);
        Check(transform_->ProcessInput(0, sample, 0), L"ProcessInput");
        --inputsWanted_;
        while (HandleEvent(out, false, drainComplete)) {
        }
        return out;
    }
    HRESULT hr = transform_->ProcessInput(0, sample, 0);
    if (hr == MF_E_NOTACCEPTING) {
        // It holds output it must hand over first.
        CollectOutput(out, true);
        hr = transform_->ProcessInput(0, sample, 0);
    }
    Check(hr, L"ProcessInput");
    CollectOutput(out, true);
    return out;
}

std::vector<EncodedSample> MftDriver::Drain() {
    std::vector<EncodedSample> out;
    Check(transform_->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), L"MFT_MESSAGE_COMMAND_DRAIN");
    if (events_) {
        bool drainComplete = false;
        while (!drainComplete) HandleEvent(out, true, drainComplete);
        return out;
    }
    CollectOutput(out, true);
    return out;
}

}  // namespace tolvi::mf
