// The device enumerator over the virtual device sets, the pin lists of their filters, and
// source filter components bound from a device's moniker (or not, when it cannot be bound).
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <optional>
#include <vector>

#include "capture/filter_graph.h"
#include "capture/pin_list.h"
#include "capture/source_filter.h"
#include "capture/sys_dev_enum.h"
#include "capture_test_util.h"

using namespace tolvi::test;
using namespace capture_test;

namespace {

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

std::vector<std::wstring> NamesIn(capture::TSysDevEnum& devices, const GUID& category) {
    devices.SelectCategory(category);
    std::vector<std::wstring> names;
    for (int i = 0; i < devices.CountFilters(); ++i) names.push_back(devices.Filters(i).FriendlyName);
    return names;
}

std::wstring LongName() {
    std::wstring name = L"Tolvi Camera With A Very Long Name";
    for (int i = 1; name.size() < 300; ++i) name += L" part " + std::to_wstring(i);
    return name;
}

struct SetCase {
    const wchar_t* set;
    std::vector<std::wstring> cameras;
    std::vector<std::wstring> microphones;
};

TEST(SysDevEnum, ListsEachCategorysDevicesInTheEnumeratorsOrder) {
    ComScope com;
    const SetCase cases[] = {
        {L"two-cameras-one-mic", {L"Tolvi Camera A", L"Tolvi Camera B"}, {L"Tolvi Microphone"}},
        {L"none", {}, {}},
        {L"cameras-same-name", {L"Tolvi Twin Camera", L"Tolvi Twin Camera"}, {}},
        {L"camera-fails-to-bind", {L"Tolvi Broken Camera", L"Tolvi Camera"}, {}},
        {L"camera-long-name", {LongName().substr(0, 255)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.set));
        ASSERT_TRUE(RegisterSet(c.set));
        capture::TSysDevEnum devices(CLSID_VideoInputDeviceCategory);
        EXPECT_EQ(devices.Category(), CLSID_VideoInputDeviceCategory);
        EXPECT_EQ(NamesIn(devices, CLSID_VideoInputDeviceCategory), c.cameras);
        EXPECT_EQ(NamesIn(devices, CLSID_AudioInputDeviceCategory), c.microphones);

        // The monikers stand in the same order as the names; outside the list there is none.
        devices.SelectCategory(CLSID_VideoInputDeviceCategory);
        const auto listed = DevicesIn(CLSID_VideoInputDeviceCategory);
        ASSERT_EQ(static_cast<size_t>(devices.CountFilters()), listed.size());
        for (int i = 0; i < devices.CountFilters(); ++i) {
            EXPECT_EQ(devices.Filters(i).DisplayName, listed[i].display_name);
            EXPECT_EQ(devices.Filters(i).ClassId, c.cameras[i] == L"Tolvi Broken Camera"
                                                      ? tolvi::devices::CLSID_TolviUnboundDevice
                                                      : tolvi::devices::CLSID_TolviVirtualDevice);
            LPOLESTR display = nullptr;
            ASSERT_TRUE(devices.GetMoniker(i));
            ASSERT_EQ(devices.GetMoniker(i)->GetDisplayName(nullptr, nullptr, &display), S_OK);
            EXPECT_EQ(display, listed[i].display_name);
            CoTaskMemFree(display);
        }
        const int count = devices.CountFilters();
        EXPECT_FALSE(devices.GetMoniker(count));
        EXPECT_FALSE(devices.GetMoniker(-1));
        EXPECT_FALSE(devices.GetBaseFilter(count));
        EXPECT_EQ(ErrorOf([&] { devices.Filters(count); }), "List index out of bounds (" + std::to_string(count) + ")");
    }
}

TEST(SysDevEnum, AnEmptyEnumeratorListsNothing) {
    ComScope com;
    capture::TSysDevEnum devices;
    EXPECT_EQ(devices.CountFilters(), 0);
    EXPECT_FALSE(devices.GetMoniker(0));
}

// A graph with one source component holding device index of the video category.
struct SourceInGraph {
    capture::TFilterGraph graph;
    capture::TFilter source{L"VideoSourceFilter"};

