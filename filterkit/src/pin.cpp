#include "filterkit/pin.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "filterkit/enumerators.h"
#include "filterkit/filter.h"

namespace filterkit {

Pin::Pin(Filter& filter, std::wstring name, PIN_DIRECTION direction)
    : filter_(filter), name_(std::move(name)), direction_(direction) {}

Pin::~Pin() = default;

HRESULT Pin::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPin) return ReturnInterface(static_cast<IPin*>(this), ppv);
    return QueryExtraInterface(riid, ppv);
}

ULONG Pin::AddRef() { return filter_.AddRef(); }
ULONG Pin::Release() { return filter_.Release(); }

HRESULT Pin::Disconnect() {
    std::lock_guard lock(filter_.StateLock());
    if (filter_.State() != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!peer_) return S_FALSE;
    BreakConnect();
    SetConnection(nullptr, nullptr);
    return S_OK;
}

HRESULT Pin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    std::lock_guard lock(filter_.StateLock());
    *pin = peer_.Get();
    if (!*pin) return VFW_E_NOT_CONNECTED;
    (*pin)->AddRef();
    return S_OK;
}

HRESULT Pin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    std::lock_guard lock(filter_.StateLock());
    if (!peer_) {
        *mt = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    return connected_type_.CopyTo(mt);
}

HRESULT Pin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = &filter_;
    filter_.AddRef();
    info->dir = direction_;
    const size_t count = std::min(name_.size(), static_cast<size_t>(MAX_PIN_NAME - 1));
    std::memcpy(info->achName, name_.data(), count * sizeof(WCHAR));
    info->achName[count] = L'\0';
    return S_OK;
}

HRESULT Pin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT Pin::QueryId(LPWSTR* id) {
    if (!id) return E_POINTER;
    const size_t bytes = (name_.size() + 1) * sizeof(WCHAR);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    std::memcpy(*id, name_.c_str(), bytes);
    return S_OK;
}

HRESULT Pin::QueryAccept(const AM_MEDIA_TYPE* mt) {
    if (!mt) return E_POINTER;
    return CheckMediaType(*mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT Pin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return E_POINTER;
    std::vector<MediaType> list;
    {
        std::lock_guard lock(filter_.StateLock());
        for (size_t i = 0;; ++i) {
            MediaType mt;
            if (GetMediaType(i, mt) != S_OK) break;
            list.push_back(std::move(mt));
        }
    }
    return CreateMediaTypeEnumerator(std::move(list), types);
}

HRESULT Pin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT Pin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    segment_start_ = start;
    segment_stop_ = stop;
    segment_rate_ = rate;
    return S_OK;
}

HRESULT Pin::QueryExtraInterface(REFIID, void**) { return E_NOINTERFACE; }
HRESULT Pin::GetMediaType(size_t, MediaType&) { return VFW_S_NO_MORE_ITEMS; }
HRESULT Pin::CompleteConnect(IPin*) { return S_OK; }
void Pin::BreakConnect() {}

void Pin::SetConnection(IPin* peer, const AM_MEDIA_TYPE* mt) {
    peer_ = peer;
    if (mt)
        connected_type_ = MediaType(*mt);
    else
        connected_type_.Reset();
}

HRESULT Pin::CheckConnectable(IPin* peer) const {
    if (!peer) return E_POINTER;
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    if (filter_.State() != State_Stopped) return VFW_E_NOT_STOPPED;
    PIN_DIRECTION theirs;
    if (FAILED(peer->QueryDirection(&theirs)) || theirs == direction_) return VFW_E_INVALID_DIRECTION;
    return S_OK;
}

}  // namespace filterkit
