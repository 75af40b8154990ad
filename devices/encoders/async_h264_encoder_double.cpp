// The asynchronous H.264 test encoder (see encoder_doubles.h): the synchronous one behind the
// asynchronous transform model. Locked until the caller sets MF_TRANSFORM_ASYNC_UNLOCK; input
// only after a METransformNeedInput, output only after a METransformHaveOutput (a stream change
// answered by ProcessOutput once more), and a drain ending in METransformDrainComplete.
#include <mferror.h>

#include <atomic>
#include <mutex>

#include "encoder_doubles.h"
#include "filterkit/com_object.h"
#include "media/mf/media_foundation.h"

namespace tolvi::devices {

using Microsoft::WRL::ComPtr;

// {8D2A64F1-0B7C-4E35-A9D8-52F13C6E07B9}
const CLSID CLSID_TolviAsyncH264EncoderDouble = {
    0x8d2a64f1, 0x0b7c, 0x4e35, {0xa9, 0xd8, 0x52, 0xf1, 0x3c, 0x6e, 0x07, 0xb9}};

namespace {

class AsyncH264EncoderDouble final : public IMFTransform, public IMFMediaEventGenerator, public IMFShutdown {
public:
    AsyncH264EncoderDouble(ComPtr<IMFTransform> inner, ComPtr<IMFMediaEventQueue> queue,
                           ComPtr<IMFAttributes> attributes)
        : inner_(std::move(inner)), queue_(std::move(queue)), attributes_(std::move(attributes)) {
        filterkit::ModuleObjectCreated();
    }
    ~AsyncH264EncoderDouble() { filterkit::ModuleObjectDestroyed(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMFTransform)
            return filterkit::ReturnInterface<IMFTransform>(this, ppv);
        if (riid == IID_IMFMediaEventGenerator) return filterkit::ReturnInterface<IMFMediaEventGenerator>(this, ppv);
        if (riid == IID_IMFShutdown) return filterkit::ReturnInterface<IMFShutdown>(this, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // IMFTransform: what the synchronous encoder does, once unlocked.
    HRESULT STDMETHODCALLTYPE GetStreamLimits(DWORD* a, DWORD* b, DWORD* c, DWORD* d) override {
        return Locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : inner_->GetStreamLimits(a, b, c, d);
    }
    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* a, DWORD* b) override {
        return Locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : inner_->GetStreamCount(a, b);
    }
    HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD s, MFT_INPUT_STREAM_INFO* info) override {
        return Locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : inner_->GetInputStreamInfo(s, info);
    }
    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD s, MFT_OUTPUT_STREAM_INFO* info) override {
        return Locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : inner_->GetOutputStreamInfo(s, info);
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** attributes) override {
        if (!attributes) return E_POINTER;
        return attributes_.CopyTo(attributes);
    }
    HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD s, DWORD i, IMFMediaType** t) override {
        return Locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : inner_->GetInputAvailableType(s, i, t);
    }
    HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD s, DWORD i, IMFMediaType** t) override {
        return Locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : inner_->GetOutputAvailableType(s, i, t);
    }
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD s, IMFMediaType* t, DWORD f) override {
        return Locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : inner_->SetInputType(s, t, f);
    }
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD s, IMFMediaType* t, DWORD f) override {
        return Locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : inner_->SetOutputType(s, t, f);
    }
    HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD s, IMFMediaType** t) override {
        return Locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : inner_->GetInputCurrentType(s, t);
    }
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD s, IMFMediaType** t) override {
        return Locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : inner_->GetOutputCurrentType(s, t);
    }
    HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD s, DWORD* f) override {
        return Locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : inner_->GetInputStatus(s, f);
    }
    HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD* f) override {
        return Locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : inner_->GetOutputStatus(f);
    }
    HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) override {
        if (Locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        std::lock_guard hold(lock_);
        const HRESULT hr = inner_->ProcessMessage(message, param);
        if (FAILED(hr)) return hr;
        if (message == MFT_MESSAGE_NOTIFY_START_OF_STREAM) AskForInput();
        if (message == MFT_MESSAGE_COMMAND_FLUSH) inputsAsked_ = 0;
        if (message == MFT_MESSAGE_COMMAND_DRAIN) {
            draining_ = true;
            AnnounceNext();
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) override {
        if (Locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        std::lock_guard hold(lock_);
        if (inputsAsked_ == 0 || draining_) return MF_E_NOTACCEPTING;
        const HRESULT hr = inner_->ProcessInput(stream, sample, flags);
        if (FAILED(hr)) return hr;
        --inputsAsked_;
        AnnounceNext();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers,
                                            DWORD* status) override {
        if (Locked()) return MF_E_TRANSFORM_ASYNC_LOCKED;
        std::lock_guard hold(lock_);
        if (!outputAnnounced_) return E_UNEXPECTED;  // only after METransformHaveOutput
        const HRESULT hr = inner_->ProcessOutput(flags, count, buffers, status);
        if (hr == MF_E_TRANSFORM_STREAM_CHANGE) return hr;  // the output announced still waits
        outputAnnounced_ = false;
        if (SUCCEEDED(hr)) AnnounceNext();
        return hr;
    }

    // IMFMediaEventGenerator: the event queue's.
    HRESULT STDMETHODCALLTYPE GetEvent(DWORD flags, IMFMediaEvent** event) override {
        return queue_->GetEvent(flags, event);
    }
    HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override {
        return queue_->BeginGetEvent(callback, state);
    }
    HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override {
        return queue_->EndGetEvent(result, event);
    }
    HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType type, REFGUID extended, HRESULT status,
                                         const PROPVARIANT* value) override {
        return queue_->QueueEventParamVar(type, extended, status, value);
    }

    // IMFShutdown
    HRESULT STDMETHODCALLTYPE Shutdown() override {
        shutdown_ = true;
        return queue_->Shutdown();
    }
    HRESULT STDMETHODCALLTYPE GetShutdownStatus(MFSHUTDOWN_STATUS* status) override {
        if (!status) return E_POINTER;
        if (!shutdown_) return MF_E_INVALIDREQUEST;
        *status = MFSHUTDOWN_COMPLETED;
        return S_OK;
    }

private:
    bool Locked() const { return MFGetAttributeUINT32(attributes_.Get(), MF_TRANSFORM_ASYNC_UNLOCK, FALSE) == FALSE; }

    void Queue(MediaEventType type) { queue_->QueueEventParamVar(type, GUID_NULL, S_OK, nullptr); }
    void AskForInput() {
        ++inputsAsked_;
        Queue(METransformNeedInput);
    }

    // What the caller is to do next: take output that is waiting, or give input (or hear that
    // the drain is complete, then give input).
    void AnnounceNext() {
        DWORD ready = 0;
        inner_->GetOutputStatus(&ready);
        if (ready & MFT_OUTPUT_STATUS_SAMPLE_READY) {
            outputAnnounced_ = true;
            Queue(METransformHaveOutput);
            return;
        }
        if (draining_) {
            // The synchronous encoder ends its drain at the ProcessOutput that finds nothing.
            MFT_OUTPUT_DATA_BUFFER none{};
            DWORD status = 0;
            inner_->ProcessOutput(0, 1, &none, &status);
            draining_ = false;
            Queue(METransformDrainComplete);
        }
        if (inputsAsked_ == 0) AskForInput();
    }

    std::atomic<ULONG> references_{1};
    std::mutex lock_;
    ComPtr<IMFTransform> inner_;
    ComPtr<IMFMediaEventQueue> queue_;
    ComPtr<IMFAttributes> attributes_;
    int inputsAsked_ = 0;
    bool outputAnnounced_ = false;
    bool draining_ = false;
    std::atomic<bool> shutdown_{false};
};

}  // namespace