    explicit SourceInGraph(int index) {
        capture::TSysDevEnum devices(CLSID_VideoInputDeviceCategory);
        source.BaseFilter.SetMoniker(devices.GetMoniker(index).Get());
        source.SetFilterGraph(&graph);
        graph.SetActive(true);
    }
};

TEST(SourceFilter, IsBoundFromItsDeviceAtEachActivationAndHasNoFilterWhenBindingFails) {
    ComScope com;
    ASSERT_TRUE(RegisterSet(L"camera-fails-to-bind"));
    capture::TSysDevEnum devices(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(devices.CountFilters(), 2);
    EXPECT_FALSE(devices.GetBaseFilter(0)) << "the broken camera bound";
    EXPECT_TRUE(devices.GetBaseFilter(1));

    {
        SourceInGraph broken(0);
        EXPECT_TRUE(broken.source.BaseFilter.HasData());
        EXPECT_FALSE(broken.source.HasFilterInstance());
        EXPECT_EQ(ErrorOf([&] { broken.source.QueryBaseFilter(); }), "Interface not supported");
        ComPtr<IBaseFilter> found;
        EXPECT_NE(broken.graph.GraphBuilder()->FindFilterByName(L"VideoSourceFilter", &found), S_OK);
    }
    {
        SourceInGraph working(1);
        EXPECT_EQ(working.source.BaseFilter.DisplayName(), devices.Filters(1).DisplayName);
        IBaseFilter* first = working.source.QueryBaseFilter();
        ComPtr<IBaseFilter> found;
        ASSERT_EQ(working.graph.GraphBuilder()->FindFilterByName(L"VideoSourceFilter", &found), S_OK);
        EXPECT_EQ(found.Get(), first);
        // Inactive: no filter, the device kept; active again: a new instance of it.
        working.graph.SetActive(false);
        EXPECT_EQ(ErrorOf([&] { working.source.QueryBaseFilter(); }), "Interface not supported");
        EXPECT_EQ(working.source.BaseFilter.DisplayName(), devices.Filters(1).DisplayName);
        EXPECT_EQ(working.source.FilterGraph(), &working.graph);
        working.graph.SetActive(true);
        EXPECT_TRUE(working.source.HasFilterInstance());
    }
    {
        SourceInGraph nothing(5);  // no moniker at that position: no data
        EXPECT_FALSE(nothing.source.BaseFilter.HasData());
        EXPECT_FALSE(nothing.source.HasFilterInstance());
    }
}

struct PinRow {
    const wchar_t* name;
    PIN_DIRECTION direction;
    std::optional<GUID> category;
};

struct PinCase {
    const wchar_t* set;
    GUID category;
    std::vector<PinRow> pins;
};

TEST(PinList, APinListHoldsTheFiltersPinsInItsOrder) {
    ComScope com;
    const PinCase cases[] = {
        {L"camera-input-first",
         CLSID_VideoInputDeviceCategory,
         {{L"Video In", PINDIR_INPUT, std::nullopt}, {L"Capture", PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE}}},
        {L"camera-preview-capture",
         CLSID_VideoInputDeviceCategory,
         {{L"Capture", PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE}, {L"Preview", PINDIR_OUTPUT, PIN_CATEGORY_PREVIEW}}},
        {L"mic-second-line-on",
         CLSID_AudioInputDeviceCategory,
         {{L"Capture", PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE},
          {L"Microphone", PINDIR_INPUT, std::nullopt},
          {L"Line In", PINDIR_INPUT, std::nullopt},
          {L"CD Player", PINDIR_INPUT, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.set));
        ASSERT_TRUE(RegisterSet(c.set));
        capture::TSysDevEnum devices(c.category);
        auto filter = devices.GetBaseFilter(0);
        ASSERT_TRUE(filter);
        capture::TPinList pins(filter.Get());
        ASSERT_EQ(pins.Count(), static_cast<int>(c.pins.size()));
        for (int i = 0; i < pins.Count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pins.Name(i), c.pins[i].name);
            EXPECT_EQ(pins.PinInfo(i).Direction, c.pins[i].direction);
            EXPECT_EQ(pins.Direction(i), c.pins[i].direction);
            EXPECT_EQ(pins.Category(i), c.pins[i].category);
        }
        EXPECT_EQ(pins.First(), pins.Items(0));
        EXPECT_EQ(ErrorOf([&] { pins.Items(pins.Count()); }),
                  "List index out of bounds (" + std::to_string(pins.Count()) + ")");

        // Deleting the output pins as the input-line scan does leaves the inputs in order.
        for (int i = 0; i < pins.Count();) {
            if (pins.Direction(i) == PINDIR_OUTPUT)
                pins.Delete(i);
            else
                ++i;
        }
        std::vector<std::wstring> inputs;
        for (int i = 0; i < pins.Count(); ++i) inputs.push_back(pins.Name(i));
        std::vector<std::wstring> expected;
        for (const auto& row : c.pins)
            if (row.direction == PINDIR_INPUT) expected.push_back(row.name);
        EXPECT_EQ(inputs, expected);
        EXPECT_EQ(ErrorOf([&] { pins.Delete(pins.Count()); }),
                  "List index out of bounds (" + std::to_string(pins.Count()) + ")");
    }
    capture::TPinList none(nullptr);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(ErrorOf([&] { none.First(); }), "List index out of bounds (0)");
}

}  // namespace
