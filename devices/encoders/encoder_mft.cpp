#include "encoder_mft.h"

#include <mferror.h>

#include <cstring>

#include "filterkit/com_object.h"

namespace tolvi::devices {

using Microsoft::WRL::ComPtr;

bool ReadFrameSize(IMFMediaType* type, UINT32& width, UINT32& height) {
    return SUCCEEDED(MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &width, &height)) && width > 0 && height > 0;
}

HRESULT ReadSampleBytes(IMFSample* sample, std::vector<std::uint8_t>& bytes) {
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = sample->ConvertToContiguousBuffer(&buffer);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    DWORD length = 0;
    hr = buffer->Lock(&data, nullptr, &length);
    if (FAILED(hr)) return hr;
    bytes.assign(data, data + length);
    buffer->Unlock();
    return S_OK;
}

EncoderMft::EncoderMft(const mf::MediaFoundation& mf, TypeOrder order, bool providesSamples)
    : mf_(mf), order_(order), providesSamples_(providesSamples) {
    filterkit::ModuleObjectCreated();
}

EncoderMft::~EncoderMft() { filterkit::ModuleObjectDestroyed(); }

HRESULT EncoderMft::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMFTransform) return filterkit::ReturnInterface<IMFTransform>(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG EncoderMft::AddRef() { return ++references_; }

ULONG EncoderMft::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT EncoderMft::GetStreamLimits(DWORD* inMin, DWORD* inMax, DWORD* outMin, DWORD* outMax) {
    if (!inMin || !inMax || !outMin || !outMax) return E_POINTER;
    *inMin = *inMax = *outMin = *outMax = 1;
    return S_OK;
}

HRESULT EncoderMft::GetStreamCount(DWORD* inputs, DWORD* outputs) {
    if (!inputs || !outputs) return E_POINTER;
    *inputs = *outputs = 1;
    return S_OK;
}

HRESULT EncoderMft::GetInputStreamInfo(DWORD stream, MFT_INPUT_STREAM_INFO* info) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!info) return E_POINTER;
    *info = {};
    info->dwFlags = MFT_INPUT_STREAM_WHOLE_SAMPLES;
    return S_OK;
}

HRESULT EncoderMft::GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!info) return E_POINTER;
    std::lock_guard hold(lock_);
    *info = {};
    info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER;
    if (providesSamples_) {
        info->dwFlags |= MFT_OUTPUT_STREAM_PROVIDES_SAMPLES;
    } else {
        info->cbSize = output_ ? MaxPacketSize() : 0;
    }
    return S_OK;
}

HRESULT EncoderMft::GetInputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_POINTER;
    std::lock_guard hold(lock_);
    if (order_ == TypeOrder::OutputFirst && !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    ComPtr<IMFMediaType> made;
    const HRESULT hr = MakeInputType(index, made);
    if (FAILED(hr)) return hr;
    *type = made.Detach();
    return S_OK;
}

HRESULT EncoderMft::GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_POINTER;
    std::lock_guard hold(lock_);
    if (order_ == TypeOrder::InputFirst && !input_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    ComPtr<IMFMediaType> made;
    const HRESULT hr = MakeOutputType(index, made);
    if (FAILED(hr)) return hr;
    *type = made.Detach();
    return S_OK;
}

HRESULT EncoderMft::SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    std::lock_guard hold(lock_);
    if (!ready_.empty() || draining_) return MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING;
    if (!type) {
        if (!(flags & MFT_SET_TYPE_TEST_ONLY)) input_.Reset();
        return S_OK;
    }
    if (order_ == TypeOrder::OutputFirst && !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    const HRESULT hr = AcceptInputType(type);
    if (FAILED(hr) || (flags & MFT_SET_TYPE_TEST_ONLY)) return hr;
    input_ = type;
    return S_OK;
}

HRESULT EncoderMft::SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    std::lock_guard hold(lock_);
    if ((!ready_.empty() || draining_) && !renegotiating_)
        return MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING;
    if (!type) {
        if (!(flags & MFT_SET_TYPE_TEST_ONLY)) output_.Reset();
        return S_OK;
    }
    if (order_ == TypeOrder::InputFirst && !input_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    ComPtr<IMFMediaType> taken;
    const HRESULT hr = AcceptOutputType(type, taken);
    if (FAILED(hr) || (flags & MFT_SET_TYPE_TEST_ONLY)) return hr;
    output_ = taken;
    renegotiating_ = false;
    return S_OK;
}

HRESULT EncoderMft::GetInputCurrentType(DWORD stream, IMFMediaType** type) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_POINTER;
    std::lock_guard hold(lock_);
    if (!input_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    return input_.CopyTo(type);
}