HRESULT CreateAsyncH264EncoderDouble(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    const mf::MediaFoundation* mf = mf::LoadMediaFoundation();
    if (!mf) return E_NOTIMPL;
    ComPtr<IMFTransform> inner;
    HRESULT hr = CreateH264EncoderDouble(nullptr, IID_PPV_ARGS(&inner));
    ComPtr<IMFMediaEventQueue> queue;
    if (SUCCEEDED(hr)) hr = mf->CreateEventQueue(&queue);
    ComPtr<IMFAttributes> attributes;
    if (SUCCEEDED(hr)) hr = mf->CreateAttributes(&attributes, 2);
    if (SUCCEEDED(hr)) hr = attributes->SetUINT32(MF_TRANSFORM_ASYNC, TRUE);
    if (SUCCEEDED(hr)) hr = attributes->SetUINT32(MFT_SUPPORT_DYNAMIC_FORMAT_CHANGE, TRUE);
    if (FAILED(hr)) return hr;
    ComPtr<AsyncH264EncoderDouble> encoder =
        filterkit::MakeComObject<AsyncH264EncoderDouble>(std::move(inner), std::move(queue), std::move(attributes));
    if (!encoder) return E_OUTOFMEMORY;
    return encoder->QueryInterface(riid, ppv);
}

}  // namespace tolvi::devices
