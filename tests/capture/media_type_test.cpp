// Media types held by value and the media type list loaded from a pin: full copies that
// outlive the pin's own, in the pin's order, with the list's index errors.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <cstring>

#include "capture/enum_media_type.h"
#include "capture/errors.h"
#include "capture/stream_format.h"
#include "capture/pin_list.h"
#include "capture_test_util.h"

using namespace tolvi::test;
using namespace capture_test;

namespace {

// An IUnknown that counts its references, to see what a copy holds.
class CountedUnknown : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid != IID_IUnknown) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    ULONG references = 1;
};

TEST(MediaType, CopiesOwnTheirFormatBlockAndHoldAReferenceOnPUnk) {
    CountedUnknown unknown;
    BYTE block[24];
    for (BYTE i = 0; i < sizeof block; ++i) block[i] = i;
    AM_MEDIA_TYPE source{};
    source.majortype = MEDIATYPE_Video;
    source.subtype = MEDIASUBTYPE_RGB24;
    source.formattype = FORMAT_VideoInfo;
    source.lSampleSize = 1234;
    source.pUnk = &unknown;
    source.cbFormat = sizeof block;
    source.pbFormat = block;
    {
        capture::TMediaType first(source);
        block[0] = 0xFF;  // the copy is not a view of the source's block
        capture::TMediaType second = first;
        capture::TMediaType moved = std::move(first);
        EXPECT_EQ(unknown.references, 3u);  // the source's own, second's and moved's
        for (const capture::TMediaType* copy : {&second, &moved}) {
            const AM_MEDIA_TYPE& type = copy->Get();
            EXPECT_EQ(type.majortype, MEDIATYPE_Video);
            EXPECT_EQ(type.subtype, MEDIASUBTYPE_RGB24);
            EXPECT_EQ(type.lSampleSize, 1234u);
            ASSERT_EQ(type.cbFormat, sizeof block);
            EXPECT_NE(type.pbFormat, block);
            EXPECT_EQ(type.pbFormat[0], 0);
            EXPECT_EQ(std::memcmp(type.pbFormat + 1, block + 1, sizeof block - 1), 0);
        }
        EXPECT_NE(second.Get().pbFormat, moved.Get().pbFormat);
        EXPECT_EQ(first.Get().pbFormat, nullptr);
    }
    EXPECT_EQ(unknown.references, 1u);

    AM_MEDIA_TYPE without_block{};
    without_block.cbFormat = 16;  // a length without a block gives no block
    capture::TMediaType copy(without_block);
    EXPECT_EQ(copy.Get().pbFormat, nullptr);
    EXPECT_EQ(copy.Get().cbFormat, 0u);
}

ComPtr<IBaseFilter> FirstDevice(REFCLSID category) {
    const auto devices = DevicesIn(category);
    ComPtr<IBaseFilter> filter;
    if (!devices.empty()) Bind(devices[0], filter);
    return filter;
}

