// The common body of the test encoders: a synchronous Media Foundation transform with one
// input and one output stream that keeps to the documented contract and to nothing more, so
// that a program tested against it relies on nothing Windows' own encoders would not do.
//   - Types are set in the encoder's order (an unset first type: MF_E_TRANSFORM_TYPE_NOT_SET).
//   - ProcessInput refuses (MF_E_NOTACCEPTING) while output is waiting or a drain runs.
//   - ProcessOutput gives one sample a call; without one, MF_E_TRANSFORM_NEED_MORE_INPUT.
//   - MFT_MESSAGE_COMMAND_DRAIN hands over everything held; a flush forgets it.
// A subclass says which types it takes and turns input samples into output packets.
#pragma once
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "filterkit/com_object.h"
#include "media/mf/media_foundation.h"

namespace tolvi::devices {

class EncoderMft : public IMFTransform {
public:
    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IMFTransform
    HRESULT STDMETHODCALLTYPE GetStreamLimits(DWORD* inMin, DWORD* inMax, DWORD* outMin, DWORD* outMax) override;
    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* inputs, DWORD* outputs) override;
    HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD stream, MFT_INPUT_STREAM_INFO* info) override;
    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) override;
    HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override;
    HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override;
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD stream, IMFMediaType** type) override;
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD stream, IMFMediaType** type) override;
    HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD stream, DWORD* flags) override;
    HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD* flags) override;
    HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) override;
    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers,
                                            DWORD* status) override;

protected:
    struct Packet {
        std::vector<std::uint8_t> Data;
        LONGLONG Time = 0;
        LONGLONG Duration = 0;
        bool CleanPoint = false;
    };
    enum class TypeOrder { OutputFirst, InputFirst };

    EncoderMft(const mf::MediaFoundation& mf, TypeOrder order, bool providesSamples);
    virtual ~EncoderMft();

    // The types on offer at `index` (MF_E_NO_MORE_TYPES past the last), given the other
    // stream's type where it is set.
    virtual HRESULT MakeInputType(DWORD index, Microsoft::WRL::ComPtr<IMFMediaType>& type) = 0;
    virtual HRESULT MakeOutputType(DWORD index, Microsoft::WRL::ComPtr<IMFMediaType>& type) = 0;
    // S_OK or MF_E_INVALIDMEDIATYPE; the type taken may be a copy with what the encoder adds.
    virtual HRESULT AcceptInputType(IMFMediaType* type) = 0;
    virtual HRESULT AcceptOutputType(IMFMediaType* type, Microsoft::WRL::ComPtr<IMFMediaType>& taken) = 0;
    // The largest packet (what a caller's own sample must hold).
    virtual DWORD MaxPacketSize() const = 0;
    // One input sample; packets ready go to `out`. Throws nothing; a failure is returned.
    virtual HRESULT Consume(IMFSample* sample, std::deque<Packet>& out) = 0;
    // Everything held, to `out` (a drain), and what is held forgotten (a flush).
    virtual void DrainHeld(std::deque<Packet>& out) = 0;
    virtual void ForgetHeld() = 0;
    // True when the next output is to announce a new output type first (once, at the start).
    virtual bool TakeStreamChange() { return false; }

    const mf::MediaFoundation& mf_;
    Microsoft::WRL::ComPtr<IMFMediaType> input_;
    Microsoft::WRL::ComPtr<IMFMediaType> output_;

private:
    std::atomic<ULONG> references_{1};
    std::mutex lock_;
    const TypeOrder order_;
    const bool providesSamples_;
    std::deque<Packet> ready_;
    bool draining_ = false;
    bool renegotiating_ = false;  // a stream change told, the new output type not yet set
};

// The size a type gives (MF_MT_FRAME_SIZE) and its frame rate; false where it has none.
bool ReadFrameSize(IMFMediaType* type, UINT32& width, UINT32& height);
// The sample's bytes, contiguous.
HRESULT ReadSampleBytes(IMFSample* sample, std::vector<std::uint8_t>& bytes);

// The class factory's creation of an encoder of type Encoder (constructed from Media Foundation).
template <class Encoder>
HRESULT CreateEncoderMft(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    const mf::MediaFoundation* mf = mf::LoadMediaFoundation();
    if (!mf) return E_NOTIMPL;
    Microsoft::WRL::ComPtr<Encoder> encoder = filterkit::MakeComObject<Encoder>(*mf);
    if (!encoder) return E_OUTOFMEMORY;
    return encoder->QueryInterface(riid, ppv);
}

}  // namespace tolvi::devices