HRESULT EncoderMft::GetOutputCurrentType(DWORD stream, IMFMediaType** type) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_POINTER;
    std::lock_guard hold(lock_);
    if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    return output_.CopyTo(type);
}

HRESULT EncoderMft::GetInputStatus(DWORD stream, DWORD* flags) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!flags) return E_POINTER;
    std::lock_guard hold(lock_);
    *flags = ready_.empty() && !draining_ ? MFT_INPUT_STATUS_ACCEPT_DATA : 0;
    return S_OK;
}

HRESULT EncoderMft::GetOutputStatus(DWORD* flags) {
    if (!flags) return E_POINTER;
    std::lock_guard hold(lock_);
    *flags = ready_.empty() ? 0 : MFT_OUTPUT_STATUS_SAMPLE_READY;
    return S_OK;
}

HRESULT EncoderMft::ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) {
    std::lock_guard hold(lock_);
    switch (message) {
        case MFT_MESSAGE_COMMAND_FLUSH:
            ForgetHeld();
            ready_.clear();
            draining_ = false;
            renegotiating_ = false;
            return S_OK;
        case MFT_MESSAGE_COMMAND_DRAIN:
            if (!input_ || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
            DrainHeld(ready_);
            draining_ = true;
            return S_OK;
        case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
        case MFT_MESSAGE_NOTIFY_END_STREAMING:
        case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
        case MFT_MESSAGE_NOTIFY_END_OF_STREAM:
        case MFT_MESSAGE_SET_D3D_MANAGER:
            return message == MFT_MESSAGE_SET_D3D_MANAGER ? E_NOTIMPL : S_OK;
        default:
            return S_OK;
    }
}

HRESULT EncoderMft::ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!sample) return E_POINTER;
    if (flags != 0) return E_INVALIDARG;
    std::lock_guard hold(lock_);
    if (!input_ || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (!ready_.empty() || draining_) return MF_E_NOTACCEPTING;
    return Consume(sample, ready_);
}

HRESULT EncoderMft::ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) {
    if (!buffers || !status) return E_POINTER;
    if (count != 1 || flags != 0) return E_INVALIDARG;
    std::lock_guard hold(lock_);
    *status = 0;
    buffers[0].dwStatus = 0;
    buffers[0].pEvents = nullptr;
    if (!input_ || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (ready_.empty()) {
        draining_ = false;  // a drain ends when everything held is handed over
        return MF_E_TRANSFORM_NEED_MORE_INPUT;
    }
    if (TakeStreamChange()) {
        // The new type is the one on offer now; the caller sets it before output goes on.
        output_.Reset();
        renegotiating_ = true;
        buffers[0].dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
        *status = MFT_PROCESS_OUTPUT_STATUS_NEW_STREAMS;
        return MF_E_TRANSFORM_STREAM_CHANGE;
    }
    if (providesSamples_ ? buffers[0].pSample != nullptr : buffers[0].pSample == nullptr) return E_INVALIDARG;
    Packet& packet = ready_.front();
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    if (providesSamples_) {
        HRESULT hr = mf_.CreateSample(&sample);
        if (SUCCEEDED(hr)) hr = mf_.CreateMemoryBuffer(DWORD(packet.Data.size()), &buffer);
        if (SUCCEEDED(hr)) hr = sample->AddBuffer(buffer.Get());
        if (FAILED(hr)) return hr;
    } else {
        sample = buffers[0].pSample;
        HRESULT hr = sample->GetBufferByIndex(0, &buffer);
        if (FAILED(hr)) return hr;
    }
    BYTE* data = nullptr;
    DWORD room = 0;
    HRESULT hr = buffer->Lock(&data, &room, nullptr);
    if (FAILED(hr)) return hr;
    if (room < packet.Data.size()) {
        buffer->Unlock();
        return MF_E_BUFFERTOOSMALL;
    }
    std::memcpy(data, packet.Data.data(), packet.Data.size());
    buffer->Unlock();
    buffer->SetCurrentLength(DWORD(packet.Data.size()));
    sample->SetSampleTime(packet.Time);
    sample->SetSampleDuration(packet.Duration);
    sample->SetUINT32(MFSampleExtension_CleanPoint, packet.CleanPoint ? TRUE : FALSE);
    if (providesSamples_) buffers[0].pSample = sample.Detach();
    ready_.pop_front();
    if (!ready_.empty()) buffers[0].dwStatus = MFT_OUTPUT_DATA_BUFFER_INCOMPLETE;
    return S_OK;
}

}  // namespace tolvi::devices
