#include "filterkit/enumerators.h"

#include <memory>

namespace filterkit {
namespace {

// How an item leaves the snapshot: pins with AddRef, media types as task-memory copies.
struct PinItems {
    using Interface = IEnumPins;
    using Stored = ComPtr<IPin>;
    using Out = IPin*;
    static const IID& Iid() { return IID_IEnumPins; }
    static bool HandOut(const Stored& item, Out& out) {
        out = item.Get();
        out->AddRef();
        return true;
    }
    static void Undo(Out out) { out->Release(); }
};

struct MediaTypeItems {
    using Interface = IEnumMediaTypes;
    using Stored = MediaType;
    using Out = AM_MEDIA_TYPE*;
    static const IID& Iid() { return IID_IEnumMediaTypes; }
    static bool HandOut(const Stored& item, Out& out) {
        out = item.CreateTaskMemCopy();
        return out != nullptr;
    }
    static void Undo(Out out) { DeleteMediaType(out); }
};

template <class Items>
class Enumerator final : public Items::Interface {
public:
    using Snapshot = std::shared_ptr<const std::vector<typename Items::Stored>>;
    Enumerator(Snapshot items, size_t position) : items_(std::move(items)), position_(position) {
        ModuleObjectCreated();
    }
    ~Enumerator() { ModuleObjectDestroyed(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == Items::Iid()) return ReturnInterface(this, ppv);
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, typename Items::Out* out, ULONG* fetched) override {
        if (!out) return E_POINTER;
        if (count != 1 && !fetched) return E_INVALIDARG;
        ULONG done = 0;
        while (done < count && position_ < items_->size()) {
            if (!Items::HandOut((*items_)[position_], out[done])) {
                while (done > 0) Items::Undo(out[--done]);
                if (fetched) *fetched = 0;
                return E_OUTOFMEMORY;
            }
            ++done;
            ++position_;
        }
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        const size_t left = items_->size() - position_;
        if (count > left) {
            position_ = items_->size();
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(typename Items::Interface** out) override {
        if (!out) return E_POINTER;
        auto clone = MakeComObject<Enumerator>(items_, position_);
        if (!clone) return E_OUTOFMEMORY;
        *out = clone.Detach();
        return S_OK;
    }

private:
    LONG refs_ = 1;
    Snapshot items_;
    size_t position_;
};

template <class Items>
HRESULT Create(std::vector<typename Items::Stored> items, typename Items::Interface** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto snapshot = std::make_shared<const std::vector<typename Items::Stored>>(std::move(items));
    auto e = MakeComObject<Enumerator<Items>>(std::move(snapshot), 0);
    if (!e) return E_OUTOFMEMORY;
    *out = e.Detach();
    return S_OK;
}

}  // namespace

HRESULT CreatePinEnumerator(std::vector<ComPtr<IPin>> pins, IEnumPins** out) {
    return Create<PinItems>(std::move(pins), out);
}

HRESULT CreateMediaTypeEnumerator(std::vector<MediaType> types, IEnumMediaTypes** out) {
    return Create<MediaTypeItems>(std::move(types), out);
}

}  // namespace filterkit