TEST(EnumMediaType, LoadsFullCopiesOfAPinsTypesInItsOrder) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"camera-input-first"));
    auto card = FirstDevice(CLSID_VideoInputDeviceCategory);
    ASSERT_TRUE(card);
    capture::TPinList pins(card.Get());
    ASSERT_EQ(pins.Count(), 2);

    capture::TEnumMediaType list;
    list.LoadFromPin(pins.Items(1));
    const char* expected[] = {
        "Major Type: Video - Sub Type: RGB24 Format: VideoInfo RGB 640X480, 24 bits",
        "Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 640X480, 16 bits",
        "Major Type: Video - Sub Type: RGB24 Format: VideoInfo RGB 320X240, 24 bits",
        "Major Type: Video - Sub Type: RGB32 Format: VideoInfo RGB 160X120, 32 bits",
    };
    ASSERT_EQ(list.Count(), 4);
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(Narrow(list.MediaDescription(i)), expected[i]) << "entry " << i;

    // Each entry is a copy: equal to what the pin offers now, in a block of its own.
    auto offered = MediaTypesOf(pins.Items(1));
    ASSERT_EQ(offered.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const AM_MEDIA_TYPE& entry = *list.Items(i);
        ASSERT_EQ(entry.cbFormat, offered[i]->cbFormat);
        EXPECT_NE(entry.pbFormat, offered[i]->pbFormat);
        EXPECT_EQ(std::memcmp(entry.pbFormat, offered[i]->pbFormat, entry.cbFormat), 0) << "entry " << i;
        CoTaskMemFree(offered[i]->pbFormat);
        if (offered[i]->pUnk) offered[i]->pUnk->Release();
        CoTaskMemFree(offered[i]);
    }

    // The entries outlive the filter: the list is what IAMStreamConfig::SetFormat gets later.
    pins = capture::TPinList(nullptr);
    card.Reset();
    EXPECT_EQ(Narrow(list.MediaDescription(3)), expected[3]);

    EXPECT_EQ(ErrorOf([&] { list.Items(4); }), "List index out of bounds (4)");
    EXPECT_EQ(ErrorOf([&] { list.MediaDescription(-1); }), "List index out of bounds (-1)");

    // Loading empties the list first; a pin without types leaves it empty.
    card = FirstDevice(CLSID_VideoInputDeviceCategory);
    capture::TPinList again(card.Get());
    list.LoadFromPin(again.Items(0));  // the video input offers no types
    EXPECT_EQ(list.Count(), 0);
    list.LoadFromPin(again.Items(1));
    EXPECT_EQ(list.Count(), 4);
}

TEST(StreamFormat, TheFormatSetOnAPinMatchesOnlyItsOwnEntryOfTheList) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"camera-input-first"));
    auto card = FirstDevice(CLSID_VideoInputDeviceCategory);
    ASSERT_TRUE(card);
    capture::TPinList pins(card.Get());
    ASSERT_EQ(pins.Count(), 2);
    EXPECT_FALSE(capture::CurrentFormat(pins.Items(0))) << "an input pin tells no format";
    EXPECT_FALSE(capture::CurrentFormat(nullptr));

    capture::TEnumMediaType list;
    list.LoadFromPin(pins.Items(1));
    ASSERT_EQ(list.Count(), 4);  // RGB24 640x480, YUY2 640x480, RGB24 320x240, RGB32 160x120
    auto config = capture::QueryInterface<IAMStreamConfig>(pins.Items(1), IID_IAMStreamConfig);
    for (int chosen : {2, 1, 3, 0}) {
        SCOPED_TRACE(Narrow(list.MediaDescription(chosen)));
        ASSERT_EQ(config->SetFormat(list.Items(chosen)), S_OK);
        const auto current = capture::CurrentFormat(pins.Items(1));
        ASSERT_TRUE(current);
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_EQ(capture::SamePicture(*list.Items(i), current->Get()), i == chosen) << "entry " << i;
    }

    // The size decides, not the rest of the header: a copy with another frame rate and image
    // size is the same picture; a type without a picture header matches only its like.
    capture::TMediaType other(*list.Items(2));
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(other.Pointer()->pbFormat);
    info->AvgTimePerFrame *= 2;
    info->bmiHeader.biSizeImage += 1;
    EXPECT_TRUE(capture::SamePicture(*list.Items(2), other.Get()));
    info->bmiHeader.biHeight = -info->bmiHeader.biHeight;
    EXPECT_FALSE(capture::SamePicture(*list.Items(2), other.Get())) << "a top-down picture is another format";
    AM_MEDIA_TYPE bare{};
    bare.majortype = MEDIATYPE_Video;
    bare.subtype = MEDIASUBTYPE_RGB24;
    EXPECT_FALSE(capture::SamePicture(*list.Items(0), bare));
    EXPECT_TRUE(capture::SamePicture(bare, bare));
}

}  // namespace
