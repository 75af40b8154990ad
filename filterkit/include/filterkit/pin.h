// The parts every pin shares: identity, the connection (peer pin and media type), the
// media types it offers and accepts, and IPin's informational methods. OutputPin and
// InputPin add the two directions; a pin's reference count is its filter's.
#pragma once

#include <string>

#include "filterkit/com_object.h"
#include "filterkit/media_type.h"

namespace filterkit {

class Filter;

class Pin : public IPin {
public:
    Pin(Filter& filter, std::wstring name, PIN_DIRECTION direction);
    virtual ~Pin();
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

    // IUnknown: AddRef and Release are the filter's.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IPin, the parts both directions share
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    Filter& Owner() const { return filter_; }
    const std::wstring& Name() const { return name_; }
    PIN_DIRECTION Direction() const { return direction_; }
    bool IsConnected() const { return peer_ != nullptr; }
    IPin* Peer() const { return peer_.Get(); }
    // The connection's media type (empty when not connected).
    const MediaType& ConnectedType() const { return connected_type_; }

    // Called by the filter: Active on Stopped -> Paused, Inactive on -> Stopped.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }

protected:
    // Further interfaces of the pin (IKsPropertySet, IAMStreamConfig, IStream, ...).
    virtual HRESULT QueryExtraInterface(REFIID riid, void** ppv);
    // S_OK when the pin can connect with mt.
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) = 0;
    // The index-th preferred type: S_OK, or VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(size_t index, MediaType& mt);
    // After the peer accepted the type (output) or the type was accepted (input); a failure
    // undoes the connection.
    virtual HRESULT CompleteConnect(IPin* peer);
    // Before the connection is dropped.
    virtual void BreakConnect();

    // Records (or clears, with null) the connection; the derived direction drives it.
    void SetConnection(IPin* peer, const AM_MEDIA_TYPE* mt);
    HRESULT CheckConnectable(IPin* peer) const;

    // The last NewSegment values, for a derived pin that passes them on.
    REFERENCE_TIME SegmentStart() const { return segment_start_; }
    REFERENCE_TIME SegmentStop() const { return segment_stop_; }
    double SegmentRate() const { return segment_rate_; }

private:
    REFERENCE_TIME segment_start_ = 0;
    REFERENCE_TIME segment_stop_ = 0;
    double segment_rate_ = 1.0;
    Filter& filter_;
    std::wstring name_;
    PIN_DIRECTION direction_;
    ComPtr<IPin> peer_;
    MediaType connected_type_;
};

}  // namespace filterkit
