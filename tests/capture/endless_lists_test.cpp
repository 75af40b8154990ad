// Lists taken from a device with a cap: an enumerator that never ends (a faulty driver) gives
// the first formats or devices up to the cap, and the list says that more were not listed.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <atomic>

#include "capture/enum_media_type.h"
#include "capture/sys_dev_enum.h"
#include "capture_test_util.h"
#include "filterkit/formats.h"

using namespace tolvi::test;

namespace {

// An enumerator that hands out one more item at every Next, for ever (or count of them).
template <class Enum, class Item>
class Endless : public Enum {
public:
    explicit Endless(long count = -1) : left_(count) {}
    virtual ~Endless() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != __uuidof(Enum)) return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<Enum*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item** items, ULONG* fetched) override {
        ULONG given = 0;
        for (; given < count && left_ != 0; ++given, --left_) items[given] = MakeItem();
        if (fetched) *fetched = given;
        handed_ += given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Clone(Enum**) override { return E_NOTIMPL; }
    long Handed() const { return handed_; }

private:
    Item* MakeItem();
    std::atomic<ULONG> references_{1};
    long left_;
    long handed_ = 0;
};

template <>
AM_MEDIA_TYPE* Endless<IEnumMediaTypes, AM_MEDIA_TYPE>::MakeItem() {
    return filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 160 + 2 * static_cast<LONG>(handed_ % 1000), 120, 24, 333333)
        .CreateTaskMemCopy();
}

template <>
IMoniker* Endless<IEnumMoniker, IMoniker>::MakeItem() {
    IMoniker* moniker = nullptr;
    CreateItemMoniker(L"!", L"Camera", &moniker);
    return moniker;
}

using EndlessTypes = Endless<IEnumMediaTypes, AM_MEDIA_TYPE>;
using EndlessMonikers = Endless<IEnumMoniker, IMoniker>;

TEST(ListCaps, FormatsAreTakenUpToTheCapAndTheListSaysMoreWereNotListed) {
    ComScope com;
    struct Case {
        const char* Name;
        long Offered;  // -1: never ends
        int Listed;
        bool More;
    };
    const int cap = capture::TEnumMediaType::kMaxCount;
    ASSERT_EQ(cap, 1024);
    for (const Case& c : {Case{"never ends", -1, cap, true}, Case{"one more than the cap", cap + 1, cap, true},
                          Case{"the cap exactly", cap, cap, false}, Case{"a few", 3, 3, false}}) {
        SCOPED_TRACE(c.Name);
        auto* types = new EndlessTypes(c.Offered);
        capture::TEnumMediaType list;
        list.LoadFrom(types);
        EXPECT_EQ(list.Count(), c.Listed);
        EXPECT_EQ(list.MoreNotListed(), c.More);
        EXPECT_LE(types->Handed(), cap + 1) << "no type is asked for past the cap";
        types->Release();
        list.Clear();
        EXPECT_FALSE(list.MoreNotListed());
    }
}

TEST(ListCaps, DevicesAreTakenUpToTheCapAndTheListSaysMoreWereNotListed) {
    ComScope com;
    const int cap = capture::TSysDevEnum::kMaxCount;
    ASSERT_EQ(cap, 256);
    auto* monikers = new EndlessMonikers();
    capture::TSysDevEnum devices;
    devices.LoadFrom(CLSID_VideoInputDeviceCategory, monikers);
    EXPECT_EQ(devices.CountFilters(), cap);
    EXPECT_TRUE(devices.MoreNotListed());
    EXPECT_LE(monikers->Handed(), cap + 1);
    monikers->Release();

    auto* few = new EndlessMonikers(2);
    devices.LoadFrom(CLSID_VideoInputDeviceCategory, few);
    EXPECT_EQ(devices.CountFilters(), 2);
    EXPECT_FALSE(devices.MoreNotListed());
    few->Release();
}

}  // namespace
